// The back-office goods list with its dialogs and the back-office entry
// against an application server in-process on the test's database: goods codes
// drawn inside the save, the creator rule of deletion, the warehouse and unit
// lists, the list as the entry's line picker, the entry's save, its failed
// save, its supplier pick and print data.

#include "appserver.h"
#include "printrecorder.h"
#include "readback.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "platform/dataset/rowmark.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/backoffice/backofficegoods.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "reports/reportmembers_facilities.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QAction>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every test starts from these rows. listsShowEveryServerElement expects the two warehouse and two
// unit names in exactly this order, and the print tests look for supplier GG0001, so a change here
// changes expected values further down. MG417, used below as the supervisor, is not among the
// users inserted here.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '后勤货仓'), (1001, '饭堂仓')"_s,
    u"INSERT INTO Wwl_dw (dwid, dw) VALUES (1000, '包'), (1001, '箱')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc, dh1) VALUES ('GG0001', '华盛粮油', '0755-1234')"_s,
};

// Gives one user the same ten flags on each of the three functions. The tests rely on the first
// flag as the add right: NYYYYYYYYY blocks adding and leaves the rest. Calling it again for a user
// replaces the earlier flags, which is how addDialogSavesAndKeepsRefusedInput takes the right away
// and gives it back.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s)
{
    GrantRights(db, user, {u"8002"_s, u"8003"_s, u"8008"_s}, flags);
}

// The back-office goods an entry's lines name (an entry's goods must exist).
const QString EntryGoods =
    u"INSERT INTO H_Main (BM, mcxh, gg, dw, ck) VALUES ('HQ00001', '大米', '25kg', '包', '后勤货仓'), "
    "('HQ00002', '面粉', '25kg', '包', '后勤货仓')"_s;

// Builds a complete goods record in which only the name varies, so a refused add can be put down
// to the one field a test changed. The quantity SHL travels as text, which lets a test put a word
// there. A null name gives the missing-name case.
QVariantMap goods(const QString &name)
{
    return {{u"mcxh"_s, name}, {u"gg"_s, u"25kg"_s}, {u"dw"_s, u"包"_s}, {u"ck"_s, u"后勤货仓"_s},
            {u"SHL"_s, u"0"_s}, {u"ZuBie"_s, u"饭堂"_s}};
}

} // namespace

// Tests reach the server by two routes. callGoods and the raw HDanJu calls go through a separate
// client connection, while windows use the connection held by fm_data. Both end in the database
// that db() reads directly, so a check on db() sees what was stored and not what a window shows.
// Each test gets its own program, server and windows from init, and cleanup takes them down again.
class TestBackOffice : public QObject {
    Q_OBJECT
private slots:
    void goodsChangeWithoutMarkRefused_data();
    void goodsChangeWithoutMarkRefused();
    void init();
    void cleanup();

    void goodsCodesDrawnAtSave();
    void goodsDeleteByCreatorOrSupervisor_data();
    void goodsDeleteByCreatorOrSupervisor();
    void addDialogSavesAndKeepsRefusedInput();
    void listsShowEveryServerElement();
    void listTakesNoTyping();
    void entryWithGoodsFromList();
    void entryFailedSaveKeepsInput();
    void entryPrintHandsOverSupplier();
    void detailReport();
    void prints_data();
    void prints();
    void formsRegistered();

private:
    TADOConnection &db() { return fm_data->ADOMain; }
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    QString callGoods(TSocketConnection &c, int action, const QString &code, const QVariantMap &values,
                      QString *reason = nullptr);
    void login(const QString &code, const QString &name);

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    // Holds plain pointers, so a window created with new must be added here at once. A failing
    // QVERIFY leaves the test function early, and cleanup then still deletes the window.
    QList<QWidget *> m_windows;
};

// The order matters. DataModule must run before db() is used, because db() goes through fm_data.
// The server opens the database file, so it comes after the seeding. Port 0 lets the system choose
// a free port, so Port() is only meaningful after Listen, and the login comes last, when the
// program already points at that port.
void TestBackOffice::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    grant(db(), u"MG002"_s);
    grant(db(), u"MG003"_s);
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    login(u"MG002"_s, u"张三"_s);
}

// Changes the acting user for windows opened afterwards. The open connection is closed before the
// new credentials are set, since it was signed in as the previous user and the server takes the
// user from the session. Clients obtained from client() are separate connections and keep their
// own user.
void TestBackOffice::login(const QString &code, const QString &name)
{
    SetTestClerk(code, name);
    if (fm_data->Socket)
        fm_data->Socket->Close();
    fm_data->SetServerCredentials(code, code == u"MG417"_s ? u"qupel"_s : u"pw"_s);
}

// The windows go first, while the data module and the server they use still exist. The dialog
// runner, the list runner and the pick target are static, and the runners capture local variables
// of the finished test by reference, so leaving them set would let the next test call into dead
// variables. The check on fm_data covers an init that failed before creating it.
void TestBackOffice::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    TH_HPZL::SetDialogRunner({});
    TH_dj_lr::SetListRunner({});
    BackOfficeGoods::SetPickTarget(nullptr);
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

// Opens a connection of its own, apart from the one windows use, so two users can act in the same
// test. The caller owns it and should let it go before cleanup stops the server, which a local
// variable does by itself.
std::unique_ptr<TSocketConnection> TestBackOffice::client(const QString &user)
{
    return TestClient(m_server->Port(), user, user == u"MG417"_s ? u"qupel"_s : u"pw"_s);
}

// Returns the record's code on success and an empty string on a refusal, with the reason written
// to the optional pointer. An add has no stored record yet and so carries no mark. An edit or
// delete takes the current mark just before the call, so a refusal seen through this helper comes
// from another rule than the mark.
QString TestBackOffice::callGoods(TSocketConnection &c, int action, const QString &code, const QVariantMap &values,
                                  QString *reason)
{
    // As the dialogs send it: an edit or delete with the record's mark as the list read it.
    const QVariantMap sent = action == BackOfficeGoods::Add ? values : WithStoredMark(db(), u"H_Main"_s, u"BM"_s, code, values);
    QVariantList args{action, code, sent, QString(), QString()};
    // Call writes its results back into the same list: slot 3 then holds the code and slot 4 the
    // reason, both sent out empty.
    c.Call(BackOfficeGoods::Method, args);
    if (reason)
        *reason = args.value(4).toString();
    return args.value(3).toString();
}

// Follows one number series: two adds take HQ00001 and HQ00002, two refused adds take nothing, and
// the next good add must be HQ00003. If a code were drawn before the input was checked, that last
// add would come out as HQ00005.
void TestBackOffice::goodsCodesDrawnAtSave()
{
    auto c = client();
    QCOMPARE(callGoods(*c, BackOfficeGoods::Add, {}, goods(u"大米"_s)), u"HQ00001"_s);
    QCOMPARE(callGoods(*c, BackOfficeGoods::Add, {}, goods(u"面粉"_s)), u"HQ00002"_s);
    // refused adds draw nothing
    QString reason;
    QVariantMap noName = goods(QString());
    QVERIFY(callGoods(*c, BackOfficeGoods::Add, {}, noName, &reason).isEmpty());
    QCOMPARE(reason, u"请填写货品名称,谢谢"_s);
    QVariantMap badQty = goods(u"油"_s);
    badQty.insert(u"SHL"_s, u"十"_s);
    QVERIFY(callGoods(*c, BackOfficeGoods::Add, {}, badQty, &reason).isEmpty());
    QCOMPARE(callGoods(*c, BackOfficeGoods::Add, {}, goods(u"盐"_s)), u"HQ00003"_s);
    // goods() sends no user, so the creator stored here can only come from the signed-in session.
    QCOMPARE(db().Scalar(u"select user_name_bh from H_Main where BM = 'HQ00003'"_s).toString(), u"MG002"_s);
    // an edit keeps the code and the creator
    QVariantMap edited = goods(u"细盐"_s);
    // The apostrophe has to come back unchanged from the database, which shows that free text
    // reaches the statement as a value.
    edited.insert(u"bz"_s, u"O'Brien 供"_s);
    QCOMPARE(callGoods(*c, BackOfficeGoods::Edit, u"HQ00003"_s, edited), u"HQ00003"_s);
    QCOMPARE(db().Scalar(u"select bz from H_Main where BM = 'HQ00003'"_s).toString(), u"O'Brien 供"_s);
    // without the add right: refused
    grant(db(), u"MG003"_s, u"NYYYYYYYYY"_s);
    auto other = client(u"MG003"_s);
    QVERIFY(callGoods(*other, BackOfficeGoods::Add, {}, goods(u"糖"_s), &reason).isEmpty());
    QCOMPARE(reason, u"对不起！您没有这个权限,请联系管理员。"_s);
}

// An edit or delete of a back-office goods record sent without the mark the
// record was read with (or with NULL for it) would write past another user's
// change: refused in words, nothing written.
void TestBackOffice::goodsChangeWithoutMarkRefused_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("null");
    // Crosses two actions with two ways of lacking a mark, which makes four rows. The enumerators
    // are converted to int because the column was declared as int.
    for (int action : {int(BackOfficeGoods::Edit), int(BackOfficeGoods::Delete)})
        for (bool null : {false, true})
            QTest::addRow("%s, %s", action == BackOfficeGoods::Edit ? "edit" : "delete", null ? "NULL" : "none")
                << action << null;
}

void TestBackOffice::goodsChangeWithoutMarkRefused()
{
    QFETCH(int, action);
    QFETCH(bool, null);
    auto c = client();
    const QString code = callGoods(*c, BackOfficeGoods::Add, {}, goods(u"大米"_s));
    const QString before = DumpTable(db(), u"H_Main"_s);
    QVariantMap values = action == BackOfficeGoods::Edit ? goods(u"细米"_s) : QVariantMap();
    // A typed null leaves the mark's key in the map with no value, which is a different input from
    // a map without the key. Both must be refused in the same way.
    if (null)
        values.insert(RowMark::Column, QVariant(QMetaType::fromType<QString>()));
    QVariantList args{action, code, values, QString(), QString()};
    // Calls the method directly, since callGoods would add the stored mark for an edit or delete
    // and the case under test would vanish.
    c->Call(BackOfficeGoods::Method, args);
    QVERIFY(args.value(3).toString().isEmpty());
    QCOMPARE(args.value(4).toString(), RowMark::NoMarkText());
    QCOMPARE(DumpTable(db(), u"H_Main"_s), before);
}

void TestBackOffice::goodsDeleteByCreatorOrSupervisor_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("done");
    QTest::newRow("creator") << u"MG002"_s << true;
    QTest::newRow("another user") << u"MG003"_s << false;
    QTest::newRow("supervisor") << u"MG417"_s << true;
}

// MG002 always creates the record and the row's user tries to delete it. The mark sent is current,
// so the outcome depends on who asks. For a refusal the whole table is compared with its earlier
// dump, which would also catch a change to a single column.
void TestBackOffice::goodsDeleteByCreatorOrSupervisor()
{
    QFETCH(QString, user);
    QFETCH(bool, done);
    auto c = client();
    const QString code = callGoods(*c, BackOfficeGoods::Add, {}, goods(u"大米"_s));
    const QString before = DumpTable(db(), u"H_Main"_s);
    auto u = client(user);
    QString reason;
    const QString got = callGoods(*u, BackOfficeGoods::Delete, code, {}, &reason);
    QCOMPARE(!got.isEmpty(), done);
    if (done) {
        QCOMPARE(db().Scalar(u"select count(*) from H_Main"_s).toInt(), 0);
    } else {
        QCOMPARE(reason, u"没权力删除:编号为 HQ00001, 名称为 大米, 规格为 25kg, 这条信息"_s);
        QCOMPARE(DumpTable(db(), u"H_Main"_s), before);
    }
}

void TestBackOffice::addDialogSavesAndKeepsRefusedInput()
{
    TMessageRecorder messages;
    auto *list = new TH_HPZL;
    m_windows << list;
    TH_M_add *seen = nullptr;
    // The runner takes the place of the modal loop, so this code runs inside SpeedButton4Click
    // below. A failing QVERIFY in here only leaves the lambda, and the test function goes on. The
    // check on seen after the click makes sure that the runner was called with the expected
    // dialog.
    TH_HPZL::SetDialogRunner([&](TBackOfficeGoodsDialog *d) {
        seen = qobject_cast<TH_M_add *>(d);
        QVERIFY(seen);
        // The form already shows a code before anything is stored. The code that counts is drawn
        // in the save.
        QCOMPARE(seen->DBEdit1->text(), u"HQ00001"_s);
        QCOMPARE(seen->DBEdit5->text(), u"0"_s);
        QCOMPARE(seen->DBEdit6->text(), u"MG002"_s);
        // the required fields, in order
        seen->Save();
        QVERIFY(messages.Saw(u"请填写货品名称,谢谢"_s));
        seen->DBEdit2->setText(u"大米"_s);
        seen->DBEdit3->setText(u"25kg"_s);
        messages.Clear();
        seen->Save();
        QVERIFY(messages.Saw(u"请选择货品仓库,谢谢"_s));
        seen->DBComboBox1->setEditText(u"后勤货仓"_s);
        seen->DBComboBox4->setCurrentIndex(seen->DBComboBox4->findText(u"包"_s));
        // the first save: continue with another record
        messages.Clear();
        // The answer is set before Save because the question about adding another record is asked
        // while Save is still running. Yes keeps the dialog open with a cleared name and the next
        // code.
        messages.Answer(QMessageBox::Yes);
        QVERIFY(seen->Save().IsDone());
        QVERIFY(messages.Saw(u"保存成功!,你还要继续添加吗？"_s));
        QCOMPARE(seen->DBEdit1->text(), u"HQ00002"_s);
        QVERIFY(seen->DBEdit2->text().isEmpty());
        // a refused save keeps the input and is not called a success
        seen->DBEdit2->setText(u"面粉"_s);
        seen->DBEdit3->setText(u"10kg"_s);
        seen->DBComboBox1->setEditText(u"后勤货仓"_s);
        seen->DBComboBox4->setCurrentIndex(seen->DBComboBox4->findText(u"箱"_s));
        // Takes the add right away while the dialog is open. The input is complete this time, so
        // the save passes the dialog's own field checks and it is the server that refuses it.
        grant(db(), u"MG002"_s, u"NYYYYYYYYY"_s);
        messages.Clear();
        QVERIFY(!seen->Save());
        QVERIFY(!messages.Saw(u"保存成功!,你还要继续添加吗？"_s));
        QCOMPARE(seen->DBEdit2->text(), u"面粉"_s);
        grant(db(), u"MG002"_s);
        Shot(seen, u"backoffice_goods_add"_s);
        // closing over unsaved input asks; discarding stores nothing
        messages.Answer(QMessageBox::No);
        seen->close();
        QVERIFY(messages.Saw(u"数据已修改但尚未保存，是否保存？"_s));
    });
    list->show();
    // The tester is attached before the add, so it also watches the model while the list takes in
    // the new row. A wrong row signal then fails the test.
    QAbstractItemModelTester check(list->CD_H_Main, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(list->SpeedButton4->isEnabled());
    list->SpeedButton4Click();
    QVERIFY(seen);
    // One row remains of the two records typed: the first was saved, while the second was refused
    // and then dropped with No on closing.
    QCOMPARE(db().Scalar(u"select count(*) from H_Main"_s).toInt(), 1);
    QCOMPARE(db().Scalar(u"select mcxh from H_Main where BM = 'HQ00001'"_s).toString(), u"大米"_s);
    QCOMPARE(list->CD_H_Main->RecordCount(), 1);
    Shot(list, u"backoffice_goods"_s);
    // search: a quote is only a quote
    list->ComboBox1->setCurrentText(u"货品名称"_s);
    list->Edit2->setText(u"大'"_s);
    list->BitBtn1Click();
    QCOMPARE(list->CD_H_Main->RecordCount(), 0);
    // A part of the name is enough for the search, as 大 finds 大米. The search one step earlier
    // added a quote to the same text and found nothing, so the quote was looked for as a
    // character.
    list->Edit2->setText(u"大"_s);
    list->BitBtn1Click();
    QCOMPARE(list->CD_H_Main->RecordCount(), 1);
    // another user may not delete it: the refusal names it and nothing goes
    login(u"MG003"_s, u"李四"_s);
    // A second list is opened after the login so that it belongs to MG003 from the start. The
    // first window stays open beside it.
    auto *other = new TH_HPZL;
    m_windows << other;
    other->show();
    messages.Clear();
    other->SpeedButton6Click();
    QVERIFY(messages.Saw(u"没权力删除:编号为 HQ00001, 名称为 大米, 规格为 25kg, 这<>条信息"_s));
    QCOMPARE(db().Scalar(u"select count(*) from H_Main"_s).toInt(), 1);
}

// The names are compared as whole lists, so a missing first or last element shows, and so does a
// changed order. The dialog's two boxes must then hold as many entries as the server returned.
void TestBackOffice::listsShowEveryServerElement()
{
    const QStringList ck = BackOfficeGoods::ServerNames(u"GetCKName"_s);
    QCOMPARE(ck, (QStringList{u"后勤货仓"_s, u"饭堂仓"_s}));
    const QStringList dw = BackOfficeGoods::ServerNames(u"GetDWName"_s);
    QCOMPARE(dw, (QStringList{u"包"_s, u"箱"_s}));
    TH_M_add add(nullptr);
    QCOMPARE(add.DBComboBox1->count(), 2);
    QCOMPARE(add.DBComboBox4->count(), 2);
    add.DiscardUnsavedInput();
}

void TestBackOffice::listTakesNoTyping()
{
    auto c = client();
    callGoods(*c, BackOfficeGoods::Add, {}, goods(u"大米"_s));
    auto *list = new TH_HPZL;
    m_windows << list;
    list->show();
    const QModelIndex cell = list->DBGridEh1->model()->index(0, 1);
    // Writes through the grid's model, the way a cell editor would. The change count is checked as
    // well as the text, because a pending change would otherwise be sent with a later save.
    list->DBGridEh1->model()->setData(cell, u"改名"_s);
    QCOMPARE(list->CD_H_Main->AsString(u"mcxh"_s), u"大米"_s);
    QCOMPARE(list->CD_H_Main->ChangeCount(), 0);
}

void TestBackOffice::entryWithGoodsFromList()
{
    TMessageRecorder messages;
    auto c = client();
    callGoods(*c, BackOfficeGoods::Add, {}, goods(u"大米"_s));
    callGoods(*c, BackOfficeGoods::Add, {}, goods(u"面粉"_s));
    auto *w = new TH_dj_lr;
    m_windows << w;
    w->resize(1000, 600);
    w->show();
    // Showing the entry makes it the pick target. A goods list opened from then on hands its
    // chosen row to this window until the entry is closed.
    QCOMPARE(BackOfficeGoods::PickTarget(), w);
    QVERIFY(w->N1 && !w->N1->isEnabled());   // the grid menu's 增加物料: edit mode only
    w->SpeedButton1Click();
    QVERIFY(w->N1->isEnabled() && w->N2->isEnabled());
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    QCOMPARE(w->HeaderText(u"QGBM"_s), u"后勤部"_s);
    QCOMPARE(w->HeaderText(u"ck"_s), u"后勤货仓"_s);
    QCOMPARE(w->HeaderText(u"zdr"_s), u"张三"_s);
    int listRows = -1;
    // SpeedButton13Click runs this in place of the modal list. The static_cast is unchecked, so it
    // holds only as long as the entry opens a TH_HPZL here. Record numbers count from 0, so the
    // first row, 大米, is picked, and one of the two rows stays in the list.
    TH_dj_lr::SetListRunner([&](QDialog *d) {
        auto *list = static_cast<TH_HPZL *>(d);
        list->show();
        list->CD_H_Main->SetRecNo(0);
        list->SpeedButton2Click();   // a double click on 大米
        listRows = list->CD_H_Main->RecordCount();
        Shot(list, u"backoffice_goods_picker"_s);
    });
    w->SpeedButton13Click();
    QCOMPARE(listRows, 1);   // the chosen row left the list shown
    QCOMPARE(w->CDM->RecordCount(), 1);
    QCOMPARE(w->CDM->Value(0, u"bm"_s).toString(), u"HQ00001"_s);
    QCOMPARE(w->CDM->Value(0, u"shl"_s).toString(), u"1"_s);
    QCOMPARE(w->CDM->Value(0, u"jj"_s).toString(), u"0.00"_s);
    QCOMPARE(w->CDM->Value(0, u"jhd_name"_s).toString(), u"录入单"_s);
    w->CDM->SetValue(0, u"shl"_s, u"4"_s);
    w->CDM->SetValue(0, u"jj"_s, u"120.5"_s);
    // The line total follows each typed value without a save: 4 times 120.5 gives 482. The same
    // figure is read back from the je column after the save.
    QCOMPARE(w->CDM->Value(0, u"jejs"_s).toDouble(), 482.0);
    // Empties the buyer field to provoke the refusal. The supplier fields are filled only
    // afterwards, together with the buyer, so the buyer is the field the message names.
    w->SetHeaderText(u"jbr"_s, QString());
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"采购人不能为空"_s));
    w->SetHeaderText(u"jbr"_s, u"陈采购"_s);
    w->SetHeaderText(u"gy_name"_s, u"华盛粮油"_s);
    w->SetHeaderText(u"gy_bh"_s, u"GG0001"_s);
    messages.Clear();
    QVERIFY(w->SaveDoc().IsDone());
    // The number replaces the placeholder only when the save succeeds. It consists of HL, then
    // 2405 for May 2024, then a four-digit running number that starts at 0001 in each fresh
    // database.
    QCOMPARE(w->DocNo(), u"HL24050001"_s);
    QCOMPARE(db().Scalar(u"select je from H_hqlu_main where jhbh = 'HL24050001'"_s).toDouble(), 482.0);
    QCOMPARE(db().Scalar(u"select user_name_bh from H_hqlu_top where jhbh = 'HL24050001'"_s).toString(), u"MG002"_s);
    QVERIFY(!db().Scalar(u"select J_rq from H_hqlu_top where jhbh = 'HL24050001'"_s).toString().isEmpty());
    QCOMPARE(db().Scalar(u"select count(*) from H_view_hqlu where gy_bh = 'GG0001'"_s).toInt(), 1);
    Shot(w, u"backoffice_entry"_s);
    // in browse mode the list appends nothing
    messages.Clear();
    // The entry has left edit mode through the save but is still the pick target. The list
    // therefore finds it, sees that it takes no lines and gives a message, and the entry keeps its
    // single line.
    TH_HPZL list;
    list.show();
    list.CD_H_Main->SetRecNo(0);
    list.SpeedButton2Click();
    QVERIFY(messages.Saw(u"后勤单据不在增加或编辑状态，不能添加货品。"_s));
    QCOMPARE(w->CDM->RecordCount(), 1);
    // closing the entry ends the pick mode
    QVERIFY(w->close());
    QCOMPARE(BackOfficeGoods::PickTarget(), nullptr);
}

// After a save that did not go through, three things must hold together: the window reports a
// failure, it stays in edit mode with the header text and the line, and the header table is empty.
// A stored header without its lines would break the last one.
void TestBackOffice::entryFailedSaveKeepsInput()
{
    TMessageRecorder messages;
    db().Execute(TestDb::Sql(u"create trigger no_lines before insert on H_hqlu_main "
                             "begin select raise(abort, 'injected failure'); end"_s));
    auto *w = new TH_dj_lr;
    m_windows << w;
    w->show();
    w->SpeedButton1Click();
    w->SetHeaderText(u"bz"_s, u"保留我"_s);
    QVERIFY(w->AppendLine({{u"bm"_s, u"HQ00001"_s}, {u"shl"_s, u"2"_s}, {u"jj"_s, u"3"_s}}));
    QVERIFY(!w->SaveDoc());
    QVERIFY(!messages.Saw(u"数据保存成功！"_s));
    QVERIFY(messages.Texts().join(u'|').startsWith(u"数据保存不成功,请重新录入！"_s));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"bz"_s), u"保留我"_s);
    QCOMPARE(w->CDM->RecordCount(), 1);
    QCOMPARE(db().Scalar(u"select count(*) from H_hqlu_top"_s).toInt(), 0);
    // Drops the input on purpose, so the window is not left with unsaved changes when cleanup
    // deletes it.
    w->DiscardUnsavedInput();
}

void TestBackOffice::entryPrintHandsOverSupplier()
{
    db().Execute(EntryGoods);
    auto c = client();
    // The call takes the function id, the action, the document number, the date, the header and
    // the lines, followed by two empty slots. Action 1 adds, so the number goes out empty and
    // comes back in slot 6.
    QVariantList args{u"8002"_s, 1, QString(), u"2024-05-15"_s,
                      QVariantMap{{u"jbr"_s, u"陈采购"_s}, {u"QGBM"_s, u"后勤部"_s}, {u"gy_name"_s, u"华盛粮油"_s},
                                  {u"gy_bh"_s, u"GG0001"_s}, {u"ck"_s, u"后勤货仓"_s}},
                      QVariantList{QVariantMap{{u"bm"_s, u"HQ00001"_s}, {u"shl"_s, 2}, {u"jj"_s, 3}}}, QString(),
                      QString()};
    c->Call(u"HDanJu"_s, args);
    QCOMPARE(args.value(6).toString(), u"HL24050001"_s);
    // The using declarations make the inherited print members callable from the test. The struct
    // adds no behaviour, so what is checked is the entry window's own print data.
    struct TProbe : TH_dj_lr {
        using TH_dj_lr::openPrintData;
        using TH_dj_lr::printAliases;
        using TH_dj_lr::printDataSets;
    };
    auto *w = new TProbe;
    m_windows << w;
    w->show();
    QCOMPARE(w->DocNo(), u"HL24050001"_s);
    QVERIFY(w->openPrintData());
    const QStringList aliases = w->printAliases();
    const QList<QAbstractItemModel *> sets = w->printDataSets();
    // Aliases and data sets are parallel lists, so the position of a name in one is the position
    // of its data in the other. A missing alias gives -1, which is checked before it is used as an
    // index.
    const int other = aliases.indexOf(u"OtherDanJuName"_s);
    QVERIFY(other >= 0);
    auto *ds = qobject_cast<TDataSet *>(sets[other]);
    QVERIFY(ds);
    QCOMPARE(ds->RecordCount(), 1);
    QCOMPARE(ds->AsString(u"mc"_s), u"华盛粮油"_s);
}

// The detail report lists the lines of a period (its whole last day), for all
// suppliers or one, and leaves void entries out.
void TestBackOffice::detailReport()
{
    db().Execute(EntryGoods);
    TMessageRecorder messages;
    auto c = client();
    // Stores one entry of two lines for the given supplier, dated 18:30 on 31 May, and returns its
    // number. The late hour makes a period that ends at the start of its last day miss the entry.
    auto add = [&](const QString &supplier, const QString &code) {
        QVariantList args{u"8002"_s, 1, QString(), u"2024-05-15"_s,
                          QVariantMap{{u"rq"_s, u"2024-05-31 18:30:00"_s}, {u"jbr"_s, u"陈采购"_s},
                                      {u"QGBM"_s, u"后勤部"_s}, {u"gy_name"_s, supplier}, {u"gy_bh"_s, code}},
                          QVariantList{QVariantMap{{u"bm"_s, u"HQ00001"_s}, {u"shl"_s, 2}, {u"jj"_s, 3}},
                                       QVariantMap{{u"bm"_s, u"HQ00002"_s}, {u"shl"_s, 1}, {u"jj"_s, 10}}},
                          QString(), QString()};
        c->Call(u"HDanJu"_s, args);
        return args.value(6).toString();
    };
    add(u"华盛粮油"_s, u"GG0001"_s);
    add(u"O'Brien 菜行"_s, u"GG0002"_s);
    const QString voided = add(u"华盛粮油"_s, u"GG0001"_s);
    // Voided as the window that shows it sends it: with its mark as read.
    QVariantList v{u"8002"_s, 3, voided, QString(), WithStoredMark(db(), u"H_hqlu_top"_s, u"jhbh"_s, voided),
                   QVariantList(),  QString(),  QString()};
    c->Call(u"HDanJu"_s, v);
    QCOMPARE(v.value(6).toString(), voided);
    auto *w = new TFacilityReportWindow(FacilityReports::TH_view_hqlu);
    m_windows << w;
    w->resize(1100, 500);
    w->show();
    QCOMPARE(w->windowTitle(), u"后勤单据明细表(ID.8003)"_s);
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->DateTimePicker1->setDate(QDate(2024, 5, 1));
    w->DateTimePicker2->setDate(QDate(2024, 5, 31));   // the entries of 18:30 on the last day count
    QVERIFY(w->BitBtn1Click());
    // Three entries of two lines make six, and the void one takes two away. The supplier filter
    // then leaves the two lines of a single entry.
    QCOMPARE(w->ResultSet()->RecordCount(), 4);
    w->Edit1->setText(u"O'Brien 菜行"_s);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 2);
    Shot(w, u"backoffice_report"_s);
    // The end date moves to 30 May while the supplier stays set. The entries are dated the 31st,
    // so the count must fall to zero.
    w->DateTimePicker2->setDate(QDate(2024, 5, 30));
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 0);
}

void TestBackOffice::prints_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<QString>("file");
    QTest::newRow("entry") << 8002 << true << u"8002.rls"_s;
    QTest::newRow("entry without prices") << 8002 << false << u"800201.rls"_s;
    QTest::newRow("detail report") << 8003 << true << u"8003.rls"_s;
}

void TestBackOffice::prints()
{
    QFETCH(int, funcId);
    QFETCH(bool, priced);
    QFETCH(QString, file);
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    // The print code looks for its templates below the program's own folder, so they are copied
    // into the test's folder. QFile::copy does not overwrite, so a file already there would stay
    // as it is.
    for (const QString &f : QDir(source).entryList({u"800*.rls"_s}, QDir::Files))
        QFile::copy(source + f, m_prog->Dir() + u"Report/"_s + f);
    db().Execute(u"update wwl_comp set comp = '华南精密机械有限公司'"_s);
    db().Execute(u"update Wwl_gys_main set adde = '广州市粮油路8号'"_s);
    db().Execute(EntryGoods);
    auto c = client();
    QVariantList args{u"8002"_s, 1, QString(), u"2024-05-15"_s,
                      QVariantMap{{u"jbr"_s, u"陈采购"_s}, {u"QGBM"_s, u"后勤部"_s}, {u"gy_name"_s, u"华盛粮油"_s},
                                  {u"gy_bh"_s, u"GG0001"_s}, {u"ck"_s, u"后勤货仓"_s}, {u"Tel"_s, u"0755-1234"_s}},
                      QVariantList{QVariantMap{{u"bm"_s, u"HQ00001"_s}, {u"mcxh"_s, u"大米"_s}, {u"gg"_s, u"25kg"_s},
                                               {u"dw"_s, u"包"_s}, {u"shl"_s, 4}, {u"jj"_s, 120.5}}},
                      QString(), QString()};
    c->Call(u"HDanJu"_s, args);
    const QString no = args.value(6).toString();
    QVERIFY(!no.isEmpty());
    TPrintRecorder printed;
    printed.pdfFile = m_prog->Dir() + u"print.pdf"_s;
    // Removes an earlier PDF, so that the text read back at the end can only come from this print.
    QFile::remove(printed.pdfFile);
    if (funcId == 8003) {
        auto *r = new TFacilityReportWindow(FacilityReports::TH_view_hqlu);
        m_windows << r;
        r->show();
        // The entry was sent without an rq field in its header, so the report period is taken
        // wide, from five years back up to today.
        r->DateTimePicker1->setDate(QDate::currentDate().addYears(-5));
        r->DateTimePicker2->setDate(QDate::currentDate());
        QVERIFY(r->BitBtn1Click());
        QVERIFY(r->PrintRoute(TPrintRoute::Priced));
    } else {
        auto *w = new TH_dj_lr;
        m_windows << w;
        w->show();
        QCOMPARE(w->DocNo(), no);
        if (priced)
            w->NPrAClick();
        else
            w->NPrBClick();
    }
    SetReportOutputHook({});
    QVERIFY2(printed.path.endsWith(u"Report/"_s + file), qPrintable(printed.path));
    const QString all = printed.texts.join(u'|');
    QVERIFY2(all.contains(no) && all.contains(u"大米"_s) && all.contains(u"华南精密机械有限公司"_s), qPrintable(all));
    // The amount is 4 times 120.5. The comparison works both ways: it must appear on the priced
    // print and must be absent from the one without prices.
    QVERIFY2(all.contains(u"482.00"_s) == priced, qPrintable(all));
    if (funcId == 8002)
        QVERIFY2(all.contains(u"广州市粮油路8号"_s), qPrintable(all));   // the supplier row handed over
    // Read back from the PDF file: the print date, as every date is printed.
    QString text, missing;
    // Where the PDF text can't be read the test is skipped and not failed. The checks on the
    // template path and the recorded texts have already run by then.
    if (!PdfText(printed.pdfFile, text, missing))
        QSKIP(qPrintable(missing));
    const QString printDate = u"打印日期："_s + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
    QVERIFY2(text.contains(printDate), qPrintable(u"missing '"_s + printDate + u"' in:\n"_s + text));
}

void RegisterFacilitiesForms();

// Forms are looked up by class name as a string, which the compiler can't check. A renamed class
// or a forgotten registration shows up only here.
void TestBackOffice::formsRegistered()
{
    RegisterFacilitiesForms();
    for (const QString &name : {u"TH_dj_lr"_s, u"TH_HPZL"_s})
        QVERIFY2(FormClassRegistered(name), qPrintable(name));
}

// The test class is declared in this source file, so its moc output has to be included at the end.
// Without it the Q_OBJECT class would not link.
QTEST_MAIN(TestBackOffice)
#include "tst_backoffice.moc"
