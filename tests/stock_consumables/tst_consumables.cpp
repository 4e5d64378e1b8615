// The consumables requisition, receipt and issue against an application server
// in-process on the test's database: the server method's state transitions,
// the three number sequences across a month, an atomic delete under a failure
// injected into the database, bad values; the windows' save, cancel, failed
// save with a vanished server, type boxes, find dialog and footers; the goods
// picker's consumables test; the detail reports' types and refusal.

#include "core/answerbox.h"
#include "appserver.h"
#include "printrecorder.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "reports/reportmembers_consumables.h"
#include "stock/yhpdocwindow.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_main (bm, mcxh, gg, dw, ck, HPZTai) VALUES ('Y001', '手套', '布', '双', '易耗品仓', 'Y'), "
    "('Y002', '胶带', '透明', '卷', '易耗品仓', 'Y'), ('G001', '螺丝', 'M3', '个', '原料仓', 'Y')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', '华盛五金')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '生产部')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓')"_s,
};

// Flags ADP EDP ZFP DLP SHP PRP JJ JE EXE DSP, for every consumables function ID.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s)
{
    // One flag string is applied to six IDs; the default sets all ten flags to Y. A test of
    // missing rights would pass another string of the same length and order.
    GrantRights(db, user, {u"8020"_s, u"8021"_s, u"8022"_s, u"802001"_s, u"802101"_s, u"802201"_s}, flags);
}

// Gives a header that saves as it stands, so a test changes only the field it is about. IDs are
// sent as text, here "1000", and refer to the rows in Seed.
QVariantMap header(int funcId)
{
    // The apostrophe in yqdh is deliberate: each document made with this header also carries a
    // quote through the save, and searchTextWithQuotes() and oneFindDialogPerWindow() look for it.
    QVariantMap h{{u"Mdate"_s, u"2024-05-15"_s}, {u"Mbum"_s, u"行政部"_s}, {u"Mbumid"_s, u"1000"_s},
                  {u"Mjbr"_s, u"王经办"_s},       {u"Mjbrid"_s, u"1000"_s}, {u"yqdh"_s, u"O'Brien-1"_s}};
    // A requisition carries a reviewer; a receipt or an issue carries a warehouse and the type
    // instead. DJType2 = T makes it type 2, whose party is a department, which fits Mbumid 1000.
    // For type 1 both flags have to be flipped and Mbumid has to become a supplier code, as
    // reportTypes() does.
    if (funcId == 8020) {
        h.insert(u"Mshr"_s, u"王经办"_s);
        h.insert(u"Mshrid"_s, u"1000"_s);
    } else {
        h.insert(u"Mck"_s, u"易耗品仓"_s);
        h.insert(u"Mckid"_s, u"1000"_s);
        h.insert(u"DJType1"_s, u"F"_s);
        h.insert(u"DJType2"_s, u"T"_s);
        h.insert(u"DJType3"_s, u"F"_s);
    }
    return h;
}

// Two lines, of 7.5 and 8. Tests count on exactly two rows per document and on the sum 15.5, so
// changing a quantity or price here changes expected values in several of them. No amount is sent:
// it is left to the server.
QVariantList lines()
{
    return {QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DMC"_s, u"手套"_s}, {u"DNU"_s, u"3"_s}, {u"DJJ"_s, u"2.5"_s}},
            QVariantMap{{u"DBM"_s, u"Y002"_s}, {u"DMC"_s, u"胶带"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"4"_s}}};
}

// An ID other than 8020 and 8021 falls through to the issue's table. The result is joined into SQL
// text, since a table name can't be a bound parameter, so only fixed names may come from here.
const char *headerTable(int funcId)
{
    return funcId == 8020 ? "waYiHaoPinSQM" : funcId == 8021 ? "waYiHaoPinRuKuM" : "waYiHaoPinChuKuM";
}
// Has to choose by the same IDs as headerTable(): the header and its lines belong together through
// the column Mno.
const char *lineTable(int funcId)
{
    return funcId == 8020 ? "waYiHaoPinSQD" : funcId == 8021 ? "waYiHaoPinRuKuD" : "waYiHaoPinChuKuD";
}

// A picture of a window for a look by hand (ZUVO_SHOT_DIR set).
} // namespace

// Qt Test finds the tests among the private slots, and a slot named with _data supplies the rows
// of the slot it is named after. init() and cleanup() run around each row, not just each function,
// so no row sees documents left by another.
class TestConsumables : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // the server method
    void transitions_data();
    void transitions();
    void sequences();
    void deleteIsAtomic();
    void badValues_data();
    void badValues();
    void headerIdsAndPrices_data();
    void headerIdsAndPrices();
    void goodsOfAnotherWarehouse_data();
    void goodsOfAnotherWarehouse();
    void searchTextWithQuotes();

    // the windows
    void saveThroughWindow();
    void cancelledAddConsumesNoNumber();
    void failedSaveKeepsInput();
    void serverFailureMidSaveStoresNothing();
    void closeWhileEditingAsks();
    void formsRegistered();
    void typeBoxesAreExclusive();
    void oneFindDialogPerWindow();
    void amountFooterSumsShownAmounts();
    void voidRefusedOnStateAtClick();
    void onlyMakerOrSupervisorChanges();

    // the goods picker and the reports
    void pickerConsumablesTest_data();
    void pickerConsumablesTest();
    void pickerDeliversConsumablesOnly();
    void reportTypes();
    void requisitionReport();
    void prints_data();
    void prints();

private:
    TADOConnection &db() { return fm_data->ADOMain; }
    // The caller owns the connection. Held in a local variable, it is gone before cleanup() stops
    // the server.
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    // One call of YHPDanJu: the number worked on, and the reason of a refusal.
    QString call(TSocketConnection &c, int funcId, int action, const QString &no, QString *reason = nullptr,
                 const QString &day = u"2024-05-15"_s, const QVariantList &ls = lines());
    template <class W>
    W *open();

    // Stands before m_server so that it outlives it: members are destroyed in reverse order, and
    // the server works on this program's database file.
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    // Owns the windows tests open on the heap. A window on the stack must not be put here, or
    // cleanup() would delete it a second time.
    QList<QWidget *> m_windows;
};

void TestConsumables::init()
{
    m_prog = std::make_unique<TTestProgram>();
    // db() goes through fm_data, so the data module comes before the grants below.
    m_prog->DataModule();
    m_prog->Seed(Seed);
    grant(db(), u"MG002"_s);
    // The second clerk has the same rights as the first. When MG003 is refused a change, the
    // reason is therefore that it did not make the document, not that a right is missing.
    grant(db(), u"MG003"_s);
    SetTestClerk(u"MG002"_s, u"张三"_s);
    // Port 0 lets the system choose a free port, so test programs running side by side don't
    // collide. The real number is known only after Listen(), which is why PointAtTestServer()
    // comes later.
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
}

void TestConsumables::cleanup()
{
    // Windows go first, while the data module, the connection and the server they use still exist.
    qDeleteAll(m_windows);
    // The test object is shared by all tests, so pointers left in the list would be deleted again
    // after the next one.
    m_windows.clear();
    // The opener is set through a static function, not on an object of this test, so it is emptied
    // by hand to keep it out of the next test.
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    // The server goes before the program whose database file it uses. After failedSaveKeepsInput()
    // it is already gone; reset() on an empty pointer does nothing.
    m_server.reset();
    m_prog.reset();
}

std::unique_ptr<TSocketConnection> TestConsumables::client(const QString &user)
{
    // Needs a running server: m_server is dereferenced, so a test that has reset it can't ask for
    // another client.
    return TestClient(m_server->Port(), user);
}

// The server writes its answer into the argument list: slot 6 gets the document number and slot 7
// the reason. An empty return value means that the action was refused. An add is called with an
// empty number, the other actions with the number of the stored document.
QString TestConsumables::call(TSocketConnection &c, int funcId, int action, const QString &no, QString *reason,
                              const QString &day, const QVariantList &ls)
{
    // The day travels apart from the header, whose Mdate stays 2024-05-15 whatever day is given.
    // Tests in which the header's date or another header field matters build their own argument
    // list and call the server directly.
    QVariantList args{QString::number(funcId), action, no, day,
                      WithStoredMark(db(), QLatin1String(headerTable(funcId)), u"Mno"_s, no, header(funcId)), ls,
                      QString(), QString()};
    c.Call(YHPDocs::Method, args);
    if (reason)
        *reason = args.value(7).toString();
    return args.value(6).toString();
}

// Shows the window at a fixed size, because the tests click at positions, send keys and ask
// isVisible(), none of which means much on a hidden window. It stays owned by m_windows, so the
// caller must not delete it.
template <class W>
W *TestConsumables::open()
{
    auto *w = new W;
    m_windows << w;
    w->resize(1000, 640);
    w->show();
    return w;
}

// ---------------------------------------------------------------- the server method

// Each row: the state the document is put in first, the action, whether it is
// done, and the state (zt, zf, or "gone") afterwards.
void TestConsumables::transitions_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<QString>("start");    // "new", "audited", "void"
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("done");
    // The first letter is zt, Y once audited, and the second is zf, Y once void. An audited
    // document therefore reads "Y/N" and a void one "N/Y".
    QTest::addColumn<QString>("after");    // "zt/zf" or "gone"
    using A = YHPDocs::TAction;
    // The rows are spread over the three kinds, so a given rule is tried on one kind, not on all
    // three.
    QTest::newRow("edit unaudited") << 8020 << u"new"_s << int(A::Edit) << true << u"N/N"_s;
    QTest::newRow("edit audited refused") << 8021 << u"audited"_s << int(A::Edit) << false << u"Y/N"_s;
    QTest::newRow("edit void refused") << 8022 << u"void"_s << int(A::Edit) << false << u"N/Y"_s;
    QTest::newRow("void unaudited") << 8020 << u"new"_s << int(A::Void) << true << u"N/Y"_s;
    QTest::newRow("void audited refused") << 8021 << u"audited"_s << int(A::Void) << false << u"Y/N"_s;
    QTest::newRow("void void refused") << 8022 << u"void"_s << int(A::Void) << false << u"N/Y"_s;
    QTest::newRow("audit unaudited") << 8020 << u"new"_s << int(A::Audit) << true << u"Y/N"_s;
    QTest::newRow("audit void refused") << 8021 << u"void"_s << int(A::Audit) << false << u"N/Y"_s;
    QTest::newRow("unaudit audited") << 8022 << u"audited"_s << int(A::Unaudit) << true << u"N/N"_s;
    QTest::newRow("unaudit unaudited refused") << 8020 << u"new"_s << int(A::Unaudit) << false << u"N/N"_s;
    QTest::newRow("delete unaudited") << 8021 << u"new"_s << int(A::Delete) << true << u"gone"_s;
    // A void document may still be deleted while an audited one may not: for a delete it is zt
    // that counts, not zf.
    QTest::newRow("delete void") << 8022 << u"void"_s << int(A::Delete) << true << u"gone"_s;
    QTest::newRow("delete audited refused") << 8020 << u"audited"_s << int(A::Delete) << false << u"Y/N"_s;
}

void TestConsumables::transitions()
{
    QFETCH(int, funcId);
    QFETCH(QString, start);
    QFETCH(int, action);
    QFETCH(bool, done);
    QFETCH(QString, after);
    auto c = client();
    // The document is made through the server itself, then moved on by Audit or Void. A row
    // starting with "new" needs no further step, so it matches neither branch below.
    const QString no = call(*c, funcId, YHPDocs::Add, QString());
    QVERIFY(!no.isEmpty());
    if (start == u"audited"_s)
        QCOMPARE(call(*c, funcId, YHPDocs::Audit, no), no);
    else if (start == u"void"_s)
        QCOMPARE(call(*c, funcId, YHPDocs::Void, no), no);
    const QString table = QLatin1String(headerTable(funcId));
    // Headers and lines are compared as whole dumps, so a refused action that touched any column
    // would show, not only one that changed zt or zf.
    const QString before = DumpTable(db(), table) + DumpTable(db(), QLatin1String(lineTable(funcId)));
    QString reason;
    const QString answer = call(*c, funcId, action, no, &reason);
    // An answer has to come exactly when the row says the action is done; a refusal has to give a
    // reason as well.
    QCOMPARE(!answer.isEmpty(), done);
    if (!done) {
        QVERIFY(!reason.isEmpty());
        QCOMPARE(DumpTable(db(), table) + DumpTable(db(), QLatin1String(lineTable(funcId))), before);
    }
    const TResultSet rs = TADOQuery::Fetch(db(), u"select zt, zf from "_s + table + u" where Mno = :no"_s, {{u"no"_s, no}});
    if (after == u"gone"_s) {
        QVERIFY(rs.rows.isEmpty());
        // Counting the whole table is enough, since this row's database has held no other
        // document.
        QCOMPARE(db().Scalar(u"select count(*) from "_s + QLatin1String(lineTable(funcId))).toInt(), 0);
    } else {
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.rows[0].value(0).toString() + u'/' + rs.rows[0].value(1).toString(), after);
    }
}

void TestConsumables::sequences()
{
    auto c = client();
    // Three kinds, two months: every kind counts on its own and restarts with the month.
    QCOMPARE(call(*c, 8020, YHPDocs::Add, {}, nullptr, u"2024-01-31"_s), u"YY24010001"_s);
    // The kinds are interleaved on purpose. The number is the prefix, year and month, then a
    // four-digit count: RR24010001 between two requisitions must not push the second of them past
    // YY24010002.
    QCOMPARE(call(*c, 8021, YHPDocs::Add, {}, nullptr, u"2024-01-31"_s), u"RR24010001"_s);
    QCOMPARE(call(*c, 8020, YHPDocs::Add, {}, nullptr, u"2024-01-31"_s), u"YY24010002"_s);
    QCOMPARE(call(*c, 8022, YHPDocs::Add, {}, nullptr, u"2024-01-31"_s), u"CC24010001"_s);
    QCOMPARE(call(*c, 8021, YHPDocs::Add, {}, nullptr, u"2024-01-31"_s), u"RR24010002"_s);
    // One day later but in a new month, so the count is back at 0001 although January had reached
    // 0002.
    QCOMPARE(call(*c, 8020, YHPDocs::Add, {}, nullptr, u"2024-02-01"_s), u"YY24020001"_s);
    QCOMPARE(call(*c, 8021, YHPDocs::Add, {}, nullptr, u"2024-02-01"_s), u"RR24020001"_s);
    QCOMPARE(call(*c, 8022, YHPDocs::Add, {}, nullptr, u"2024-02-01"_s), u"CC24020001"_s);
    // A refused add draws no number: the next one follows without a gap.
    QString reason;
    QVERIFY(call(*c, 8022, YHPDocs::Add, {}, &reason, u"2024-02-01"_s,
                 {QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"abc"_s}}})
                .isEmpty());
    // The last issue of February was 0001. Had the refused add drawn a number, this one would be
    // CC24020003.
    QCOMPARE(call(*c, 8022, YHPDocs::Add, {}, nullptr, u"2024-02-01"_s), u"CC24020002"_s);
    // Stored amounts are quantity times price.
    QCOMPARE(db().Scalar(u"select sum(DJE) from waYiHaoPinSQD where Mno = 'YY24010001'"_s).toDouble(), 15.5);
    // header() names no maker, so the server has to fill in the user of the connection.
    QCOMPARE(db().Scalar(u"select Mzdrid from waYiHaoPinSQM where Mno = 'YY24010001'"_s).toString(), u"MG002"_s);
}

void TestConsumables::deleteIsAtomic()
{
    auto c = client();
    const QString no = call(*c, 8021, YHPDocs::Add, {});
    QVERIFY(!no.isEmpty());
    // The database refuses to remove the document's last line.
    const int last = db().Scalar(u"select max(id) from waYiHaoPinRuKuD"_s).toInt();
    // Failing at the highest id leaves room for the header or the first line to be removed before
    // the error. In SQLite raise(abort) undoes only the running statement; what earlier statements
    // did comes back only if the whole transaction is rolled back, and the dumps compare just
    // that.
    db().Execute(TestDb::Sql(u"create trigger no_last_line before delete on waYiHaoPinRuKuD when old.id = %1 "
                             "begin select raise(abort, 'injected failure'); end"_s.arg(last)));
    const QString before = DumpTable(db(), u"waYiHaoPinRuKuM"_s) + DumpTable(db(), u"waYiHaoPinRuKuD"_s);
    QString reason;
    QVERIFY(call(*c, 8021, YHPDocs::Delete, no, &reason).isEmpty());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(DumpTable(db(), u"waYiHaoPinRuKuM"_s) + DumpTable(db(), u"waYiHaoPinRuKuD"_s), before);
    // Shows that the comparison above was not between two empty dumps: the document still has both
    // lines.
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinRuKuD where Mno = :no"_s, {{u"no"_s, no}}).toInt(), 2);
    db().Execute(TestDb::Sql(u"drop trigger no_last_line"_s));
    // With the trigger gone the same call succeeds, so it was the trigger that stopped it, and the
    // failed attempt has left nothing behind that blocks a second one.
    QCOMPARE(call(*c, 8021, YHPDocs::Delete, no), no);
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinRuKuD"_s).toInt(), 0);
}

void TestConsumables::badValues_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariantList>("lines");
    QTest::newRow("quantity not a number") << u"MG002"_s << int(YHPDocs::Add)
                                           << QVariantList{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"十"_s}}};
    // A QVariant holding true converts to the number 1 without complaint, so the type has to be
    // looked at before the conversion.
    QTest::newRow("quantity sent as true") << u"MG002"_s << int(YHPDocs::Add)
                                           << QVariantList{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, true}}};
    QTest::newRow("price not a number") << u"MG002"_s << int(YHPDocs::Add)
                                        << QVariantList{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DJJ"_s, u"1'0"_s}}};
    // Each a finite number, their product is not: the amount would be stored as infinite.
    QTest::newRow("amount beyond any number") << u"MG002"_s << int(YHPDocs::Add)
                                             << QVariantList{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, 1e200}, {u"DJJ"_s, 1e200}}};
    // Qt's text conversion accepts "inf" as a number, so a check that the conversion worked is not
    // enough; the value must be finite too.
    QTest::newRow("quantity infinite as text") << u"MG002"_s << int(YHPDocs::Add)
                                              << QVariantList{QVariantMap{{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"inf"_s}}};
    QTest::newRow("line without goods") << u"MG002"_s << int(YHPDocs::Add)
                                        << QVariantList{QVariantMap{{u"DNU"_s, u"1"_s}}};
    // The lines here are good and MG003 has full rights. The only thing wrong is that the document
    // was made by MG002.
    QTest::newRow("not the maker") << u"MG003"_s << int(YHPDocs::Edit) << lines();
}

void TestConsumables::badValues()
{
    QFETCH(QString, user);
    QFETCH(int, action);
    // Hides the function lines() within this test: below, the name means the row's own lines.
    QFETCH(QVariantList, lines);
    auto maker = client();
    // Gives the edit row something to edit, and the other rows a stored document that has to come
    // through unchanged.
    const QString existing = call(*maker, 8020, YHPDocs::Add, {});
    const QString before = DumpTable(db(), u"waYiHaoPinSQM"_s) + DumpTable(db(), u"waYiHaoPinSQD"_s);
    auto c = client(user);
    QString reason;
    QVERIFY(call(*c, 8020, action, action == YHPDocs::Add ? QString() : existing, &reason, u"2024-05-15"_s, lines)
                .isEmpty());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(DumpTable(db(), u"waYiHaoPinSQM"_s) + DumpTable(db(), u"waYiHaoPinSQD"_s), before);
}

// The header's whole numbers are read by the program's one number reader
// ("１０００" and "1,000" are 1000), what is none is refused naming the field
// as the window does; a line price below 0 is refused in words. Refused:
// nothing is stored.
void TestConsumables::headerIdsAndPrices_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // The expected value and the expected refusal share this column: QVariant() is invalid and
    // means refused, while QVariant(0) is valid and means that 0 is stored.
    QTest::addColumn<QVariant>("stored");   // invalid: refused
    QTest::addColumn<QString>("said");
    QTest::newRow("handler full-width") << 8021 << u"Mjbrid"_s << QVariant(u"１０００"_s) << QVariant(1000) << QString();
    QTest::newRow("handler grouped") << 8021 << u"Mjbrid"_s << QVariant(u"1,000"_s) << QVariant(1000) << QString();
    QTest::newRow("auditor full-width") << 8020 << u"Mshrid"_s << QVariant(u"１０００"_s) << QVariant(1000) << QString();
    QTest::newRow("warehouse grouped") << 8022 << u"Mckid"_s << QVariant(u"1,000"_s) << QVariant(1000) << QString();
    QTest::newRow("handler letters") << 8021 << u"Mjbrid"_s << QVariant(u"abc"_s) << QVariant()
                                     << u"经办人 不是有效的数字，请重新输入。"_s;
    QTest::newRow("handler a fraction") << 8021 << u"Mjbrid"_s << QVariant(u"1000.5"_s) << QVariant()
                                        << u"经办人 只能填写整数。"_s;
    QTest::newRow("price -1") << 8021 << u"DJJ"_s << QVariant(u"-1"_s) << QVariant()
                              << u"第 1 行的 单价 不能小于 0，请重新输入。"_s;
    // The lowest price allowed, next to the refused -1: the limit is below 0, not at 0.
    QTest::newRow("price 0") << 8021 << u"DJJ"_s << QVariant(u"0"_s) << QVariant(0) << QString();
}

void TestConsumables::headerIdsAndPrices()
{
    QFETCH(int, funcId);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(QString, said);
    // Of the fields in the table only DJJ belongs to a line; the others go into the header.
    const bool line = field == u"DJJ"_s;
    QVariantMap h = header(funcId);
    QVariantList ls = lines();
    if (line) {
        // toMap() gives a copy, so the changed map has to be put back into the list.
        QVariantMap first = ls.first().toMap();
        first.insert(field, value);
        ls[0] = first;
    } else {
        h.insert(field, value);
    }
    const QString top = QLatin1String(headerTable(funcId)), main = QLatin1String(lineTable(funcId));
    const QString before = DumpTable(db(), top) + DumpTable(db(), main);
    auto c = client();
    // Built by hand because call() sends header(funcId) unchanged and would lose the changed
    // field.
    QVariantList args{QString::number(funcId), int(YHPDocs::Add), QString(), u"2024-05-15"_s, h, ls, QString(), QString()};
    c->Call(YHPDocs::Method, args);
    const QString no = args.value(6).toString();
    if (!stored.isValid()) {
        QVERIFY(no.isEmpty());
        QCOMPARE(args.value(7).toString(), said);
        QCOMPARE(DumpTable(db(), top) + DumpTable(db(), main), before);
        return;
    }
    QVERIFY2(!no.isEmpty(), qPrintable(args.value(7).toString()));
    // The changed price sits in the first line, the one with Y001; the second still has its price
    // of 4. Field and table names are joined into the SQL and come from this test's own rows.
    const QVariant now = line ? db().Scalar(u"select DJJ from "_s + main + u" where Mno = :no and DBM = 'Y001'"_s, {{u"no"_s, no}})
                              : db().Scalar(u"select "_s + field + u" from "_s + top + u" where Mno = :no"_s, {{u"no"_s, no}});
    // Compared as numbers, since the value was sent as text such as "1,000" and may come back from
    // the database as another type than the expected integer.
    QCOMPARE(now.toDouble(), stored.toDouble());
}

// A consumables document through the protocol: a line whose goods is not of
// 易耗品仓 is refused as the goods picker refuses it at 选取, naming the line,
// on an add and on an edit alike, in every kind; nothing is stored.
void TestConsumables::goodsOfAnotherWarehouse_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<int>("action");
    // Three kinds times two actions gives six rows.
    for (int funcId : {8020, 8021, 8022})
        for (int action : {int(YHPDocs::Add), int(YHPDocs::Edit)})
            QTest::addRow("%d, %s", funcId, action == YHPDocs::Add ? "add" : "edit") << funcId << action;
}

void TestConsumables::goodsOfAnotherWarehouse()
{
    QFETCH(int, funcId);
    QFETCH(int, action);
    auto c = client();
    // Made for the add rows too, so that the dump below holds something that could be damaged.
    const QString existing = call(*c, funcId, YHPDocs::Add, {});
    QVERIFY(!existing.isEmpty());
    const auto dump = [&] {
        return DumpTable(db(), QLatin1String(headerTable(funcId))) + DumpTable(db(), QLatin1String(lineTable(funcId)));
    };
    const QString before = dump();
    QVariantList ls = lines();
    // G001 belongs to 原料仓 in Seed. As the third line after two good ones it also shows that the
    // check goes through the list and counts lines from 1.
    ls << QVariantMap{{u"DBM"_s, u"G001"_s}, {u"DMC"_s, u"螺丝"_s}, {u"DNU"_s, u"1"_s}, {u"DJJ"_s, u"0.5"_s}};
    QString reason;
    {
        // Refused before the write lock is asked for: at once, while another
        // workstation holds it.
        TADOConnection other(u"other workstation"_s, m_prog->DatabaseFile());
        // Lasts to the closing brace, so the lock is held during the call and released before the
        // tables are dumped again. It is declared after the connection it locks and thus destroyed
        // before it.
        TTransaction lock(other);
        QVERIFY(call(*c, funcId, action, action == YHPDocs::Add ? QString() : existing, &reason, u"2024-05-15"_s, ls)
                    .isEmpty());
    }
    // Read back into a result first, so that the kind of answer is checked as well as its words: a
    // refusal, not a failure such as a locked database.
    const TSaveResult refused = TSaveResult::FromWire(reason);
    QVERIFY(refused.IsRefused());
    QCOMPARE(refused.Said(),
             u"第 3 行的 货品 G001 不属于易耗品仓，不能加入易耗品单据。请在货品资料中给它所属的仓库（货品批量更新）。"_s);
    QCOMPARE(dump(), before);
}

void TestConsumables::searchTextWithQuotes()
{
    auto c = client();
    call(*c, 8020, YHPDocs::Add, {});   // yqdh "O'Brien-1"
    call(*c, 8020, YHPDocs::Add, {});
    // col names the column and t is the pattern, with the % signs supplied by the caller. Both
    // documents carry O'Brien-1, so both are found.
    const TResultSet found = c->OpenProvider(u"DPYHPSQM"_s, u"Field"_s, {{u"col"_s, u"yqdh"_s}, {u"t"_s, u"%O'Brien%"_s}});
    QCOMPARE(found.rows.size(), 2);
    const TResultSet none = c->OpenProvider(u"DPYHPSQM"_s, u"Field"_s,
                                            {{u"col"_s, u"yqdh"_s}, {u"t"_s, u"%' or '1'='1%"_s}});
    // Joined into the SQL as it stands, this pattern would make the condition true for both
    // documents; taken as plain text it matches neither.
    QCOMPARE(none.rows.size(), 0);
    // A column that is not in the list is refused, not run.
    QVERIFY_THROWS_EXCEPTION(std::exception, c->OpenProvider(u"DPYHPSQM"_s, u"Field"_s,
                                                              {{u"col"_s, u"zt) or (1=1"_s}, {u"t"_s, u"%"_s}}));
}

// ---------------------------------------------------------------- the windows

void TestConsumables::saveThroughWindow()
{
    TMessageRecorder messages;
    auto *w = open<TwdjYHPSQ>();
    QVERIFY(w->DBEditMZT->text().isEmpty());
    // By what the tests see the buttons do, 1 starts a new document, 2 edits, 3 voids, 4 deletes,
    // 5 saves, 6 cancels, 7 opens the find dialog, 8 moves to the next document of the list and 9
    // to the first.
    w->SpeedButton1Click();
    QVERIFY(w->IsEditing());
    // A placeholder: the number is drawn by the server at the save, not when the add begins.
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    // the reviewer is checked first
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"审核不能为空"_s));
    for (const auto &[f, v] : {std::pair{u"Mshr"_s, u"王经办"_s}, {u"Mshrid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s}})
        w->SetHeaderText(f, v);
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DMC"_s, u"手套"_s}, {u"DNU"_s, u"4"_s}, {u"DJJ"_s, u"1.5"_s}});
    messages.Clear();
    w->SpeedButton5Click();
    QVERIFY2(messages.Saw(u"数据保存成功！"_s), qPrintable(messages.Texts().join(u'|')));
    QVERIFY(!w->IsEditing());
    QCOMPARE(w->DocNo(), u"YY24050001"_s);
    QCOMPARE(w->DBEditMZT->text(), u"未审核"_s);
    Shot(w, u"requisition"_s);
    QCOMPARE(w->CDD->RecordCount(), 1);   // the stored lines, read back
    // DJEjs is the amount the window shows and DJE the one in the table. 4 × 1.5 has to come to
    // 6.0 in both.
    QCOMPARE(w->CDD->Value(0, u"DJEjs"_s).toDouble(), 6.0);
    QCOMPARE(db().Scalar(u"select DJE from waYiHaoPinSQD where Mno = 'YY24050001'"_s).toDouble(), 6.0);
    // The save that was stopped for the missing reviewer leaves no log entry, and the successful
    // one leaves a single entry under the new number.
    QCOMPARE(db().Scalar(u"select count(*) from wwl_xtrj_log where jhbh = 'YY24050001'"_s).toInt(), 1);
    // audit through the menu's action
    w->ShenHeYesClick();
    QCOMPARE(w->DBEditMZT->text(), u"已审核"_s);
    QVERIFY(w->ShenHeNo->isEnabled());
    w->ShenHeNoClick();
    QCOMPARE(w->DBEditMZT->text(), u"未审核"_s);
}

void TestConsumables::cancelledAddConsumesNoNumber()
{
    TMessageRecorder messages;
    auto c = client();
    QCOMPARE(call(*c, 8021, YHPDocs::Add, {}, nullptr, u"2024-05-15"_s), u"RR24050001"_s);
    auto *w = open<TwdjYHPRuKu>();
    QCOMPARE(w->LabelLeiBie->text(), u"供应厂商"_s);   // none shown: the label beside its red * stays
    w->SpeedButton1Click();
    w->SpeedButton6Click();
    QVERIFY(!w->IsEditing());
    QCOMPARE(w->DocNo(), QString());
    QCOMPARE(w->LabelLeiBie->text(), u"供应厂商"_s);
    // Follows directly on RR24050001. A number drawn when the add began would make this one
    // RR24050003.
    QCOMPARE(call(*c, 8021, YHPDocs::Add, {}, nullptr, u"2024-05-15"_s), u"RR24050002"_s);
}

void TestConsumables::failedSaveKeepsInput()
{
    TMessageRecorder messages;
    auto *w = open<TwdjYHPChuKu>();
    w->SpeedButton1Click();
    for (const auto &[f, v] : {std::pair{u"Mck"_s, u"易耗品仓"_s}, {u"Mckid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s},
                               {u"yqdh"_s, u"保留我"_s}})
        w->SetHeaderText(f, v);
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"3"_s}});
    // The server goes away before the save.
    fm_data->Socket->Close();
    m_server.reset();
    w->SpeedButton5Click();
    QVERIFY2(messages.Texts().join(u'\n').contains(Answer::AppServerUnreachedText), qPrintable(messages.Texts().join(u'\n')));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"yqdh"_s), u"保留我"_s);
    QCOMPARE(w->CDD->RecordCount(), 1);
    // These counts don't need the server: db() reads the same database on a connection of its own.
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinChuKuM"_s).toInt(), 0);
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinChuKuD"_s).toInt(), 0);
    // A non-number quantity is refused before anything is sent.
    messages.Clear();
    w->CDD->SetValue(0, u"DNU"_s, u"abc"_s);
    w->SpeedButton5Click();
    // The server is still away. Getting this message rather than the one about an unreachable
    // server shows that the quantity is checked before the window tries to connect.
    QVERIFY(messages.Saw(u"数量必须是数字"_s));
    QVERIFY(w->IsEditing());
    w->DiscardUnsavedInput();
}

// The database fails on the second line of a new document: nothing of it is
// stored, no number is used up, and the window keeps what was typed.
void TestConsumables::serverFailureMidSaveStoresNothing()
{
    TMessageRecorder messages;
    // Y001 gets past the trigger and Y002 does not, so a save that wrote its rows one by one
    // without a common transaction would leave the first line behind.
    db().Execute(TestDb::Sql(u"create trigger no_second_line before insert on waYiHaoPinSQD when new.DBM = 'Y002' "
                             "begin select raise(abort, 'injected failure'); end"_s));
    auto *w = open<TwdjYHPSQ>();
    w->SpeedButton1Click();
    for (const auto &[f, v] : {std::pair{u"Mshr"_s, u"王经办"_s}, {u"Mshrid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s},
                               {u"MBZ"_s, u"急用"_s}})
        w->SetHeaderText(f, v);
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"3"_s}});
    w->CDD->AppendRecord({{u"DBM"_s, u"Y002"_s}, {u"DNU"_s, u"1"_s}, {u"DJJ"_s, u"4"_s}});
    QVERIFY(!w->SaveUnsavedInput());
    // Only the opening is compared, as the reason follows it.
    QVERIFY(messages.Texts().join(u'|').startsWith(u"数据保存不成功,请重新录入！"_s));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"MBZ"_s), u"急用"_s);
    QCOMPARE(w->CDD->RecordCount(), 2);
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinSQM"_s).toInt(), 0);
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinSQD"_s).toInt(), 0);
    // the failure mended, the same input saves with the first number
    db().Execute(TestDb::Sql(u"drop trigger no_second_line"_s));
    messages.Clear();
    QVERIFY(w->SaveUnsavedInput());
    // Still 0001: the failed attempt has not moved the count.
    QCOMPARE(w->DocNo(), u"YY24050001"_s);
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinSQD where Mno = 'YY24050001'"_s).toInt(), 2);
}

void TestConsumables::closeWhileEditingAsks()
{
    TMessageRecorder messages;
    auto *w = open<TwdjYHPRuKu>();
    w->SpeedButton1Click();
    // Set before close(), because the question is asked and answered inside that call. Cancel
    // makes close() return false and leaves the window editing.
    messages.Answer(QMessageBox::Cancel);   // stay
    QVERIFY(!w->close());
    QVERIFY(messages.Saw(u"数据已修改但尚未保存，是否保存？"_s));
    QVERIFY(w->IsEditing());
    messages.Answer(QMessageBox::No);       // discard
    QVERIFY(w->close());
    QVERIFY(!w->IsEditing());
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinRuKuM"_s).toInt(), 0);
}

// Declared by hand, so a changed signature shows up only when the program is linked.
void RegisterStockForms();
void RegisterReportsForms();

void TestConsumables::formsRegistered()
{
    // Registers the forms directly, so that they can be asked for by class name. The list covers
    // the three document windows and the three report windows.
    RegisterStockForms();
    RegisterReportsForms();
    for (const QString &name : {u"TwdjYHPSQ"_s, u"TwdjYHPRuKu"_s, u"TwdjYHPChuKu"_s, u"TwmsYHPSQ"_s,
                                u"TwmsYHPRuKu"_s, u"TwmsYHPChuKu"_s})
        QVERIFY2(FormClassRegistered(name), qPrintable(name));
}

void TestConsumables::typeBoxesAreExclusive()
{
    TMessageRecorder messages;
    auto *w = open<TwdjYHPRuKu>();
    w->SpeedButton1Click();
    QVERIFY(w->DBCheck1->isChecked());
    QCOMPARE(w->LabelLeiBie->text(), u"供应厂商"_s);
    // Filled in so that its disappearance can be seen: a supplier's name can't stay as the party
    // once the type asks for a department.
    w->SetHeaderText(u"Mbum"_s, u"华盛五金"_s);
    // by mouse
    QTest::mouseClick(w->DBCheck2, Qt::LeftButton, {}, QPoint(5, w->DBCheck2->height() / 2));
    QVERIFY(w->DBCheck2->isChecked());
    QVERIFY(!w->DBCheck1->isChecked());
    QCOMPARE(w->LabelLeiBie->text(), u"部门"_s);
    QVERIFY(w->HeaderText(u"Mbum"_s).isEmpty());
    // by keyboard
    w->DBCheck3->setFocus();
    QTest::keyClick(w->DBCheck3, Qt::Key_Space);
    QVERIFY(w->DBCheck3->isChecked());
    QVERIFY(!w->DBCheck2->isChecked());
    QVERIFY(!w->DBCheck1->isChecked());
    // pressing the ticked box leaves none: the save names the type first
    QTest::keyClick(w->DBCheck3, Qt::Key_Space);
    // 0 stands for no type at all. The boxes exclude each other, yet the ticked one can be
    // cleared, so the save has to check for this state.
    QCOMPARE(w->DocType(), 0);
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"类型不能为空"_s));
    // the party message takes the label's text
    QTest::keyClick(w->DBCheck2, Qt::Key_Space);
    // With type and warehouse given, the party is the next thing the save finds missing.
    w->SetHeaderText(u"Mck"_s, u"易耗品仓"_s);
    w->SetHeaderText(u"Mckid"_s, u"1000"_s);
    messages.Clear();
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"部门不能为空,请选择"_s));
    Shot(w, u"receipt-editing"_s);
    w->DiscardUnsavedInput();
    // the issue hides its third box
    auto *issue = open<TwdjYHPChuKu>();
    // isVisible() is false for any child of a hidden window. It says something about this box only
    // because open() has shown the window.
    QVERIFY(!issue->DBCheck3->isVisible());
}

void TestConsumables::oneFindDialogPerWindow()
{
    auto c = client();
    call(*c, 8020, YHPDocs::Add, {});
    call(*c, 8020, YHPDocs::Add, {});
    auto *w = open<TwdjYHPSQ>();
    w->SpeedButton7Click();
    TYHPFindForm *first = w->FindForm();
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), u"查找易耗品请购单(共2笔)"_s);
    Shot(first, u"find"_s);
    // Hidden rather than deleted: the second click has to bring back the same object, and the
    // child count shows that no second one was made beside it.
    first->hide();
    w->SpeedButton7Click();
    QCOMPARE(w->FindForm(), first);
    QCOMPARE(w->findChildren<TYHPFindForm *>().size(), 1);
    // the newest is listed first and loaded
    QCOMPARE(w->DocNo(), u"YY24050002"_s);
    w->SpeedButton8Click();
    QCOMPARE(w->DocNo(), u"YY24050001"_s);
    // Created before the searches, so it watches the list's model signals while they empty and
    // refill it.
    QAbstractItemModelTester tester(w->BrowseList, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // a search text with quotes finds by the text as it stands
    first->Edit1->setText(u"O'Brien"_s);
    first->ComTitle6->setCurrentIndex(4);   // 原始单号
    // The typed text has no wildcards, yet O'Brien finds O'Brien-1, so this search matches part of
    // the field.
    QVERIFY(first->RunMode(TYHPFindForm::FieldSearch));
    QCOMPARE(w->BrowseList->RecordCount(), 2);
    first->Edit1->setText(u"x' or '1'='1"_s);
    QVERIFY(first->RunMode(TYHPFindForm::FieldSearch));
    QCOMPARE(w->BrowseList->RecordCount(), 0);
}

void TestConsumables::amountFooterSumsShownAmounts()
{
    auto *w = open<TwdjYHPSQ>();
    w->SpeedButton1Click();
    // The stored amount of 999 is planted to be wrong. The footer has to add the shown amounts, 3
    // × 2 + 1 × 5 = 11; a sum over DJE would give itself away.
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"3"_s}, {u"DJJ"_s, u"2"_s}, {u"DJE"_s, u"999"_s}});
    w->CDD->AppendRecord({{u"DBM"_s, u"Y002"_s}, {u"DNU"_s, u"1"_s}, {u"DJJ"_s, u"5"_s}});
    const int amount = w->DBGridEh1->ColumnByField(u"DJEjs"_s);
    QVERIFY(amount >= 0);
    QCOMPARE(w->DBGridEh1->Column(amount).Caption(), u"金额"_s);
    QCOMPARE(w->DBGridEh1->FooterValue(amount, 0).toDouble(), 11.0);
    // the unit price column carries no sum
    const int price = w->DBGridEh1->ColumnByField(u"DJJ"_s);
    // isEmpty() has to come first, since first() may not be called on an empty list.
    QVERIFY(w->DBGridEh1->Column(price).Footers.isEmpty()
            || w->DBGridEh1->Column(price).Footers.first().ValueType != TFooterValueType::fvtSum);
    w->DiscardUnsavedInput();
}

void TestConsumables::voidRefusedOnStateAtClick()
{
    TMessageRecorder messages;
    auto c = client();
    const QString no = call(*c, 8022, YHPDocs::Add, {});
    auto *w = open<TwdjYHPChuKu>();
    w->SpeedButton9Click();   // the list's first document
    QCOMPARE(w->DocNo(), no);
    QCOMPARE(w->DBEditMZT->text(), u"未审核"_s);
    // another workstation audits it meanwhile
    QCOMPARE(call(*c, 8022, YHPDocs::Audit, no), no);
    // Counted after the other workstation's audit, so that only an entry made by the refused void
    // would change the number.
    const int logs = db().Scalar(u"select count(*) from wwl_xtrj_log"_s).toInt();
    w->SpeedButton3Click();
    QVERIFY(messages.Saw(u"此单已审核, 编号为 "_s + no + u" 不能作废。"_s));
    QCOMPARE(db().Scalar(u"select zf from waYiHaoPinChuKuM"_s).toString(), u"N"_s);
    QCOMPARE(db().Scalar(u"select count(*) from wwl_xtrj_log"_s).toInt(), logs);
    // The refusal also refreshes the window: it showed 未审核 until the click and now shows what is
    // stored.
    QCOMPARE(w->DBEditMZT->text(), u"已审核"_s);
    // a delete of it is refused the same way, and nothing is removed
    w->SpeedButton4Click();
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinChuKuD"_s).toInt(), 2);
}

void TestConsumables::onlyMakerOrSupervisorChanges()
{
    TMessageRecorder messages;
    auto c = client();
    const QString first = call(*c, 8020, YHPDocs::Add, {});
    const QString second = call(*c, 8020, YHPDocs::Add, {});
    // Changes who is logged in for the windows; the client c goes on as MG002, the maker of both
    // documents. init() sets the clerk again before the next test.
    LoginState().LoginUserCode = u"MG003"_s;
    LoginState().LoginUserName = u"李四"_s;
    auto *w = open<TwdjYHPSQ>();
    QVERIFY(w->DocNo().isEmpty());
    w->SpeedButton9Click();   // right after opening: the list's first (newest) document
    QCOMPARE(w->DocNo(), second);
    w->SpeedButton8Click();   // then the next one
    QCOMPARE(w->DocNo(), first);
    w->SpeedButton2Click();
    QVERIFY(messages.Saw(u"您没有权限编辑, 易耗品单编号为 "_s + first + u"。"_s));
    QVERIFY(!w->IsEditing());
    w->SpeedButton4Click();
    QVERIFY(messages.Saw(u"您没有权限删除, 易耗品单编号为 "_s + first + u"。"_s));
    QCOMPARE(db().Scalar(u"select count(*) from waYiHaoPinSQM"_s).toInt(), 2);
    // the supervisor may, whoever made it
    LoginState().LoginUserCode = u"MG417"_s;
    // A new window is opened after the change of user. w is still there and stays as it was, not
    // editing.
    auto *w2 = open<TwdjYHPSQ>();
    w2->SpeedButton9Click();
    w2->SpeedButton2Click();
    QVERIFY(w2->IsEditing());
    w2->DiscardUnsavedInput();
}

// ---------------------------------------------------------------- picker and reports

void TestConsumables::pickerConsumablesTest_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<bool>("served");
    // The three consumables codes take goods of the consumables warehouse only. Blanks around the
    // name don't count, and goods without a warehouse are turned away like those of another one.
    for (int code : {GoodsPick::ConsumablesRequest, GoodsPick::ConsumablesReceipt, GoodsPick::ConsumablesIssue}) {
        QTest::addRow("%d consumables goods", code) << code << u"易耗品仓"_s << true;
        QTest::addRow("%d consumables goods, blanks", code) << code << u" 易耗品仓 "_s << true;
        QTest::addRow("%d other goods", code) << code << u"原料仓"_s << false;
        QTest::addRow("%d no warehouse", code) << code << QString() << false;
    }
    // The ordinary receipt is the other way round: it leaves consumables goods out. The int() is
    // needed because the column was declared int and Qt Test checks the type when the row is
    // filled.
    QTest::newRow("receipt window, consumables goods") << int(GoodsPick::Receipt) << u"易耗品仓"_s << false;
    QTest::newRow("receipt window, other goods") << int(GoodsPick::Receipt) << u"原料仓"_s << true;
    QTest::newRow("lending, consumables goods") << int(GoodsPick::Lending) << u"易耗品仓"_s << true;
}

void TestConsumables::pickerConsumablesTest()
{
    QFETCH(int, code);
    QFETCH(QString, warehouse);
    QFETCH(bool, served);
    // The rule works on plain values, with the consumables warehouse's name passed in, so it is
    // tested without a picker window.
    QCOMPARE(GoodsPicker::ServesCode(code, warehouse, u"易耗品仓"_s), served);
}

// The goods picker itself: consumables goods reach the consumables window as a
// line of quantity 1 and price 0; other goods do not.
void TestConsumables::pickerDeliversConsumablesOnly()
{
    TMessageRecorder messages;
    auto *w = open<TwdjYHPRuKu>();
    w->SpeedButton1Click();
    // On the stack although w is its parent: it is destroyed at the end of this function, before
    // cleanup() deletes w, and by then has taken itself off w's list of children.
    Twlmain1 picker(w);   // opened over the window, as its "增行" does
    picker.show();
    QCOMPARE(picker.ConsumablesWarehouse(), u"易耗品仓"_s);
    // Goods of another warehouse are not offered; were one chosen, it would be refused with the reason.
    QVERIFY(!picker.Query()->Locate(u"bm"_s, u"G001"_s));
    QCOMPARE(GoodsPicker::WarehouseRefusal(GoodsPick::ConsumablesReceipt, u"G001"_s, u"原料仓"_s, u"易耗品仓"_s),
             u"货品 G001 不属于易耗品仓，不能加入易耗品单据。请在货品资料中给它所属的仓库（货品批量更新）。"_s);
    QVERIFY(picker.Query()->Locate(u"bm"_s, u"Y002"_s));
    picker.BtnSelectClick();
    QCOMPARE(w->CDD->RecordCount(), 1);
    QCOMPARE(w->CDD->Value(0, u"DBM"_s).toString(), u"Y002"_s);
    QCOMPARE(w->CDD->Value(0, u"DMC"_s).toString(), u"胶带"_s);
    QCOMPARE(w->CDD->Value(0, u"DNU"_s).toDouble(), 1.0);
    QCOMPARE(w->CDD->Value(0, u"DJJ"_s).toDouble(), 0.0);
    picker.close();
    w->DiscardUnsavedInput();
    // A window that is not editing takes no goods.
    QCOMPARE(w->GoodsLineDataSet(), nullptr);
}

void TestConsumables::reportTypes()
{
    TMessageRecorder messages;
    auto c = client();
    // No dates are set on the report window below, so the documents carry today's date instead of
    // the fixed day. Their numbers then depend on the month and are not compared with fixed text.
    const QString day = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QVariantList args{u"8021"_s, int(YHPDocs::Add), QString(), day, header(8021), lines(), QString(), QString()};
    QVariantMap h = header(8021);
    h.insert(u"Mdate"_s, day);
    args[4] = h;
    c->Call(YHPDocs::Method, args);   // type 2: a department return
    QVERIFY(!args[6].toString().isEmpty());
    h.insert(u"DJType1"_s, u"T"_s);
    h.insert(u"DJType2"_s, u"F"_s);
    // Only the ID is changed; Mbum still says 行政部. The report must nevertheless show 华盛五金, so its
    // name comes from the ID and the type, not from the text in the header.
    h.insert(u"Mbumid"_s, u"GG0001"_s);
    // Built afresh, as the first call has written its answer into slots 6 and 7.
    args = {u"8021"_s, int(YHPDocs::Add), QString(), day, h, lines(), QString(), QString()};
    c->Call(YHPDocs::Method, args);   // type 1: bought from a supplier
    QVERIFY(!args[6].toString().isEmpty());

    // Not made with open(), because the constructor takes the report's kind. It is added to
    // m_windows by hand so that cleanup() deletes it.
    auto *w = new TYHPReportWindow(YHPReports::TwmsYHPRuKu);
    m_windows << w;
    w->show();
    QCOMPARE(YHPReports::ReportType(u"TwmsYHPRuKu"_s), 1);
    QVERIFY(w->BitBtn1Click());
    TDataSet *rs = w->ResultSet();
    QCOMPARE(rs->RecordCount(), 2);   // two lines of the supplier receipt
    QCOMPARE(rs->Value(0, u"bumName"_s).toString(), u"华盛五金"_s);
    QCOMPARE(w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(u"bumName"_s)).Caption(), u"供应厂商"_s);
    // another type: the grid empties, the title follows, the others untick
    QTest::mouseClick(w->CheckBox2, Qt::LeftButton, {}, QPoint(5, w->CheckBox2->height() / 2));
    QVERIFY(!w->CheckBox1->isChecked());
    // The rows go at the click, before the next query: supplier rows must not stand under the
    // title 部门.
    QCOMPARE(rs->RecordCount(), 0);
    QCOMPARE(w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(u"bumName"_s)).Caption(), u"部门"_s);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(rs->RecordCount(), 2);
    QCOMPARE(rs->Value(0, u"bumName"_s).toString(), u"行政部"_s);
    // no type: refused, nothing runs
    w->CheckBox2->setFocus();
    QTest::keyClick(w->CheckBox2, Qt::Key_Space);
    QVERIFY(!w->BitBtn1Click());
    QVERIFY(messages.Saw(u"报表类型不能为空，请选择。"_s));
    // With no box ticked, the last type chosen is kept here; only the query is refused.
    QCOMPARE(YHPReports::ReportType(u"TwmsYHPRuKu"_s), 2);
    // the report prints with its own template, not the document's unpriced 802101.rls
    QTest::keyClick(w->CheckBox2, Qt::Key_Space);
    QVERIFY(w->BitBtn1Click());
    // The templates are copied into the test program's own directory, under Report, where the
    // paths checked below have to end. QFile::copy() does not overwrite a file that is already
    // there.
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    for (const QString &f : QDir(source).entryList({u"YHP*.rls"_s}, QDir::Files))
        QFile::copy(source + f, m_prog->Dir() + u"Report/"_s + f);
    QString path;
    QStringList texts;
    // The hook keeps references to path and texts. It is taken off again right after the print,
    // before those variables end.
    SetReportOutputHook([&](const Report::Job &job) {
        path = job.templatePath;
        for (const Report::Page &pg : job.document.pages)
            for (const Report::Item &i : pg.items)
                texts << i.text;
        if (const QString dir = qEnvironmentVariable("ZUVO_PRINT_DIR"); !dir.isEmpty())
            Report::WritePdf(job.document, dir + u'/' + QFileInfo(job.templatePath).completeBaseName() + u".pdf"_s);
        return true;
    });
    Shot(w, u"receipt-report"_s);
    QVERIFY(w->PrintRoute(TPrintRoute::Priced));
    SetReportOutputHook({});
    QVERIFY(path.endsWith(u"Report/YHP802101.rls"_s));
    QVERIFY2(texts.join(u'|').contains(u"行政部"_s), qPrintable(texts.join(u'|')));
    QVERIFY(YHPReports::TemplateFile(YHPReports::TwmsYHPRuKu, true).endsWith(u"Report/YHP802101.rls"_s));
    QVERIFY(YHPReports::TemplateFile(YHPReports::TwmsYHPRuKu, false).endsWith(u"Report/YHP80210101.rls"_s));
}

void TestConsumables::requisitionReport()
{
    TMessageRecorder messages;
    auto c = client();
    const QString day = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QVariantMap h = header(8020);
    h.insert(u"Mdate"_s, day);
    QStringList numbers;
    // Three requisitions, for departments 1000, 1001 and 1000, two lines each. The third is voided
    // below, which gives the later counts: 4 rows without it, 6 with it.
    for (const QString &dept : {u"1000"_s, u"1001"_s, u"1000"_s}) {
        h.insert(u"Mbumid"_s, dept);
        QVariantList args{u"8020"_s, int(YHPDocs::Add), QString(), day, h, lines(), QString(), QString()};
        c->Call(YHPDocs::Method, args);
        numbers << args[6].toString();
    }
    QCOMPARE(call(*c, 8020, YHPDocs::Void, numbers[2]), numbers[2]);
    auto *w = new TYHPReportWindow(YHPReports::TwmsYHPSQ);
    m_windows << w;
    w->show();
    QVERIFY(w->BitBtn1Click());
    TDataSet *rs = w->ResultSet();
    QAbstractItemModelTester tester(rs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(rs->RecordCount(), 4);   // void documents left out: two documents of two lines
    // numbers[2] is the newest but void, so numbers[1] comes first.
    QCOMPARE(rs->Value(0, u"Mno"_s).toString(), numbers[1]);   // newest number first
    QCOMPARE(rs->Value(0, u"ztText"_s).toString(), u"未审核"_s);
    // a title click sorts the shown rows; the next 显示数据 shows newest first again
    const int no = w->DBGridEh1->ColumnByField(u"Mno"_s);
    // Sends the header's signal instead of clicking with the mouse. The header counts sections by
    // model column, hence the conversion from the grid's column. The first click sorts upwards and
    // puts the oldest number on top.
    emit w->DBGridEh1->horizontalHeader()->sectionClicked(w->DBGridEh1->ModelColumn(no));
    QCOMPARE(w->DBGridEh1->DisplayText(0, no), numbers[0]);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->DBGridEh1->DisplayText(0, no), numbers[1]);
    QCOMPARE(w->DBGridEh1->SortMarker(no), TSortMarker::smNone);
    // the void one too, when asked
    w->CheckBoxShenHe->click();
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(rs->RecordCount(), 6);
    // a department name typed by hand filters by that department
    w->Edit1->setText(u"行政部"_s);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(rs->RecordCount(), 4);
    w->Edit1->setText(u"x' or '1'='1"_s);
    QVERIFY(w->BitBtn1Click());
    // A name that matches no department finds nothing; it must not be treated as if no filter had
    // been typed.
    QCOMPARE(rs->RecordCount(), 0);
    // the amount footer sums the stored amounts
    const int amount = w->DBGridEh1->ColumnByField(u"DJE"_s);
    QCOMPARE(w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(u"DJJ"_s)).Footers.isEmpty()
                 || w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(u"DJJ"_s)).Footers.first().ValueType
                        != TFooterValueType::fvtSum,
             true);
    QVERIFY(amount >= 0);
}

// The shipped templates: the document prints with and without prices, and the
// reports' own templates beside the documents' unpriced ones of the same IDs.
void TestConsumables::prints_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<QString>("file");
    QTest::newRow("requisition priced") << 8020 << true << u"8020.rls"_s;
    QTest::newRow("requisition unpriced") << 8020 << false << u"802001.rls"_s;
    QTest::newRow("receipt priced") << 8021 << true << u"8021.rls"_s;
    QTest::newRow("receipt unpriced") << 8021 << false << u"802101.rls"_s;
    QTest::newRow("issue priced") << 8022 << true << u"8022.rls"_s;
    QTest::newRow("issue unpriced") << 8022 << false << u"802201.rls"_s;
}

void TestConsumables::prints()
{
    QFETCH(int, funcId);
    QFETCH(bool, priced);
    QFETCH(QString, file);
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    for (const QString &f : QDir(source).entryList({u"80*.rls"_s, u"YHP*.rls"_s}, QDir::Files))
        QFile::copy(source + f, m_prog->Dir() + u"Report/"_s + f);
    db().Execute(u"update wwl_comp set comp = '华南精密机械有限公司'"_s);
    auto c = client();
    const QString no = call(*c, funcId, YHPDocs::Add, {});
    // The branches give three different window types; the casts to their common base let the
    // conditional have one type.
    TYHPDocWindow *w = funcId == 8020 ? static_cast<TYHPDocWindow *>(open<TwdjYHPSQ>())
                       : funcId == 8021 ? static_cast<TYHPDocWindow *>(open<TwdjYHPRuKu>())
                                        : static_cast<TYHPDocWindow *>(open<TwdjYHPChuKu>());
    w->LoadDocument(no);
    // Has to be in place before the print is started. The hook is taken off again below while this
    // recorder still exists.
    TPrintRecorder printed;
    if (priced)
        w->NPrAClick();
    else
        w->NPrBClick();
    SetReportOutputHook({});
    QVERIFY(printed.path.endsWith(u"Report/"_s + file));
    const QString all = printed.texts.join(u'|');
    QVERIFY2(all.contains(no) && all.contains(u"手套"_s) && all.contains(u"货品编码"_s), qPrintable(all));
    // The heading 金额 and the total 15.50 have to appear on the priced print and must both be
    // missing from the unpriced one, so a wrong template fails in either direction.
    QCOMPARE(all.contains(u"金额"_s), priced);
    QCOMPARE(all.contains(u"15.50"_s), priced);
    if (funcId == 8021)   // a department return: the party by the label of its type
        QVERIFY2(all.contains(u"部门：行政部"_s), qPrintable(all));
}

// The windows need a full application object, which QTEST_MAIN sets up in a program with widgets.
// The generated code is included after it because the class is declared in this source file, not
// in a header.
QTEST_MAIN(TestConsumables)
#include "tst_consumables.moc"
