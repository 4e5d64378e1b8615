// The system maintenance windows, driven as a user would (offscreen), with
// their message boxes answered by the recorder.

#include "statementwatch.h"
#include "appserver.h"
#include "serverconfig.h"
#include "platform/shell/inifile.h"
#include <QHostAddress>
#include "suitehelpers.h"
#include "testsupport.h"

#include "W_back.h"
#include "W_danju_shenhe.h"
#include "W_data_clear.h"
#include "W_mima.h"
#include "W_n_zhuanjie.h"
#include "W_restore.h"
#include "W_soft_info.h"
#include "W_xtrj_log.h"
#include "Wqx_qxshzh.h"
#include "backuprestore.h"
#include "syscommon.h"
#include "usersrights.h"
#include "w_gongneng_test.h"
#include "w_xitong_shez.h"

#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/logincheck.h"
#include "core/loginstate.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QUuid>
#include <functional>
#include <memory>

namespace {

// Fills the shared login state directly, with no password check and no look into the user table. A
// window takes its rights from whoever is logged in, so a test calls this before it builds the
// window. The code MG417 gives the supervisor; the code that plainUser() returns gives a clerk.
void login(const QString &code, const QString &name)
{
    TLoginState &s = LoginState();
    s.LoginUserCode = code;
    s.LoginUserName = name;
    s.LoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The table and the condition are pasted into the statement as they stand, so the condition comes
// without the word "where" and with its own quotes, as in bm='MG417'. An empty condition counts
// the whole table.
int count(Tfm_data *dm, const QString &table, const QString &where = QString())
{
    return dm->ADOMain.Scalar(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : " where " + where)).toInt();
}

// A user with only the view right everywhere (what adding a user gives).
QString plainUser(Tfm_data *dm, const QString &name = QStringLiteral("张三"))
{
    // The result is the code the new user was given, which the tests then use for login() and in
    // their conditions. The password is always pw, which the password tests rely on.
    return UsersRights::AddUser(dm->ADOMain, name, QStringLiteral("pw"), QString(), QStringLiteral("2024-01-01"));
}

// Searches all levels of the tree for the exact text and takes the first hit. The result is null
// when nothing matches, so a test that goes on to use the node's parent checks it first.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// The application server in-process on the test database; the data module
// reaches it as the supervisor.
struct TLocalServerProviders {
    // consoleUser: on PostgreSQL the database account of the console's typed statements.
    explicit TLocalServerProviders(Tfm_data *dm, const QString &consoleUser = {}, const QString &consolePassword = {})
        : server(dm->ADOMain.DatabaseFile())
    {
        // The server's own configuration is read, changed in two fields and handed back, so its
        // other settings stay as they were. This comes before Listen so that the console account
        // is in place when the first connection arrives.
        TServerConfig config = server.Config();
        config.consoleUser = consoleUser;
        config.consolePassword = consolePassword;
        server.SetConfig(config);
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // fight over one number. A constructor has no result to hand back, so a failure ends the
        // whole program here.
        if (!server.Listen(QHostAddress::LocalHost, 0))
            qFatal("the application server does not listen");
        // The number written is the one the system chose, which is known only after Listen has
        // succeeded. Writing the file earlier would leave a port in it on which nobody answers.
        TIniFile ini(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(server.Port()));
        dm->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));
    }
    TAppServer server;
};

// ---- two users on one row

// Another workstation saves a change of the row, as every save does: on its
// own connection, the row's mark moved on in the same transaction.
void anotherWorkstationSaves(Tfm_data *dm, const QString &table, const QString &where, const QString &column,
                             const QVariant &value)
{
    // The random part keeps the connection name unique, so this helper can run several times in
    // one process, next to the data module's own connection, without two connections sharing a
    // name.
    TADOConnection other(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         dm->ADOMain.DatabaseFile());
    TTransaction t(other);
    // The mark is read inside the transaction that also writes its successor, so no other save can
    // slip in between. Next() starts from the stored mark and takes the code and name of a user
    // other than the one logged in.
    const QString stored = RowMark::Of(other.Scalar(QStringLiteral("select RowVer from ") + table
                                                     + QStringLiteral(" where ") + where));
    // The value and the new mark are bound, while table, column and condition are plain text from
    // the test's data rows. Both columns change in one statement, so there is no moment at which
    // the value is new and the mark is old.
    other.Execute(QStringLiteral("update ") + table + QStringLiteral(" set ") + column
                      + QStringLiteral(" = :v, RowVer = :next where ") + where,
                  {{QStringLiteral("v"), value},
                   {QStringLiteral("next"), RowMark::Next(stored, QStringLiteral("MG002"), QStringLiteral("另一位"))}});
    // The commit has to come before the window acts. Until then the data module's connection would
    // not see the new mark, and the window would meet a held lock instead of a changed row.
    t.Commit();
}

// One window as a user has it open on one row.
class TRowView {
public:
    // The tests hold the views through a pointer to this base class, so the destructor has to be
    // virtual for the window inside a view to be destroyed with it.
    virtual ~TRowView() = default;
    virtual void Type(const QString &value) { Q_UNUSED(value); }   // into the view's box
    virtual void Act() = 0;                                        // save or delete
    virtual QString Typed() const { return {}; }
};

// Holds the settings dialog through a pointer because one view may need several dialogs in turn:
// once a dialog is no longer visible, the next Type() replaces it with a new one that loads the
// row again.
class TDisplaySettingsView : public TRowView {
public:
    TDisplaySettingsView() { open(); }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible())
            open();
        // A spin box clamps what it is given to its range. The test values therefore have to lie
        // within it, or Typed() would hand back another number than the one passed in.
        m_dialog->SpinShl->setValue(value.toInt());
    }
    // The handler is called directly and not through click(), because click() does nothing on a
    // disabled button and the test would then pass over the save in silence.
    void Act() override { m_dialog->BitBtn1Click(); }
    QString Typed() const override { return QString::number(m_dialog->SpinShl->value()); }

private:
    void open()
    {
        m_dialog = std::make_unique<Tw_xt_sz>();
        m_dialog->show();
    }
    std::unique_ptr<Tw_xt_sz> m_dialog;
};

// The users window on one user: the user panel (edit, delete) or the rights
// panel on the receipt's function.
class TUsersView : public TRowView {
public:
    // The values travel through an int column of changedRowRefused_data(): Edit is 0, Delete 1 and
    // Rights 2. That table uses -1 for the display settings, so no entry here may take a negative
    // value.
    enum TDo { Edit, Delete, Rights };
    TUsersView(const QString &code, TDo what) : m_code(code), m_do(what)
    {
        m_window.show();
        locate();
        if (m_do == Rights) {
            QTreeWidgetItem *receipt = findNode(m_window.TreeView1, QStringLiteral("采购收货单"));
            QVERIFY(receipt);
            m_window.TreeView1->setCurrentItem(receipt);
            // Setting the current item emits nothing if the item is current already. The direct
            // call loads the rights panel in that case too, and the next line proves that it shows
            // the wanted user.
            m_window.TreeView1Change(receipt);
            QCOMPARE(m_window.Edit2->text(), code);
        }
    }
    void Type(const QString &value) override
    {
        // The rights panel has no edit mode to open: Y ticks the box and any other text takes the
        // tick off. Typed() turns the state back into Y or N, so both directions use the same two
        // letters.
        if (m_do == Rights) {
            m_window.FlagBox(QStringLiteral("EDP"))->setChecked(value == QLatin1String("Y"));
            return;
        }
        // The save button is enabled while an edit is open, so it tells whether one has to be
        // started. A first call finds the user and opens the edit; a further call before the save
        // just replaces the text, without loading the row again.
        if (!m_window.BitBtn4->isEnabled()) {
            locate();
            m_window.BitBtn2Click();
        }
        m_window.DBEdit2->setText(value);
    }
    void Act() override
    {
        switch (m_do) {
        case Edit: m_window.BitBtn4Click(); break;
        case Rights: m_window.BitBtn11Click(); break;
        case Delete:
            // The list is put back on the user of this view first, so the delete hits m_code
            // whichever row was current. In changedRowRefused() Type() may have opened an edit on
            // the same window just before.
            locate();
            m_window.BitBtn3Click();
            break;
        }
    }
    // Gives a test the window itself when it needs a box that Type() does not reach, such as the
    // department box in usersTextRefusedBeforeTheLock().
    TWqx &Window() { return m_window; }
    QString Typed() const override
    {
        if (m_do == Rights)
            return m_window.FlagBox(QStringLiteral("EDP"))->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
        return m_window.DBEdit2->text();
    }

private:
    // QVERIFY leaves the function it stands in with a plain return, so a helper that uses it has
    // to return void. A failure is recorded against the running test, but the caller carries on
    // from its next line.
    void locate()
    {
        QVERIFY(m_window.QueryUser->Locate(QStringLiteral("bm"), m_code));
        // The panel has to show the located row before a test reads the boxes or starts an edit;
        // moving the query is one step and showing its row another.
        m_window.ShowCurrentUser();
    }
    QString m_code;
    TDo m_do;
    // A member is built before the body of the constructor runs, so the window exists for whoever
    // is logged in at that moment. login() therefore has to come before a TUsersView is created.
    TWqx m_window;
};

// Finds the refusal by its exact text among all recorded messages, so other boxes shown before or
// after it do not matter. Null means that no such refusal was shown, which the saves that must
// succeed check for. The result points to the recorder's entry and is not a copy: read it before
// the recorder is cleared.
const Shell::MessageRecord *changedBox(const TMessageRecorder &boxes)
{
    for (const Shell::MessageRecord &m : boxes.Messages())
        if (m.text == RowMark::ListChangedText())
            return &m;
    return nullptr;
}

} // namespace

// The tests that open windows each build a TTestProgram of their own, so no rows pass from one
// test to the next and their order does not matter. What does outlive a test is process-wide: the
// login state, reset in init(), and the static hooks of the backup and restore windows, which the
// tests that set them also take back.
class TstSystemWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row. Without it a
    // test that does not log in would run as the user of the test before it.
    void init() { ResetLoginState(); }

    void registeredForTheMenu();
    void dataClearWindow();
    void actionButtonsFollowRights_data();
    void actionButtonsFollowRights();
    void logViewerForOthers();
    void logViewerClearBySupervisor();
    void usersWindowAddsUser();
    void usersWindowRightsPanel();
    void selectAllShowsTheFunctionShown();
    void usersWindowEditKeepsPassword();
    void usersWindowViewOnlyIsToldWhy();
    void backupWindow();
    void restoreWindow();
    void yearEndWindow();
    void passwordWindow();
    void displaySettingsWindow();
    void maintenanceConsole();
    void aboutBox();
    void auditOverviewWindow();
    void changedRowRefused_data();
    void changedRowRefused();
    void usersTextRefusedBeforeTheLock_data();
    void usersTextRefusedBeforeTheLock();
};

// Needs no database, since it asks only the registry. The windows are looked up by class name as
// text, so the compiler does not notice when a class is renamed; this list does.
void TstSystemWindows::registeredForTheMenu()
{
    RegisterSystemForms();
    for (const char *name : {"Tw_mp", "Tw_dj_shh", "Tw_xtrj", "Tw_xt_sz", "TWqx", "Twbeifen", "Tw_hf", "Tw_data_cl",
                             "Tw_n_zhj", "Tw_soft_i", "Tw_gn_test"})
        QVERIFY2(FormClassRegistered(QString::fromLatin1(name)), name);
    // The kind comes back as an optional, so a name that is not registered fails the comparison as
    // an empty value and cannot pass for some default kind. The two checks cover one window of
    // each kind.
    QCOMPARE(FormClassKind(QStringLiteral("TWqx")), std::optional<TFormKind>(TFormKind::MdiMax));
    QCOMPARE(FormClassKind(QStringLiteral("Tw_hf")), std::optional<TFormKind>(TFormKind::Modal));
}

// Seeds one row for each thing that has to go: a second user, a document head and a log entry. The
// counts 2, 1 and 1 must survive a No, and a Yes must bring them to 1, 0 and 0, with the
// supervisor as the user left over.
void TstSystemWindows::dataClearWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    plainUser(dm);
    program.Seed({QStringLiteral("insert into wwl_jcd_top(jhbh,rq) values('QT1','2024-01-02')"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG417','保存')")});
    TMessageRecorder boxes;
    Tw_data_cl w;
    w.FormShow();
    QCOMPARE(w.windowTitle(), QStringLiteral("数据清空(ID.1006)"));
    QVERIFY(w.BitBtn1->isEnabled());
    // The dialog itself is not shown here, so none of its boxes is visible. isHidden() still tells
    // a box that was hidden on purpose from one that merely waits for its parent, which a test of
    // isVisible() could not do.
    QVERIFY(w.Box(QStringLiteral("其他付款单"))->isHidden());

    // "全部选择" ticks the hidden boxes too.
    w.CheckBoxAll->click();
    QVERIFY(w.Box(QStringLiteral("其他付款单"))->isChecked());
    QVERIFY(w.Box(QStringLiteral("仓库信息"))->isChecked());

    // No: nothing changes.
    boxes.Answer(QMessageBox::No);
    // The message box opens and is answered inside this click, so the answer has to be set
    // beforehand.
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("确定要清空数据吗？")});
    QCOMPARE(count(dm, QStringLiteral("wwl_user")), 2);
    QCOMPARE(count(dm, QStringLiteral("wwl_jcd_top")), 1);

    boxes.Clear();
    // After Clear() no answer is set, and the recorder then lets the question through as
    // confirmed. The same pattern, No first and then a cleared recorder, serves the log, backup
    // and year-end tests.
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("确定要清空数据吗？"), QStringLiteral("清空完毕，请重新录入数据，谢谢！")}));
    QCOMPARE(count(dm, QStringLiteral("wwl_user")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_user"), QStringLiteral("bm='MG417'")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_jcd_top")), 0);
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 0);
}

void TstSystemWindows::actionButtonsFollowRights_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("backup") << "Twbeifen";
    QTest::newRow("restore") << "Tw_hf";
    QTest::newRow("data clear") << "Tw_data_cl";
    QTest::newRow("year-end") << "Tw_n_zhj";
    QTest::newRow("display settings") << "Tw_xt_sz";
}

// Each data row opens its window twice for the same clerk, once with the view right alone and once
// with the edit right added. A new window is built after the change, so the test does not depend
// on an open window noticing a right granted meanwhile.
void TstSystemWindows::actionButtonsFollowRights()
{
    QFETCH(QString, window);
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    auto make = [&]() -> std::unique_ptr<QDialog> {
        if (window == QLatin1String("Twbeifen")) return std::make_unique<Twbeifen>();
        if (window == QLatin1String("Tw_hf")) return std::make_unique<Tw_hf>();
        if (window == QLatin1String("Tw_data_cl")) return std::make_unique<Tw_data_cl>();
        if (window == QLatin1String("Tw_n_zhj")) return std::make_unique<Tw_n_zhj>();
        // The display settings are the fall-through case. A new row in the data table needs its
        // own branch above, or it would open this dialog, and an entry in the map of function
        // numbers below.
        return std::make_unique<Tw_xt_sz>();
    };
    // The windows are held as plain QDialog, which has no BitBtn1 member, so the button is found
    // by its object name. The dialogs must therefore go on naming their action button that way.
    auto actionButton = [](QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("BitBtn1")); };

    // Neither add nor edit: the action stays disabled.
    login(user, QStringLiteral("张三"));
    std::unique_ptr<QDialog> w = make();
    QMetaObject::invokeMethod(w.get(), "show");
    QVERIFY(!actionButton(w.get())->isEnabled());
    w.reset();

    // The edit right alone enables it.
    const QMap<QString, QString> ids{{"Twbeifen", "1004"}, {"Tw_hf", "1005"}, {"Tw_data_cl", "1006"},
                                     {"Tw_n_zhj", "1007"}, {"Tw_xt_sz", "1002"}};
    // An update is enough, because adding a user creates a rights row for each function. With a
    // number missing from the map the condition would match no row and the button would stay
    // disabled.
    program.Exec(QStringLiteral("update wwl_user1 set EDP='Y' where bm='%1' and F_ID='%2'").arg(user, ids.value(window)));
    w = make();
    w->show();
    if (auto *restore = qobject_cast<Tw_hf *>(w.get())) {
        // The restore takes a file: without one named its button is not offered.
        QVERIFY(!actionButton(w.get())->isEnabled());
        // A name in the box is all the button waits for: the test creates no such file, and
        // whether a file can be restored is settled after the click.
        restore->Edit1->setText(QStringLiteral("ZuvoMD20240101000000.db"));
    }
    QVERIFY(actionButton(w.get())->isEnabled());
}

// Logs one action of the clerk and one of the supervisor on the same day. The clerk's listing must
// hold one row, and the check of user_bh shows that it is the clerk's own and not merely that the
// number fits.
void TstSystemWindows::logViewerForOthers()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    program.Seed({QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('%1','%2 08:00:00','%2 23:00:00','作废')").arg(user, today),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG417','%1 08:00:00','%1 09:00:00','删除')").arg(today)});
    login(user, QStringLiteral("张三"));
    TMessageRecorder boxes;
    Tw_xtrj w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("系统日记(ID.1001)"));
    // The state goes from 1 when the window is shown to 2 once the log has been listed, and to 0
    // when the window closes. The test checks it at each of these points.
    QCOMPARE(w.DisplayState(), 1);
    // Clearing and backing up the log belong to the supervisor. For others the two buttons are
    // hidden and not just disabled; the supervisor's test checks the opposite.
    QVERIFY(w.BitBtn4->isHidden());
    QVERIFY(w.BitBtn5->isHidden());

    w.BitBtn3->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("当前没数据要导出？请确认是否有数据显示！")});

    // The whole current month, the last day included; never the supervisor's rows.
    w.BitBtn1Click();
    QCOMPARE(w.DisplayState(), 2);
    QCOMPARE(dm->QueryxtrjLog->RecordCount(), 1);
    QCOMPARE(dm->QueryxtrjLog->Value(0, QStringLiteral("user_bh")).toString(), user);
    QCOMPARE(w.DBGridEh1->RowCount(), 1);

    w.close();
    QCOMPARE(w.DisplayState(), 0);
    // The query belongs to the data module and outlives the window, so closing the window has to
    // close the query too. Otherwise the next window would start with the rows of the last
    // listing.
    QVERIFY(!dm->QueryxtrjLog->Active());
}

// Clearing works on the rows that were listed, not on whatever the date range holds at the moment
// of the click. The rows are chosen to tell the two apart: two in December, one in November, and a
// third December row written after the listing.
void TstSystemWindows::logViewerClearBySupervisor()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    program.Seed({QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-02 08:00:00','2024-12-31 09:00:00','保存')"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG417','2024-12-03 08:00:00','2024-12-03 09:00:00','删除')"),
                  QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-11-03 08:00:00','2024-11-03 09:00:00','保存')")});
    TMessageRecorder boxes;
    Tw_xtrj w;
    w.show();
    QVERIFY(!w.BitBtn4->isHidden());
    QVERIFY(!w.BitBtn5->isHidden());

    // Nothing has been listed yet, so both buttons must refuse without asking for confirmation,
    // although the table already holds three rows.
    w.BitBtn4->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("当前没数据要删除？请确认是否有数据显示！")});
    boxes.Clear();
    w.BitBtn5->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("当前没数据要备份？请确认是否有数据显示！")});
    boxes.Clear();

    w.DateTimePicker1->setDate(QDate(2024, 12, 1));
    w.DateTimePicker2->setDate(QDate(2024, 12, 31));
    w.BitBtn1->click();
    QCOMPARE(dm->QueryxtrjLog->RecordCount(), 2);
    // A row written after the listing is not cleared.
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,in_date,out_date,jl) values('MG418','2024-12-04 08:00:00','2024-12-04 09:00:00','编辑')"));

    boxes.Answer(QMessageBox::No);
    w.BitBtn4->click();
    // Three seeded rows and the one written later make 4, and No leaves them alone. After the Yes
    // 2 remain: the November row, which lies outside the range, and the late December row, which
    // the repeated listing then shows as its single record.
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 4);
    boxes.Clear();
    w.BitBtn4->click();
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("确定要清空当前日期范围内的数据吗？"), QStringLiteral("数据清空完毕！")}));
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 2);
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log"), QStringLiteral("jl='编辑'")), 1);
    // Listed again: the row written since.
    QCOMPARE(dm->QueryxtrjLog->RecordCount(), 1);
}

// Walks one user through the window from the first click to the delete. The database starts with
// the supervisor alone, so the new user receives the code MG418 and the list is empty again at the
// end.
void TstSystemWindows::usersWindowAddsUser()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder boxes;
    TWqx w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("用户与权限配置(ID.1003)"));
    // No user yet (the supervisor is never listed): choosing a function says so.
    QVERIFY(boxes.Saw(QStringLiteral("请先建立操作用户，再进行权限分配，谢谢。")));
    boxes.Clear();

    w.BitBtn1->click();
    // The box shows a placeholder while the user is being added, because the code is assigned by
    // the save. The check for MG418 further down shows that it has been replaced by the real code.
    QCOMPARE(w.DBEdit1->text(), QStringLiteral("自动编号"));
    QVERIFY(w.BitBtn4->isEnabled());
    QVERIFY(!w.BitBtn1->isEnabled());
    QVERIFY(!w.TreeView1->isEnabled());
    w.DBEdit2->setText(QStringLiteral("李四"));
    QTest::keyClicks(w.DBEdit3, QStringLiteral("abc"));
    QTest::keyClicks(w.Edit1, QStringLiteral("abd"));
    w.BitBtn4->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("两个密码不一样")});
    boxes.Clear();
    // After the refusal the edit is still open with its input, so correcting the repeated password
    // is enough to save.
    w.Edit1->setText(QStringLiteral("abc"));
    w.BitBtn4->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("您增加的数据保存成功！")});
    QCOMPARE(w.DBEdit1->text(), QStringLiteral("MG418"));
    QVERIFY(w.BitBtn1->isEnabled());
    QString name;
    // The password is tested through the login check itself and not by reading the column, so the
    // test holds whatever form the password is stored in. The name is filled in by the call.
    QCOMPARE(CheckUserPassword(dm->ADOMain, QStringLiteral("MG418"), QStringLiteral("abc"), name), TLoginCheck::Ok);
    // A new user gets one rights row for each function. Comparing with the function table instead
    // of a fixed number keeps the test valid when functions are added.
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG418'")), count(dm, QStringLiteral("Wwl_dj")));

    // Deleting it: confirmed, then gone with its rights rows.
    boxes.Clear();
    w.BitBtn3->click();
    // The refresh after it chooses the first function again, with no user left to show.
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("请确认是否要删除？"), QStringLiteral("数据删除成功！"),
                                         QStringLiteral("请先建立操作用户，再进行权限分配，谢谢。")}));
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("bm='MG418'")), 0);
    QVERIFY(w.DBEdit1->text().isEmpty());
}

// Uses two users so that each save for the first can be checked against the second, whose rights
// must not move. Edit2 names the user the rights panel shows and DBEdit1 the user the list stands
// on; most steps are about keeping these two together.
void TstSystemWindows::usersWindowRightsPanel()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString first = plainUser(dm, QStringLiteral("张三"));
    const QString second = plainUser(dm, QStringLiteral("李四"));
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder boxes;
    TWqx w;
    w.show();
    QCOMPARE(w.DBEdit1->text(), first);

    QTreeWidgetItem *receipt = findNode(w.TreeView1, QStringLiteral("采购收货单"));
    QVERIFY(receipt);
    w.TreeView1->setCurrentItem(receipt);
    QCOMPARE(w.Edit2->text(), first);
    QCOMPARE(w.Edit4->text(), QStringLiteral("采购收货单(ID.4003)"));
    QVERIFY(w.FlagBox(QStringLiteral("DSP"))->isChecked());
    QVERIFY(!w.FlagBox(QStringLiteral("ADP"))->isChecked());

    // "全部选择" ticks every flag; the save stores them.
    w.CheckBoxAll->click();
    // One box is taken off again after all were ticked. The stored N beside the stored Y values
    // shows that each box is saved for itself and that the save does not just follow the tick on
    // top.
    w.FlagBox(QStringLiteral("JE"))->setChecked(false);
    w.BitBtn11->click();
    QVERIFY(boxes.Messages().isEmpty());
    TRightsFlags f;
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, first, QStringLiteral("4003"), f));
    QCOMPARE(f.ADP, QStringLiteral("Y"));
    QCOMPARE(f.EXE, QStringLiteral("Y"));
    QCOMPARE(f.JE, QStringLiteral("N"));
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, second, QStringLiteral("4003"), f));
    QCOMPARE(f.ADP, QStringLiteral("N"));

    // The list moved away from the user the panel shows: refused.
    w.QueryUser->Next();
    w.BitBtn11->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("您所选择的用户和权限分配的用户不对，请核对是否正常。")});
    boxes.Clear();

    // Moving between users shows the rights of the function the tree shows
    // selected: the other user's, then the first one's again as saved.
    w.BitBtn9->click();
    QCOMPARE(w.DBEdit1->text(), first);
    QCOMPARE(w.TreeView1->currentItem(), receipt);
    QCOMPARE(w.Edit2->text(), first);
    QCOMPARE(w.Edit4->text(), QStringLiteral("采购收货单(ID.4003)"));
    QVERIFY(w.FlagBox(QStringLiteral("ADP"))->isChecked());
    QVERIFY(!w.FlagBox(QStringLiteral("JE"))->isChecked());
    w.BitBtn8->click();
    QCOMPARE(w.DBEdit1->text(), second);
    QCOMPARE(w.Edit2->text(), second);
    QCOMPARE(w.Edit4->text(), QStringLiteral("采购收货单(ID.4003)"));
    QVERIFY(!w.FlagBox(QStringLiteral("ADP"))->isChecked());
    QVERIFY(boxes.Messages().isEmpty());
    // A group selected: the panel stays empty, and a save asks for a function.
    w.TreeView1->setCurrentItem(receipt->parent());
    w.BitBtn9->click();
    QCOMPARE(w.DBEdit1->text(), first);
    QVERIFY(w.Edit2->text().isEmpty());
    w.BitBtn11->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请先选取左边的功能列表菜单，再进行权限分配，谢谢。")});
    boxes.Clear();

    // A disabled user is given no rights.
    program.Exec(QStringLiteral("update wwl_user set Flat='Y' where bm='%1'").arg(first));
    w.BitBtn7->click();
    w.TreeView1->setCurrentItem(findNode(w.TreeView1, QStringLiteral("采购收货单")));
    w.BitBtn11->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("该用户已经停用，不能进行权限分配。")});
}

// «全部选择» stands as the boxes of the function shown stand: a click on it
// never clears a box the user did not see ticked.
void TstSystemWindows::selectAllShowsTheFunctionShown()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString clerk = plainUser(dm);
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder boxes;
    TWqx w;
    w.show();
    QCOMPARE(w.DBEdit1->text(), clerk);

    // Every right of the receipt given with «全部选择» and saved.
    w.TreeView1->setCurrentItem(findNode(w.TreeView1, QStringLiteral("采购收货单")));
    QVERIFY(w.FlagBox(QStringLiteral("DSP"))->isChecked());
    QVERIFY(!w.CheckBoxAll->isChecked());
    w.CheckBoxAll->click();
    QVERIFY(w.CheckBoxAll->isChecked());
    w.BitBtn11->click();
    QVERIFY(boxes.Messages().isEmpty());

    // The next function holds the view right only: «全部选择» is not ticked there.
    w.TreeView1->setCurrentItem(findNode(w.TreeView1, QStringLiteral("采购退货单")));
    QCOMPARE(w.Edit4->text(), QStringLiteral("采购退货单(ID.4004)"));
    QVERIFY(w.FlagBox(QStringLiteral("DSP"))->isChecked());
    // A tick left over from the receipt would show here although just one box is set. The next
    // click would then take the tick off, clear all boxes including the view right, and the save
    // would store that loss.
    QVERIFY(!w.CheckBoxAll->isChecked());
    // One click on it ticks every box (查看 stays), and the save keeps 查看.
    w.CheckBoxAll->click();
    for (QCheckBox *box : std::as_const(w.FlagBoxes))
        QVERIFY2(box->isChecked(), qPrintable(box->text()));
    QVERIFY(w.CheckBoxAll->isChecked());
    // A box taken off by hand takes the tick off «全部选择».
    w.FlagBox(QStringLiteral("EXE"))->setChecked(false);
    // The rule works in both directions: the upper box sets all boxes, and each single box decides
    // whether the upper one may stay ticked. A change made by code counts as much as one made by
    // hand.
    QVERIFY(!w.CheckBoxAll->isChecked());
    w.BitBtn11->click();
    TRightsFlags f;
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, clerk, QStringLiteral("4004"), f));
    QCOMPARE(f.DSP, QStringLiteral("Y"));
    QCOMPARE(f.ADP, QStringLiteral("Y"));
    QCOMPARE(f.EXE, QStringLiteral("N"));

    // Back on the receipt, all ticked again: «全部选择» shows it; one click clears what was seen ticked.
    w.TreeView1->setCurrentItem(findNode(w.TreeView1, QStringLiteral("采购收货单")));
    QVERIFY(w.CheckBoxAll->isChecked());
    w.CheckBoxAll->click();
    for (QCheckBox *box : std::as_const(w.FlagBoxes))
        QVERIFY(!box->isChecked());
    QVERIFY(!w.CheckBoxAll->isChecked());
    // Nothing saved: the stored rights of the receipt are all still there.
    QVERIFY(UsersRights::LoadRights(dm->ADOMain, clerk, QStringLiteral("4003"), f));
    QCOMPARE(f.DSP, QStringLiteral("Y"));
    QCOMPARE(f.EXE, QStringLiteral("Y"));
    // A group node shows an empty panel, nothing ticked.
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0));
    QVERIFY(!w.CheckBoxAll->isChecked());
}

// A clerk who may only look: 增加, 编辑, 删除 and the rights' 保存 say why in
// their tips before she clicks; boxes she unticked and tried to save show
// again what is stored once the save is refused.
void TstSystemWindows::usersWindowViewOnlyIsToldWhy()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    login(user, QStringLiteral("张三"));
    TMessageRecorder boxes;
    TWqx w;
    w.show();
    // Each button is paired with the right it depends on. Saving rights has no right of its own
    // but needs the edit right, so BitBtn11 must give the same reason as the edit button.
    const std::pair<QPushButton *, QString> refused[] = {{w.BitBtn1, QStringLiteral("增加")},
                                                         {w.BitBtn2, QStringLiteral("编辑")},
                                                         {w.BitBtn3, QStringLiteral("删除")},
                                                         {w.BitBtn11, QStringLiteral("编辑")}};
    for (const auto &[button, right] : refused)
        QCOMPARE(button->toolTip(), Shell::NoRightReason(right));
    w.TreeView1->setCurrentItem(findNode(w.TreeView1, QStringLiteral("采购收货单")));
    QCOMPARE(w.Edit2->text(), user);
    QVERIFY(w.FlagBox(QStringLiteral("DSP"))->isChecked());
    w.FlagBox(QStringLiteral("DSP"))->setChecked(false);
    w.FlagBox(QStringLiteral("ADP"))->setChecked(true);
    w.BitBtn11->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("您没有权限保存")});
    // The refused save loads the stored flags again: the view right is back and the add right is
    // gone. Boxes and database then agree, which is why the window reports no unsaved input and
    // can be closed without a question.
    QVERIFY(w.FlagBox(QStringLiteral("DSP"))->isChecked());
    QVERIFY(!w.FlagBox(QStringLiteral("ADP"))->isChecked());
    QVERIFY(!w.HasUnsavedInput());
}

void TstSystemWindows::usersWindowEditKeepsPassword()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    // A user with view right only may not add, edit or delete users.
    login(user, QStringLiteral("张三"));
    TMessageRecorder boxes;
    {
        // The block ends the clerk's window before the supervisor logs in, so the second window is
        // built under the new login and nothing of the first one remains open.
        TWqx w;
        w.show();
        w.BitBtn2->click();
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("对不起！您没这个权限。请联系管理员。")});
        QVERIFY(!w.BitBtn4->isEnabled());
    }
    boxes.Clear();

    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TWqx w;
    w.show();
    w.BitBtn2->click();
    QCOMPARE(w.Mode(), TWqx::ModeEdit);
    // The stored password is not shown, and stays unless typed anew.
    QVERIFY(w.DBEdit3->text() != QStringLiteral("pw"));
    w.DBEdit2->setText(QStringLiteral("张三丰"));
    w.DBEdit4->setText(QStringLiteral("仓库"));
    w.BitBtn4->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("数据保存成功！")});
    QString name;
    QCOMPARE(CheckUserPassword(dm->ADOMain, user, QStringLiteral("pw"), name), TLoginCheck::Ok);
    QCOMPARE(name, QStringLiteral("张三丰"));
    QVERIFY(!dm->ADOMain.Scalar(QStringLiteral("select EN_time from wwl_user where bm=:bm"), {{QStringLiteral("bm"), user}}).toString().isEmpty());
    // The edit is logged.
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log"), QStringLiteral("jl='编 辑 &E' and jhbh='%1' and caidan='用户与权限配置'").arg(user)), 1);

    // A new password typed twice replaces the old one.
    boxes.Clear();
    w.BitBtn2->click();
    // Both boxes are emptied first, because typed keys are added to what a box already shows.
    // Without this the text standing there would become part of the new password.
    w.DBEdit3->clear();
    w.Edit1->clear();
    QTest::keyClicks(w.DBEdit3, QStringLiteral("neu"));
    QTest::keyClicks(w.Edit1, QStringLiteral("neu"));
    w.BitBtn4->click();
    QCOMPARE(CheckUserPassword(dm->ADOMain, user, QStringLiteral("neu"), name), TLoginCheck::Ok);
}

void TstSystemWindows::backupWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    Q_UNUSED(dm);
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder boxes;
    Twbeifen w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("数据备份(ID.1004)"));
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请先选择存放路径")});
    boxes.Clear();

    w.SpeedButton1->click();
    // The box shows the path with the separators of the platform, while the comparisons use
    // forward slashes, so the text is converted back before it is compared or opened.
    const QString target = QDir::fromNativeSeparators(w.Edit1->text());
    QVERIFY(target.startsWith(program.Dir() + QStringLiteral("BACKUP/ZuvoMD")));
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("数据库文件备份成功")});
    QVERIFY(QFileInfo::exists(target));
    const QDateTime written = QFileInfo(target).lastModified();

    // The same name again: asked first; No leaves the backup as it is.
    boxes.Clear();
    boxes.Answer(QMessageBox::No);
    // This row is a marker written after the first backup. A copy with 0 log rows is still the old
    // one, and a copy with 1 has been replaced, which says more than the file time alone.
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG417','保存')"));
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("数据库文件已经存在，是否要覆盖？")});
    QCOMPARE(QFileInfo(target).lastModified(), written);
    TADOConnection copy(QStringLiteral("copy-check"), target);
    QCOMPARE(copy.Scalar(QStringLiteral("select count(*) from wwl_xtrj_log")).toInt(), 0);
    // The connection is closed before the file is written over, so that no open handle or cached
    // page of the old copy is left. The query after the overwrite opens the connection again and
    // so reads the new file.
    copy.Close();

    // Yes replaces it.
    boxes.Clear();
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("数据库文件已经存在，是否要覆盖？"), QStringLiteral("数据库文件备份成功")}));
    QCOMPARE(copy.Scalar(QStringLiteral("select count(*) from wwl_xtrj_log")).toInt(), 1);
    copy.Close();

    // A chosen folder.
    boxes.Clear();
    // The picker stands in for the folder dialog, which would otherwise wait for a user. It is
    // static and refers to this test's program object, so it is taken back right after the click.
    Twbeifen::SetFolderPicker([&](QWidget *) { return program.Dir(); });
    w.SpeedButton2->click();
    Twbeifen::SetFolderPicker({});
    QVERIFY(QDir::fromNativeSeparators(w.Edit1->text()).startsWith(program.Dir() + QStringLiteral("ZuvoMD")));

    // A folder that does not exist: said clearly, nothing written.
    w.Edit1->setText(program.Dir() + QStringLiteral("gone/ZuvoMD1.db"));
    w.BitBtn1->click();
    QCOMPARE(boxes.Messages().size(), 1);
    QVERIFY(boxes.Texts().first().startsWith(QStringLiteral("数据库文件备份不成功！")));
    QCOMPARE(boxes.Messages().first().icon, QMessageBox::Critical);
}

// A successful restore ends the program, which would end the test run too. The terminator hook is
// replaced by a counter, so the test can tell that a refused or declined restore gives 0 and a
// completed one exactly 1.
void TstSystemWindows::restoreWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    int ended = 0;
    Tw_hf::SetTerminator([&] { ++ended; });
    TMessageRecorder boxes;
    {
        Tw_hf w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("数据恢复(ID.1005)"));
        // Blanks do not count as a file name. The button stays disabled, and the click that
        // follows does nothing at all, so no message may appear either.
        w.Edit1->setText(QStringLiteral("   "));
        QVERIFY(!w.BitBtn1->isEnabled());
        w.BitBtn1->click();
        QVERIFY(boxes.Messages().isEmpty());

        const QString text = program.Dir() + QStringLiteral("notes.txt");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("这不是数据库\n");
        f.close();
        w.Edit1->setText(text);
        w.BitBtn1->click();
        QCOMPARE(boxes.Messages().size(), 1);
        // The system's words only, never the driver's ("file is not a database").
        QCOMPARE(boxes.Texts().first(), QStringLiteral("数据文件恢复不成功！\n所选文件不是本系统的数据库文件，不能恢复。"));
        QCOMPARE(ended, 0);
    }
    boxes.Clear();

    const QString backup = program.Dir() + QStringLiteral("ZuvoMD20240101000000.db");
    QString why;
    QVERIFY(Backup::BackupDatabase(dm->ADOMain, backup, false, &why));
    // The row is written after the backup was taken. It must still be there after a No, count 1,
    // and be gone after the restore, count 0, which proves that the data really came from the
    // backup file.
    program.Exec(QStringLiteral("insert into wwl_xtrj_log(user_bh,jl) values('MG417','保存')"));
    Tw_hf w;
    w.show();
    w.Edit1->setText(QDir::toNativeSeparators(backup));
    // Asked first: 否 leaves the data as it is.
    boxes.Answer(QMessageBox::No);
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{Tw_hf::ConfirmText});
    QCOMPARE(boxes.Messages().first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 1);
    QCOMPARE(ended, 0);
    boxes.Clear();
    boxes.Answer(QMessageBox::Yes);
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), (QStringList{Tw_hf::ConfirmText, QStringLiteral("数据文件恢复成功！软件需要重新登陆。按《确定》按扭，软件将退出。")}));
    QCOMPARE(ended, 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_xtrj_log")), 0);
    // The hook is static and holds a reference to the local counter, so it has to be taken back
    // before the function returns.
    Tw_hf::SetTerminator({});
}

void TstSystemWindows::yearEndWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // The opening stock is 1. The receipt of today brings 4 and the one of tomorrow 9. With today
    // as the closing date the new opening stock must be 1 + 4 = 5; counting tomorrow's receipt as
    // well would give 14. The time 17:00 on the first receipt shows that the closing day counts to
    // its end.
    program.Seed({QStringLiteral("insert into wwl_main(bm,mcxh,startnu) values('HPA','螺丝',1)"),
                  QStringLiteral("insert into wwl_jhd_top(jhbh,rq,zf) values('SH1','%1 17:00:00','N')").arg(today),
                  QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl) values('SH1','HPA',4)"),
                  QStringLiteral("insert into wwl_jhd_top(jhbh,rq,zf) values('SH2','%1','N')").arg(tomorrow),
                  QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl) values('SH2','HPA',9)")});
    TMessageRecorder boxes;
    Tw_n_zhj w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("年终转结(ID.1007)"));
    // The note reads whole: no line wraps, none breaks inside a word.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.Memo1->toPlainText().contains(QStringLiteral("转入该货品的期初库存量")));
    for (QTextBlock b = w.Memo1->document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY2(!b.layout() || b.layout()->lineCount() <= 1, qPrintable(b.text()));
    QCOMPARE(w.DateTimePicker1->date(), QDate::currentDate());
    QVERIFY(w.DateTimePicker1->isHidden());
    QVERIFY(w.Animate1->isHidden());

    boxes.Answer(QMessageBox::No);
    w.BitBtn1->click();
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 2);

    boxes.Clear();
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("请先做好备份,此操作可能要几分钟时间，是否要执行？"), QStringLiteral("转结完毕!")}));
    QCOMPARE(dm->ADOMain.Scalar(QStringLiteral("select startnu from wwl_main where bm='HPA'")).toDouble(), 5.0);
    // The receipt that went into the opening stock is removed, and tomorrow's stays as an ordinary
    // document. Were both kept, the 4 pieces would count twice.
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 1);
    QVERIFY(w.Animate1->isHidden());

    // A failure: said, and nothing changed.
    program.Exec(QStringLiteral("update wwl_main set startnu=null"));
    boxes.Clear();
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts().last(), QStringLiteral("转结不成功!"));
    QCOMPARE(count(dm, QStringLiteral("wwl_jhd_top")), 1);
}

void TstSystemWindows::passwordWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    login(user, QStringLiteral("张三"));
    TMessageRecorder boxes;
    Tw_mp w;
    w.show();
    QCOMPARE(w.EditCode->text(), user);
    QCOMPARE(w.EditName->text(), QStringLiteral("张三"));
    QCOMPARE(w.EditNew->maxLength(), 12);

    // The three clicks show the order of the checks. With all boxes empty the first complains of
    // an empty password. The second finds "new " and "new" different, although the old password is
    // still missing. Only when both agree does the third reach the old password and find it wrong.
    w.BitBtn1->click();
    w.EditNew->setText(QStringLiteral("new "));
    w.EditConfirm->setText(QStringLiteral("new"));
    w.BitBtn1->click();
    w.EditOld->setText(QStringLiteral("wrong"));
    w.EditConfirm->setText(QStringLiteral("new "));
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("密码不能为空"), QStringLiteral("新密码和确认密码不一样"), QStringLiteral("旧密码错误")}));
    boxes.Clear();
    // The refused attempts left the new password in its boxes, so the correct old one is all that
    // is missing. The new password is still typed with its trailing blank.
    w.EditOld->setText(QStringLiteral("pw"));
    w.BitBtn1->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("修改密码成功")});
    QString name;
    // Stored without the trailing blank.
    QCOMPARE(CheckUserPassword(dm->ADOMain, user, QStringLiteral("new"), name), TLoginCheck::Ok);
}

void TstSystemWindows::displaySettingsWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    // The three columns cover two different numbers and a null. The null has to appear as 0 in its
    // spin box, and two steps up from there give the 2 expected after the save.
    program.Exec(QStringLiteral("update W_system set S_SHL=1,S_JJ=3,S_JE=null"));
    TMessageRecorder boxes;
    {
        Tw_xt_sz w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("系统设置(ID.1002)"));
        QCOMPARE(w.SpinShl->value(), 1);
        QCOMPARE(w.SpinJJ->value(), 3);
        QCOMPARE(w.SpinJE->value(), 0);
        QCOMPARE(w.SpinJE->maximum(), 4);
        // Typing does nothing; the arrows work.
        QTest::keyClicks(w.SpinJE, QStringLiteral("9"));
        QCOMPARE(w.SpinJE->value(), 0);
        w.SpinJE->stepUp();
        w.SpinJE->stepUp();
        w.BitBtn1->click();
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请退出软件重新登陆，才生效！谢谢")});
        QCOMPARE(DisplaySettings::Load(dm->ADOMain), (TDisplayDecimals{1, 3, 2}));
    }
    // An empty table shows 0 and stays empty.
    program.Exec(QStringLiteral("delete from W_system"));
    Tw_xt_sz w;
    w.show();
    QCOMPARE(w.SpinShl->value(), 0);
    // The save updates the row that exists and adds none, so with an empty table nothing is
    // written and the count stays 0.
    w.BitBtn1->click();
    QCOMPARE(count(dm, QStringLiteral("W_system")), 0);
}

void TstSystemWindows::maintenanceConsole()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString user = plainUser(dm);
    // PostgreSQL: the console writes as an account of its own, as the README makes it.
    QString console;
    if (TestDb::Postgres()) {
        // A role belongs to the whole database server and not to one test database, so the process
        // number keeps test programs that run at the same time from creating or dropping each
        // other's role.
        console = QStringLiteral("zuvo_console_%1").arg(QCoreApplication::applicationPid());
        CreateConsoleRole(dm->ADOMain, console, QStringLiteral("console-pw"));
    }
    // Local objects are destroyed in reverse order, also when a failed check leaves the function
    // early. stopFirst is declared last of the three, so it ends the server first; then this one
    // drops the role. An empty name means that no role was made, as on the file database.
    struct TDropConsole {
        Tfm_data *dm;
        QString role;
        ~TDropConsole()
        {
            if (!role.isEmpty())
                DropConsoleRole(dm->ADOMain, role);
        }
    } dropConsole{dm, console};
    auto server = std::make_unique<TLocalServerProviders>(dm, console, QStringLiteral("console-pw"));
    struct TStopFirst {   // the server's sessions end before the role goes
        std::unique_ptr<TLocalServerProviders> &s;
        ~TStopFirst() { s.reset(); }
    } stopFirst{server};
    TMessageRecorder boxes;
    {
        // Anybody but the supervisor is turned away.
        login(user, QStringLiteral("张三"));
        Tw_gn_test w;
        QVERIFY(!w.Allowed());
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("对不起！您没这个权限。请联系管理员。")});
        // The statement is run past the buttons, on a window that was already turned away. The
        // count stays at 2, the supervisor and the clerk, so the right is checked where the
        // statement runs and not just when the window opens.
        w.RunStatement(QStringLiteral("delete from wwl_user"));
        QCOMPARE(count(dm, QStringLiteral("wwl_user")), 2);
    }
    boxes.Clear();

    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    program.Seed({QStringLiteral("insert into wwl_main(bm,mcxh,gg) values('HP1','螺丝','m3')"),
                  QStringLiteral("insert into wwl_main(bm,mcxh,gg) values('HP2','螺母','M4x10')")});
    Tw_gn_test w;
    w.show();
    QVERIFY(w.Query1->RecordCount() > 0);
    w.Button1->click();
    QCOMPARE(w.CD_test->RecordCount(), 2);
    // The search takes no notice of upper and lower case: m4 finds M4x10 and leaves the current
    // row on HP2. The row with m3 shows that the match is more than the first letter.
    w.EditSearch->setText(QStringLiteral("m4"));
    QCOMPARE(w.CD_test->AsString(QStringLiteral("bm")), QStringLiteral("HP2"));
    QVERIFY(w.EditTime->text().endsWith(QStringLiteral("秒")));
    QCOMPARE(w.EditCount->text(), QStringLiteral("2"));

    // An UPDATE in the statement box goes through unchanged.
    w.PageControl1->setCurrentIndex(1);
    w.Memo1->setPlainText(QStringLiteral("update wwl_main set gg='M5' where bm='HP1'"));
    {
        // The object lives just for this block, so the exception it declares covers the one click
        // and ends before the result is read back.
        const StatementWatch::TAside typed("the supervisor's own statement, run as typed");
        w.Button3->click();
    }
    QCOMPARE(dm->ADOMain.Scalar(QStringLiteral("select gg from wwl_main where bm='HP1'")).toString(), QStringLiteral("M5"));
    QCOMPARE(w.EditCount->text(), QStringLiteral("1"));

    // Bulk rights rows for everybody but the supervisor.
    w.EditFID->setText(QStringLiteral("1234"));
    w.ButtonAllUsers->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("保存成功")});
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234'")), 1);
    QCOMPARE(count(dm, QStringLiteral("wwl_user1"), QStringLiteral("F_ID='1234' and bm='MG417'")), 0);

    // Deleting a rights row in the lower part never reaches the table.
    const int rows = count(dm, QStringLiteral("wwl_user1"));
    w.ButtonDelete->click();
    QCOMPARE(count(dm, QStringLiteral("wwl_user1")), rows);

    // A function row with a text that may not be stored: refused before the
    // write lock (another workstation holds it), nothing written, the typing kept.
    boxes.Clear();
    w.ButtonAdd->click();
    const QString badName = QStringLiteral("测试\uFFFE功能");
    w.EditYID->setText(QStringLiteral("1"));
    w.EditDJName->setText(badName);
    w.EditFIDRow->setText(QStringLiteral("1098"));
    const int functions = count(dm, QStringLiteral("Wwl_dj"));
    {
        TADOConnection other(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                             dm->ADOMain.DatabaseFile());
        // The click runs on the same thread that holds this lock, so a save that asked for the
        // lock first could not get it before the block ends. The refusal about the text therefore
        // shows that the check comes earlier.
        TTransaction lock(other);
        w.ButtonPost->click();
    }
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("DJ_Name含有不能保存的字符。")});
    QCOMPARE(count(dm, QStringLiteral("Wwl_dj")), functions);
    QCOMPARE(w.EditDJName->text(), badName);

    // A function row added and saved.
    boxes.Clear();
    w.ButtonAdd->click();
    w.EditYID->setText(QStringLiteral("1"));
    w.EditDJName->setText(QStringLiteral("测试功能"));
    w.EditFIDRow->setText(QStringLiteral("1099"));
    w.ButtonPost->click();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("保存成功")});
    QCOMPARE(count(dm, QStringLiteral("Wwl_dj"), QStringLiteral("F_ID='1099'")), 1);
}

void TstSystemWindows::aboutBox()
{
    TTestProgram program;
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    const TLoginState before = LoginState();
    TMessageRecorder boxes;
    {
        // No picture: the box does not open.
        Tw_soft_i w;
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QCOMPARE(boxes.Messages().size(), 1);
        QVERIFY(boxes.Texts().first().contains(QStringLiteral("soft_info1.bmp")));
    }
    boxes.Clear();
    QDir().mkpath(program.Dir() + QStringLiteral("Images"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(Tw_soft_i::PictureFile(), "BMP"));
    {
        // A picture of another kind under the name still shows.
        QImage png(30, 10, QImage::Format_RGB32);
        png.fill(Qt::red);
        const QString bmp = Tw_soft_i::PictureFile();
        QVERIFY(png.save(bmp + QStringLiteral(".png"), "PNG"));
        // Renaming does not replace an existing file, so the real picture is moved aside before
        // the PNG takes its name, and it is moved back afterwards for the last part of the test.
        QFile::rename(bmp, bmp + QStringLiteral(".saved"));
        QVERIFY(QFile::rename(bmp + QStringLiteral(".png"), bmp));
        Tw_soft_i other;
        QVERIFY(other.FormShow());
        // The two pictures have different sizes, 30 by 10 and 40 by 20, so the size alone tells
        // which file was loaded. It also shows that the content decides the format and not the
        // ending of the name.
        QCOMPARE(other.Image1->pixmap().size(), QSize(30, 10));
        QVERIFY(QFile::remove(bmp));
        QVERIFY(QFile::rename(bmp + QStringLiteral(".saved"), bmp));
    }
    Tw_soft_i w;
    QVERIFY(w.FormShow());
    QCOMPARE(w.Image1->pixmap().size(), QSize(40, 20));
    QCOMPARE(w.LabelV->text(), QStringLiteral("V2.55单机版"));
    QVERIFY(boxes.Messages().isEmpty());
    // The copy taken at the start is compared with the state now: opening the box, with or without
    // a picture, must leave the login as it was.
    QCOMPARE(LoginState().LoginDate, before.LoginDate);
    QCOMPARE(LoginState().LoginUserCode, before.LoginUserCode);
}

void TstSystemWindows::auditOverviewWindow()
{
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    // The server has to be running before the window asks for its lists, and it is declared first
    // so that it is destroyed after the window.
    TLocalServerProviders server(dm);
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    const QString lastDay = QDate(QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().daysInMonth())
                                .toString(QStringLiteral("yyyy-MM-dd"));
    // Both documents are dated on the last day of the current month, one of them at 18:00, so a
    // range that stopped at the start of that day would lose it. HH1 also has zt='N' like SH1, but
    // its zf='Y' must put it in the third list and keep it out of the first.
    program.Seed({QStringLiteral("insert into wwl_jhd_top(jhbh,rq,zt,zf) values('SH1','%1 18:00:00','N','N')").arg(lastDay),
                  QStringLiteral("insert into wwl_jhd_main(jhbh,bm,shl) values('SH1','HP1',1)"),
                  QStringLiteral("insert into wwl_hairu_top(jhbh,rq,zt,zf) values('HH1','%1','N','Y')").arg(lastDay),
                  QStringLiteral("insert into wwl_hairu_main(jhbh,bm,shl) values('HH1','HP1',1)")});
    Tw_dj_shh w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("单据审核"));
    // Nothing until asked.
    QVERIFY(!w.CD_shenhe_n->Active() || w.CD_shenhe_n->IsEmpty());
    w.BitBtn1->click();
    QCOMPARE(w.CD_shenhe_n->RecordCount(), 1);
    QCOMPARE(w.CD_shenhe_n->Value(0, QStringLiteral("jhbh")).toString(), QStringLiteral("SH1"));
    QCOMPARE(w.CD_shenhe_y->RecordCount(), 0);
    QCOMPARE(w.CD_shenhe_zf->RecordCount(), 1);
    QCOMPARE(w.CD_shenhe_zf->Value(0, QStringLiteral("jhbh")).toString(), QStringLiteral("HH1"));
    QCOMPARE(w.Grids.first()->RowCount(), 1);
}

// The users window's save runs the one text check before it asks for the
// write lock: refused with "<字段>含有不能保存的字符。" while another workstation
// holds the lock; nothing written, the typing kept. The display settings
// store three numbers chosen in spin boxes: no text to check.
void TstSystemWindows::usersTextRefusedBeforeTheLock_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    // The literal carries its length with it, so the NUL in the middle stays part of the text.
    // Made from an ordinary C string, the name would end after the first character and there would
    // be nothing to refuse.
    QTest::newRow("user name, NUL") << "DBEdit2" << QStringLiteral("张\u0000三") << "用户名称含有不能保存的字符。";
    QTest::newRow("user name, U+FDD0") << "DBEdit2" << QStringLiteral("张\uFDD0") << "用户名称含有不能保存的字符。";
    QTest::newRow("department, U+FFFF") << "DBEdit4" << QStringLiteral("生产\uFFFF部") << "所属部门含有不能保存的字符。";
}

void TstSystemWindows::usersTextRefusedBeforeTheLock()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString code = plainUser(dm);
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder boxes;
    TUsersView view(code, TUsersView::Edit);
    // This opens the edit; the name typed here gives way to the test's text when that goes into
    // the same box, and otherwise stands beside it as an ordinary change.
    view.Type(QStringLiteral("张三"));
    auto *edit = view.Window().findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setText(text);
    boxes.Clear();
    // The whole table is compared and not just the one column, so a half-written row or a mark
    // moved on by the refused save would show as well.
    const QString before = DumpTable(dm->ADOMain, QStringLiteral("wwl_user"));
    {
        TADOConnection other(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                             dm->ADOMain.DatabaseFile());
        TTransaction lock(other);   // the write lock, held by another workstation
        view.Act();
    }
    QCOMPARE(boxes.Texts(), QStringList{refusal});
    QCOMPARE(DumpTable(dm->ADOMain, QStringLiteral("wwl_user")), before);
    QCOMPARE(edit->text(), text);
}

QTEST_MAIN(TstSystemWindows)
// Two users on one row of the system lists: the window shows the row, another
// workstation then saves a change of it. The window's save (or delete) is
// refused with the sentence under "提示" with the warning icon; the database
// holds the other change and nothing else; the window keeps what was typed. A
// window on the row as stored now saves twice: its own change never refuses
// it, and each save moves the row's mark on.
void TstSystemWindows::changedRowRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("what");   // -1: display settings, else TUsersView::TDo
    QTest::addColumn<QStringList>("values");   // another's, mine, then two more of a window opened later
    // Within a row, each value that has to be stored differs from the one stored before it, here
    // 1, then 4, then 0, and for the rights Y, then N, then Y. A save that did nothing would
    // therefore leave a value the test notices.
    QTest::newRow("display settings") << "W_system" << "S_SHL" << -1 << QStringList{"1", "3", "4", "0"};
    QTest::newRow("users") << "wwl_user" << "name" << int(TUsersView::Edit)
                           << QStringList{"他改的", "我改的", "再改一", "再改二"};
    // A delete types nothing of interest, so its other values are empty and serve to fill the
    // list. The loop at the end stops after the first of them, because the row is gone by then.
    QTest::newRow("users, delete") << "wwl_user" << "name" << int(TUsersView::Delete)
                                   << QStringList{"他改的", "", "", ""};
    QTest::newRow("rights") << "wwl_user1" << "EDP" << int(TUsersView::Rights) << QStringList{"Y", "N", "N", "Y"};
}

void TstSystemWindows::changedRowRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, what);
    QFETCH(QStringList, values);
    TTestProgram program;
    Tfm_data *dm = program.DataModule();
    const QString code = plainUser(dm);
    login(QStringLiteral("MG417"), QStringLiteral("qupel"));
    // The settings table holds a single row and needs no key, so a condition that is always true
    // fits. The other two tables are narrowed to the one user, and the rights also to the function
    // the view selects.
    QString where = QStringLiteral("1 = 1");
    if (table == QLatin1String("wwl_user"))
        where = QStringLiteral("bm = '%1'").arg(code);
    else if (table == QLatin1String("wwl_user1"))
        where = QStringLiteral("bm = '%1' and F_ID = '4003'").arg(code);
    auto open = [&]() -> std::unique_ptr<TRowView> {
        if (what < 0)
            return std::make_unique<TDisplaySettingsView>();
        return std::make_unique<TUsersView>(code, TUsersView::TDo(what));
    };
    auto stored = [&](const QString &col) {
        return dm->ADOMain.Scalar(QStringLiteral("select ") + col + QStringLiteral(" from ") + table
                                  + QStringLiteral(" where ") + where)
            .toString();
    };
    auto mark = [&] { return RowMark::Of(dm->ADOMain.Scalar(QStringLiteral("select RowVer from ") + table
                                                             + QStringLiteral(" where ") + where)); };
    const bool deleting = what == int(TUsersView::Delete);
    // The decimals are stored as numbers, so the other workstation's value is bound as one. The
    // remaining columns hold text and take the value as it stands.
    const QVariant theirs = what < 0 ? QVariant(values.at(0).toInt()) : QVariant(values.at(0));
    TMessageRecorder boxes;
    {
        std::unique_ptr<TRowView> view = open();
        QVERIFY2(boxes.Messages().isEmpty(), qPrintable(boxes.Texts().join('|')));
        if (!deleting)
            view->Type(values.at(1));
        // The order is what makes the conflict: the window has already read the row and its mark,
        // and the mark moves on before the window saves. Done before open(), the same change would
        // simply be the row the window shows.
        anotherWorkstationSaves(dm, table, where, column, theirs);
        // Taken after the other save, so it contains that change. If the table still equals this
        // after Act(), the other user's work is kept and nothing of this window got through.
        const QString before = DumpTable(dm->ADOMain, table);
        view->Act();
        const Shell::MessageRecord *box = changedBox(boxes);
        QVERIFY2(box, qPrintable(boxes.Texts().join('|')));
        QCOMPARE(box->caption, QStringLiteral("提示"));
        QCOMPARE(box->icon, QMessageBox::Warning);
        QCOMPARE(DumpTable(dm->ADOMain, table), before);
        QCOMPARE(stored(column), values.at(0));
        if (!deleting)
            QCOMPARE(view->Typed(), values.at(1));
    }
    boxes.Clear();

    // A view opened now reads the row with the mark left by the other save, so it has nothing to
    // be refused for. The same view is used for both saves, which proves that it takes over the
    // mark its own first save wrote.
    std::unique_ptr<TRowView> fresh = open();
    for (const QString &value : values.mid(2)) {
        const QString was = mark();
        fresh->Type(value);
        fresh->Act();
        QVERIFY2(!changedBox(boxes), qPrintable(value + QStringLiteral(": ") + boxes.Texts().join('|')));
        if (deleting) {
            QCOMPARE(count(dm, table, where), 0);
            break;
        }
        // A save that left the mark as it was would let a second window, opened before it,
        // overwrite the change unnoticed.
        QVERIFY2(mark() != was, qPrintable(value));
        QCOMPARE(stored(column), value);
    }
}

#include "tst_system_windows.moc"
