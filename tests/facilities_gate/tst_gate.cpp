// The gate and engineering records against an application server in-process on
// the test's database: the release preconditions and its single transaction,
// the vehicle entry deletion, pass numbers, the visitor owner rule, the call
// register's extensions, the odometer table, the fuel scenario with the tank
// figures worked out by hand, the notice select dialog's refusal order, and the
// windows as a user sees them.

#include "core/answerbox.h"
#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "notmarks.h"
#include "readback.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "platform/grid/gridprint.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/formfamilies.h"
#include "facilities/gate/gateforms.h"
#include "facilities/gate/gatereports.h"
#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/schema.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Users for the tests, with the password that client connections and the data module log in by.
// MG417 is updated where the other four are inserted, so its row must already be there when the
// seed runs. MG002 and MG003 serve as maker and other user, MA-539 as the chief who may delete
// entries, and MG004 as the switchboard desk.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N'), "
    "('MA-539', '保安队长', 'pw', 'N'), ('MG004', '话务', 'pw', 'N')"_s,
    u"UPDATE wwl_user SET pass = 'pw' WHERE bm = 'MG417'"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '生产部')"_s,
    u"UPDATE wwl_comp SET comp = '华星电子厂'"_s,
};

// The rights are granted by these ids, and most of them are also the kind sent as the first
// argument of a GateRecord call. Fuel deliveries have their own id, 801701, beside 8017 for the
// generator runs.
const int GateIds[] = {8001, 8009, 8010, 8011, 8012, 8013, 8014, 8015, 8016, 8017, 801701};

// Gives one user the same flags on each gate id. A flag is a letter at a fixed position, and the
// default of ten Y grants the lot. releasePreconditions calls this again for a user init has
// already granted, and expects the later, narrower flags to be the ones that count.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s)
{
    QStringList ids;
    for (int id : GateIds)
        ids << QString::number(id);
    GrantRights(db, user, ids, flags);
}

QString S(const char *s) { return QString::fromUtf8(s); }

// Reads the first column of the first row. With no row the result is an invalid QVariant, which
// turns into 0 or an empty text, so a check against 0 or empty text passes for a row that is
// absent as well. Queries here without a where clause rely on the table holding a single row at
// that point.
QVariant one(TADOConnection &db, const QString &sql, const QVariantMap &p = {})
{
    const TResultSet rs = TADOQuery::Fetch(db, sql, p);
    return rs.rows.isEmpty() ? QVariant() : rs.rows.first().value(0);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test and each data row, so one row never sees what another stored. A slot ending in _data only
// supplies rows for the slot it is named after. Helpers therefore belong in the plain private
// section, where Qt Test does not run them as tests.
class TestGate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void releasePreconditions_data();
    void releasePreconditions();
    void releaseIsOneTransaction();
    void changeWithoutMarkRefused_data();
    void changeWithoutMarkRefused();
    void deleteEntry();
    void deleteEntryAfterPassesChanged_data();
    void deleteEntryAfterPassesChanged();
    void deleteEntryWindowAfterPassChanged();
    void deleteEntryOfferedToWhomTheSettingNames();
    void savesRunNoFailingStatement_data();
    void savesRunNoFailingStatement();
    void passNumbers();
    void passStates();
    void refusedSaveIsNotSaved();
    void visitorOwner();
    void olderImpossibleDateKept();
    void sameNameIsNotTheOwner();
    void identityCardsAsTyped();
    void odometer_data();
    void odometer();
    void firstDeparture();
    void fuelScenario();
    void deliveryTakenByARunSinceItWasRead();
    void generatorBadInput();
    void selectDialogRefusalOrder();
    void selectClosedLinksNothing();
    void sampleRegisterTakesNotice();
    void findWithQuotes();
    void samplePrintYear();

    // the windows
    void formsRegistered();
    void passWindow();
    void passWindowWalksUnreleased();
    void vehicleRegisterRelease();
    void firstVehicleByTheReadme();
    void callsStoreExtensionsWithoutTab();
    void callsSayWhyOnlyTheDeskAdds();
    void supervisorPassSearch();
    void tripWindowReturn();
    void windowsLook();
    void enterChains_data();
    void enterChains();
    void reports();
    void prints();

private:
    // Direct access to the test's database, past the server and its rules. Tests use it to put a
    // row into a state and to read back what a call stored.
    TADOConnection &db() { return fm_data->ADOMain; }
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    // One call of GateRecord: the key worked on, and the reason of a refusal.
    QString call(TSocketConnection &c, int kind, const QString &action, const QString &key,
                 const QVariantMap &values = {}, QString *reason = nullptr, bool check = false);
    // Adds a vehicle entry through the server and gives its BB_NO, or an empty text when the save
    // is refused.
    QString entry(TSocketConnection &c, const QString &plate = u"粤B 12345"_s);
    // Adds a pass tied to the entry and gives its B_NO. The connection's user becomes its maker,
    // which the owner checks later compare.
    QString pass(TSocketConnection &c, const QString &entryKey);
    template <class W>
    W *open();

    // The server opens this object's database file, so the program has to be made first and
    // released last.
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    // Windows opened by a test, owned by this list and deleted in cleanup. A test must not delete
    // one itself, or cleanup would delete it a second time.
    QList<QWidget *> m_windows;
};

// Runs once before the first test. formsRegistered looks up the classes and the pick kind
// registered here.
void TestGate::initTestCase()
{
    RegisterFacilitiesForms();
}

// Builds a fresh program, database and server for each test. The order matters: db() reaches the
// database through fm_data, so the data module comes before the grants, and the users are seeded
// before they receive rights.
void TestGate::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    for (const QString &u : {u"MG002"_s, u"MG003"_s, u"MA-539"_s, u"MG004"_s})
        grant(db(), u);
    // The user is held in two places: the clerk the windows see, and the credentials the data
    // module sends to the server. Tests that act as somebody else in a window normally change
    // both, and do so before opening it.
    SetTestClerk(u"MG002"_s, u"张三"_s, QDate::currentDate().toString(Qt::ISODate));
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    // Port 0 lets the system choose a free port, so the number is known only after Listen has
    // succeeded. PointAtTestServer and client() both ask the server for it.
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
}

// Takes things down in the reverse order of use: the windows while the data module still exists,
// then the connection to the server, then the server, and last the program with the database the
// server was reading.
void TestGate::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

// Opens a separate connection under the given user, independent of the data module's own socket.
// Two of them in one test stand for two people working at the same time.
std::unique_ptr<TSocketConnection> TestGate::client(const QString &user)
{
    return TestClient(m_server->Port(), user);
}

// Sends one action on one record and returns the key from the reply, empty when it was refused. An
// empty key with the action save asks for a new row. The mark is read just before sending, so this
// helper never plays a user holding an outdated row; tests of outdated or absent marks build the
// argument list themselves.
QString TestGate::call(TSocketConnection &c, int kind, const QString &action, const QString &key,
                       const QVariantMap &values, QString *reason, bool check)
{
    // As a window that lists the row as stored now: its change mark goes with the action.
    static const QHash<int, std::pair<QString, QString>> tables{
        {8009, {u"B_Fandxingtiao"_s, u"B_NO"_s}},  {8011, {u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s}},
        {8010, {u"B_BAOAN_LURU"_s, u"B_ID"_s}},     {8001, {u"wl_wai"_s, u"id"_s}},
        {8016, {u"WChuCheGL"_s, u"id"_s}},          {8017, {u"WFaDianGL"_s, u"TOPID"_s}},
        {801701, {u"WFaDianJiaYou"_s, u"TOPID"_s}}, {8015, {u"E_YangBanT"_s, u"YB_NO"_s}},
        {8014, {u"E_YangBan"_s, u"YB_NO"_s}}};
    // The kind decides which table and key column the mark is read from. For a release or an
    // entry's deletion (kind 8011) that is the vehicle entry, not the pass named in the values.
    const auto table = tables.value(kind);
    const QVariantMap sent = WithStoredMark(db(), table.first, table.second, key, values);
    // Slots 0 to 4 are the request: kind, action, key, values and the check flag. The three empty
    // texts are places for the reply: slot 5 the key, slot 6 the reason, slot 7 the count that the
    // delete check gives.
    QVariantList args{QString::number(kind), action, key, sent, check, QString(), QString(), QString()};
    c.Call(GateForms::Method, args);
    // Slot 6 is copied after a success too, so a caller that reuses one variable gets the text of
    // its latest call and not a refusal left from an earlier one.
    if (reason)
        *reason = args.value(6).toString();
    return args.value(5).toString();
}

// The part of the plate after the first space is also sent as B_Name, so 粤B 12345 gives 12345 and
// 粤C 99999 gives 99999. A plate passed in needs that space, or B_Name is sent empty.
QString TestGate::entry(TSocketConnection &c, const QString &plate)
{
    return call(c, 8011, u"save"_s, {},
                {{u"B_Name"_s, plate.section(u' ', 1)}, {u"B_ChePaiHao"_s, plate}, {u"B_Comp"_s, u"顺达物流"_s},
                 {u"F_YeWu"_s, u"送货"_s}});
}

// The plate is fixed whatever entry the key names, so what ties a pass to a vehicle in these tests
// is BB_NO alone. Of the reasons for leaving only kongche is sent as True, which the printed tick
// boxes in prints() are checked against.
QString TestGate::pass(TSocketConnection &c, const QString &entryKey)
{
    return call(c, 8009, u"save"_s, {},
                {{u"ChePai"_s, u"粤B 12345"_s}, {u"Danwei"_s, u"顺达物流"_s}, {u"BB_NO"_s, entryKey},
                 {u"bumen"_s, u"行政部"_s}, {u"kongche"_s, u"True"_s}});
}

// Makes, sizes and shows a window of the given class and hands it to m_windows. The window starts
// with whoever is logged in at that moment, so a change of user has to come before this call.
template <class W>
W *TestGate::open()
{
    auto *w = new W;
    m_windows << w;
    w->resize(1100, 680);
    w->show();
    return w;
}

// ---------------------------------------------------------------- release

// Each row puts one pass in a state and releases it against an entry.
void TestGate::releasePreconditions_data()
{
    // The first four columns are written into the pass as they stand: zt with shr is the audit, zf
    // the void mark, and tong goes to F_Tong, the released mark. Writing them directly allows
    // combinations such as an audit flag without an auditor.
    QTest::addColumn<QString>("zt");
    QTest::addColumn<QString>("zf");
    QTest::addColumn<QString>("shr");
    QTest::addColumn<QString>("tong");
    QTest::addColumn<bool>("otherEntry");   // the pass belongs to another vehicle
    QTest::addColumn<bool>("noPass");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("reason");   // empty: released
    // The one row with an empty reason, and so the one that must release. The others each depart
    // from it in the pass's state, the pass that is sent, or the user.
    QTest::newRow("audited: released") << S("Y") << S("N") << S("王审核") << S("N") << false << false << S("MG002") << S("");
    QTest::newRow("no pass") << S("Y") << S("N") << S("王审核") << S("N") << false << true << S("MG002")
                             << S("请注意！此条放行单还没有审批。");
    QTest::newRow("unaudited") << S("N") << S("N") << S("") << S("N") << false << false << S("MG002")
                               << S("请注意！此条放行单还没有审批。");
    // A single space is what taking an audit back leaves in shr, as passStates shows, so a blank
    // auditor has to count as none.
    QTest::newRow("un-audited, blank auditor") << S("N") << S("N") << S(" ") << S("N") << false << false << S("MG002")
                                               << S("请注意！此条放行单还没有审批。");
    // The flag alone is not enough: with zt at Y but no auditor's name the pass still counts as
    // not audited.
    QTest::newRow("audited flag, blank auditor") << S("Y") << S("N") << S(" ") << S("N") << false << false << S("MG002")
                                                 << S("请注意！此条放行单还没有审批。");
    // This pass is unaudited as well as void, yet the expected words are those for a void pass, so
    // the void mark is judged before the audit.
    QTest::newRow("void") << S("N") << S("Y") << S("") << S("N") << false << false << S("MG002") << S("此条放行单已作废。");
    QTest::newRow("released already") << S("Y") << S("N") << S("王审核") << S("Y") << false << false << S("MG002")
                                      << S("此条放行单已放行。");
    // The pass itself is fully audited here. What stops the release is that its BB_NO names the
    // second entry while the first one is being released.
    QTest::newRow("another vehicle's pass") << S("Y") << S("N") << S("王审核") << S("N") << true << false << S("MG002")
                                            << S("此条放行单不是所选车辆的放行单。");
    QTest::newRow("no right") << S("Y") << S("N") << S("王审核") << S("N") << false << false << S("MG003")
                              << S("对不起，您没有权限！");
}

// Makes two entries and one pass, forces the pass into the row's state, and tries the release. A
// success must show in both the pass and the entry; a refusal must leave both tables exactly as
// they were.
void TestGate::releasePreconditions()
{
    QFETCH(QString, zt);
    QFETCH(QString, zf);
    QFETCH(QString, shr);
    QFETCH(QString, tong);
    QFETCH(bool, otherEntry);
    QFETCH(bool, noPass);
    QFETCH(QString, user);
    QFETCH(QString, reason);
    auto c = client();
    const QString mine = entry(*c);
    const QString other = entry(*c, u"粤C 99999"_s);
    QVERIFY(!mine.isEmpty() && !other.isEmpty());
    // The pass is tied to the second entry for the row about another vehicle, and to the entry
    // being released for the rest.
    const QString no = pass(*c, otherEntry ? other : mine);
    QVERIFY(!no.isEmpty());
    db().Execute(u"update B_Fandxingtiao set zt = :zt, zf = :zf, shr = :shr, F_Tong = :t where B_NO = :no"_s,
                 {{u"zt"_s, zt}, {u"zf"_s, zf}, {u"shr"_s, shr}, {u"t"_s, tong}, {u"no"_s, no}});
    if (user == u"MG003"_s)
        grant(db(), user, u"YYNYYYYYYY"_s);   // no void right: no release
    auto u = client(user);
    // Both dumps are taken after the state was forced and before the release, so any difference
    // later can only come from the release itself.
    const QString passesBefore = DumpTable(db(), u"B_Fandxingtiao"_s);
    const QString entriesBefore = DumpTable(db(), u"B_CheLiangJinChuGuanLi"_s);
    QString why;
    // The key is the entry's and the pass number travels in the values. With noPass an empty
    // number is sent, although the pass exists.
    const QString done = call(*u, 8011, u"release"_s, mine, {{u"B_NO"_s, noPass ? QString() : no}}, &why);
    if (reason.isEmpty()) {
        QCOMPARE(done, mine);
        QCOMPARE(one(db(), u"select F_Tong from B_Fandxingtiao where B_NO = :no"_s, {{u"no"_s, no}}).toString(), u"Y"_s);
        QCOMPARE(one(db(), u"select F_Fang from B_CheLiangJinChuGuanLi where BB_NO = :k"_s, {{u"k"_s, mine}}).toString(),
                 u"Y"_s);
        // F_B receives the name of the user who released the vehicle, here the one behind MG002,
        // and the leaving time is filled in by the same action.
        QCOMPARE(one(db(), u"select F_B from B_CheLiangJinChuGuanLi where BB_NO = :k"_s, {{u"k"_s, mine}}).toString(),
                 u"张三"_s);
        QVERIFY(!one(db(), u"select B_LiYaiTime from B_CheLiangJinChuGuanLi where BB_NO = :k"_s, {{u"k"_s, mine}})
                     .toString()
                     .isEmpty());
    } else {
        QVERIFY(done.isEmpty());
        // For the user without the right, the row's text only marks the row as a refusal: some
        // reason must be given, but its wording is not compared.
        if (user == u"MG003"_s)
            QVERIFY2(!why.isEmpty(), qPrintable(why));
        else
            QCOMPARE(why, reason);
        QCOMPARE(DumpTable(db(), u"B_Fandxingtiao"_s), passesBefore);
        QCOMPARE(DumpTable(db(), u"B_CheLiangJinChuGuanLi"_s), entriesBefore);
    }
}

// Makes the second half of a release fail and checks that the first half does not stay behind.
void TestGate::releaseIsOneTransaction()
{
    auto c = client();
    const QString e = entry(*c);
    const QString no = pass(*c, e);
    db().Execute(u"update B_Fandxingtiao set zt = 'Y', shr = '王审核' where B_NO = :no"_s, {{u"no"_s, no}});
    // The trigger fails any update of the entry table. RAISE(ABORT) undoes only the statement that
    // hit it, so a change already made to the pass in the same transaction has to be rolled back
    // by the server.
    db().Execute(TestDb::Sql(u"CREATE TRIGGER t_fail BEFORE UPDATE ON B_CheLiangJinChuGuanLi BEGIN SELECT RAISE(ABORT, 'disk'); END"_s));
    QString why;
    QVERIFY(call(*c, 8011, u"release"_s, e, {{u"B_NO"_s, no}}, &why).isEmpty());
    QVERIFY(!why.isEmpty());
    // A pass left at Y here would count as released while its vehicle still stood in the register
    // as not let out.
    QCOMPARE(one(db(), u"select F_Tong from B_Fandxingtiao where B_NO = :no"_s, {{u"no"_s, no}}).toString(), u"N"_s);
}

void TestGate::changeWithoutMarkRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariant>("mark");   // the values' RowVer (invalid: none)
    // Both actions get the same set: no mark sent, a null in its place, and the values from
    // NotMarks() that are no mark at all.
    for (const char *a : {"save", "void"}) {
        QTest::addRow("%s without a mark", a) << QString::fromLatin1(a) << QVariant();
        // A QVariant built from a type is valid but null, so the test inserts it under the mark's
        // column. The plain QVariant() of the row before is invalid, and there the column is left
        // out altogether.
        QTest::addRow("%s with NULL for it", a) << QString::fromLatin1(a) << QVariant(QMetaType::fromType<QString>());
        for (const auto &[what, sent] : NotMarks())
            QTest::addRow("%s with %s for it", a, what) << QString::fromLatin1(a) << sent;
    }
}

// A change of a stored pass, never changed since it was saved, sent without
// the mark it was read with: refused in the program's words, nothing written
// (a missing mark is never read as a row never changed).
void TestGate::changeWithoutMarkRefused()
{
    QFETCH(QString, action);
    QFETCH(QVariant, mark);
    auto c = client();
    const QString e = entry(*c);
    const QString no = pass(*c, e);
    const QString before = DumpTable(db(), u"B_Fandxingtiao"_s);
    // The values hold no department, which a complete save needs. The answer expected is still the
    // one about the mark, so the mark is judged before the fields.
    QVariantMap values{{u"bz"_s, u"改过"_s}};
    if (mark.isValid())
        values.insert(RowMark::Column, mark);
    // Built by hand because call() would add the stored mark by itself and hide the case under
    // test.
    QVariantList args{u"8009"_s, action, no, values, false, QString(), QString(), QString()};
    c->Call(GateForms::Method, args);
    QCOMPARE(args.value(5).toString(), QString());
    // The reason comes in the wire form of a save result, so it is decoded before being compared
    // with the program's sentence.
    QCOMPARE(TSaveResult::FromWire(args.value(6).toString()).Said(), RowMark::NoMarkText());
    QCOMPARE(DumpTable(db(), u"B_Fandxingtiao"_s), before);
    // With the mark it was read with, the same change goes in (a save sends the whole pass).
    QString why;
    const QVariantMap whole = action == u"save"_s
                                  ? QVariantMap{{u"ChePai"_s, u"粤B 12345"_s}, {u"Danwei"_s, u"改过的单位"_s},
                                                {u"BB_NO"_s, e}, {u"bumen"_s, u"行政部"_s}, {u"kongche"_s, u"True"_s}}
                                  : QVariantMap{};
    // The counterpart to the refusal: with the same pass, user and action but the stored mark, the
    // change succeeds. That rules out another ground for the refusal, such as the owner or the
    // pass's state.
    QVERIFY2(call(*c, 8009, action, no, whole, &why) == no, qPrintable(why));
    QVERIFY2(DumpTable(db(), u"B_Fandxingtiao"_s) != before, qPrintable(why));
}

// Goes through the delete of an entry that has several passes: refused for the wrong user, refused
// while an audited pass hangs on it, then carried out together with an open and a void pass.
void TestGate::deleteEntry()
{
    auto c = client();
    const QString e = entry(*c);
    const QString open = pass(*c, e);
    const QString voided = pass(*c, e);
    db().Execute(u"update B_Fandxingtiao set zf = 'Y' where B_NO = :no"_s, {{u"no"_s, voided}});
    // The first refusal concerns the person. MG417 may see every entry in the window, but deleting
    // is tied to the user named in the settings, here MA-539.
    QString why, note;
    // the supervisor is not the configured user
    auto boss = client(u"MG417"_s);
    QVERIFY(call(*boss, 8011, u"delete"_s, e, {}, &why).isEmpty());
    QCOMPARE(why, u"您没删除权限。"_s);
    // an audited pass stops it, and nothing goes
    auto guard = client(u"MA-539"_s);
    const QString audited = pass(*c, e);
    db().Execute(u"update B_Fandxingtiao set zt = 'Y', shr = 'x' where B_NO = :no"_s, {{u"no"_s, audited}});
    // The dump is taken with three passes present: open, void and audited. The refusal must not
    // remove the two that could have gone on their own.
    const QString before = DumpTable(db(), u"B_Fandxingtiao"_s);
    QVERIFY(call(*guard, 8011, u"delete"_s, e, {}, &why).isEmpty());
    QCOMPARE(why, u"此车辆有已审核或已放行的放行单，不能删除。"_s);
    QCOMPARE(DumpTable(db(), u"B_Fandxingtiao"_s), before);
    // without it, the entry goes with its unaudited and void passes, and the check says how many
    // (with each one's mark, which the delete sends back)
    db().Execute(u"delete from B_Fandxingtiao where B_NO = :no"_s, {{u"no"_s, audited}});
    // (The check goes with the entry's mark, as the window sends it.)
    QVariantList args{u"8011"_s, u"delete"_s, e, WithStoredMark(db(), u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s, e, {}),
                      true, QString(), QString(), QString()};
    // With the check flag set, the call only asks: it deletes nothing and reports what a delete
    // would take along.
    guard->Call(GateForms::Method, args);
    QCOMPARE(args.value(7).toString(), u"2"_s);
    // The reply grows by one slot beyond the eight sent: a map from pass number to that pass's
    // mark. QVariantMap keeps its keys sorted, and the open pass was numbered first, so the order
    // in the comparison is fixed.
    const QVariantMap passes = args.value(8).toMap();
    QCOMPARE(passes.keys(), (QStringList{open, voided}));
    // The map goes back under Passes, which lets the server compare the passes it is about to
    // remove with those the question was about.
    QCOMPARE(call(*guard, 8011, u"delete"_s, e, {{u"Passes"_s, passes}}), e);
    QCOMPARE(one(db(), u"select count(*) from B_Fandxingtiao"_s).toInt(), 0);
    QCOMPARE(one(db(), u"select count(*) from B_CheLiangJinChuGuanLi"_s).toInt(), 0);
    Q_UNUSED(open);
    Q_UNUSED(note);
}

// The chief is asked about the passes the delete takes; a pass edited, added
// or removed by another user before he confirms refuses the delete in words,
// and nothing is removed. As asked, the entry goes with its passes.
void TestGate::deleteEntryAfterPassesChanged_data()
{
    // The column names what happens between question and confirmation. An empty text stands for no
    // change, and that is the one case in which the delete goes through.
    QTest::addColumn<QString>("change");
    QTest::newRow("as asked") << QString();
    QTest::newRow("a pass edited") << u"edit"_s;
    QTest::newRow("a pass added") << u"add"_s;
    QTest::newRow("a pass removed") << u"remove"_s;
    QTest::newRow("the marks not sent") << u"unsent"_s;
}

void TestGate::deleteEntryAfterPassesChanged()
{
    // Asks first with the check flag, lets the row's change happen, then confirms with the marks
    // from the question. A changed, new or vanished pass and a confirmation without marks all meet
    // the same refusal.
    QFETCH(QString, change);
    auto c = client();
    auto guard = client(u"MA-539"_s);
    const QString e = entry(*c);
    const QString first = pass(*c, e);
    const QString second = pass(*c, e);
    QVariantList args{u"8011"_s, u"delete"_s, e, WithStoredMark(db(), u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s, e, {}),
                      true, QString(), QString(), QString()};
    guard->Call(GateForms::Method, args);
    QCOMPARE(args.value(7).toString(), u"2"_s);
    QVariantMap passes = args.value(8).toMap();
    // Between the question and the confirm.
    if (change == u"edit"_s)
        QCOMPARE(call(*c, 8009, u"save"_s, first,
                      {{u"ChePai"_s, u"粤B 12345"_s}, {u"Danwei"_s, u"改过的单位"_s}, {u"BB_NO"_s, e},
                       {u"bumen"_s, u"行政部"_s}, {u"kongche"_s, u"True"_s}}),
                 first);
    else if (change == u"add"_s)
        QVERIFY(!pass(*c, e).isEmpty());
    else if (change == u"remove"_s)
        QCOMPARE(call(*c, 8009, u"delete"_s, second), second);
    else if (change == u"unsent"_s)
        passes.clear();
    // Dumped after the other user's change, so the comparison at the end proves that the refused
    // delete wrote nothing while that change stays.
    const QString passesBefore = DumpTable(db(), u"B_Fandxingtiao"_s);
    const QString entriesBefore = DumpTable(db(), u"B_CheLiangJinChuGuanLi"_s);
    QString why;
    // In the unsent case the Passes value is missing as a whole, like a confirmation from a caller
    // that never asked the question. The entry's own mark is still added by call().
    const QVariantMap sent = change == u"unsent"_s ? QVariantMap() : QVariantMap{{u"Passes"_s, passes}};
    const QString done = call(*guard, 8011, u"delete"_s, e, sent, &why);
    if (change.isEmpty()) {
        QCOMPARE(done, e);
        QCOMPARE(one(db(), u"select count(*) from B_Fandxingtiao"_s).toInt(), 0);
        QCOMPARE(one(db(), u"select count(*) from B_CheLiangJinChuGuanLi"_s).toInt(), 0);
        return;
    }
    QVERIFY(done.isEmpty());
    QCOMPARE(why, u"该车辆的放行单已被其他用户修改，请刷新后再删除。"_s);
    QCOMPARE(DumpTable(db(), u"B_Fandxingtiao"_s), passesBefore);
    QCOMPARE(DumpTable(db(), u"B_CheLiangJinChuGuanLi"_s), entriesBefore);
}

// The window: 车辆进出登记's 删除 asks about the passes; another user edits
// one of them before the chief answers yes: the delete is refused in words,
// the entry and its passes stay.
void TestGate::deleteEntryWindowAfterPassChanged()
{
    // The entry and its pass are made over MG002's connection, which stays open and later plays
    // the other user, while the window runs as MA-539.
    auto c = client();
    const QString e = entry(*c);
    const QString first = pass(*c, e);
    fm_data->SetServerCredentials(u"MA-539"_s, u"pw"_s);
    SetTestClerk(u"MA-539"_s, u"保安队长"_s, QDate::currentDate().toString(Qt::ISODate));
    auto *w = open<TB_CLJC>();
    w->SelectKey(e);
    QCOMPARE(w->CurrentKey(), e);
    QStringList said;
    // The hook answers in place of a message box. It runs while the window waits for its answer,
    // so an edit made inside it falls exactly between the question and the confirmation.
    Shell::SetMessageHook([&](const Shell::MessageRecord &m) {
        said << m.text;
        // Only the question offers a Yes button. The later message, which has none, is answered
        // with Ok and triggers no second edit.
        if (m.buttons & QMessageBox::Yes) {
            // Another user edits the pass while the question is up.
            call(*c, 8009, u"save"_s, first,
                 {{u"ChePai"_s, u"粤B 12345"_s}, {u"Danwei"_s, u"改过的单位"_s}, {u"BB_NO"_s, e},
                  {u"bumen"_s, u"行政部"_s}, {u"kongche"_s, u"True"_s}});
            return QMessageBox::Yes;
        }
        return QMessageBox::Ok;
    });
    w->Act(TB_CLJC::ActDeleteEntry);
    // The hook refers to locals of this test, so it is taken off before they go out of scope, and
    // ahead of the checks that may return early.
    Shell::SetMessageHook({});
    // Two messages are expected in this order: the question that names one pass, then the refusal.
    // A third would mean that the window had said more than the outcome.
    QVERIFY2(said.size() == 2, qPrintable(said.join(u" | "_s)));
    QVERIFY(said.first().contains(u"1 张未审核或已作废的放行单将一起删除"_s));
    QCOMPARE(said.last(), u"该车辆的放行单已被其他用户修改，请刷新后再删除。"_s);
    QCOMPARE(one(db(), u"select count(*) from B_CheLiangJinChuGuanLi where BB_NO = :k"_s, {{u"k"_s, e}}).toInt(), 1);
    QCOMPARE(one(db(), u"select Danwei from B_Fandxingtiao where B_NO = :no"_s, {{u"no"_s, first}}).toString(),
             u"改过的单位"_s);
}

// 车辆进出登记's 删除 is offered to the user [Gate] VehicleEntryDeleter
// names, whom the server lets delete, and to nobody else: neither the
// supervisor (whom the server refuses) nor a guard. The named chief deletes
// the entry with its open pass.
void TestGate::deleteEntryOfferedToWhomTheSettingNames()
{
    // Opens the same register as three users in turn and compares what the window offers with what
    // the server would allow.
    auto c = client();
    const QString e = entry(*c);
    pass(*c, e);
    const std::pair<QString, QString> others[] = {{u"MG417"_s, u"qupel"_s}, {u"MG002"_s, u"张三"_s}};
    for (const auto &[code, name] : others) {
        // Both the clerk and the credentials change before the window is made, so that the button
        // and the server judge the same person. The earlier windows simply stay open until
        // cleanup.
        SetTestClerk(code, name, QDate::currentDate().toString(Qt::ISODate));
        fm_data->SetServerCredentials(code, u"pw"_s);
        auto *w = open<TB_CLJC>();
        QVERIFY2(!w->Button(TB_CLJC::ActDeleteEntry)->isVisible(), qPrintable(code));
    }
    SetTestClerk(u"MA-539"_s, u"保安队长"_s, QDate::currentDate().toString(Qt::ISODate));
    fm_data->SetServerCredentials(u"MA-539"_s, u"pw"_s);
    auto *w = open<TB_CLJC>();
    QVERIFY(w->Button(TB_CLJC::ActDeleteEntry)->isVisible());
    w->SelectKey(e);
    TMessageRecorder rec;
    // The answer has to be laid down before the action starts, because the question is put and
    // answered inside Act.
    rec.Answer(QMessageBox::Yes);
    w->Act(TB_CLJC::ActDeleteEntry);
    // Exactly one message, the question: a delete that succeeds is not announced by a second box.
    QVERIFY2(rec.Texts().size() == 1 && rec.Texts().first().startsWith(u"确认要删除这条信息吗？"_s),
             qPrintable(rec.Texts().join(u" | "_s)));
    QCOMPARE(one(db(), u"select count(*) from B_CheLiangJinChuGuanLi where BB_NO = :k"_s, {{u"k"_s, e}}).toInt(), 0);
    QCOMPARE(one(db(), u"select count(*) from B_Fandxingtiao where BB_NO = :k"_s, {{u"k"_s, e}}).toInt(), 0);
}

// A save in a gate window runs no statement the database refuses (the mark
// of the row shown is read through the server, never by a statement that
// names no table): what the clerk is told, and the row, are what was stored.
void TestGate::savesRunNoFailingStatement_data()
{
    // The kinds stand for the vehicle entry, the pass and the visitor register. They choose the
    // window, the values and the table in the test below.
    QTest::addColumn<int>("kind");
    QTest::newRow("车辆进出登记") << 8011;
    QTest::newRow("车辆放行单") << 8009;
    QTest::newRow("客人来访登记") << 8010;
}

void TestGate::savesRunNoFailingStatement()
{
    // Works through the window's own buttons and fields, then looks at three things: the database
    // connection recorded no error, no message claims that another user changed the row, and the
    // window holds the mark now stored.
    QFETCH(int, kind);
    TMessageRecorder rec;
    TGateWindow *w = nullptr;
    switch (kind) {
    case 8011:
        // The plate's first part is picked from the window's list of prefixes, so the prefix has
        // to be added before an entry can use it.
        w = open<TB_CLJC>();
        QVERIFY(static_cast<TB_CLJC *>(w)->AddPrefix(u"粤B"_s));
        break;
    case 8009: w = open<TB_FXTiao>(); break;
    default: w = open<TB_CHLGL>(); break;
    }
    // Just enough fields for the save to be accepted. Prefix is a field of the window; it becomes
    // part of the stored plate.
    const QVariantMap values =
        kind == 8011   ? QVariantMap{{u"Prefix"_s, u"粤B"_s}, {u"B_Name"_s, u"123"_s}, {u"F_YeWu"_s, u"送货"_s}}
        : kind == 8009 ? QVariantMap{{u"ChePai"_s, u"粤B 123"_s}, {u"bumen"_s, u"行政部"_s}}
                       : QVariantMap{{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"顺达"_s}, {u"F_BM"_s, u"行政部"_s}};
    const QString edited = kind == 8011 ? u"F_YG"_s : kind == 8009 ? u"bz"_s : u"S_shenfen"_s;
    const auto [table, key] = kind == 8011 ? std::pair{u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s}
                              : kind == 8009 ? std::pair{u"B_Fandxingtiao"_s, u"B_NO"_s}
                                             : std::pair{u"B_BAOAN_LURU"_s, u"B_ID"_s};
    // An add, then (the pass, which its clerk edits) an edit of the row saved.
    const int rounds = kind == 8009 ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        // Cleared at the start of each round, so that an error code found after the save was left
        // by this round and not by the setup.
        db().ClearLastErrorCode();
        w->Act(round == 0 ? ActAdd : ActEdit);
        QVERIFY(w->IsEditing());
        if (round == 0)
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                w->SetFieldText(it.key(), it.value().toString());
        else
            w->SetFieldText(edited, u"改过"_s);
        // Cleared just before saving, so the loop below looks only at messages of this save.
        rec.Clear();
        QVERIFY2(w->Save(), qPrintable(rec.Texts().join(u" | "_s)));
        QVERIFY2(db().LastErrorCode().isEmpty(), qPrintable(db().LastErrorCode()));
        for (const QString &text : rec.Texts())
            QVERIFY2(!RowMark::IsChangedText(text), qPrintable(text));
        const QString shown = w->CurrentKey();
        QVERIFY(!shown.isEmpty());
        // The window holds the row's mark as stored: its next action is its own.
        const QString stored = RowMark::Stored(db(), table, key, kind == 8009 ? QVariant(shown) : QVariant(shown.toLongLong()));
        QCOMPARE(w->readMarkOf(shown), stored);
        // The count in the mark goes up with each change: 0 after the add in round 0, and 1 after
        // the edit in round 1.
        QCOMPARE(RowMark::Count(stored), qint64(round));
    }
    if (rounds == 2)
        QCOMPARE(one(db(), u"select "_s + edited + u" from "_s + table).toString(), u"改过"_s);
}

// Follows the numbering through adds, a refusal and a deletion, expecting each number in full.
void TestGate::passNumbers()
{
    auto c = client();
    const QString e = entry(*c);
    // The head is BH with the two-digit year and month, so in May 2024 the first pass would be
    // BH24050001.
    const QString head = u"BH"_s + QDate::currentDate().toString(u"yyMM"_s);
    QCOMPARE(pass(*c, e), head + u"0001"_s);
    QCOMPARE(pass(*c, e), head + u"0002"_s);
    // a refused add draws nothing
    QString why;
    // No department is sent, so the add is refused. Had it used up a number, the add at the end
    // would not get 0002 again.
    QVERIFY(call(*c, 8009, u"save"_s, {}, {{u"ChePai"_s, u"x"_s}}, &why).isEmpty());
    QCOMPARE(why, u"部门不能为空,请选择相关部门"_s);
    // the highest stored + 1: a deleted highest number is issued again
    QCOMPARE(call(*c, 8009, u"delete"_s, head + u"0002"_s), head + u"0002"_s);
    QCOMPARE(pass(*c, e), head + u"0002"_s);
    // sample numbers follow the same rule
    const QVariantMap notice{{u"YB_DH"_s, u"D1"_s}, {u"YB_NAME"_s, u"M1"_s}, {u"YB_SHL"_s, u"2"_s}};
    // Dropping the two letters BH leaves the year and month, and the notice number puts TB in
    // front: TB24050001 in the same example month.
    QCOMPARE(call(*c, 8015, u"save"_s, {}, notice), u"TB"_s + head.mid(2) + u"0001"_s);
}

// Takes one pass through its life with two users: refused to the non-maker, audited by him,
// refused even to the maker, taken back, voided and deleted.
void TestGate::passStates()
{
    auto c = client();
    auto other = client(u"MG003"_s);
    const QString e = entry(*c);
    const QString no = pass(*c, e);
    QString why;
    // another user neither edits, voids nor deletes; audits are open to the audit right
    QVERIFY(call(*other, 8009, u"save"_s, no, {{u"bumen"_s, u"生产部"_s}, {u"ChePai"_s, u"x"_s}}, &why).isEmpty());
    QCOMPARE(why, u"您不能编辑此单: 车辆放行单编号为 "_s + no);
    QVERIFY(call(*other, 8009, u"delete"_s, no, {}, &why).isEmpty());
    QCOMPARE(why, u"没权力删除: 车辆放行单编号为 "_s + no + u", 这条信息"_s);
    // The other user may audit although he may not edit, because auditing follows the right and
    // not the ownership. shr then holds his name.
    QCOMPARE(call(*other, 8009, u"audit"_s, no), no);
    QCOMPARE(one(db(), u"select shr from B_Fandxingtiao where B_NO = :n"_s, {{u"n"_s, no}}).toString(), u"李四"_s);
    // The maker himself is now refused, and in different words: the audit locks the pass for its
    // owner too.
    QVERIFY(call(*c, 8009, u"save"_s, no, {{u"bumen"_s, u"生产部"_s}, {u"ChePai"_s, u"x"_s}}, &why).isEmpty());
    QCOMPARE(why, u"此单已审核: 车辆放行单编号为 "_s + no + u", 不能编辑"_s);
    // The action edit with the check flag asks whether editing may begin and stores nothing.
    QVERIFY(call(*c, 8009, u"edit"_s, no, {}, &why, true).isEmpty());
    QCOMPARE(why, u"此单已审核: 车辆放行单编号为 "_s + no + u", 不能编辑"_s);
    // The pass is audited at this point, yet the other user hears that it is not his, so ownership
    // is judged before the audit.
    QVERIFY(call(*other, 8009, u"edit"_s, no, {}, &why, true).isEmpty());
    QCOMPARE(why, u"您不能编辑此单: 车辆放行单编号为 "_s + no);
    QCOMPARE(call(*c, 8009, u"unaudit"_s, no), no);
    QCOMPARE(call(*c, 8009, u"edit"_s, no, {}, nullptr, true), no);
    // Taking the audit back leaves one space in shr and not an empty text. releasePreconditions
    // uses the same value for a blank auditor.
    QCOMPARE(one(db(), u"select shr from B_Fandxingtiao where B_NO = :n"_s, {{u"n"_s, no}}).toString(), u" "_s);
    QCOMPARE(call(*c, 8009, u"void"_s, no), no);
    QVERIFY(call(*c, 8009, u"void"_s, no, {}, &why).isEmpty());
    QCOMPARE(why, u"此单已作废"_s);
    QCOMPARE(call(*c, 8009, u"delete"_s, no), no);   // a void pass may be deleted
}

// Two ways for a save to fail, by a rule and by a server that cannot be reached. In both the
// window must keep its edit mode, and no row may appear.
void TestGate::refusedSaveIsNotSaved()
{
    // the window says the refusal and stays in edit mode with the input
    TMessageRecorder rec;
    auto *w = open<TB_CHLGL>();
    w->Add();
    w->SetFieldText(u"B_Name"_s, u"王五"_s);
    QVERIFY(!w->Save());
    QVERIFY(rec.Saw(u"来访单位不能为空！"_s));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->FieldText(u"B_Name"_s), u"王五"_s);
    QCOMPARE(one(db(), u"select count(*) from B_BAOAN_LURU"_s).toInt(), 0);
    // and a server that is gone: not saved, said so, input kept
    w->SetFieldText(u"B_Comp"_s, u"某公司"_s);
    w->SetFieldText(u"F_BM"_s, u"行政部"_s);
    // Both ends are closed: the server stops listening, and the window's connection is dropped so
    // that the next save has to connect anew and fails at that.
    m_server->Close();
    fm_data->Socket->Close();
    rec.Clear();
    QVERIFY(!w->Save());
    QVERIFY2(rec.Texts().join(u'\n').contains(Answer::AppServerUnreachedText), qPrintable(rec.Texts().join(u'\n')));
    QVERIFY(w->IsEditing());
    QCOMPARE(one(db(), u"select count(*) from B_BAOAN_LURU"_s).toInt(), 0);
}

// Separates two rules for a visit: editing belongs to the user who entered it, while the departure
// may be recorded by somebody else, but once only.
void TestGate::visitorOwner()
{
    auto c = client();
    auto other = client(u"MG003"_s);
    const QVariantMap v{{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s}};
    const QString id = call(*c, 8010, u"save"_s, {}, v);
    QVERIFY(!id.isEmpty());
    QCOMPARE(one(db(), u"select zdr from B_BAOAN_LURU"_s).toString(), u"张三"_s);
    QVariantMap changed = v;
    // Edits send the complete record, so the changed map starts as a copy of the values first
    // saved.
    changed.insert(u"F_YeWu"_s, u"面试"_s);
    QCOMPARE(call(*c, 8010, u"save"_s, id, changed), id);   // the user who entered the visit edits it
    QString why;
    QVERIFY(call(*other, 8010, u"save"_s, id, changed, &why).isEmpty());
    QCOMPARE(why, u"您不能修改此条信息"_s);
    // departure once
    QCOMPARE(call(*other, 8010, u"depart"_s, id), id);
    QVERIFY(call(*other, 8010, u"depart"_s, id, {}, &why).isEmpty());
    QCOMPARE(why, u"此条信息已经处理过,如有任何问题请同保安队长联系,谢谢您的合作"_s);
    // F_B names the user who recorded the departure, which is the second user and not the one who
    // entered the visit.
    QCOMPARE(one(db(), u"select F_B from B_BAOAN_LURU"_s).toString(), u"李四"_s);
}

// A visit an older program stored with a moment no calendar has: an edit that
// sends it back as the window shows it stores the other fields and keeps it;
// another such text typed over it is refused by the field's caption.
void TestGate::olderImpossibleDateKept()
{
    // The rule under test compares the text sent with the text stored: an impossible date that
    // equals the stored one passes through, a different impossible one does not.
    auto c = client();
    const QVariantMap v{{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s}};
    const QString id = call(*c, 8010, u"save"_s, {}, v);
    QVERIFY(!id.isEmpty());
    // Put in behind the server's back, since the server refuses such a date when it is newly
    // typed. The 30th of February exists in no year.
    TestDb::KeepOlderValue(u"B_BAOAN_LURU"_s, u"UPDATE B_BAOAN_LURU SET rqtime = '2026-02-30 08:00:00' WHERE B_ID = "_s + id);
    QVariantMap changed = v;
    // The same text as stored, in a save that changes F_YeWu. The save must neither be refused nor
    // blank or correct the date.
    changed.insert(u"rqtime"_s, u"2026-02-30 08:00:00"_s);
    changed.insert(u"F_YeWu"_s, u"面试"_s);
    QString why;
    QCOMPARE(call(*c, 8010, u"save"_s, id, changed, &why), id);
    QCOMPARE(one(db(), u"select F_YeWu from B_BAOAN_LURU"_s).toString(), u"面试"_s);
    QCOMPARE(one(db(), u"select rqtime from B_BAOAN_LURU"_s).toString(), u"2026-02-30 08:00:00"_s);
    const QString before = DumpTable(db(), u"B_BAOAN_LURU"_s);
    // One day further and equally impossible, but no longer the stored text, so it counts as
    // typed. F_YeWu changes along with it, and the dump shows that this half is not stored either.
    changed.insert(u"rqtime"_s, u"2026-02-31 08:00:00"_s);
    changed.insert(u"F_YeWu"_s, u"送货"_s);
    QVERIFY(call(*c, 8010, u"save"_s, id, changed, &why).isEmpty());
    QVERIFY2(why.contains(u"不是有效的日期"_s), qPrintable(why));
    QCOMPARE(DumpTable(db(), u"B_BAOAN_LURU"_s), before);
}

// The owner is known by user code: a second user of the same name neither
// edits nor voids nor deletes the first one's records.
void TestGate::sameNameIsNotTheOwner()
{
    // The new user shares the name 张三 with MG002 and receives the same rights, so a refusal cannot
    // come from a missing right and must come from the user code.
    m_prog->Seed({u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG005', '张三', 'pw', 'N')"_s});
    grant(db(), u"MG005"_s);
    auto c = client();
    auto namesake = client(u"MG005"_s);
    const QVariantMap v{{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s}};
    const QString id = call(*c, 8010, u"save"_s, {}, v);
    // The visit stores the code beside the name in zdr. This is the value that tells the two users
    // apart.
    QCOMPARE(one(db(), u"select zdr_bh from B_BAOAN_LURU"_s).toString(), u"MG002"_s);
    QVariantMap changed = v;
    changed.insert(u"F_YeWu"_s, u"面试"_s);
    QString why;
    QVERIFY(call(*namesake, 8010, u"save"_s, id, changed, &why).isEmpty());
    QCOMPARE(why, u"您不能修改此条信息"_s);
    const QString e = entry(*c);
    const QString no = pass(*c, e);
    QVERIFY(call(*namesake, 8009, u"save"_s, no, {{u"bumen"_s, u"生产部"_s}, {u"ChePai"_s, u"x"_s}}, &why).isEmpty());
    QCOMPARE(why, u"您不能编辑此单: 车辆放行单编号为 "_s + no);
    QVERIFY(call(*namesake, 8009, u"void"_s, no, {}, &why).isEmpty());
    QCOMPARE(one(db(), u"select zf from B_Fandxingtiao where B_NO = :n"_s, {{u"n"_s, no}}).toString(), u"N"_s);
    QCOMPARE(call(*c, 8009, u"void"_s, no), no);   // the maker still may
}

void TestGate::identityCardsAsTyped()
{
    // Card numbers are kept as typed: 18 characters, 3, 22, and one with both kinds of quotes.
    // None may be refused, cut or altered, and the quotes must not disturb the SQL. The visits are
    // also saved without a visitor's name.
    auto c = client();
    for (const QString &card : {u"44030019900101123X"_s, u"123"_s, u"4403001990010112345678"_s, u"O'Brien \"A\""_s}) {
        const QString id = call(*c, 8010, u"save"_s, {},
                                {{u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s}, {u"S_shenfen"_s, card}});
        QCOMPARE(one(db(), u"select S_shenfen from B_BAOAN_LURU where B_ID = :id"_s, {{u"id"_s, id}}).toString(), card);
    }
}

// ---------------------------------------------------------------- factory car

void TestGate::odometer_data()
{
    // The distance is the return reading minus the departure reading. An empty reason means that
    // both steps succeed; a filled one may belong to either the departure or the return.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("reason");    // empty: done
    QTest::addColumn<QString>("distance");  // GLS as stored ("<null>" none)
    QTest::newRow("equal") << S("1000") << S("1000") << S("") << S("0");
    QTest::newRow("less") << S("100") << S("99.5") << S("回车公里数不能小于出车公里数。") << S("");
    QTest::newRow("12.5") << S("1000") << S("1012.5") << S("") << S("12.5");
    // Without a departure reading there is nothing to subtract from, so the distance stays null
    // and is not reckoned as 50. The trip is closed all the same.
    QTest::newRow("no departure reading") << S("") << S("50") << S("") << S("<null>");
    QTest::newRow("return not a number") << S("1000") << S("abc") << S("回车公里数必须是数字。") << S("");
    QTest::newRow("return empty") << S("1000") << S("") << S("回车公里数不能为空。") << S("");
    // The departure is refused here, so the return is never sent and its column stays empty.
    QTest::newRow("departure not a number") << S("1000km") << S("") << S("出车公里数必须是数字。") << S("");
    // A reading is read as every typed number is: thousands separators and full-width digits.
    QTest::newRow("readings grouped and full-width") << S("1,000") << S("１０２５") << S("") << S("25");
}

void TestGate::odometer()
{
    // Saves the departure, then sends the return. A departure that is refused ends the test early,
    // after checking that no trip was stored.
    QFETCH(QString, out);
    QFETCH(QString, back);
    QFETCH(QString, reason);
    QFETCH(QString, distance);
    auto c = client();
    QString why;
    const QString id = call(*c, 8016, u"save"_s, {}, {{u"CGLS"_s, out}, {u"SHR"_s, u"张三"_s}}, &why);
    if (id.isEmpty()) {
        QCOMPARE(why, reason);
        QCOMPARE(one(db(), u"select count(*) from WChuCheGL"_s).toInt(), 0);
        return;
    }
    const QString before = DumpTable(db(), u"WChuCheGL"_s);
    const QString done = call(*c, 8016, u"return"_s, id, {{u"JGLS"_s, back}}, &why);
    if (!reason.isEmpty()) {
        QVERIFY(done.isEmpty());
        QCOMPARE(why, reason);
        QCOMPARE(DumpTable(db(), u"WChuCheGL"_s), before);
        return;
    }
    QCOMPARE(done, id);
    const QVariant gls = one(db(), u"select GLS from WChuCheGL"_s);
    // A null distance is shown as <null> to keep it apart from 0. The format 'g' with 15 digits
    // prints 12.5 and 0 without trailing zeros, as the data rows spell them.
    QCOMPARE(gls.isNull() ? u"<null>"_s : QString::number(gls.toDouble(), 'g', 15), distance);
    QCOMPARE(one(db(), u"select Falt from WChuCheGL"_s).toString(), u"Y"_s);
    // Falt at Y closes the trip, so the same return sent again must be refused even though its
    // reading was acceptable before.
    QVERIFY(call(*c, 8016, u"return"_s, id, {{u"JGLS"_s, back}}, &why).isEmpty());
    QCOMPARE(why, u"此单已结案。不能修改。"_s);
}

// Checks the proposed departure reading at both ends: empty while there is no trip, and 1200 once
// a trip has come back with that reading.
void TestGate::firstDeparture()
{
    // no trip yet: the proposed reading is empty and the departure is saved
    TMessageRecorder rec;
    auto *w = open<TCCJC>();
    w->Act(ActAdd);
    QVERIFY(w->IsEditing());
    QCOMPARE(w->FieldText(u"CGLS"_s), QString());
    QVERIFY(w->Save());
    QCOMPARE(one(db(), u"select count(*) from WChuCheGL"_s).toInt(), 1);
    QCOMPARE(one(db(), u"select BAOAN from WChuCheGL"_s).toString(), u"张三"_s);
    // the next departure proposes the highest return reading
    auto c = client();
    // The return goes over another connection while the window is open, so the proposal that
    // follows must take in what was stored since.
    QCOMPARE(call(*c, 8016, u"return"_s, one(db(), u"select id from WChuCheGL"_s).toString(), {{u"JGLS"_s, u"1200"_s}}),
             one(db(), u"select id from WChuCheGL"_s).toString());
    w->Act(ActAdd);
    QCOMPARE(w->FieldText(u"CGLS"_s), u"1200"_s);
    // Leaves the second departure unsaved; it was begun only to see the proposal.
    w->Cancel();
}

// ---------------------------------------------------------------- generator

// The tank figures, worked out by hand:
//   delivery D1 200 l  -> run 1 starts with 0 + 200 = 200 (takes the delivery, closes it)
//   run 1 stops with 40 l left -> used 200 - 40 = 160 l, 160 x 3 = 480 kWh
//   canteen delivery F1 50 l  -> closed at its save, never taken
//   delivery D1 100 l -> run 2 starts with 40 + 100 = 140
//   run 2 stops with 0 left   -> used 140 l, 420 kWh
//   run 3 (no delivery open)  -> starts with 0
void TestGate::fuelScenario()
{
    // Follows the hand calculation above step by step, reading the stored columns after each call.
    // The order of deliveries and runs is the point, since each start takes what the run before
    // left plus the open D1 deliveries.
    auto c = client();
    auto delivery = [&](const char *tank, const char *litres) {
        return call(*c, 801701, u"save"_s, {},
                    {{u"LeiXing"_s, QString::fromLatin1(tank)}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, QString::fromLatin1(litres)}});
    };
    auto run = [&](QString *why = nullptr) { return call(*c, 8017, u"save"_s, {}, {{u"JX"_s, u"380KW"_s}}, why); };
    // Reads one number by key. A null and a missing row both come out as 0, so the checks against
    // 0 for run 3 rest on its key having come from the save.
    auto col = [&](const QString &sql, const QString &key) {
        return one(db(), sql, {{u"k"_s, key.toLongLong()}}).toDouble();
    };
    const QString d1 = delivery("D1", "200");
    // The amount is price times litres: 7.5 x 200 = 1500.
    QCOMPARE(col(u"select JE from WFaDianJiaYou where TOPID = :k"_s, d1), 1500.0);
    QCOMPARE(one(db(), u"select Flat from WFaDianJiaYou"_s).toString(), u"N"_s);
    const QString r1 = run();
    QVERIFY(!r1.isEmpty());
    QCOMPARE(col(u"select StrNU from WFaDianGL where TOPID = :k"_s, r1), 200.0);
    QCOMPARE(col(u"select JiaYouSHL from WFaDianGL where TOPID = :k"_s, r1), 200.0);
    // The start closes the delivery it took, so the next start cannot count the same 200 litres
    // again.
    QCOMPARE(one(db(), u"select Flat from WFaDianJiaYou where TOPID = :k"_s, {{u"k"_s, d1.toLongLong()}}).toString(), u"Y"_s);
    // a second start while run 1 runs is refused
    QString why;
    // A new run needs the amount left by the one before, which is not known until that one has
    // been stopped.
    QVERIFY(run(&why).isEmpty());
    QCOMPARE(why, u"上一次发电还没有停止，请先停止发电。"_s);
    QCOMPARE(call(*c, 8017, u"stop"_s, r1, {{u"EndNU"_s, u"40"_s}}), r1);
    QCOMPARE(col(u"select EndNU from WFaDianGL where TOPID = :k"_s, r1), 40.0);
    QCOMPARE(col(u"select WCNU from WFaDianGL where TOPID = :k"_s, r1), 160.0);
    QCOMPARE(col(u"select DuSHL from WFaDianGL where TOPID = :k"_s, r1), 480.0);
    // F1 is the canteen tank and D1 the generator's, so this delivery is closed at once and its 50
    // litres never reach a run.
    const QString f1 = delivery("F1", "50");
    QCOMPARE(one(db(), u"select Flat from WFaDianJiaYou where TOPID = :k"_s, {{u"k"_s, f1.toLongLong()}}).toString(), u"Y"_s);
    delivery("D1", "100");
    const QString r2 = run();
    QCOMPARE(col(u"select StrNU from WFaDianGL where TOPID = :k"_s, r2), 140.0);
    QCOMPARE(col(u"select JiaYouSHL from WFaDianGL where TOPID = :k"_s, r2), 100.0);
    // the stop acts on the run named, not on the latest row
    QVERIFY(call(*c, 8017, u"stop"_s, r1, {}, &why).isEmpty());
    QCOMPARE(why, u"此单已结案,不能修改。"_s);
    // No remaining amount is sent, which counts as 0 left: 140 - 0 = 140 litres used, and 140 x 3
    // = 420 kWh.
    QCOMPARE(call(*c, 8017, u"stop"_s, r2, {}), r2);
    QCOMPARE(col(u"select WCNU from WFaDianGL where TOPID = :k"_s, r2), 140.0);
    QCOMPARE(col(u"select DuSHL from WFaDianGL where TOPID = :k"_s, r2), 420.0);
    const QString r3 = run();
    QCOMPARE(col(u"select StrNU from WFaDianGL where TOPID = :k"_s, r3), 0.0);
    QCOMPARE(col(u"select JiaYouSHL from WFaDianGL where TOPID = :k"_s, r3), 0.0);
    // every generator delivery counted once
    QCOMPARE(one(db(), u"select sum(JiaYouSHL) from WFaDianGL"_s).toDouble(), 300.0);
    // a closed delivery is not edited
    QVERIFY(call(*c, 801701, u"save"_s, d1, {{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"1"_s}, {u"SHL"_s, u"1"_s}}, &why).isEmpty());
    QCOMPARE(why, u"次单已结案，不能修改。"_s);
}

// A generator delivery another clerk opened (its mark read) and a run started
// meanwhile takes it: the run's closing of it is a change of the delivery, so
// the clerk's later save is refused as another's change, nothing written.
void TestGate::deliveryTakenByARunSinceItWasRead()
{
    // Here the mark has to be an old one, so it is read by hand before the run starts and sent
    // later in arguments built without call().
    auto c = client();
    const QString d = call(*c, 801701, u"save"_s, {},
                           {{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, u"200"_s}});
    QVERIFY(!d.isEmpty());
    const QString read = RowMark::Of(one(db(), u"select RowVer from WFaDianJiaYou where TOPID = :k"_s,
                                         {{u"k"_s, d.toLongLong()}}));
    QVERIFY(!call(*c, 8017, u"save"_s, {}, {{u"JX"_s, u"380KW"_s}}).isEmpty());
    const QString stored = RowMark::Of(one(db(), u"select RowVer from WFaDianJiaYou where TOPID = :k"_s,
                                           {{u"k"_s, d.toLongLong()}}));
    // Confirms the premise first: closing the delivery moved its mark on from the one the clerk
    // holds.
    QVERIFY(RowMark::Follows(stored, read));
    const QString before = DumpTable(db(), u"WFaDianJiaYou"_s);
    QVariantMap values{{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, u"180"_s}, {RowMark::Column, read}};
    QVariantList args{u"801701"_s, u"save"_s, d, values, false, QString(), QString(), QString()};
    c->Call(GateForms::Method, args);
    QCOMPARE(args.value(5).toString(), QString());
    // The delivery is closed by now as well, which would be a ground for refusal by itself, as
    // fuelScenario shows. The words expected are those for a changed row, so the mark is compared
    // first.
    QCOMPARE(TSaveResult::FromWire(args.value(6).toString()).Said(), RowMark::DocChangedText(stored));
    QCOMPARE(DumpTable(db(), u"WFaDianJiaYou"_s), before);
}

void TestGate::generatorBadInput()
{
    // Starts one run and then sends a series of unacceptable values, none of which may alter the
    // stored runs.
    auto c = client();
    QString why;
    // the first run ever works
    const QString r = call(*c, 8017, u"save"_s, {}, {{u"SRQTime"_s, u"2024-05-01 10:00:00"_s}}, &why);
    QVERIFY2(!r.isEmpty(), qPrintable(why));
    const QString before = DumpTable(db(), u"WFaDianGL"_s);
    QVERIFY(call(*c, 8017, u"stop"_s, r, {{u"ERQTime"_s, u"2024-05-01 09:00:00"_s}}, &why).isEmpty());
    QCOMPARE(why, u"停止发电日期不能早于开始发电日期。"_s);
    // The run began with an empty tank, so 5 litres left would make the amount used 0 - 5 = -5.
    // Only the beginning of the message is compared.
    QVERIFY(call(*c, 8017, u"stop"_s, r, {{u"ERQTime"_s, u"2024-05-01 11:00:00"_s}, {u"EndNU"_s, u"5"_s}}, &why).isEmpty());
    QVERIFY(why.startsWith(u"停止后存油量不能小于0"_s));
    QVERIFY(call(*c, 8017, u"stop"_s, r, {{u"EndNU"_s, u"x"_s}}, &why).isEmpty());
    QCOMPARE(why, u"停止后存油量必须是数字。"_s);
    // A run is still going, which would refuse a start too, but the message is about the
    // frequency, so the fields are checked before the state of the last run.
    QVERIFY(call(*c, 8017, u"save"_s, {}, {{u"PL"_s, u"fifty"_s}}, &why).isEmpty());
    QCOMPARE(why, u"频率必须是数字。"_s);
    // The tank is missing, and the message itself explains the two values it accepts.
    QVERIFY(call(*c, 801701, u"save"_s, {}, {{u"DJ"_s, u"7"_s}, {u"SHL"_s, u"1"_s}}, &why).isEmpty());
    QCOMPARE(why, u"加入对象不能为空！说明：F1表示饭堂油罐；D1表示电工房发电机油罐"_s);
    QCOMPARE(DumpTable(db(), u"WFaDianGL"_s), before);
}

// ---------------------------------------------------------------- samples

void TestGate::selectDialogRefusalOrder()
{
    // Lists five notices, one for each outcome, and asks for the refusal of the current row. The
    // messages show the order in which the conditions are tested.
    TMessageRecorder rec;
    TE_F_Sel dialog;
    // The tester watches the list's model while it is filled and reports as a test failure if the
    // model breaks Qt's rules for item models.
    QAbstractItemModelTester tester(dialog.List, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(dialog.Refusal(), u"请选择内容"_s);   // an empty list
    // In order: not audited, void, failed inspection, no inspection result, and acceptable. An
    // empty result is treated like a failed one.
    db().Execute(u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_SHL, zt, zf, YB_JY, jbr) values "
                 "('TB24050001', 'D1', 'M1', '1', 'N', 'N', '合格', '张三'), "
                 "('TB24050002', 'D2', 'M2', '1', 'Y', 'Y', '合格', '张三'), "
                 "('TB24050003', 'D3', 'M3', '1', 'Y', 'N', '不合格', '张三'), "
                 "('TB24050004', 'D4', 'M4', '1', 'Y', 'N', '', '张三'), "
                 "('TB24050005', 'D5', 'M5', '1', 'Y', 'N', '合格', '张三')"_s);
    // Loads the list; notices inserted before are not seen until State is called, which is why it
    // is called again after the update below.
    QVERIFY(dialog.State(4));
    QCOMPARE(dialog.List->RecordCount(), 5);
    const QStringList expected{u"此单未审核不能选取。"_s, u"此单已作废不能选取。"_s, u"此单检验结果不合格，不能出板。"_s,
                               u"此单检验结果不合格，不能出板。"_s, QString()};
    // Pairs row r of the list with entry r of the expected texts, so it depends on the list
    // showing the notices in the order of their numbers.
    for (int r = 0; r < 5; ++r) {
        dialog.DBGridEh1->SetCurrentSourceRow(r);
        QCOMPARE(dialog.Refusal(), expected[r]);
    }
    // an unaudited, void notice: unaudited is said first
    db().Execute(u"update E_YangBanT set zt = 'N' where YB_NO = 'TB24050002'"_s);
    QVERIFY(dialog.State(4));
    dialog.DBGridEh1->SetCurrentSourceRow(1);
    QCOMPARE(dialog.Refusal(), u"此单未审核不能选取。"_s);
    // choosing a refused one says it and keeps the dialog open
    dialog.Choose();
    QVERIFY(rec.Saw(u"此单未审核不能选取。"_s));
    // 0 is the result of a dialog that has not been accepted, so the refused choice has not closed
    // it.
    QCOMPARE(dialog.result(), 0);
    dialog.DBGridEh1->SetCurrentSourceRow(4);
    dialog.Choose();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestGate::selectClosedLinksNothing()
{
    // The outcome of closing the select dialog without a choice is checked after a successful
    // pick, because only then is there a link that could be lost.
    TMessageRecorder rec;
    db().Execute(u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_SHL, zt, zf, YB_JY, jbr) values "
                 "('TB24050005', 'D5', 'M5', '1', 'Y', 'N', '合格', '张三')"_s);
    auto *w = open<TE_YBJCHDJ>();
    w->Act(ActAdd);
    // a first pick takes the notice
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TE_F_Sel *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->DBGridEh1->SetCurrentSourceRow(0);
        d->Choose();
    });
    w->PickNotice();
    QCOMPARE(w->FieldText(u"YB_NO_T"_s), u"TB24050005"_s);
    QCOMPARE(w->FieldText(u"YB_DH"_s), u"D5"_s);
    // a second pick closed without a choice links nothing new and keeps the first
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TE_F_Sel *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->reject();
    });
    w->PickNotice();
    QCOMPARE(w->FieldText(u"YB_NO_T"_s), u"TB24050005"_s);
    w->Cancel();
}

void TestGate::sampleRegisterTakesNotice()
{
    // The register is called directly, without the select dialog, so the refusals seen here are
    // the server's own.
    auto c = client();
    QString why;
    db().Execute(u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_GG, YB_DW, YB_LaiRQ, YB_ZhiBiao, YB_SHL, zt, zf, "
                 "YB_JY, jbr) values ('TB24050001', 'D1', 'M1', 'IC', '块', '2024-05-02', '工程文员', '1', 'Y', 'N', "
                 "'合格', '张三'), ('TB24050002', 'D2', 'M2', '', '', '', '', '1', 'N', 'N', '合格', '张三')"_s);
    // the register copies from the notice itself and refuses what the select dialog refuses
    QVERIFY(call(*c, 8014, u"save"_s, {}, {{u"YB_NO_T"_s, u"TB24050002"_s}, {u"YB_SHL"_s, u"3"_s}}, &why).isEmpty());
    QCOMPARE(why, u"此单未审核不能选取。"_s);
    QVERIFY(call(*c, 8014, u"save"_s, {}, {{u"YB_SHL"_s, u"3"_s}}, &why).isEmpty());
    QCOMPARE(why, u"档案号码不能为空。"_s);
    // A drawing number is sent along with the notice number. It must have no effect: YB_DH is
    // taken from the notice, which holds D1.
    const QString no = call(*c, 8014, u"save"_s, {},
                            {{u"YB_NO_T"_s, u"TB24050001"_s}, {u"YB_SHL"_s, u"3"_s}, {u"YB_DH"_s, u"forged"_s}}, &why);
    QVERIFY2(!no.isEmpty(), qPrintable(why));
    const TResultSet rs = TADOQuery::Fetch(
        db(), u"select YB_DH, YB_NAME, YB_GG, YB_DW, YB_LaiRQ, YB_YeWu, jbr from E_YangBan"_s, {});
    QCOMPARE(rs.rows.first().value(0).toString(), u"D1"_s);
    // The notice's YB_ZhiBiao arrives in the register as YB_YeWu, a column of another name. jbr is
    // the user who saved and is not copied.
    QCOMPARE(rs.rows.first().value(5).toString(), u"工程文员"_s);
    QCOMPARE(rs.rows.first().value(6).toString(), u"张三"_s);
}

void TestGate::findWithQuotes()
{
    // The doubled quote is how SQL writes one quote inside a text, so the stored name is O'Brien
    // 50%. The second notice is nearly the same but lacks the quote and the percent sign.
    db().Execute(u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_SHL, jbr) values "
                 "('TB24050001', 'D1', 'O''Brien 50%', '1', '张三'), ('TB24050002', 'D2', 'O Brien 50x', '1', '张三')"_s);
    TMessageRecorder rec;
    auto *w = open<TE_YangBTong>();
    TE_F_YBT dialog(w, false, w);
    dialog.ComboBox1->setCurrentIndex(3);   // 样板型号
    dialog.Edit1->setText(u"O'Brien 50%"_s);
    // The quote has to reach the database as part of the search text; otherwise it would end the
    // string early and the search would fail.
    QVERIFY(dialog.Search());
    QCOMPARE(w->List->RecordCount(), 1);
    QCOMPARE(w->List->Value(0, u"YB_NO"_s).toString(), u"TB24050001"_s);
}

void TestGate::samplePrintYear()
{
    // The title takes its year from the two dates: one year when both share it, first and last
    // joined by a dash when they differ, and the current year when there are no dates.
    QCOMPARE(GateForms::SamplePrintTitle({u"2024-03-01"_s, u"2024-12-31"_s}), u"工程部2024年（ ）月样板出板明细表"_s);
    QCOMPARE(GateForms::SamplePrintTitle({u"2023-12-01"_s, u"2024-01-05"_s}), u"工程部2023-2024年（ ）月样板出板明细表"_s);
    QCOMPARE(GateForms::SamplePrintTitle({}),
             u"工程部"_s + QString::number(QDate::currentDate().year()) + u"年（ ）月样板出板明细表"_s);
}

// ---------------------------------------------------------------- the windows

void TestGate::formsRegistered()
{
    // The classes are looked up by name as text, so a renamed or forgotten registration shows up
    // here and not when a menu tries to open the window.
    for (const char *c : {"TB_FXTiao", "TB_CLJC", "TB_CHLGL", "Tw_qtg_wai", "TCCJC", "TFDDJ", "TFDDJA", "TE_YangBTong",
                          "TE_YBJCHDJ"})
        QVERIFY2(FormClassRegistered(QString::fromLatin1(c)), c);
    QVERIFY(PickKindRegistered(u"GetYangBanChuBanDengJi"_s));
}

void TestGate::passWindow()
{
    // Takes one pass through the window from adding to auditing and checks what the user reads at
    // each stage.
    TMessageRecorder rec;
    auto *w = open<TB_FXTiao>();
    QCOMPARE(w->Label9->text(), u"华星电子厂车辆放行单"_s);
    QCOMPARE(w->windowTitle(), u"车辆放行单编号(ID.8009)"_s);
    QCOMPARE(w->StateText(), QString());   // no pass shown, no state
    auto c = client();
    const QString e = entry(*c);
    w->Act(ActAdd);
    // A new pass starts with its reason boxes at False, not empty, and with the logged-in user as
    // jbr.
    QCOMPARE(w->FieldText(u"kongche"_s), u"False"_s);
    QCOMPARE(w->FieldText(u"jbr"_s), u"张三"_s);
    w->SetFieldText(u"bumen"_s, u"行政部"_s);
    w->SetFieldText(u"ChePai"_s, u"粤B 12345"_s);
    w->SetFieldText(u"BB_NO"_s, e);
    w->SetFieldText(u"gongmao"_s, u"True"_s);
    QVERIFY(w->Save());
    QVERIFY(rec.Saw(u"数据保存成功！"_s));
    const QString no = w->CurrentKey();
    QVERIFY(no.startsWith(u"BH"_s));
    // The two columns are joined to check both in one read: gongmao was ticked and kongche was
    // left at its starting value, hence TrueFalse.
    QCOMPARE(one(db(), u"select gongmao || kongche from B_Fandxingtiao"_s).toString(), u"TrueFalse"_s);
    QCOMPARE(w->StateText(), u"未审核"_s);
    w->AuditYes();
    QCOMPARE(w->StateText(), u"已审核"_s);
    QVERIFY(!w->shenhe_yes->isEnabled());
    rec.Clear();
    // Edit must refuse before the window enters edit mode, so an audited pass never stands open
    // for input.
    w->Edit();
    QVERIFY(rec.Saw(u"此单已审核: 车辆放行单编号为 "_s + no + u", 不能编辑"_s));
    QVERIFY(!w->IsEditing());
    Shot(w, u"gate_pass"_s);
}

// Opened, the pass window shows the first pass not yet released; 前单 and
// 后单 walk the unreleased ones (opened while there was none, they find the
// pass written since); 打印 with no pass shown says so.
void TestGate::passWindowWalksUnreleased()
{
    TMessageRecorder rec;
    // Opened while the table is empty. It is kept to show later that moving on works from a window
    // with no current pass.
    auto *early = open<TB_FXTiao>();
    QCOMPARE(early->CurrentKey(), QString());
    auto c = client();
    const QString first = pass(*c, entry(*c));
    const QString released = pass(*c, entry(*c, u"粤B 22222"_s));
    const QString second = pass(*c, entry(*c, u"粤B 33333"_s));
    // Marks the middle one of the three as released, so that moving forward from the first must
    // land on the third.
    db().Execute(u"update B_Fandxingtiao set F_Tong = 'Y' where B_NO = :n"_s, {{u"n"_s, released}});
    auto *w = open<TB_FXTiao>();
    QCOMPARE(w->CurrentKey(), first);
    QCOMPARE(w->FieldText(u"B_NO"_s), first);
    QCOMPARE(w->FieldText(u"ChePai"_s), u"粤B 12345"_s);
    QCOMPARE(w->StateText(), u"未审核"_s);
    w->Act(ActNext);   // 后单
    QCOMPARE(w->FieldText(u"B_NO"_s), second);
    w->Act(ActPrev);   // 前单
    QCOMPARE(w->FieldText(u"B_NO"_s), first);
    // This window has no current pass to step from, so its first step goes to the first unreleased
    // pass, even though that was written after it opened.
    early->Act(ActNext);
    QCOMPARE(early->FieldText(u"B_NO"_s), first);
    // Walking within the unreleased passes must not bring up any message.
    QVERIFY2(rec.Texts().isEmpty(), qPrintable(rec.Texts().join(u'|')));

    // With all of them released, a window opened now starts empty although the table has three
    // passes.
    db().Execute(u"update B_Fandxingtiao set F_Tong = 'Y'"_s);
    auto *none = open<TB_FXTiao>();
    QCOMPARE(none->CurrentKey(), QString());
    none->Act(TB_FXTiao::ActPrint);
    QVERIFY2(rec.Saw(u"没有可打印的放行单。"_s), qPrintable(rec.Texts().join(u'|')));
}

void TestGate::vehicleRegisterRelease()
{
    // The whole way of one vehicle through the register's window: prefix, entry, pass, audit and
    // release.
    TMessageRecorder rec;
    auto *w = open<TB_CLJC>();
    QCOMPARE(w->windowTitle(), u"车辆进出登记(ID.8011)"_s);
    QVERIFY(w->AddPrefix(u"粤B"_s));
    // The second attempt at the same prefix must fail and say so, or the list would offer 粤B
    // twice.
    QVERIFY(!w->AddPrefix(u"粤B"_s));
    QVERIFY(rec.Saw(u"车牌号前位已重复,请重新输入,谢谢！"_s));
    w->Act(ActAdd);
    w->SetFieldText(u"Prefix"_s, u"粤B"_s);
    w->SetFieldText(u"B_Name"_s, u"123"_s);
    w->SetFieldText(u"F_YeWu"_s, u"送货"_s);
    QVERIFY(w->Save());
    // The window joins the prefix and the number with one space. The same form is expected on the
    // pass and in the report.
    QCOMPARE(one(db(), u"select B_ChePaiHao from B_CheLiangJinChuGuanLi"_s).toString(), u"粤B 123"_s);
    const QString e = w->CurrentKey();
    // a pass through the panel, audited, then the release
    auto *p = w->PassPanel;
    p->Act(ActAdd);
    p->SetFieldText(u"bumen"_s, u"行政部"_s);
    p->SetFieldText(u"ChePai"_s, u"粤B 123"_s);
    p->SetFieldText(u"BB_NO"_s, e);
    QVERIFY(p->Save());
    rec.Clear();
    // The first attempt comes before the audit and is refused. The pass is then audited in the
    // panel and the same call succeeds, so the window must look at the pass's present state.
    w->Release();
    QVERIFY(rec.Saw(u"请注意！此条放行单还没有审批。"_s));
    p->AuditYes();
    rec.Clear();
    // A release that is possible asks for confirmation, so the answer is set before the call.
    rec.Answer(QMessageBox::Yes);
    w->Release();
    QVERIFY2(rec.Saw(u"信息处理完毕！"_s), qPrintable(rec.Texts().join(u';')));
    QCOMPARE(one(db(), u"select F_Fang from B_CheLiangJinChuGuanLi"_s).toString(), u"Y"_s);
    QCOMPARE(w->List->RecordCount(), 0);   // left the list of vehicles inside
    Shot(w, u"vehicle_register"_s);
}

// A new database (its starter rows, as the first start writes them): the
// README's first-day steps for the gate, followed as they stand, enter the
// first vehicle: the button it names, each box it names filled (the plate's
// prefix picked from the list the database brings, the number it gives
// typed), then the button that ends them. The plate is stored as the README
// says, prefix and number.
void TestGate::firstVehicleByTheReadme()
{
    Schema::AddStarterRows(db());
    // The README is read from the source tree: the environment variable names the folder when it
    // is set, else the path built into the test is used.
    QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK);
    QFile readme(source + u"/README.md"_s);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(readme.readAll());
    const qsizetype day = all.indexOf(u"## The first day"_s);
    QVERIFY(day >= 0);
    // The steps: from the window's name to the end of the sentence that ends them.
    const qsizetype from = all.indexOf(u"车辆进出登记管理:"_s, day);
    QVERIFY2(from >= 0, "the README's first day does not say how a vehicle is entered");
    // The passage ends at the first full stop after the word then, so the wording of the README is
    // part of what this test checks. simplified() turns its line breaks into single spaces for the
    // patterns below.
    const qsizetype to = all.indexOf(u"."_s, all.indexOf(u" then "_s, from));
    const QString steps = all.mid(from, to - from).simplified();
    // A phrase like under 车牌号码 (12345) would give a box caption and the value to type; the bracket
    // is optional. The word after press is the button that begins, the text after then is the
    // button that ends, and the plate is the pair quoted in « ».
    const QRegularExpression pressed(u"press (\\p{Han}+)"_s), under(u"under (\\p{Han}+)(?: \\(([A-Z0-9]+)\\))?"_s),
        then(u" then (.+)$"_s), stored(u"«(\\p{Han}+) ([A-Z0-9]+)»"_s);
    const QString first = pressed.match(steps).captured(1);
    const QString last = then.match(steps).captured(1).trimmed();
    const QRegularExpressionMatch plate = stored.match(all.mid(from, 2000));
    QVERIFY2(!first.isEmpty() && !last.isEmpty() && plate.hasMatch(), qPrintable(steps));
    QStringList boxes;
    QHash<QString, QString> given;
    for (auto it = under.globalMatch(steps); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        boxes << m.captured(1);
        if (!m.captured(2).isEmpty())
            given.insert(m.captured(1), m.captured(2));
    }
    // The plate's two parts and the reason, which the entry needs.
    for (const QString &needed : {u"车牌号前位"_s, u"车牌号码"_s, u"事由"_s})
        QVERIFY2(boxes.contains(needed), qPrintable(needed + u" not named: "_s + steps));

    TMessageRecorder rec;
    auto *w = open<TB_CLJC>();
    // Finds a toolbar button by the caption a user would read. Hidden ones are passed over, since
    // the README's reader could not press them.
    auto button = [w](const QString &caption) -> QAction * {
        for (QAction *a : w->ToolBar1->actions())
            if (a->text() == caption && a->isVisible())
                return a;
        return nullptr;
    };
    QAction *begin = button(first);
    QVERIFY2(begin, qPrintable(first));
    begin->trigger();
    QVERIFY(w->IsEditing());
    QHash<QString, QString> entered;
    for (const QString &caption : boxes) {
        // The input is found through its label: the label's buddy is the box the caption belongs
        // to. A caption in the README that matches no label fails here by name.
        QWidget *box = nullptr;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == caption && l->buddy())
                box = l->buddy();
        QVERIFY2(box && box->isEnabled(), qPrintable(caption));
        if (auto *list = qobject_cast<QComboBox *>(box)) {
            // The README's prefix where the list has it, else its first entry.
            const int at = qMax(0, list->findText(caption == u"车牌号前位"_s ? plate.captured(1) : QString()));
            QVERIFY2(list->count() > 0, qPrintable(caption + u": an empty list"_s));
            list->setCurrentIndex(at);
            entered.insert(caption, list->currentText());
        } else if (auto *e = qobject_cast<QLineEdit *>(box)) {
            // A value given in the README wins; otherwise a driver's name goes into 驾驶员 and a
            // company's name into any other text box.
            const QString value = given.value(caption, caption == u"驾驶员"_s ? u"王师傅"_s : u"顺达物流"_s);
            e->setFocus();
            // Chinese comes as an input method commits it; the rest as keys.
            QInputMethodEvent typed;
            typed.setCommitString(value);
            // Characters below 0x80 can be typed as keys. Other text is delivered as one committed
            // input method event, the way such an editor hands over Chinese.
            if (value.front().unicode() < 0x80)
                QTest::keyClicks(e, value);
            else
                QApplication::sendEvent(e, &typed);
            QCOMPARE(e->text(), value);
            entered.insert(caption, value);
        }
    }
    QAction *end = button(last);
    QVERIFY2(end, qPrintable(last));
    end->trigger();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u'|')));
    QVERIFY2(rec.Saw(u"存档成功！"_s), qPrintable(rec.Texts().join(u'|')));
    // Compared separately, because a missing prefix would have fallen back to the first entry of
    // the list.
    QCOMPARE(entered.value(u"车牌号前位"_s), plate.captured(1));
    QCOMPARE(one(db(), u"select B_ChePaiHao from B_CheLiangJinChuGuanLi"_s).toString(),
             plate.captured(1) + u' ' + plate.captured(2));
    QCOMPARE(one(db(), u"select F_YeWu from B_CheLiangJinChuGuanLi"_s).toString(), entered.value(u"事由"_s));
}

void TestGate::supervisorPassSearch()
{
    // Prepares two passes with different plates and owners, one owner with a quote in the name, so
    // that a filter by owner has something to leave out.
    auto c = client();
    const QString e1 = entry(*c);
    const QString e2 = entry(*c, u"粤C 99999"_s);
    pass(*c, e1);
    call(*c, 8009, u"save"_s, {},
         {{u"ChePai"_s, u"粤C 99999"_s}, {u"Danwei"_s, u"O'Neil 运输"_s}, {u"BB_NO"_s, e2}, {u"bumen"_s, u"行政部"_s}});
    // The supervisor's login is set before the window opens, since the search button and the
    // extent of the lists depend on the user.
    LoginState().LoginUserCode = u"MG417"_s;
    LoginState().LoginUserName = u"qupel"_s;
    fm_data->SetServerCredentials(u"MG417"_s, u"pw"_s);
    TMessageRecorder rec;
    auto *w = open<TB_CLJC>();
    QVERIFY(w->PassPanel->Button(ActFind)->isVisible());
    QCOMPARE(w->List->RecordCount(), 2);           // the supervisor sees every entry
    QCOMPARE(w->PassPanel->List->RecordCount(), 2);
    TB_FXT_List dialog(w->PassPanel);
    dialog.ComboBox1->setCurrentIndex(2);   // 车辆所属单位
    // The filter works as the text changes: no search button is pressed before the count drops
    // from 2 to 1.
    dialog.Edit1->setText(u"O'Neil"_s);
    QCOMPARE(w->PassPanel->List->RecordCount(), 1);
    QCOMPARE(w->PassPanel->FieldText(u"ChePai"_s), u"粤C 99999"_s);
    // another user sees no search
    LoginState().LoginUserCode = u"MG002"_s;
    LoginState().LoginUserName = u"张三"_s;
}

void TestGate::callsStoreExtensionsWithoutTab()
{
    // Acts as the switchboard desk, for whom adding a call is enabled. The test follows one call
    // from the list of extensions to its end time.
    LoginState().LoginUserCode = u"MG004"_s;
    LoginState().LoginUserName = u"话务"_s;
    fm_data->SetServerCredentials(u"MG004"_s, u"pw"_s);
    TMessageRecorder rec;
    auto *w = open<Tw_qtg_wai>();
    QCOMPARE(w->windowTitle(), u"话务转外线到内线登记(ID.8001)"_s);
    auto *fj = qobject_cast<QComboBox *>(w->FieldWidget(u"fj"_s));
    QCOMPARE(fj->count(), 56);
    // No entry may contain a tab, because the chosen entry's text is what ends up in fj.
    for (int i = 0; i < fj->count(); ++i)
        QVERIFY(!fj->itemText(i).contains(u'\t'));
    QVERIFY(w->Button(ActAdd)->isEnabled());
    w->Act(ActAdd);
    w->SetFieldText(u"jh"_s, u"话务1"_s);
    // Picks the third entry of the list, which is stored as 8003 further down.
    fj->setCurrentIndex(2);
    w->SetFieldText(u"bumen"_s, u"非本厂"_s);
    w->SetFieldText(u"name"_s, u"赵六"_s);
    w->SetFieldText(u"comp"_s, u"某公司"_s);
    // The other fields are filled, so what stops this save is the missing name of the caller in d.
    // Adding it lets the same record through.
    QVERIFY(!w->Save());
    QVERIFY(rec.Saw(u"请填写打出者姓名"_s));
    w->SetFieldText(u"d"_s, u"钱七"_s);
    QVERIFY(w->Save());
    QCOMPARE(one(db(), u"select fj from wl_wai"_s).toString(), u"8003"_s);
    // the end time through the dialog
    const QString key = w->CurrentKey();
    Tw_qtgl_w dialog(w, key);
    QVERIFY(dialog.BitBtn1->isEnabled());
    // The end time shows as every moment is shown; typed in that form, it is stored as the database keeps moments.
    QVERIFY2(QRegularExpression(u"^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s).match(dialog.DBEdit1->text()).hasMatch(),
             qPrintable(dialog.DBEdit1->text()));
    // Typed with slashes as the window shows it, but stored with dashes, the form that period
    // comparisons on the text can rely on.
    dialog.DBEdit1->setText(u"2024/05/01 10:30:00"_s);
    dialog.BitBtn1Click();
    QCOMPARE(one(db(), u"select e_time from wl_wai"_s).toString(), u"2024-05-01 10:30:00"_s);
}

// A clerk with every right finds 增加 and 编辑结束时间 disabled: the buttons
// say why (only the switchboard desk records calls), and so does the end-time
// dialog's 确定.
void TestGate::callsSayWhyOnlyTheDeskAdds()
{
    // Looks at the same window as an ordinary clerk and then as the desk. Rights are not what
    // disables the buttons, because MG002 has them all.
    TMessageRecorder rec;
    auto c = client();
    const QString id = call(*c, 8001, u"save"_s, {},
                            {{u"jh"_s, u"话务1"_s}, {u"fj"_s, u"8001"_s}, {u"bumen"_s, u"非本厂"_s},
                             {u"name"_s, u"赵六"_s}, {u"comp"_s, u"某公司"_s}, {u"d"_s, u"钱七"_s}});
    auto *w = open<Tw_qtg_wai>();
    const QString why = u"只有总机（话务）和系统管理员可以增加来电和编辑结束时间。"_s;
    for (int act : {int(ActAdd), int(Tw_qtg_wai::ActEndTime)}) {
        QVERIFY(!w->Button(act)->isEnabled());
        QCOMPARE(w->Button(act)->toolTip(), why);
    }
    Tw_qtgl_w dialog(w, id);
    QVERIFY(!dialog.BitBtn1->isEnabled());
    QCOMPARE(dialog.BitBtn1->toolTip(), u"只有总机（话务）可以修改结束时间。"_s);
    QVERIFY(!dialog.BitBtn1->toolTip().contains(u"qupel"_s));   // the default account's name is never shown
    // The desk itself: enabled, and no refusal's text on them.
    LoginState().LoginUserName = u"话务"_s;
    auto *desk = open<Tw_qtg_wai>();
    QVERIFY(desk->Button(ActAdd)->isEnabled());
    QVERIFY(desk->Button(ActAdd)->toolTip() != why);
}

void TestGate::tripWindowReturn()
{
    // Runs the return through the dialog of the trip window, with the readings from the odometer
    // table.
    TMessageRecorder rec;
    auto c = client();
    const QString id = call(*c, 8016, u"save"_s, {}, {{u"CGLS"_s, u"1000"_s}});
    auto *w = open<TCCJC>();
    QCOMPARE(w->CurrentKey(), id);
    TCCJCE dialog(w, id);
    // 99.5 is below the departure reading of 1000 and is refused. The dialog keeps working, and
    // the next reading gives 1012.5 - 1000 = 12.5.
    dialog.DBEdit1->setText(u"99.5"_s);
    dialog.BitBtn1Click();
    QVERIFY(rec.Saw(u"回车公里数不能小于出车公里数。"_s));
    dialog.DBEdit1->setText(u"1012.5"_s);
    dialog.BitBtn1Click();
    QCOMPARE(one(db(), u"select GLS from WChuCheGL"_s).toDouble(), 12.5);
    rec.Clear();
    // The trip is closed by now, so the window refuses before a second return can be entered.
    w->Return();
    QVERIFY(rec.Saw(u"此单已结案。不能修改。"_s));
}

void TestGate::windowsLook()
{
    // Fills the tables behind several windows with a record each, opens the windows and takes a
    // picture of them. The delivery comes before the run, so the generator's row shows fuel that
    // was taken.
    TMessageRecorder rec;
    auto c = client();
    entry(*c);
    call(*c, 8010, u"save"_s, {}, {{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s}});
    call(*c, 801701, u"save"_s, {}, {{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, u"200"_s}});
    call(*c, 8017, u"save"_s, {}, {{u"JX"_s, u"380KW"_s}});
    call(*c, 8015, u"save"_s, {}, {{u"YB_DH"_s, u"D1"_s}, {u"YB_NAME"_s, u"M1"_s}, {u"YB_SHL"_s, u"2"_s}});
    auto *v = open<TB_CHLGL>();
    Shot(v, u"visitors"_s);
    auto *g = open<TFDDJ>();
    QAbstractItemModelTester tester(g->List, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(g->List->RecordCount(), 1);
    Shot(g, u"generator"_s);
    auto *r = open<TFDDJA>();
    Shot(r, u"refuel"_s);
    auto *n = open<TE_YangBTong>();
    QCOMPARE(n->List->RecordCount(), 1);
    Shot(n, u"notice"_s);
    auto *s = open<TE_YBJCHDJ>();
    Shot(s, u"sample_register"_s);
    auto *t = open<TCCJC>();
    Shot(t, u"trips"_s);
    // The calls window is opened last, after the name is changed to the desk's, so its add button
    // is shown enabled.
    LoginState().LoginUserName = u"话务"_s;
    auto *k = open<Tw_qtg_wai>();
    Shot(k, u"calls"_s);
}

// The Enter key through the entry fields of the four forms: after 增加 the
// focus is at the head of the chain; each step is "from>to" (a field, or a
// button as #save / #add); fills are "field=text" typed first. Enter on the
// focused 保 存 &S saves, then 增 加 &A has the focus.
void TestGate::enterChains_data()
{
    // The form number picks the window in the test. The steps of a row need not join up, since the
    // focus is placed afresh before each one, but the first must begin at the field that is
    // focused after adding.
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("fills");
    QTest::addColumn<QStringList>("steps");
    // A step that ends in > without a name means that Enter must leave the focus where it is.
    QTest::newRow("vehicle entry") << 0 << QStringList{}
                                   << QStringList{u"B_Name>B_Comp"_s, u"B_Comp>F_YeWu"_s, u"F_YG>S_shenfen"_s,
                                                  u"S_shenfen>B_Tel"_s, u"F_YeWu>"_s, u"B_Tel>"_s};
    QTest::newRow("visitor register")
        << 1 << QStringList{}
        << QStringList{u"B_Name>B_Comp"_s, u"B_Comp>B_ChePai"_s, u"B_ChePai>S_shenfen"_s, u"S_shenfen>F_BM"_s,
                       u"F_BM>F_Name"_s,   u"F_Name>F_YeWu"_s,  u"F_YeWu>"_s};
    // This is the row with fills: its last step presses Enter on the save button, and the call is
    // stored only if the required fields hold something by then.
    QTest::newRow("switchboard call")
        << 2
        << QStringList{u"jh=话务1"_s, u"fj=8003"_s, u"bumen=非本厂"_s, u"d=钱七"_s, u"name=赵六"_s, u"comp=某公司"_s}
        << QStringList{u"jh>fj"_s,     u"fj>bumen"_s,    u"bumen>s_time"_s, u"s_time>"_s,   u"name>dh"_s,
                       u"dh>comp"_s,   u"comp>addr"_s,   u"addr>yf"_s,      u"yf>bz"_s,     u"bz>#save"_s,
                       u"d>yf"_s,      u"#save>#add"_s};
    QTest::newRow("sample notice")
        << 3 << QStringList{}
        << QStringList{u"YB_DH>YB_LaiRQ"_s,   u"YB_LaiRQ>YB_YS"_s,      u"YB_YS>YB_NAME"_s,       u"YB_NAME>YB_SY"_s,
                       u"YB_SY>YB_GG"_s,      u"YB_GG>YB_BZH"_s,        u"YB_BZH>YB_SHL"_s,       u"YB_SHL>YB_DW"_s,
                       u"YB_DW>YB_ChuBRQ"_s,  u"YB_ChuBRQ>YB_JhRQ"_s,   u"YB_JhRQ>YB_JY"_s,       u"YB_JY>YB_QC"_s,
                       u"YB_QC>YB_ZhiBiao"_s, u"YB_ZhiBiao>YB_ShenPi"_s, u"YB_ShenPi>YB_BZ"_s};
}

void TestGate::enterChains()
{
    QFETCH(int, form);
    QFETCH(QStringList, fills);
    QFETCH(QStringList, steps);
    TMessageRecorder rec;
    // The call form needs the desk's login, in the window's login state as well as for the server,
    // before the window is opened.
    if (form == 2) {
        LoginState().LoginUserCode = u"MG004"_s;
        LoginState().LoginUserName = u"话务"_s;
        fm_data->SetServerCredentials(u"MG004"_s, u"pw"_s);
    }
    TGateWindow *w = nullptr;
    switch (form) {
    case 0: w = open<TB_CLJC>(); break;
    case 1: w = open<TB_CHLGL>(); break;
    case 2: w = open<Tw_qtg_wai>(); break;
    default: w = open<TE_YangBTong>(); break;
    }
    w->activateWindow();
    // The application reports a focus widget only while one of its windows is active, so the
    // checks below have to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Turns a step's name into a widget. The two toolbar buttons are actions, and it is the widget
    // the toolbar made for the action that can take the focus.
    auto widget = [w](const QString &name) -> QWidget * {
        if (name == u"#save"_s)
            return w->ToolBar1->widgetForAction(w->Button(ActSave));
        if (name == u"#add"_s)
            return w->ToolBar1->widgetForAction(w->Button(ActAdd));
        return w->FieldWidget(name);
    };
    w->Act(ActAdd);
    QVERIFY(w->IsEditing());
    QCOMPARE(QApplication::focusWidget(), widget(steps.first().section(u'>', 0, 0)));
    // The text before the first = is the field, the rest is the value: jh=话务1 puts 话务1 into jh.
    for (const QString &f : fills)
        w->SetFieldText(f.section(u'=', 0, 0), f.section(u'=', 1));
    for (const QString &step : steps) {
        QWidget *from = widget(step.section(u'>', 0, 0));
        const QString toName = step.section(u'>', 1);
        QVERIFY2(from, qPrintable(step));
        from->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), from);
        auto *box = qobject_cast<QComboBox *>(from);
        // Counted before the key is pressed, because an editable combo box by default adds its
        // typed text to the list on Enter. The count must be the same afterwards.
        const int items = box ? box->count() : 0;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // a step without a target: Enter leaves the focus where it is
        QWidget *to = toName.isEmpty() ? from : widget(toName);
        QVERIFY2(QApplication::focusWidget() == to, qPrintable(step));
        if (box && !toName.isEmpty())
            QCOMPARE(box->count(), items);   // the typed text is not added to the drop-down
    }
    // Only this chain goes through the save button, so only here is there a stored call to look
    // for.
    if (form == 2) {
        // the Enter on 保 存 &S saved the call
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u';')));
        QCOMPARE(one(db(), u"select name || '/' || d from wl_wai"_s).toString(), u"赵六/钱七"_s);
        // the start time's caption
        QString caption;
        // The caption is found by its buddy again, this time starting from the field and looking
        // for the label that points to it.
        for (const QLabel *l : w->Panel4->findChildren<QLabel *>())
            if (l->buddy() == w->FieldWidget(u"s_time"_s))
                caption = l->text();
        QCOMPARE(caption, u"来访时间"_s);
    }
}

// The reports: entries and visits of the period, the whole last day included.
void TestGate::reports()
{
    TMessageRecorder rec;
    auto c = client();
    const QString e1 = entry(*c);
    const QString e2 = entry(*c, u"粤C 99999"_s);
    const QString no = pass(*c, e1);
    // One second before midnight on the 15th and midnight itself on the 16th. A report for the
    // 15th must hold the first entry and leave out the second.
    db().Execute(u"update B_CheLiangJinChuGuanLi set rqtime = '2024-05-15 23:59:59' where BB_NO = :k"_s, {{u"k"_s, e1}});
    db().Execute(u"update B_CheLiangJinChuGuanLi set rqtime = '2024-05-16 00:00:00' where BB_NO = :k"_s, {{u"k"_s, e2}});
    auto *v = new TGateReportWindow(GateReports::Vehicles);
    m_windows << v;
    v->resize(1100, 600);
    v->show();
    QCOMPARE(v->windowTitle(), u"车辆进出登记明细报表(ID.8013)"_s);
    QCOMPARE(v->BitBtn2->text(), u"打印 &P"_s);
    // the period proposed: the current month
    const QDate today = QDate::currentDate();
    // The first and the last day of the month; daysInMonth keeps that right for short months and
    // leap years.
    QCOMPARE(v->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(v->DateTimePicker2->date(), QDate(today.year(), today.month(), today.daysInMonth()));
    v->DateTimePicker1->setDate(QDate(2024, 5, 15));
    v->DateTimePicker2->setDate(QDate(2024, 5, 15));
    QVERIFY(v->BitBtn1Click());
    QAbstractItemModelTester tester(v->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(v->ResultSet()->RecordCount(), 1);
    // The report's row carries the number of the entry's pass with its reasons, and TongText puts
    // the release state into words.
    QCOMPARE(v->ResultSet()->Value(0, u"B_NO"_s).toString(), no);
    QCOMPARE(v->ResultSet()->Value(0, u"kongche"_s).toString(), u"True"_s);
    QCOMPARE(v->ResultSet()->Value(0, u"TongText"_s).toString(), u"未放行"_s);
    Shot(v, u"vehicle_report"_s);
    {
        // Its print shows the reasons' tick-box columns as marks, never as words.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"8013.pdf"_s);
        QString error, text, missing;
        QVERIFY2(v->DBGridEh1->GridPrinter()->WritePdf(pdf, &error), qPrintable(error));
        // PdfText gives false when the file cannot be read back, and the checks on the marks are
        // then passed over. The writing of the PDF has been checked before that.
        if (PdfText(pdf, text, missing)) {
            // 0x2611 is the ticked box and 0x2610 the empty one. The pass has one reason set, so
            // both must appear.
            QVERIFY2(text.contains(QChar(0x2611)) && text.contains(QChar(0x2610)), qPrintable(text));
            for (const char *word : {"True", "False"})
                QVERIFY2(!text.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + u" in:\n"_s + text));
        }
    }
    // Two visits on the same day, one at its last second. One visitor is then recorded as gone,
    // and the report must still list both.
    const QString visit = call(*c, 8010, u"save"_s, {},
                               {{u"B_Name"_s, u"王五"_s}, {u"B_Comp"_s, u"某公司"_s}, {u"F_BM"_s, u"行政部"_s},
                                {u"rqtime"_s, u"2024-05-15 23:59:59"_s}});
    call(*c, 8010, u"save"_s, {},
         {{u"B_Name"_s, u"赵六"_s}, {u"B_Comp"_s, u"另一公司"_s}, {u"F_BM"_s, u"行政部"_s}, {u"rqtime"_s, u"2024-05-15 08:00:00"_s}});
    QCOMPARE(call(*c, 8010, u"depart"_s, visit), visit);
    auto *w = new TGateReportWindow(GateReports::Visitors);
    m_windows << w;
    w->resize(1100, 600);
    w->show();
    w->DateTimePicker1->setDate(QDate(2024, 5, 15));
    w->DateTimePicker2->setDate(QDate(2024, 5, 15));
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 2);
    Shot(w, u"visitor_report"_s);
}

void TestGate::prints()
{
    // Prints one pass through the report's template and checks the result twice: the texts laid
    // out on the page, and the same texts read back from the PDF.
    TMessageRecorder rec;
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    // The template is looked for in the program's own Report folder, which has to be made and
    // filled before the window prints.
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    for (const char *f : {"8009.rls"})
        QVERIFY(QFile::copy(source + QLatin1String(f), m_prog->Dir() + u"Report/"_s + QLatin1String(f)));
    QStringList texts, paths;
    QTemporaryDir pdfDir;
    const QString pdf = pdfDir.filePath(u"8009.pdf"_s);
    // Takes the finished job in place of a printer: it notes the template's path, writes the PDF
    // and gathers the texts of the pages. When ZUVO_PRINT_DIR is set, a copy is written there
    // under the template's name.
    SetReportOutputHook([&](const Report::Job &job) {
        paths << job.templatePath;
        Report::WritePdf(job.document, pdf);
        for (const Report::Page &pg : job.document.pages)
            for (const Report::Item &i : pg.items)
                texts << i.text;
        if (const QString dir = qEnvironmentVariable("ZUVO_PRINT_DIR"); !dir.isEmpty())
            Report::WritePdf(job.document, dir + u'/' + QFileInfo(job.templatePath).completeBaseName() + u".pdf"_s);
        return true;
    });
    auto c = client();
    const QString e = entry(*c);
    pass(*c, e);
    auto *p = open<TB_FXTiao>();
    QVERIFY(p->Print());
    QVERIFY(paths.last().endsWith(u"Report/8009.rls"_s));
    const QString all = texts.join(u'|');
    QVERIFY2(all.contains(u"华星电子厂车辆放行单"_s), qPrintable(all));
    QVERIFY2(all.contains(u"☑ 出空车"_s), qPrintable(all));
    QVERIFY(all.contains(u"粤B 12345"_s));
    // The hook writes into local lists of this test, so it must not stay in place once they are
    // gone.
    SetReportOutputHook({});
    // Read back from the PDF file: the four reasons as marks, no True or False.
    QString text, missing;
    // Without a means of reading the PDF the rest is skipped with the reason given. The checks on
    // the page's texts have already run.
    if (!PdfText(pdf, text, missing))
        QSKIP(qPrintable(missing));
    // Text read back from a PDF can differ in its spaces, so they are removed and the reasons
    // below are written without them.
    text.remove(u' ');
    // pass() sends only kongche as True, so 出空车 is ticked and the other three show the empty box.
    for (const QString &reason : {u"☑出空车"_s, u"☐出工模"_s, u"☐自带货"_s, u"☐出成品"_s})
        QVERIFY2(text.contains(reason), qPrintable(reason + u" not read back from:\n"_s + text));
    for (const char *word : {"True", "False"})
        QVERIFY2(!text.contains(QLatin1String(word)), qPrintable(QLatin1String(word) + u" in:\n"_s + text));
}

// Provides main() with a QApplication, which the windows need. The include below brings in the
// meta-object code that Q_OBJECT requires for a class declared in a .cpp file.
QTEST_MAIN(TestGate)
#include "tst_gate.moc"
