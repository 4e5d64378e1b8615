// The engineering goods list and its add and edit dialogs against an
// in-process application server: the audit rule under both values of
// GoodsEntryWithoutAudit, the list modes, audit and un-audit of the selected
// rows, adding with a server-issued code, the save refusals, editing, deleting,
// and saves the server refuses.

#include "../masterdata/mdtestutil.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "appserver.h"

#include "core/pickdispatch.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/WmainEngGLa.h"
#include "masterdata/WmainEngGLe.h"
#include "masterdata/enggoods.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace MdTest;
using namespace Qt::StringLiterals;

namespace {

// Gives the prefix expected on codes the server issues in the current month: "HP" plus two-digit
// year and month, so HP2405 in May 2024. Tests append the four-digit serial, as in HP24050001.
QString head()
{
    return u"HP"_s + QDate::currentDate().toString(u"yyMM"_s);
}

// Formats the time like the stored time columns. The fields have fixed width and run from year to
// second, so comparing two such texts with >= also compares them in time.
QString now()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// A program folder with its database, a logged-in user with rights for 2000,
// an application server in-process, and the entry flag the list reads.
class TEngProgram {
public:
    // The steps depend on each other: the user and the rows go in first, then the server opens the
    // database, then its port goes into the ini, then credentials and flag source are set. Build
    // this object before a list window, which reads the rows and the flag when shown.
    explicit TEngProgram(const QString &withoutAudit = u"N"_s, const QString &flags = u"YYYYYYYYYY"_s,
                         const QString &user = u"MG002"_s)
        : program(user)
    {
        // For MG417 the fixture neither grants rights nor inserts a user row. Client() logs in as
        // that same user in programs created for MG002, so the server has to know it without help
        // from here.
        if (user != QLatin1String("MG417")) {
            Grant(program, user, 2000, flags);
            // The server session is the program's own user.
            program.Exec(u"insert into wwl_user(bm,name,pass,Flat) values('%1','测试员','pw','N')"_s.arg(user));
        }
        // Three goods are unaudited and two audited, on different days. The entry dates
        // deliberately run against the code order: HP24050002 (May 3), HP'Q (May 2), HP24050001
        // (May 1), so a list sorted by code would not pass for newest first. The quote in HP'Q
        // shows up SQL built without escaping, and F-01 is the one feature code in use.
        program.Seed({
            u"delete from wwl_ck"_s,
            u"insert into wwl_ck(ckid,ck) values(1000,'原料仓'),(1001,'成品仓')"_s,
            u"delete from wwl_leibie"_s,
            u"insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓'),(1001,'弹簧','原料仓'),"
            "(1002,'纸箱','成品仓')"_s,
            u"insert into wwl_main(bm,bm2,mcxh,gg,dw,CDW,Hdw,startnu,InPrice,OutPrice,Price,user_name_bh,dtime,"
            "HPZTai,HPShenHeTime,HPShenHeRen) values"
            "('HP24050001','F-01','螺丝','M3','个','个',1,10,1,2,1.5,'MG002','2024-05-01','N',NULL,NULL),"
            "('HP24050002',NULL,'螺母','M4','个','个',1,20,2,2,2,'MG002','2024-05-03','N',NULL,NULL),"
            "('HP''Q',NULL,'引号','Q','个','个',1,0,0,0,0,'MG002','2024-05-02','N',NULL,NULL),"
            "('HP24040001',NULL,'垫片','M5','个','个',1,5,1,1,1,'MG003','2024-04-01','Y','2024-05-10 09:00:00','王五'),"
            "('HP24040002',NULL,'弹簧','S1','个','个',1,5,1,1,1,'MG003','2024-04-02','Y','2024-05-12 18:30:00','王五')"_s,
        });
        server = std::make_unique<TAppServer>(program.DatabaseFile());
        // Port 0 lets the system pick a free port, so runs side by side do not collide. A
        // constructor cannot fail a test by itself, hence qFatal, which ends the run.
        if (!server->Listen(QHostAddress::LocalHost, 0))
            qFatal("no server");
        // This has to follow Listen(), because the real port is known only then. Closing the file
        // flushes it before a client reads it.
        QFile ini(program.Dir() + u"ServerConfig.ini"_s);
        ini.open(QIODevice::WriteOnly);
        ini.write(u"[AppServer]\nAddress=127.0.0.1\nPort=%1\nAutoStart=0\n"_s.arg(server->Port()).toUtf8());
        ini.close();
        fm_data->SetServerCredentials(user, user == QLatin1String("MG417") ? u"qupel"_s : u"pw"_s);
        // The flag is captured by value, because the source is called long after the constructor's
        // argument is gone.
        EngGoods::SetGoodsEntryWithoutAuditSource([withoutAudit] { return withoutAudit; });
    }
    // The source is set outside this object, so it is reset here; otherwise the flag of one test
    // would still answer in the next.
    ~TEngProgram() { EngGoods::SetGoodsEntryWithoutAuditSource({}); }

    // A second client of the same server.
    std::unique_ptr<TSocketConnection> Client()
    {
        // The connection is configured by hand and logs in as MG417, so it is a session apart from
        // the one the windows use. The caller owns it, and it must not outlive the program whose
        // server it talks to.
        auto c = std::make_unique<TSocketConnection>();
        c->SetAddress(u"127.0.0.1"_s);
        c->SetPort(server->Port());
        c->Open();
        c->Hello(u"MG417"_s, u"qupel"_s);
        return c;
    }

    // Declared before the server on purpose: members are destroyed in reverse order, so the server
    // goes first, while the program whose database it opened still exists.
    TMdProgram program;
    std::unique_ptr<TAppServer> server;
};

// Reads the codes from the data set in its row order, not from the grid, so comparing the result
// checks both which goods are listed and how they are sorted.
QStringList listCodes(const TWmainEgGL &w)
{
    QStringList l;
    for (int r = 0; r < w.CDWLEngGL->RecordCount(); ++r)
        l << w.CDWLEngGL->Value(r, u"bm"_s).toString();
    return l;
}

// Selects exactly the given codes. A code missing from the list fails the test, but QVERIFY2
// returns only from this helper, so the caller's next statements still run.
void selectCodes(TWmainEgGL &w, const QStringList &codes)
{
    TDBGridEh *g = w.DBGridEh1;
    // The selections below use the Select flag, which adds to what is there, so old rows have to
    // be cleared first.
    g->selectionModel()->clearSelection();
    for (const QString &code : codes) {
        const int src = listCodes(w).indexOf(code);
        QVERIFY2(src >= 0, qPrintable(code));
        // The position found is a row of the data set; the grid may show it elsewhere, so it is
        // translated before building a model index. The Rows flag then widens the cell in column 0
        // to the whole row.
        const int row = g->ViewRow(src);
        g->selectionModel()->select(g->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A column name cannot be bound as a parameter and is therefore joined into the text; the code is
// bound, so HP'Q needs no escaping. A NULL comes back as an empty string.
QString field(const QString &code, const QString &column)
{
    return Scalar(u"select "_s + column + u" from wwl_main where bm = :bm"_s, {{u"bm"_s, code}}).toString();
}

// Counts log entries by action and goods code. The action is stored as the button's caption
// including its shortcut, such as "保存 &S", so changing a caption in the program changes what must
// be passed here.
int logRows(const QString &action, const QString &code)
{
    return Count(u"select count(*) from wwl_xtrj_log where jl = :jl and jhbh = :bm"_s,
                 {{u"jl"_s, action}, {u"bm"_s, code}});
}

// Fills the add dialog with a goods record that passes every check.
void fillGood(TEngGLa &dlg, const QString &name = u"垫圈"_s)
{
    // The prices keep the dialog's defaults and the base unit CDW is not set here, because the
    // dialog fills it from the purchase unit.
    dlg.Box(u"mcxh"_s)->setText(name);
    dlg.Box(u"gg"_s)->setText(u"M6"_s);
    // Sent as key presses, because the base unit follows what is typed; setText does not raise
    // textEdited.
    QTest::keyClicks(dlg.Box(u"dw"_s), u"PCS"_s);
    dlg.Box(u"Hdw"_s)->setText(u"12"_s);
    dlg.Box(u"startnu"_s)->setText(u"5"_s);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. Each test builds its own TEngProgram, so rows, codes and log entries do
// not carry over and the tests do not depend on their order.
class TestEngGoods : public QObject {
    Q_OBJECT
private slots:
    void auditRule_data();
    void auditRule();
    void listModes();
    void auditAndUnauditSelectedRows();
    void addIssuesCodeThroughServer();
    void addRefusals_data();
    void addRefusals();
    void refusedInsertKeepsWhatWasTyped();
    void editKeepsCode();
    void editFeatureCodeAndCancel();
    void supervisorChangesCode();
    void deleteRules();
    void refusedDeleteIsReported();
    void averagePriceAndKeys();
};

// ------------------------------------------------------------ the audit rule

void TestEngGoods::auditRule_data()
{
    // Entry depends on the flag alone, while auditing needs both the flag "N" and the audit right.
    // The four rows separate the two conditions.
    QTest::addColumn<QString>("withoutAudit");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("auditEnabled");
    QTest::addColumn<bool>("entryOpen");
    QTest::newRow("entry requires audit") << u"N"_s << u"YYYYYYYYYY"_s << true << true;
    QTest::newRow("entry without audit") << u"Y"_s << u"YYYYYYYYYY"_s << false << false;
    // The sixth character of the flags is the audit right. Without it auditing is off, yet entry
    // stays open.
    QTest::newRow("no audit right") << u"N"_s << u"YYYYYNYYYY"_s << false << true;
    // An empty flag behaves like "Y": anything but "N" has to be tested for explicitly if this
    // rule is touched.
    QTest::newRow("empty flag") << QString() << u"YYYYYYYYYY"_s << false << false;
}

void TestEngGoods::auditRule()
{
    QFETCH(QString, withoutAudit);
    QFETCH(QString, flags);
    QFETCH(bool, auditEnabled);
    QFETCH(bool, entryOpen);
    TEngProgram p(withoutAudit, flags);
    // Created before the window, so that a message raised while the list opens is recorded as
    // well.
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
    QCOMPARE(w.windowTitle(), u"货品资料管理(带审核与反审核功能)(ID.2000)"_s);
    // Listing works either way: the unaudited goods, newest first.
    QCOMPARE(listCodes(w), (QStringList{u"HP24050002"_s, u"HP'Q"_s, u"HP24050001"_s}));
    QCOMPARE(w.NAudit->isEnabled(), auditEnabled);
    QCOMPARE(w.NUnAudit->isEnabled(), auditEnabled);
    // Selecting several rows serves the audit items, so the grid allows it only when they are
    // enabled.
    QCOMPARE(w.DBGridEh1->MultiSelect(), auditEnabled);
    // Showing the list also publishes a right and a mode for column selection. The right is the
    // sixth flag character, the same one that controls auditing.
    QString right, mode;
    GetColSelectContext(right, mode);
    QCOMPARE(right, flags.mid(5, 1));
    QCOMPARE(mode, u"2"_s);

    // The audit items do nothing while disabled.
    const QString before = Dump(u"wwl_main"_s);
    selectCodes(w, {u"HP24050001"_s});
    w.NAudit->trigger();
    QCOMPARE(field(u"HP24050001"_s, u"HPZTai"_s), auditEnabled ? u"Y"_s : u"N"_s);
    // (an audit moves the goods' change mark on, as every write of the row does)
    p.program.Exec(u"update wwl_main set HPZTai = 'N', HPShenHeTime = NULL, HPShenHeRen = NULL, RowVer = '0' "
                   "where bm = 'HP24050001'"_s);
    // After the reset the whole table has to match the first dump, which shows that the audit
    // touched no other row and no column besides those put back.
    QCOMPARE(Dump(u"wwl_main"_s), before);

    // Add, edit and delete.
    w.CDWLEngGL->Locate(u"bm"_s, u"HP24050002"_s);
    if (entryOpen) {
        QString seen;
        // Notes which dialog came up and rejects it at once, so the click handler that opened it
        // can return.
        const auto closeShown = [&](QDialog *m) {
            seen = m->objectName();
            m->reject();
        };
        {
            // The step has to exist before the click, because the click does not return while the
            // modal dialog is open. The inner scope ends it before the next one is set up.
            const TModalStep<QDialog> step(closeShown);
            w.BtnAddClick();
        }
        QCOMPARE(seen, u"TEngGLa"_s);
        {
            const TModalStep<QDialog> step(closeShown);
            w.BtnEditClick();
        }
        QCOMPARE(seen, u"TEngGLe"_s);
        // The answer is queued before the click that asks. With No the test can check that the
        // question names the located row while the row stays stored.
        msgs.Answer(QMessageBox::No);
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(),
                 QStringList{u"确认要删除HP24050002, 名称为 螺母, 规格为 M4, 这条信息吗？一旦删除将无法恢复。"_s});
    } else {
        w.BtnAddClick();
        w.BtnEditClick();
        w.BtnDeleteClick();
        // Each of the three clicks gives the same notice, and since no modal step is set up here,
        // a dialog that did open would hang the test.
        QCOMPARE(msgs.Texts(), QStringList(3, EngGoods::EntryNotOpenedText));
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Information);
    }
    QCOMPARE(Dump(u"wwl_main"_s), before);
}

// ------------------------------------------------------------ the list

void TestEngGoods::listModes()
{
    TEngProgram p;
    TWmainEgGL w;
    w.show();
    // A freshly shown list is in none of the three chosen modes, although it already shows the
    // unaudited goods.
    QCOMPARE(w.ListMode(), EngGoods::TListMode::Unset);
    // The audit state reads as text in the grid; the rows keep the flag.
    const int state = w.DBGridEh1->ColumnByField(u"HPZTai"_s);
    QCOMPARE(w.DBGridEh1->DisplayText(0, state), EngGoods::UnauditedText);
    QCOMPARE(w.CDWLEngGL->Value(0, u"HPZTai"_s).toString(), u"N"_s);

    // With both ends on May 10 the list holds HP24040001, audited that day at 09:00, and leaves
    // out HP24040002, audited on May 12 at 18:30. Moving the end to May 12 brings in the second.
    w.DateTimePicker1->setDate(QDate(2024, 5, 10));
    w.DateTimePicker2->setDate(QDate(2024, 5, 10));
    w.NShowAClick();
    QCOMPARE(listCodes(w), QStringList{u"HP24040001"_s});
    QCOMPARE(w.DBGridEh1->DisplayText(0, state), EngGoods::AuditedText);
    // The end day counts up to 23:59:59.
    w.DateTimePicker2->setDate(QDate(2024, 5, 12));
    w.NShowAClick();
    QCOMPARE(listCodes(w).size(), 2);
    QCOMPARE(w.ListMode(), EngGoods::TListMode::Audited);
    // Modes 2 and 3 ignore the dates.
    w.NShowCClick();
    // The order is by entry date, newest first, whatever the audit state: May 3, 2 and 1, then
    // April 2 and 1.
    QCOMPARE(listCodes(w),
             (QStringList{u"HP24050002"_s, u"HP'Q"_s, u"HP24050001"_s, u"HP24040002"_s, u"HP24040001"_s}));
    w.NShowBClick();
    QCOMPARE(listCodes(w).size(), 3);
    // A footer counts the rows and sums the opening stock.
    QCOMPARE(w.DBGridEh1->FooterText(w.DBGridEh1->ColumnByField(u"bm2"_s)), u"3"_s);
}

void TestEngGoods::auditAndUnauditSelectedRows()
{
    TEngProgram p;
    TWmainEgGL w;
    w.show();
    // Taken before and after the audit to bracket the stored time. Both limits are inclusive,
    // since the texts have whole seconds and the audit may fall in the same one.
    const QString before = now();
    selectCodes(w, {u"HP24050001"_s, u"HP'Q"_s});
    w.NAudit->trigger();
    const QString after = now();
    for (const QString &code : {u"HP24050001"_s, u"HP'Q"_s}) {
        QCOMPARE(field(code, u"HPZTai"_s), u"Y"_s);
        QCOMPARE(field(code, u"HPShenHeRen"_s), u"测试员"_s);
        const QString t = field(code, u"HPShenHeTime"_s);
        QVERIFY2(t >= before && t <= after, qPrintable(t));
    }
    QCOMPARE(field(u"HP24050002"_s, u"HPZTai"_s), u"N"_s);
    // The list was reloaded: it shows the unaudited goods.
    QCOMPARE(listCodes(w), QStringList{u"HP24050002"_s});

    // Un-audit stamps the un-auditing user and time, whoever audited before.
    w.NShowCClick();
    // HP24040001 is already audited, so it can be selected only after the switch to the mode
    // showing all goods.
    selectCodes(w, {u"HP24040001"_s});
    w.NUnAudit->trigger();
    QCOMPARE(field(u"HP24040001"_s, u"HPZTai"_s), u"N"_s);
    QCOMPARE(field(u"HP24040001"_s, u"HPShenHeRen"_s), u"测试员"_s);
    QVERIFY(field(u"HP24040001"_s, u"HPShenHeTime"_s) >= before);
    // Audited and un-audited again: not in the audited list. The list is in
    // the order of the audit times, and the two audits may fall in two seconds.
    w.DateTimePicker1->setDate(QDate::currentDate());
    w.NShowAClick();
    QStringList audited = listCodes(w);
    audited.sort();
    QCOMPARE(audited, (QStringList{u"HP'Q"_s, u"HP24050001"_s}));

    // Nothing selected: nothing changes, the list is reloaded.
    w.NShowCClick();
    const QString dump = Dump(u"wwl_main"_s);
    w.DBGridEh1->selectionModel()->clearSelection();
    // This row goes into the database behind the list's back and is deleted again after the
    // trigger. That it still heads the list proves the reload: its date, June 1, is the newest.
    // The dump predates the insert, so it must match once the row is gone.
    p.program.Exec(u"insert into wwl_main(bm,mcxh,dtime) values('HP24059999','新','2024-06-01')"_s);
    w.NAudit->trigger();
    p.program.Exec(u"delete from wwl_main where bm = 'HP24059999'"_s);
    QCOMPARE(Dump(u"wwl_main"_s), dump);
    QCOMPARE(listCodes(w).first(), u"HP24059999"_s);
}

// ------------------------------------------------------------ add

void TestEngGoods::addIssuesCodeThroughServer()
{
    TEngProgram p;
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    TEngGLa dlg(&w);
    dlg.show();
    QCOMPARE(dlg.Box(u"bm"_s)->text(), u"自动编号"_s);
    QVERIFY(!dlg.Box(u"bm"_s)->isEnabled());
    for (const char *f : {"InPrice", "OutPrice", "Price", "startnu"})
        QCOMPARE(dlg.Box(QLatin1String(f))->text(), u"0"_s);
    QCOMPARE(dlg.Box(u"dtime"_s)->text(), u"2024/05/15"_s);   // the login date, as every date is shown
    QCOMPARE(dlg.Box(u"user_name_bh"_s)->text(), u"MG002"_s);
    QCOMPARE(dlg.ComboBoxCk->count(), 2);
    QVERIFY(!dlg.ComboBoxHpsx->isEditable());

    fillGood(dlg);
    QCOMPARE(dlg.Box(u"CDW"_s)->text(), u"PCS"_s);   // typing the purchase unit fills the base unit
    dlg.Box(u"InPrice"_s)->setText(u"10"_s);
    dlg.Box(u"OutPrice"_s)->setText(u"20"_s);
    // The average (10 + 20) / 2 follows from the two price texts alone; the test calls nothing to
    // compute it.
    QCOMPARE(dlg.Box(u"Price"_s)->text(), u"15"_s);
    dlg.Box(u"bm2"_s)->setText(u"F-09"_s);
    dlg.ComboBoxCk->setCurrentIndex(dlg.ComboBoxCk->findText(u"原料仓"_s));
    // Categories depend on the chosen warehouse, so this comes after the selection above. Of the
    // three seeded, 螺丝 and 弹簧 belong to 原料仓, which gives 2.
    dlg.FillCategories();
    QCOMPARE(dlg.ComboBoxLeiBie->count(), 2);
    dlg.ComboBoxLeiBie->setCurrentIndex(dlg.ComboBoxLeiBie->findText(u"弹簧"_s));
    dlg.ComboBoxLb->setCurrentIndex(1);
    dlg.ComboBoxHpsx->setCurrentIndex(1);
    dlg.MemoRemark->setPlainText(u"备注'一"_s);

    // Another client is issued a code first: the dialog gets the next one.
    auto other = p.Client();
    // The argument list works both ways: an empty text goes in and the server puts the issued code
    // in its place.
    QVariantList args{QString()};
    other->Call(u"HPCheckBM"_s, args);
    QCOMPARE(args.value(0).toString(), head() + u"0001"_s);

    // Yes means going on adding: the dialog stays open with a fresh row, which the second half of
    // the test checks.
    msgs.Answer(QMessageBox::Yes);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"保存成功!,你还要继续添加吗？"_s});
    const QString code = head() + u"0002"_s;
    // Computed after the save, so a minute is taken off as allowance. The dialog showed
    // 2024/05/15, so a stored dialog date would fall far below this limit.
    const QString before = QDateTime::currentDateTime().addSecs(-60).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // In SQL, joining with a NULL makes the whole result NULL, so this one comparison also fails
    // if any of the fifteen columns was left unset.
    QCOMPARE(Scalar(u"select mcxh||'|'||gg||'|'||dw||'|'||CDW||'|'||Hdw||'|'||startnu||'|'||Price||'|'||bm2||'|'||ck"
                    "||'|'||leibie||'|'||lb||'|'||hpsx||'|'||bz||'|'||user_name_bh||'|'||HPZTai"
                    " from wwl_main where bm = :bm"_s,
                    {{u"bm"_s, code}})
                 .toString(),
             u"垫圈|M6|PCS|PCS|12|5|15|F-09|原料仓|弹簧|B|物料|备注'一|MG002|N"_s);
    // The moment of a new row is the server's, not the dialog's.
    QVERIFY(Scalar(u"select dtime from wwl_main where bm = :bm"_s, {{u"bm"_s, code}}).toString() >= before);
    QVERIFY(Scalar(u"select EditTime from wwl_main where bm = :bm"_s, {{u"bm"_s, code}}).isNull());
    QCOMPARE(logRows(u"保存 &S"_s, code), 1);
    QCOMPARE(Scalar(u"select caidan from wwl_xtrj_log where jhbh = :bm"_s, {{u"bm"_s, code}}).toString(),
             u"货品资料增加"_s);
    // The list shows the new row at once.
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, code));
    // No change may stay pending in the client's data set; a leftover would be sent along with a
    // later save.
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);

    // Going on: a fresh row with its defaults; the warehouse list stays.
    QCOMPARE(dlg.Box(u"bm"_s)->text(), u"自动编号"_s);
    QVERIFY(dlg.Box(u"mcxh"_s)->text().isEmpty());
    QCOMPARE(dlg.Box(u"startnu"_s)->text(), u"0"_s);
    QCOMPARE(dlg.ComboBoxCk->count(), 2);
    QCOMPARE(dlg.ComboBoxCk->currentIndex(), -1);
    // Leaving with the fresh row stores nothing.
    const int rows = Count(u"select count(*) from wwl_main"_s);
    dlg.BitBtn2->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(Count(u"select count(*) from wwl_main"_s), rows);
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
}

// Each row spoils one box of a record that is otherwise complete, so the message can come from
// that one check.
void TestEngGoods::addRefusals_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Two blanks are refused like an empty name, so the check must trim before testing.
    QTest::newRow("name") << u"mcxh"_s << u"  "_s << u"请填写货品名称,谢谢"_s;
    QTest::newRow("model") << u"gg"_s << QString() << u"请填写货品规格,谢谢"_s;
    QTest::newRow("purchase unit") << u"dw"_s << QString() << u"请填写采购单位,谢谢"_s;
    QTest::newRow("conversion") << u"Hdw"_s << QString() << u"请填写换算关系,谢谢"_s;
    QTest::newRow("base unit") << u"CDW"_s << QString() << u"请填写基本单位,谢谢"_s;
    QTest::newRow("no opening stock") << u"startnu"_s << QString() << u"期初库存量不能为空，至少要为0，谢谢"_s;
    // setText gets around the key filter that drops a typed minus, so the check on saving has to
    // catch the sign itself.
    QTest::newRow("negative opening stock") << u"startnu"_s << u"-1"_s << u"期初库存量不能为空，至少要为0，谢谢"_s;
    QTest::newRow("fractional opening stock") << u"startnu"_s << u"1.5"_s << u"'1.5' 不是有效的整数值"_s;
    QTest::newRow("price not a number") << u"InPrice"_s << u"1.2.3"_s << u"'1.2.3' 不是有效的数值"_s;
    // F-01 belongs to the seeded HP24050001.
    QTest::newRow("feature code taken") << u"bm2"_s << u"F-01"_s << u"货品特性代码已重复,请重新输入,谢谢！"_s;
    // The code box holds the placeholder of a new row: a record stored under it is a duplicate.
    QTest::newRow("code taken") << u"bm"_s << u"自动编号"_s << u"货品编码已重复,请重新输入,谢谢！"_s;
}

void TestEngGoods::addRefusals()
{
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TEngProgram p;
    // Stored before the dump is taken, so that the comparison after the refusal already includes
    // it.
    if (box == QLatin1String("bm"))
        p.program.Exec(u"insert into wwl_main(bm,mcxh) values('自动编号','旧')"_s);
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    const QString before = Dump(u"wwl_main"_s);
    TEngGLa dlg(&w);
    dlg.show();
    fillGood(dlg);
    // Has to come after fillGood, which would otherwise overwrite the bad value.
    dlg.Box(box)->setText(value);
    dlg.BitBtn1Click();
    // Exactly one message: checking stops at the first failure.
    QCOMPARE(msgs.Texts(), QStringList{message});
    QCOMPARE(msgs.Messages().first().caption, u"提示"_s);
    QCOMPARE(Dump(u"wwl_main"_s), before);
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
    // The dialog stays with what was typed; no code was issued.
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.Box(u"mcxh"_s)->text(), box == QLatin1String("mcxh") ? value : u"垫圈"_s);
    QCOMPARE(dlg.Box(u"bm"_s)->text(), u"自动编号"_s);
}

void TestEngGoods::refusedInsertKeepsWhatWasTyped()
{
    TEngProgram p;
    // The name passes the dialog's own checks and is turned down in the database, so the failure
    // comes back through the server in the middle of the save.
    p.program.Exec(u"create trigger refuse_bad before insert on wwl_main when new.mcxh = '坏' "
                   "begin select raise(abort, '不接受这个货品'); end"_s);
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    const QString before = Dump(u"wwl_main"_s);
    const QStringList listed = listCodes(w);
    TEngGLa dlg(&w);
    dlg.show();
    fillGood(dlg, u"坏"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts().size(), 1);
    // The system's words in the box; the trigger's words only under the details.
    QCOMPARE(msgs.Texts().first(), u"数据处理不成功！"_s);
    QVERIFY(msgs.Messages().first().details.contains(u"不接受这个货品"_s));
    QCOMPARE(Dump(u"wwl_main"_s), before);
    QCOMPARE(listCodes(w), listed);
    // A refused insert has to be taken back from the data set too, or the list would show a row
    // that is not stored. Nor may the log record a save that did not happen.
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
    QCOMPARE(Count(u"select count(*) from wwl_xtrj_log"_s), 0);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.Box(u"mcxh"_s)->text(), u"坏"_s);
    QCOMPARE(dlg.Box(u"Hdw"_s)->text(), u"12"_s);
    QCOMPARE(dlg.Box(u"bm"_s)->text(), u"自动编号"_s);
    // Mended, the same dialog saves under a code of its own.
    dlg.Box(u"mcxh"_s)->setText(u"好"_s);
    msgs.Clear();
    // No ends adding, so this time the dialog closes after the save.
    msgs.Answer(QMessageBox::No);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"保存成功!,你还要继续添加吗？"_s});
    QCOMPARE(Count(u"select count(*) from wwl_main where mcxh = '好' and bm like 'HP%'"_s), 1);
    QVERIFY(!dlg.isVisible());
}

// ------------------------------------------------------------ edit

void TestEngGoods::editKeepsCode()
{
    TEngProgram p;
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    // The edit dialog works on the list's current row, so the row is located before the dialog is
    // created.
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, u"HP24050001"_s));
    TEngGLe dlg(&w);
    dlg.show();
    QCOMPARE(dlg.Box(u"bm"_s)->text(), u"HP24050001"_s);
    QVERIFY(!dlg.Box(u"bm"_s)->isEnabled());
    QVERIFY(!dlg.Box(u"user_name_bh"_s)->isEnabled());
    QVERIFY(!dlg.BtnCreator->isEnabled());
    QCOMPARE(dlg.Box(u"HPZTai"_s)->text(), u"未审核"_s);
    QCOMPARE(dlg.Box(u"InPrice"_s)->text(), u"1"_s);
    QCOMPARE(dlg.Box(u"Price"_s)->text(), u"1.5"_s);
    QVERIFY(dlg.ComboBoxHpsx->isEditable());
    dlg.Box(u"mcxh"_s)->setText(u"十字螺丝"_s);
    dlg.ComboBoxHpsx->setCurrentText(u"外购件"_s);
    const QString before = now();
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"保存成功"_s});
    QVERIFY(!dlg.isVisible());
    // An edit keeps the entry date, creator and audit flag of the row; the moment of the edit goes
    // to EditTime instead.
    QCOMPARE(Scalar(u"select mcxh||'|'||hpsx||'|'||bm2||'|'||InPrice||'|'||startnu||'|'||dtime||'|'||user_name_bh||'|'||HPZTai"
                    " from wwl_main where bm = 'HP24050001'"_s)
                 .toString(),
             u"十字螺丝|外购件|F-01|1|10|2024-05-01|MG002|N"_s);
    QVERIFY(field(u"HP24050001"_s, u"EditTime"_s) >= before);
    // Still five rows: the save updated the record and did not add one.
    QCOMPARE(Count(u"select count(*) from wwl_main"_s), 5);
    QCOMPARE(logRows(u"保存 &S"_s, u"HP24050001"_s), 1);
    QCOMPARE(w.CDWLEngGL->AsString(u"mcxh"_s), u"十字螺丝"_s);
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
}

void TestEngGoods::editFeatureCodeAndCancel()
{
    TEngProgram p;
    p.program.Exec(u"create trigger refuse_bad before update on wwl_main when new.mcxh = '坏' "
                   "begin select raise(abort, '不接受这个货品'); end"_s);
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, u"HP24050002"_s));
    const QString before = Dump(u"wwl_main"_s);
    TEngGLe dlg(&w);
    dlg.show();
    // Another goods' feature code is refused.
    dlg.Box(u"bm2"_s)->setText(u"F-01"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"货品特性代码已重复,请重新输入,谢谢！"_s});
    QCOMPARE(Dump(u"wwl_main"_s), before);
    // "取消 &C" shows the row again and leaves the dialog open.
    dlg.Box(u"mcxh"_s)->setText(u"别的"_s);
    dlg.BitBtn3Click();
    QCOMPARE(dlg.Box(u"mcxh"_s)->text(), u"螺母"_s);
    QVERIFY(dlg.Box(u"bm2"_s)->text().isEmpty());
    QVERIFY(dlg.isVisible());
    // A save the server refuses: said so, the dialog keeps the text, the list the stored row.
    msgs.Clear();
    dlg.Box(u"mcxh"_s)->setText(u"坏"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts().size(), 1);
    QVERIFY(msgs.Texts().first().startsWith(u"数据处理不成功！"_s));
    QCOMPARE(Dump(u"wwl_main"_s), before);
    QCOMPARE(dlg.Box(u"mcxh"_s)->text(), u"坏"_s);
    // The typed text and the list part ways here: the box keeps 坏 for another try, while the data
    // set returns to the stored 螺母.
    QCOMPARE(w.CDWLEngGL->AsString(u"mcxh"_s), u"螺母"_s);
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
    QCOMPARE(logRows(u"保存 &S"_s, u"HP24050002"_s), 0);
    // A feature code of its own is taken.
    msgs.Clear();
    dlg.Box(u"mcxh"_s)->setText(u"螺母"_s);
    dlg.Box(u"bm2"_s)->setText(u"F-02"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"保存成功"_s});
    QCOMPARE(field(u"HP24050002"_s, u"bm2"_s), u"F-02"_s);
}

void TestEngGoods::supervisorChangesCode()
{
    TEngProgram p(u"N"_s, u"YYYYYYYYYY"_s, u"MG417"_s);
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, u"HP24050002"_s));
    TEngGLe dlg(&w);
    dlg.show();
    QVERIFY(dlg.Box(u"bm"_s)->isEnabled());
    QVERIFY(dlg.Box(u"user_name_bh"_s)->isEnabled());
    QVERIFY(dlg.BtnCreator->isEnabled());
    // A code another goods holds: the server refuses, nothing changes.
    const QString before = Dump(u"wwl_main"_s);
    // Unlike a taken feature code, which the dialog reports in its own words, a taken goods code
    // is found by the server, so the general failure text appears.
    dlg.Box(u"bm"_s)->setText(u"HP24050001"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts().size(), 1);
    QVERIFY(msgs.Texts().first().startsWith(u"数据处理不成功！"_s));
    QCOMPARE(Dump(u"wwl_main"_s), before);
    QCOMPARE(w.CDWLEngGL->AsString(u"bm"_s), u"HP24050002"_s);
    // A free code: stored, with the creator the supervisor typed.
    msgs.Clear();
    dlg.Box(u"bm"_s)->setText(u"HP24050077"_s);
    dlg.Box(u"user_name_bh"_s)->setText(u"MG009"_s);
    dlg.BitBtn1Click();
    QCOMPARE(msgs.Texts(), QStringList{u"保存成功"_s});
    QCOMPARE(field(u"HP24050077"_s, u"user_name_bh"_s), u"MG009"_s);
    // The old code is gone, so the row was renamed and not copied. The log entry goes under the
    // new code.
    QCOMPARE(Count(u"select count(*) from wwl_main where bm = 'HP24050002'"_s), 0);
    QCOMPARE(logRows(u"保存 &S"_s, u"HP24050077"_s), 1);
}

// ------------------------------------------------------------ delete

void TestEngGoods::deleteRules()
{
    TEngProgram p;
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, u"HP'Q"_s));
    msgs.Answer(QMessageBox::No);
    w.BtnDeleteClick();
    QCOMPARE(msgs.Texts(), QStringList{u"确认要删除HP'Q, 名称为 引号, 规格为 Q, 这条信息吗？一旦删除将无法恢复。"_s});
    QCOMPARE(Count(u"select count(*) from wwl_main"_s), 5);
    msgs.Clear();
    msgs.Answer(QMessageBox::Yes);
    w.BtnDeleteClick();
    // The question is the only message; a successful delete is not announced.
    QCOMPARE(msgs.Texts().size(), 1);
    QCOMPARE(Count(u"select count(*) from wwl_main where bm = 'HP''Q'"_s), 0);
    QCOMPARE(Count(u"select count(*) from wwl_main"_s), 4);
    QCOMPARE(listCodes(w), (QStringList{u"HP24050002"_s, u"HP24050001"_s}));
    QCOMPARE(logRows(u"删除货品 &D"_s, u"HP'Q"_s), 1);
    QCOMPARE(Scalar(u"select caidan from wwl_xtrj_log where jhbh = 'HP''Q'"_s).toString(), EngGoods::ListTitle);

    // An empty list: nothing happens.
    w.DateTimePicker1->setDate(QDate(2020, 1, 1));
    // No audit falls on this day in 2020, which leaves the list empty without deleting anything.
    w.DateTimePicker2->setDate(QDate(2020, 1, 1));
    w.NShowAClick();
    QVERIFY(w.CDWLEngGL->IsEmpty());
    msgs.Clear();
    w.BtnDeleteClick();
    w.BtnEditClick();
    QVERIFY(msgs.Messages().isEmpty());

}

void TestEngGoods::refusedDeleteIsReported()
{
    TEngProgram p;
    p.program.Exec(u"create trigger keep_goods before delete on wwl_main "
                   "begin select raise(abort, '货品已被单据使用'); end"_s);
    TMessageRecorder msgs;
    TWmainEgGL w;
    w.show();
    QVERIFY(w.CDWLEngGL->Locate(u"bm"_s, u"HP24050002"_s));
    // No answer is queued, so the recorder's default has to let the question pass. The refusal
    // then follows as the second message.
    w.BtnDeleteClick();
    QCOMPARE(msgs.Texts().size(), 2);
    QCOMPARE(msgs.Texts().at(1), u"数据处理不成功！"_s);
    QVERIFY(msgs.Messages().at(1).details.contains(u"货品已被单据使用"_s));
    QCOMPARE(Count(u"select count(*) from wwl_main"_s), 5);
    // The row removed on the client has to come back after the refusal and be the current one
    // again, with nothing pending and nothing logged.
    QCOMPARE(listCodes(w).size(), 3);
    QCOMPARE(w.CDWLEngGL->AsString(u"bm"_s), u"HP24050002"_s);
    QCOMPARE(w.CDWLEngGL->ChangeCount(), 0);
    QCOMPARE(logRows(u"删除货品 &D"_s, u"HP24050002"_s), 0);
}

// ------------------------------------------------------------ small rules

void TestEngGoods::averagePriceAndKeys()
{
    QCOMPARE(EngGoods::AveragePrice(u"10"_s, u"20"_s), u"15"_s);
    QCOMPARE(EngGoods::AveragePrice(u"1.5"_s, u"2"_s), u"1.75"_s);
    // A blank or malformed price on either side gives an empty result, not an average reckoned
    // with zero.
    QCOMPARE(EngGoods::AveragePrice(u" "_s, u"2"_s), QString());
    QCOMPARE(EngGoods::AveragePrice(u"1.2.3"_s, u"2"_s), QString());

    TEngProgram p;
    TWmainEgGL w;
    w.show();
    TEngGLa dlg(&w);
    dlg.show();
    // The box starts with "0", which would otherwise remain beside the typed digit. Of "-3a" the
    // minus and the letter are dropped.
    dlg.Box(u"startnu"_s)->clear();
    QTest::keyClicks(dlg.Box(u"startnu"_s), u"-3a"_s);
    QCOMPARE(dlg.Box(u"startnu"_s)->text(), u"3"_s);
    // Enter moves the focus along the add dialog's chain.
    QTest::keyClick(dlg.Box(u"mcxh"_s), Qt::Key_Return);
    // Asks the dialog for its focus widget, not the application, so the check does not need the
    // window to be active on the desktop.
    QCOMPARE(dlg.focusWidget(), dlg.Box(u"gg"_s));
    QTest::keyClick(dlg.Box(u"gg"_s), Qt::Key_Return);
    // The chain goes from the model straight to the opening stock and passes over the unit boxes.
    QCOMPARE(dlg.focusWidget(), dlg.Box(u"startnu"_s));
}

// Supplies main() with a QApplication, which the widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestEngGoods)
#include "tst_enggoods.moc"
