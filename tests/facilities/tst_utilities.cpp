// The facility document shell and its utilities members against an application
// server in-process on the test's database: the line calculation, the server
// method's refusal order (maker, other user, supervisor by state), numbering
// inside the save, a failed save reported as failed with the input kept, the
// privileged deduction edit, bad input and the find dialog.

#include "appserver.h"
#include "printrecorder.h"
#include "readback.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "facilities/utilities/facilitydoc.h"
#include "facilities/utilities/utilitycalc.h"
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
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// MA-284 is the one code that deductionEdit and privilegedDeductionInWindow expect to be allowed
// to change deductions. The supervisor MG417 is used by the tests but not inserted here. The
// employee row is the clerk named in the JBR field of the documents.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N'), "
    "('MA-284', '王扣款', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王抄表')"_s,
};

// The three seeded users get all flags on all six functions. A refusal in the tests below
// therefore comes from the document's state, its maker or the special deduction rule, and not from
// a missing right.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s)
{
    GrantRights(db, user, {u"8002"_s, u"8003"_s, u"8005"_s, u"8006"_s, u"8007"_s, u"8008"_s}, flags);
}

// Returns a fresh map on each call, so a test can change or remove one field without touching the
// others. Power costs 1.3 and water 1.5 per unit, and many expected amounts below rest on these
// two prices. The remark holds an apostrophe, so each save with this header also stores one.
QVariantMap dormHeader()
{
    return {{u"RQ"_s, u"2024-05-15 09:30:00"_s}, {u"JBR"_s, u"王抄表"_s}, {u"Dong"_s, u"宿舍A栋"_s},
            {u"Dian"_s, u"1.3"_s},                {u"Shui"_s, u"1.5"_s},   {u"BZ"_s, u"O'Brien 的房"_s}};
}

// Room 101 uses 18 - 10 = 8 of water for 12.00 and 150 - 100 = 50 of power for 65.00. Room 102 has
// a water use of -5 and a power use of 0, both without an amount. A document made of these lines
// therefore sums to 65.00 for power, the figure the report and print tests look for.
QVariantList dormLines()
{
    return {QVariantMap{{u"F_Hao"_s, u"101"_s}, {u"Renshu"_s, u"4"_s}, {u"bd_sf"_s, u"10"_s}, {u"sj_sf"_s, u"18"_s},
                        {u"bd_df"_s, u"100"_s}, {u"sj_df"_s, u"150"_s}, {u"Falt"_s, u"N"_s}},
            QVariantMap{{u"F_Hao"_s, u"102"_s}, {u"Renshu"_s, u"2"_s}, {u"bd_sf"_s, u"20"_s}, {u"sj_sf"_s, u"15"_s},
                        {u"bd_df"_s, u"200"_s}, {u"sj_df"_s, u"200"_s}, {u"Falt"_s, u"N"_s}}};
}

// A picture of a window for a look by hand (ZUVO_SHOT_DIR set).
QString opt(const std::optional<double> &v)
{
    // Keeps "no value" apart from zero: an empty optional becomes "-", while 0 becomes "0.00". The
    // dormitory rows depend on this difference.
    return v ? QString::number(*v, 'f', 2) : u"-"_s;
}

} // namespace

// The tests climb from plain functions to the server method and then to the windows, so a failure
// low down usually explains those above it. Server tests go through call() on their own
// connection, window tests through the connection in fm_data. Both kinds are checked against the
// database that db() reads.
class TestUtilities : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // the arithmetic
    void lineCalculation_data();
    void lineCalculation();
    void goodsCode_data();
    void goodsCode();

    // the server method
    void refusalOrder_data();
    void refusalOrder();
    void numbersDrawnAtSave();
    void storedValuesComputedByServer();
    void metersStoredAsTyped_data();
    void metersStoredAsTyped();
    void emptyLinesDropped_data();
    void emptyLinesDropped();
    void badValuesRefused_data();
    void badValuesRefused();
    void deductionEdit_data();
    void deductionEdit();
    void findTextWithQuotes();

    // the windows
    void dormitorySaveThroughWindow();
    void failedApplyReportedAsFailed();
    void badInputInWindow();
    void windowRefusalMessages();
    void privilegedDeductionInWindow();
    void factorySaveAndFind();
    void closeWhileEditingAsks();
    void dormitoryReport();
    void prints_data();
    void prints();
    void formsRegistered();

private:
    TADOConnection &db() { return fm_data->ADOMain; }
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    QString call(TSocketConnection &c, int funcId, int action, const QString &no, QString *reason = nullptr,
                 const QVariantMap &header = dormHeader(), const QVariantList &lines = dormLines());
    void login(const QString &code, const QString &name);
    template <class W>
    W *open();

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
};

// The login comes before the server exists, which works because it only sets the clerk and the
// credentials. The port is known only after Listen has succeeded, as port 0 asks the system for a
// free one. The connection settings follow, and the first server call comes later, from the test
// itself.
void TestUtilities::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    for (const QString &u : {u"MG002"_s, u"MG003"_s, u"MA-284"_s})
        grant(db(), u);
    login(u"MG002"_s, u"张三"_s);
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
}

// Makes another user the acting one for windows opened from now on. The old connection is closed
// because its session still belongs to the previous user. Connections from client() are not
// affected, so a maker's client can go on working after the switch.
void TestUtilities::login(const QString &code, const QString &name)
{
    SetTestClerk(code, name);
    if (fm_data) {
        if (fm_data->Socket)
            fm_data->Socket->Close();
        fm_data->SetServerCredentials(code, code == u"MG417"_s ? u"qupel"_s : u"pw"_s);
    }
}

// Windows are deleted before the connection is closed and the server stopped, and the program with
// its database goes last. failedApplyReportedAsFailed has already destroyed the server by itself,
// and a reset on the empty pointer then does nothing.
void TestUtilities::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

std::unique_ptr<TSocketConnection> TestUtilities::client(const QString &user)
{
    return TestClient(m_server->Port(), user, user == u"MG417"_s ? u"qupel"_s : u"pw"_s);
}

// Returns the document number on success and an empty string on a refusal, whose reason goes to
// the optional pointer. The header table and its key column depend on the function: jhbh for 8002,
// H_NO for the others. The mark is read at the moment of the call, so these calls are never
// refused for being out of date unless a test sends something else itself.
QString TestUtilities::call(TSocketConnection &c, int funcId, int action, const QString &no, QString *reason,
                            const QVariantMap &header, const QVariantList &lines)
{
    // As a window that shows the document as stored now: its change mark goes with the action.
    const QString table = funcId == 8005 ? u"H_SShe_SDian_Top"_s : funcId == 8006 ? u"H_ChangFang_DSH_GL_Top"_s
                                                                                   : u"H_hqlu_top"_s;
    const QVariantMap values = WithStoredMark(db(), table, funcId == 8002 ? u"jhbh"_s : u"H_NO"_s, no, header);
    QVariantList args{QString::number(funcId), action, no, u"2024-05-15"_s, values, lines, QString(), QString()};
    // The list is changed in place by the call. Slot 6 comes back with the number and slot 7 with
    // the reason.
    c.Call(FacilityDocs::Method, args);
    if (reason)
        *reason = args.value(7).toString();
    return args.value(6).toString();
}

// Creates, registers and shows a window in one step. A window loads the stored documents when it
// opens, so a test that wants to see a document in it has to save the document first.
template <class W>
W *TestUtilities::open()
{
    auto *w = new W;
    m_windows << w;
    w->resize(1100, 600);
    w->show();
    return w;
}

// ---------------------------------------------------------------- the arithmetic

// Each row: the kind, the readings (previous, current) of water and power, the
// prices (header prices for the dormitory, line prices for the factory), and
// the expected consumptions and amounts ("-" for empty).
void TestUtilities::lineCalculation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("readings");   // bd_sf, sj_sf, bd_df, sj_df
    QTest::addColumn<QStringList>("prices");     // water, power
    QTest::addColumn<QStringList>("expected");   // water use, water amount, power use, power amount
    QTest::newRow("dormitory positive") << u"dorm"_s << QStringList{u"10"_s, u"18"_s, u"100"_s, u"150"_s}
                                        << QStringList{u"1.5"_s, u"1.3"_s}
                                        << QStringList{u"8.00"_s, u"12.00"_s, u"50.00"_s, u"65.00"_s};
    // In the dormitory an amount exists only for a use above zero. The uses themselves, 15 - 20 =
    // -5 and 180.5 - 200 = -19.5, are still shown.
    QTest::newRow("dormitory negative: no amount") << u"dorm"_s << QStringList{u"20"_s, u"15"_s, u"200"_s, u"180.5"_s}
                                                   << QStringList{u"1.5"_s, u"1.3"_s}
                                                   << QStringList{u"-5.00"_s, u"-"_s, u"-19.50"_s, u"-"_s};
    // A use of exactly zero is shown as 0.00 and, like a negative one, has no amount. The blank
    // power reading counts as 0.
    QTest::newRow("dormitory zero: no amount") << u"dorm"_s << QStringList{u"7"_s, u"7"_s, u"0"_s, u""_s}
                                               << QStringList{u"1.5"_s, u"1.3"_s}
                                               << QStringList{u"0.00"_s, u"-"_s, u"0.00"_s, u"-"_s};
    // With the previous reading left blank the current one counts in full: 12 units of water at
    // 1.5 give 18.00, and 30 of power at 1.3 give 39.00.
    QTest::newRow("dormitory only current") << u"dorm"_s << QStringList{u""_s, u"12"_s, u""_s, u"30"_s}
                                            << QStringList{u"1.5"_s, u"1.3"_s}
                                            << QStringList{u"12.00"_s, u"18.00"_s, u"30.00"_s, u"39.00"_s};
    QTest::newRow("dormitory price change") << u"dorm"_s << QStringList{u"10"_s, u"18"_s, u"100"_s, u"150"_s}
                                            << QStringList{u"2"_s, u"0.8"_s}
                                            << QStringList{u"8.00"_s, u"16.00"_s, u"50.00"_s, u"40.00"_s};
    // A price that can't be read removes only its own amount. The water use of 8.00 stays, and the
    // power side is calculated as usual.
    QTest::newRow("dormitory price not a number") << u"dorm"_s << QStringList{u"10"_s, u"18"_s, u"100"_s, u"150"_s}
                                                  << QStringList{u"abc"_s, u"1.3"_s}
                                                  << QStringList{u"8.00"_s, u"-"_s, u"50.00"_s, u"65.00"_s};
    // A reading that is text is not taken as 0, unlike a blank one. Neither the use nor the amount
    // can be formed for water, and power is again unaffected.
    QTest::newRow("dormitory reading not a number") << u"dorm"_s << QStringList{u"x"_s, u"18"_s, u"100"_s, u"150"_s}
                                                    << QStringList{u"1.5"_s, u"1.3"_s}
                                                    << QStringList{u"-"_s, u"-"_s, u"50.00"_s, u"65.00"_s};
    // One unit at 768.895 lies exactly halfway between two cents and must become 768.90. That
    // decimal has no exact binary form, so rounding the plain double product could fall to the
    // lower cent.
    QTest::newRow("dormitory half cent rounds up") << u"dorm"_s << QStringList{u"0"_s, u"1"_s, u"0"_s, u"0"_s}
                                                   << QStringList{u"768.895"_s, u"1"_s}
                                                   << QStringList{u"1.00"_s, u"768.90"_s, u"0.00"_s, u"-"_s};
    // The factory keeps the sign in the amount: -5 times 1.5 gives -7.50 and -20 times 1.3 gives
    // -26.00. The dormitory would show no amount for the same readings.
    QTest::newRow("factory negative: amount too") << u"factory"_s << QStringList{u"20"_s, u"15"_s, u"200"_s, u"180"_s}
                                                  << QStringList{u"1.5"_s, u"1.3"_s}
                                                  << QStringList{u"-5.00"_s, u"-7.50"_s, u"-20.00"_s, u"-26.00"_s};
    QTest::newRow("factory zero") << u"factory"_s << QStringList{u"7"_s, u"7"_s, u"9"_s, u"9"_s}
                                  << QStringList{u"1.5"_s, u"1.3"_s}
                                  << QStringList{u"0.00"_s, u"0.00"_s, u"0.00"_s, u"0.00"_s};
    QTest::newRow("factory only current") << u"factory"_s << QStringList{u""_s, u"4"_s, u""_s, u"10"_s}
                                          << QStringList{u"3"_s, u"0.5"_s}
                                          << QStringList{u"4.00"_s, u"12.00"_s, u"10.00"_s, u"5.00"_s};
    // A blank price counts as 0 and gives an amount of 0.00, where the unreadable price in the
    // dormitory row gives none.
    QTest::newRow("factory empty price") << u"factory"_s << QStringList{u"1"_s, u"4"_s, u"1"_s, u"11"_s}
                                         << QStringList{u""_s, u""_s}
                                         << QStringList{u"3.00"_s, u"0.00"_s, u"10.00"_s, u"0.00"_s};
}

// Runs each row through both calculations, the one behind the window and the one behind the stored
// values, against the same expected texts. If the two drifted apart, a user would see one amount
// while typing and find another after saving.
void TestUtilities::lineCalculation()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, readings);
    QFETCH(QStringList, prices);
    QFETCH(QStringList, expected);
    const TFacilityDocConsts &consts = kind == u"dorm"_s ? FacilityDocs::Dormitory : FacilityDocs::Factory;
    QVariantMap line{{u"bd_sf"_s, readings[0]}, {u"sj_sf"_s, readings[1]}, {u"bd_df"_s, readings[2]},
                     {u"sj_df"_s, readings[3]}};
    QVariantMap header;
    // The price sits in a different place for each kind: once in the header for all dormitory
    // lines, but in every single line for the factory.
    if (kind == u"dorm"_s)
        header = {{u"Shui"_s, prices[0]}, {u"Dian"_s, prices[1]}};
    else
        line.insert({{u"Shui"_s, prices[0]}, {u"Dian"_s, prices[1]}});
    // the window's calculation
    const QVariantMap out = FacilityDocs::CalculateLine(consts, line, header);
    auto shown = [&out](const QString &f) {
        const QVariant v = out.value(f);
        return v.isNull() || !v.isValid() ? u"-"_s : QString::number(v.toDouble(), 'f', 2);
    };
    const QString water = kind == u"dorm"_s ? u"ChaoChu_S_JE"_s : u"Shui_Je"_s;
    const QString power = kind == u"dorm"_s ? u"ChaoChu_D_JE"_s : u"Dian_Je"_s;
    QCOMPARE((QStringList{shown(u"chayi_sf_js"_s), shown(water), shown(u"chayi_df_js"_s), shown(power)}), expected);
    // the server's, which stores the values
    const UtilityCalc::TMeterLine l =
        kind == u"dorm"_s ? UtilityCalc::DormitoryLine(readings[0], readings[1], readings[2], readings[3], prices[0], prices[1])
                          : UtilityCalc::FactoryLine(readings[0], readings[1], readings[2], readings[3], prices[0], prices[1]);
    QCOMPARE((QStringList{opt(l.waterUse), opt(l.waterAmount), opt(l.powerUse), opt(l.powerAmount)}), expected);
}

void TestUtilities::goodsCode_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("next");
    QTest::newRow("first") << QStringList{} << u"HQ00001"_s;
    // The highest code counts and not the last in the list: 10 stands in the middle, and the next
    // is 11.
    QTest::newRow("follows highest") << QStringList{u"HQ00003"_s, u"HQ00010"_s, u"HQ00002"_s} << u"HQ00011"_s;
    // Only HQ followed by digits takes part. The lower-case hq00099 would otherwise lead to 100,
    // but the next code after HQ00005 is HQ00006.
    QTest::newRow("other forms ignored") << QStringList{u"HQ00005"_s, u"HQ9X"_s, u"hq00099"_s, u"AB12345"_s}
                                         << u"HQ00006"_s;
    QTest::newRow("from 9999 to 10000") << QStringList{u"HQ09999"_s} << u"HQ10000"_s;
    // Five digits are a minimum width and not a limit, so the number simply grows to six digits.
    QTest::newRow("past five digits") << QStringList{u"HQ99999"_s} << u"HQ100000"_s;
}

void TestUtilities::goodsCode()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, next);
    QCOMPARE(UtilityCalc::NextGoodsCode(codes), next);
}

// ---------------------------------------------------------------- the server method

// Each row: who acts, the state the maker's document is in, the action, and
// the answer: "done" or the start of the refusal. The state refusals come
// before the maker's; the supervisor passes the maker rule and alone deletes
// a void document; nobody edits, voids or deletes an audited one.
void TestUtilities::refusalOrder_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("answer");
    const QString maker = u"MG002"_s, other = u"MG003"_s, boss = u"MG417"_s;
    using A = FacilityDocs::TAction;
    // A plain struct keeps each case on one line. The answer is either the word done or the
    // beginning of the expected refusal. The narrow strings hold Chinese text as UTF-8, which is
    // why the loop below converts them with fromUtf8.
    struct Row {
        const char *name;
        QString user;
        const char *start;
        int action;
        const char *answer;
    };
    const Row rows[] = {
        {"maker edits new", maker, "new", A::Edit, "done"},
        {"maker voids new", maker, "new", A::Void, "done"},
        {"maker deletes new", maker, "new", A::Delete, "done"},
        {"maker edits audited", maker, "audited", A::Edit, "此单已审核,"},
        {"maker voids audited", maker, "audited", A::Void, "此单已审核,"},
        {"maker deletes audited", maker, "audited", A::Delete, "此单已审核,"},
        {"maker edits void", maker, "void", A::Edit, "此单已作废,"},
        {"maker voids void", maker, "void", A::Void, "此单已作废,"},
        {"maker deletes void", maker, "void", A::Delete, "此单已作废,"},
        {"other edits new", other, "new", A::Edit, "您没有权限编辑,"},
        {"other voids new", other, "new", A::Void, "您没有权限作废,"},
        {"other deletes new", other, "new", A::Delete, "您没有权限删除,"},
        {"other edits audited: state first", other, "audited", A::Edit, "此单已审核,"},
        {"other deletes void: state first", other, "void", A::Delete, "此单已作废,"},
        {"other audits new", other, "new", A::Audit, "done"},
        {"supervisor edits new", boss, "new", A::Edit, "done"},
        {"supervisor voids new", boss, "new", A::Void, "done"},
        {"supervisor edits audited", boss, "audited", A::Edit, "此单已审核,"},
        {"supervisor deletes audited", boss, "audited", A::Delete, "此单已审核,"},
        {"supervisor edits void", boss, "void", A::Edit, "此单已作废,"},
        {"supervisor deletes void", boss, "void", A::Delete, "done"},
        {"unaudit audited", maker, "audited", A::Unaudit, "done"},
        {"unaudit new", maker, "new", A::Unaudit, "此单未审核,"},
        {"audit void", maker, "void", A::Audit, "此单已作废,"},
        {"deductions by the maker", maker, "audited", A::Deductions, "对不起！您没有这个权限"},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.user << QString::fromUtf8(r.start) << r.action << QString::fromUtf8(r.answer);
}

// MG002 creates the document and brings it into the starting state, and only then does the row's
// user act. The dump is taken after that preparation, so it differs later only if the refused
// action wrote something. Header and lines are joined into one text to cover both tables.
void TestUtilities::refusalOrder()
{
    QFETCH(QString, user);
    QFETCH(QString, start);
    QFETCH(int, action);
    QFETCH(QString, answer);
    auto maker = client();
    const QString no = call(*maker, 8005, FacilityDocs::Add, {});
    // Each row runs on a fresh database, so the first document has the same number every time.
    QCOMPARE(no, u"SS24050001"_s);
    if (start == u"audited"_s)
        QCOMPARE(call(*maker, 8005, FacilityDocs::Audit, no), no);
    else if (start == u"void"_s)
        QCOMPARE(call(*maker, 8005, FacilityDocs::Void, no), no);
    const QString before = DumpTable(db(), u"H_SShe_SDian_Top"_s) + DumpTable(db(), u"H_SShe_SDian_Main"_s);
    auto c = client(user);
    QString reason;
    const QString got = call(*c, 8005, action, no, &reason);
    if (answer == u"done"_s) {
        // A successful action answers with the number of the document it was given and leaves the
        // reason empty.
        QVERIFY2(got == no, qPrintable(reason));
        QVERIFY(reason.isEmpty());
    } else {
        QVERIFY(got.isEmpty());
        // Only the beginning is compared, because the sentence goes on after the comma.
        QVERIFY2(reason.startsWith(answer), qPrintable(reason));
        QCOMPARE(DumpTable(db(), u"H_SShe_SDian_Top"_s) + DumpTable(db(), u"H_SShe_SDian_Main"_s), before);
    }
}

// Each kind of document has its own series. The factory document saved between two dormitory ones
// takes DD24050001, and the dormitory series goes on with SS24050002 as if nothing had come
// between.
void TestUtilities::numbersDrawnAtSave()
{
    auto c = client();
    QCOMPARE(call(*c, 8005, FacilityDocs::Add, {}), u"SS24050001"_s);
    QCOMPARE(call(*c, 8006, FacilityDocs::Add, {}, nullptr, {{u"JBR"_s, u"王抄表"_s}}, {}), u"DD24050001"_s);
    QCOMPARE(call(*c, 8005, FacilityDocs::Add, {}), u"SS24050002"_s);
    // A refused add draws no number: the next follows without a gap, and nothing is stored without one.
    QString reason;
    // The header has a clerk but no building, so the server refuses the add. The following add
    // gets SS24050003, which shows that the refused one used up no number.
    QVERIFY(call(*c, 8005, FacilityDocs::Add, {}, &reason, {{u"JBR"_s, u"王抄表"_s}}).isEmpty());
    QCOMPARE(reason, u"栋别不能为空"_s);
    QCOMPARE(call(*c, 8005, FacilityDocs::Add, {}), u"SS24050003"_s);
    // coalesce makes the count catch a null number as well as an empty one.
    QCOMPARE(db().Scalar(u"select count(*) from H_SShe_SDian_Top where coalesce(H_NO, '') = ''"_s).toInt(), 0);
    // the maker is the session's user, whatever the client sends
    QVariantMap h = dormHeader();
    // Sends another user's name and code as the maker. The stored row must still name the user who
    // signed in on this connection.
    h.insert(u"ZDR"_s, u"冒名"_s);
    h.insert(u"zdr_bh"_s, u"MG003"_s);
    const QString no = call(*c, 8005, FacilityDocs::Add, {}, nullptr, h);
    QCOMPARE(db().Scalar(u"select zdr_bh from H_SShe_SDian_Top where H_NO = :no"_s, {{u"no"_s, no}}).toString(),
             u"MG002"_s);
    QCOMPARE(db().Scalar(u"select ZDR from H_SShe_SDian_Top where H_NO = :no"_s, {{u"no"_s, no}}).toString(), u"张三"_s);
}

void TestUtilities::storedValuesComputedByServer()
{
    auto c = client();
    QVariantList lines = dormLines();
    QVariantMap first = lines[0].toMap();
    first.insert(u"chayi_sf"_s, 999);        // what a client claims is ignored
    first.insert(u"ChaoChu_S_JE_S"_s, 999);
    lines[0] = first;
    const QString no = call(*c, 8005, FacilityDocs::Add, {}, nullptr, dormHeader(), lines);
    // Ordering by room makes row 0 room 101 and row 1 room 102, whatever order the database would
    // return by itself. The value positions below follow the select list, so 0 is the room and 1
    // the water use.
    const TResultSet rs = TADOQuery::Fetch(
        db(), u"select F_Hao, chayi_sf, ChaoChu_S_JE_S, chayi_df, ChaoChu_D_JE_S from H_SShe_SDian_Main "
              "where H_NO = :no order by F_Hao"_s, {{u"no"_s, no}});
    QCOMPARE(rs.rows.size(), 2);
    QCOMPARE(rs.rows[0].value(1).toDouble(), 8.0);
    QCOMPARE(rs.rows[0].value(2).toDouble(), 12.0);
    QCOMPARE(rs.rows[0].value(3).toDouble(), 50.0);
    QCOMPARE(rs.rows[0].value(4).toDouble(), 65.0);
    QCOMPARE(rs.rows[1].value(1).toDouble(), -5.0);     // negative consumption stored
    QVERIFY(rs.rows[1].value(2).isNull());               // with no amount
    QCOMPARE(rs.rows[1].value(3).toDouble(), 0.0);
    QVERIFY(rs.rows[1].value(4).isNull());
    // the report's view shows what was saved
    QCOMPARE(db().Scalar(u"select sum(ChaoChu_D_JE_S) from H_SShe_SDian_View where H_NO = :no"_s, {{u"no"_s, no}})
                 .toDouble(),
             65.0);
    // the factory building: amounts at each line's own price, negative too
    const QVariantList factory{
        QVariantMap{{u"F_Hao"_s, u"厂房A栋总表"_s}, {u"Dian"_s, u"1.2"_s}, {u"bd_df"_s, u"100"_s}, {u"sj_df"_s, u"90"_s},
                    {u"Shui"_s, u"3"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"5"_s}},
        QVariantMap{{u"F_Hao"_s, u"厂房B栋总表"_s}, {u"Dian"_s, u"0.8"_s}, {u"bd_df"_s, u"0"_s}, {u"sj_df"_s, u"10"_s}}};
    const QString dd = call(*c, 8006, FacilityDocs::Add, {}, nullptr, {{u"JBR"_s, u"王抄表"_s}}, factory);
    QCOMPARE(db().Scalar(u"select sum(Dian_Je_X) from H_ChangFang_DSH_GL_Main where H_NO = :no"_s, {{u"no"_s, dd}})
                 .toDouble(),
             -12.0 + 8.0);
    QCOMPARE(db().Scalar(u"select sum(Shui_Je_X) from H_ChangFang_DSH_GL_Main where H_NO = :no"_s, {{u"no"_s, dd}})
                 .toDouble(),
             12.0);
}

// The stored consumption is the difference of the readings as typed, and the
// amount their product with the price, without binary error (1420, not
// 1420.000001); a usage may stay negative. Read back from the database.
void TestUtilities::metersStoredAsTyped_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("use");
    QTest::addColumn<double>("amount");   // NaN: none
    // A double column can't hold null, so NaN marks the rows that expect no stored amount.
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("dormitory 1000 to 2420") << 8005 << u"1000"_s << u"2420"_s << u"1.3"_s << 1420.0 << 1846.0;
    // Subtracting these two readings as doubles gives slightly less than 0.1. The row passes only
    // if the difference is formed in decimal, and the amount follows as 0.1 * 1.3 = 0.13.
    QTest::newRow("dormitory decimals") << 8005 << u"100.7"_s << u"100.8"_s << u"1.3"_s << 0.1 << 0.13;
    QTest::newRow("dormitory 0.1 + 0.2") << 8005 << u"0.1"_s << u"0.4"_s << u"1.5"_s << 0.3 << 0.45;
    QTest::newRow("dormitory negative: no amount") << 8005 << u"2420"_s << u"1000"_s << u"1.3"_s << -1420.0 << none;
    QTest::newRow("factory 2500") << 8006 << u"10000"_s << u"12500"_s << u"0.8"_s << 2500.0 << 2000.0;
    QTest::newRow("factory 1200") << 8006 << u"3800"_s << u"5000"_s << u"1.1"_s << 1200.0 << 1320.0;
    // Needs exact decimals in both steps: 14845.7 - 12345.6 = 2500.1, and then 2500.1 * 0.1 =
    // 250.01.
    QTest::newRow("factory decimals") << 8006 << u"12345.6"_s << u"14845.7"_s << u"0.1"_s << 2500.1 << 250.01;
    QTest::newRow("factory negative: amount too") << 8006 << u"5000"_s << u"3800"_s << u"1.1"_s << -1200.0 << -1320.0;
}

// Only the power columns are filled, since one pair of readings is enough to follow a value from
// the typed text into the database. The price goes into the header for the dormitory and into the
// line for the factory.
void TestUtilities::metersStoredAsTyped()
{
    QFETCH(int, funcId);
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(QString, price);
    QFETCH(double, use);
    QFETCH(double, amount);
    auto c = client();
    const bool dorm = funcId == 8005;
    QVariantMap line{{u"F_Hao"_s, u"101"_s}, {u"bd_df"_s, previous}, {u"sj_df"_s, current}};
    QVariantMap header = dormHeader();
    if (dorm)
        header.insert(u"Dian"_s, price);
    else
        line.insert(u"Dian"_s, price);
    QString reason;
    const QString no = call(*c, funcId, FacilityDocs::Add, {}, &reason, dorm ? header : QVariantMap{{u"JBR"_s, u"王抄表"_s}},
                            {line});
    QVERIFY2(!no.isEmpty(), qPrintable(reason));
    const TResultSet rs = TADOQuery::Fetch(
        db(), dorm ? u"select chayi_df, ChaoChu_D_JE_S from H_SShe_SDian_Main where H_NO = :no"_s
                   : u"select chayi_df, Dian_Je_X from H_ChangFang_DSH_GL_Main where H_NO = :no"_s,
        {{u"no"_s, no}});
    QCOMPARE(rs.rows.size(), 1);
    // Exactly the decimal value: every digit a double holds.
    auto exact = [](double d) { return QString::number(d, 'g', 17); };
    QCOMPARE(exact(rs.rows[0].value(0).toDouble()), exact(use));
    // NaN is not equal even to itself, so the rows without an amount have to be recognised with
    // isnan and checked for null.
    if (std::isnan(amount))
        QVERIFY(rs.rows[0].value(1).isNull());
    else
        QCOMPARE(exact(rs.rows[0].value(1).toDouble()), exact(amount));
}

// A line added and left empty (only the number and the deduction flag the
// window gives it) is not stored; the typed lines are, with their number.
void TestUtilities::emptyLinesDropped_data()
{
    QTest::addColumn<int>("funcId");
    QTest::newRow("dormitory") << 8005;
    QTest::newRow("factory") << 8006;
}

void TestUtilities::emptyLinesDropped()
{
    QFETCH(int, funcId);
    auto c = client();
    const bool dorm = funcId == 8005;
    // Three lines are sent and one is stored. The first has only a placeholder number, the flag
    // and a null room, and the third has a remark made of blanks, so neither counts as typed. The
    // good line stands between them, which shows that dropping lines does not end at the first
    // empty one.
    const QVariantList lines{QVariantMap{{u"H_NO"_s, u"自动编号"_s}, {u"Falt"_s, u"N"_s}, {u"F_Hao"_s, QString()}},
                             QVariantMap{{u"F_Hao"_s, u"101"_s}, {u"bd_df"_s, u"1"_s}, {u"sj_df"_s, u"2"_s}},
                             QVariantMap{{u"H_NO"_s, QString()}, {u"Falt"_s, u"N"_s}, {u"bz"_s, u"  "_s}}};
    QString reason;
    const QString no = call(*c, funcId, FacilityDocs::Add, {}, &reason, dorm ? dormHeader() : QVariantMap{{u"JBR"_s, u"王抄表"_s}},
                            lines);
    QVERIFY2(!no.isEmpty(), qPrintable(reason));
    const QString table = dorm ? u"H_SShe_SDian_Main"_s : u"H_ChangFang_DSH_GL_Main"_s;
    // A table name can't be bound as a parameter, so it is joined into the text from the two
    // constants above. The document number is bound.
    const TResultSet rs = TADOQuery::Fetch(db(), u"select F_Hao from "_s + table + u" where H_NO = :no"_s, {{u"no"_s, no}});
    QCOMPARE(rs.rows.size(), 1);
    QCOMPARE(rs.rows[0].value(0).toString(), u"101"_s);
}

void TestUtilities::badValuesRefused_data()
{
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QVariantList>("lines");
    QTest::addColumn<QString>("reason");
    QVariantMap badPrice = dormHeader();
    badPrice.insert(u"Dian"_s, u"一块三"_s);
    QTest::newRow("price not a number") << badPrice << dormLines() << u"电单价/度必须是数字：一块三"_s;
    QTest::newRow("reading not a number")
        << dormHeader() << QVariantList{QVariantMap{{u"F_Hao"_s, u"101"_s}, {u"sj_df"_s, u"1'0"_s}}}
        << u"第 1 行：电费本月抄表必须是数字：1'0"_s;
    QVariantMap noClerk = dormHeader();
    // Removes the key altogether, so a missing field has to be treated like one left blank.
    noClerk.remove(u"JBR"_s);
    QTest::newRow("no clerk") << noClerk << dormLines() << u"录入员不能为空"_s;
}

// Sends the same bad input once as an add and once as an edit of an existing document, and expects
// the same sentence from both. Since call() supplies a current mark, the edit reaches the check of
// the values. The dump covers header and lines, so it shows that the edit did not replace the old
// lines before failing.
void TestUtilities::badValuesRefused()
{
    QFETCH(QVariantMap, header);
    QFETCH(QVariantList, lines);
    QFETCH(QString, reason);
    auto c = client();
    const QString existing = call(*c, 8005, FacilityDocs::Add, {});
    const QString before = DumpTable(db(), u"H_SShe_SDian_Top"_s) + DumpTable(db(), u"H_SShe_SDian_Main"_s);
    // The enumerators are converted to int so that the braced list has the one type that call()
    // expects.
    for (int action : {int(FacilityDocs::Add), int(FacilityDocs::Edit)}) {
        QString got;
        QVERIFY(call(*c, 8005, action, action == FacilityDocs::Add ? QString() : existing, &got, header, lines)
                    .isEmpty());
        QCOMPARE(got, reason);
        QCOMPARE(DumpTable(db(), u"H_SShe_SDian_Top"_s) + DumpTable(db(), u"H_SShe_SDian_Main"_s), before);
    }
}

// The privileged code changes the deduction columns of an audited document and
// nothing else; no one else may, and it may not on an unaudited document.
void TestUtilities::deductionEdit_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("audited");
    QTest::addColumn<bool>("done");
    QTest::newRow("privileged, audited") << u"MA-284"_s << true << true;
    QTest::newRow("privileged, unaudited") << u"MA-284"_s << false << false;
    // The supervisor passes the maker rule elsewhere but is refused here, because the deduction
    // edit goes by the privileged code alone.
    QTest::newRow("supervisor, audited") << u"MG417"_s << true << false;
    QTest::newRow("maker, audited") << u"MG002"_s << true << false;
}

void TestUtilities::deductionEdit()
{
    QFETCH(QString, user);
    QFETCH(bool, audited);
    QFETCH(bool, done);
    auto maker = client();
    const QString no = call(*maker, 8005, FacilityDocs::Add, {});
    if (audited)
        call(*maker, 8005, FacilityDocs::Audit, no);
    // The last argument leaves the change mark out of the dump. The mark moves with a successful
    // deduction edit, so with it the comparison of the header further down would fail although no
    // field had changed.
    const QString headerBefore = DumpTable(db(), u"H_SShe_SDian_Top"_s, false);
    const QString linesBefore = DumpTable(db(), u"H_SShe_SDian_Main"_s);
    // The lowest id belongs to the line stored first, room 101. Its current power reading is 150,
    // the value checked after the edit.
    const int id = db().Scalar(u"select min(id) from H_SShe_SDian_Main where H_NO = :no"_s, {{u"no"_s, no}}).toInt();
    QVariantMap header = dormHeader();
    header.insert(u"Dian"_s, u"9.9"_s);   // an attempt on the header is not taken
    // Mixes two columns the edit may change with a reading it may not. After a successful call
    // Falt and wxf carry the new values while sj_df is still 150.
    const QVariantList lines{QVariantMap{{u"id"_s, id}, {u"Falt"_s, u"Y"_s}, {u"wxf"_s, u"张三,李四"_s},
                                         {u"sj_df"_s, u"9999"_s}}};
    auto c = client(user);
    QString reason;
    const QString got = call(*c, 8005, FacilityDocs::Deductions, no, &reason, header, lines);
    QCOMPARE(!got.isEmpty(), done);
    // The header's fields stay as they were (its change mark moves with the edit).
    QCOMPARE(DumpTable(db(), u"H_SShe_SDian_Top"_s, false), headerBefore);
    // The refused rows end here. What follows needs a document whose first line already carries
    // the flag Y.
    if (!done) {
        QVERIFY(!reason.isEmpty());
        QCOMPARE(DumpTable(db(), u"H_SShe_SDian_Main"_s), linesBefore);
        return;
    }
    const TResultSet rs = TADOQuery::Fetch(db(), u"select Falt, wxf, sj_df from H_SShe_SDian_Main where id = :id"_s,
                                           {{u"id"_s, id}});
    QCOMPARE(rs.rows[0].value(0).toString(), u"Y"_s);
    QCOMPARE(rs.rows[0].value(1).toString(), u"张三,李四"_s);
    QCOMPARE(rs.rows[0].value(2).toDouble(), 150.0);
    // a line of another document is refused and nothing changes
    const QString other = call(*maker, 8005, FacilityDocs::Add, {});
    const int otherId =
        db().Scalar(u"select min(id) from H_SShe_SDian_Main where H_NO = :no"_s, {{u"no"_s, other}}).toInt();
    const QString all = DumpTable(db(), u"H_SShe_SDian_Main"_s);
    // The first line of this call is valid and would turn the flag from Y back to N, while the
    // second belongs to another document. As the dump stays the same, the valid line was not
    // written either: the call takes all its lines or none.
    QVERIFY(call(*c, 8005, FacilityDocs::Deductions, no, &reason, header,
                 {QVariantMap{{u"id"_s, id}, {u"Falt"_s, u"N"_s}}, QVariantMap{{u"id"_s, otherId}, {u"Falt"_s, u"Y"_s}}})
                .isEmpty());
    QCOMPARE(DumpTable(db(), u"H_SShe_SDian_Main"_s), all);
}

// Asks the provider directly, without a window. The search text is used as a LIKE pattern with
// percent signs on both sides, so a part of the clerk's name finds both documents. Text that
// contains quotes is compared as plain text and matches none.
void TestUtilities::findTextWithQuotes()
{
    auto c = client();
    call(*c, 8005, FacilityDocs::Add, {});
    call(*c, 8005, FacilityDocs::Add, {});
    const TResultSet found = c->OpenProvider(u"DP_SShe_SDian"_s, u"Field"_s, {{u"col"_s, u"JBR"_s}, {u"t"_s, u"%王%"_s}});
    QCOMPARE(found.rows.size(), 2);
    const TResultSet none = c->OpenProvider(u"DP_SShe_SDian"_s, u"Field"_s,
                                            {{u"col"_s, u"JBR"_s}, {u"t"_s, u"%' or '1'='1%"_s}});
    QCOMPARE(none.rows.size(), 0);
    // The column to search in can't be bound like the text, so it is held to a different rule: a
    // value that names no column raises an exception instead of returning rows.
    QVERIFY_THROWS_EXCEPTION(std::exception, c->OpenProvider(u"DP_SShe_SDian"_s, u"Field"_s,
                                                              {{u"col"_s, u"ZT) or (1=1"_s}, {u"t"_s, u"%"_s}}));
    // a period includes its whole last day
    const TResultSet day = c->OpenProvider(u"DP_SShe_SDian"_s, u"Dates"_s,
                                           {{u"d1"_s, u"2024-05-15"_s}, {u"d2"_s, u"2024-05-16"_s}});
    QCOMPARE(day.rows.size(), 2);
}

// ---------------------------------------------------------------- the windows

void TestUtilities::dormitorySaveThroughWindow()
{
    TMessageRecorder messages;
    auto *w = open<TW_SShe_SDian>();
    QAbstractItemModelTester check(w->CDM, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With no document stored the state field is blank. It gets its text once a document is shown.
    QVERIFY(w->DBEdit10->text().isEmpty());
    w->SpeedButton1Click();
    QVERIFY(w->IsEditing());
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    QCOMPARE(w->HeaderText(u"Dian"_s), u"1.3"_s);
    QCOMPARE(w->HeaderText(u"Shui"_s), u"1.5"_s);
    QCOMPARE(w->HeaderText(u"ZDR"_s), u"张三"_s);
    w->SetHeaderText(u"JBR"_s, u"王抄表"_s);
    // Saving without a building only brings a message. The window has to stay in edit mode, as the
    // rest of the test goes on filling in the same document.
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"栋别不能为空"_s));
    QVERIFY(w->IsEditing());
    w->SetHeaderText(u"Dong"_s, u"宿舍B栋"_s);
    w->SpeedButton13Click();
    w->CDM->SetValue(0, u"F_Hao"_s, u"201"_s);
    w->CDM->SetValue(0, u"bd_df"_s, u"100"_s);
    w->CDM->SetValue(0, u"sj_df"_s, u"120"_s);
    // 120 - 100 = 20 units at the header's 1.3 give 26. After the header price changes to 2 the
    // same line must show 40 without being touched, because a dormitory line takes its price from
    // the header.
    QCOMPARE(w->CDM->Value(0, u"ChaoChu_D_JE"_s).toDouble(), 26.0);
    // a price typed into the header applies at once
    w->SetHeaderText(u"Dian"_s, u"2"_s);
    QCOMPARE(w->CDM->Value(0, u"ChaoChu_D_JE"_s).toDouble(), 40.0);
    messages.Clear();
    w->SpeedButton5Click();
    QVERIFY2(messages.Saw(u"数据保存成功！"_s), qPrintable(messages.Texts().join(u'|')));
    QVERIFY(!w->IsEditing());
    QCOMPARE(w->DocNo(), u"SS24050001"_s);
    QCOMPARE(w->DBEdit10->text(), u"未审核"_s);
    // The stored amount is 40, from the price as it stood at the save, and not the 26 shown
    // earlier.
    QCOMPARE(db().Scalar(u"select ChaoChu_D_JE_S from H_SShe_SDian_Main where H_NO = 'SS24050001'"_s).toDouble(), 40.0);
    QCOMPARE(db().Scalar(u"select Dong from H_SShe_SDian_Top where H_NO = 'SS24050001'"_s).toString(), u"宿舍B栋"_s);
    // One log row for the document, so the first attempt, which was refused for the missing
    // building, left no entry under this number.
    QCOMPARE(db().Scalar(u"select count(*) from wwl_xtrj_log where jhbh = 'SS24050001'"_s).toInt(), 1);
    Shot(w, u"dormitory"_s);
    // Auditing moves the document to its other state at once, and the two buttons swap: undoing
    // the audit becomes possible and auditing again does not.
    w->ShenHeYesClick();
    QCOMPARE(w->DBEdit10->text(), u"已审核"_s);
    QVERIFY(w->ShenHeNo->isEnabled());
    QVERIFY(!w->ShenHeYes->isEnabled());
}

// The database refuses the second line: the server rolls back, the window says
// the save failed (never "数据保存成功！"), stays editing and keeps the input.
void TestUtilities::failedApplyReportedAsFailed()
{
    TMessageRecorder messages;
    // The trigger lets room 101 pass and stops room 102. The failure thus comes when the header
    // and a first line have already been inserted, and the two zero counts below can only hold if
    // the whole save was rolled back.
    db().Execute(TestDb::Sql(u"create trigger no_second_line before insert on H_SShe_SDian_Main when new.F_Hao = '102' "
                             "begin select raise(abort, 'injected failure'); end"_s));
    auto *w = open<TW_SShe_SDian>();
    w->SpeedButton1Click();
    w->SetHeaderText(u"JBR"_s, u"王抄表"_s);
    w->SetHeaderText(u"Dong"_s, u"宿舍A栋"_s);
    w->SetHeaderText(u"BZ"_s, u"保留我"_s);
    w->AppendLine({{u"F_Hao"_s, u"101"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"2"_s}});
    w->AppendLine({{u"F_Hao"_s, u"102"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"3"_s}});
    const TSaveResult r = w->SaveDoc();
    QVERIFY(r.IsFailed());
    QVERIFY(!messages.Saw(u"数据保存成功！"_s));
    // The program's sentence alone; the database's words only under the details.
    QCOMPARE(messages.Texts(), QStringList{u"数据保存不成功,请重新录入！"_s});
    QVERIFY(messages.Messages().first().details.contains(u"injected failure"_s));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"BZ"_s), u"保留我"_s);
    QCOMPARE(w->CDM->RecordCount(), 2);
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    QCOMPARE(db().Scalar(u"select count(*) from H_SShe_SDian_Top"_s).toInt(), 0);
    QCOMPARE(db().Scalar(u"select count(*) from H_SShe_SDian_Main"_s).toInt(), 0);
    // mended, the same input saves under the first number
    db().Execute(TestDb::Sql(u"drop trigger no_second_line"_s));
    messages.Clear();
    // Saves again from the same window without retyping anything. Getting SS24050001 shows that
    // the failed attempt did not use up the number.
    QVERIFY(w->SaveDoc().IsDone());
    QCOMPARE(w->DocNo(), u"SS24050001"_s);
    QCOMPARE(db().Scalar(u"select count(*) from H_SShe_SDian_Main where H_NO = 'SS24050001'"_s).toInt(), 2);
    // an edit refused by the server (made audited behind the window's back) keeps the edit
    w->SpeedButton2Click();
    QVERIFY(w->IsEditing());
    // Marks the document as audited directly in the database, so the window still takes it for an
    // open one. The refusal has to come from the server, and the old remark must still be stored
    // afterwards.
    db().Execute(u"update H_SShe_SDian_Top set ZT = 'Y'"_s);
    w->SetHeaderText(u"BZ"_s, u"改了"_s);
    messages.Clear();
    QVERIFY(!w->SaveDoc());
    QVERIFY(messages.Texts().join(u'|').startsWith(u"数据保存不成功,请重新编辑！"_s));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"BZ"_s), u"改了"_s);
    QCOMPARE(db().Scalar(u"select BZ from H_SShe_SDian_Top"_s).toString(), u"保留我"_s);
    // Leaves edit mode without saving, so the next step can begin a new document in the same
    // window.
    w->DiscardUnsavedInput();
    // the server gone: reported as failed
    w->SpeedButton1Click();
    w->SetHeaderText(u"JBR"_s, u"王抄表"_s);
    w->SetHeaderText(u"Dong"_s, u"宿舍A栋"_s);
    // Closes the client's side first and then destroys the server, so the following save finds
    // nobody to talk to. It must end as a failure with the input kept, like a refusal, and not as
    // a success or an exception.
    fm_data->Socket->Close();
    m_server.reset();
    messages.Clear();
    QVERIFY(!w->SaveDoc());
    QVERIFY(!messages.Saw(u"数据保存成功！"_s));
    QVERIFY(w->IsEditing());
    w->DiscardUnsavedInput();
}

void TestUtilities::badInputInWindow()
{
    TMessageRecorder messages;
    auto *w = open<TW_SShe_SDian>();
    w->SpeedButton1Click();
    w->SetHeaderText(u"JBR"_s, u"王抄表"_s);
    w->SetHeaderText(u"Dong"_s, u"宿舍A栋"_s);
    w->SetHeaderText(u"Dian"_s, u"一块三"_s);
    w->AppendLine({{u"F_Hao"_s, u"101"_s}, {u"bd_df"_s, u"1"_s}, {u"sj_df"_s, u"3"_s}});
    QVERIFY(w->CDM->Value(0, u"ChaoChu_D_JE"_s).isNull());   // no amount, no crash
    w->SpeedButton5Click();
    QVERIFY2(messages.Saw(u"电单价/度必须是数字"_s), qPrintable(messages.Texts().join(u'|')));
    QVERIFY(w->IsEditing());
    w->SetHeaderText(u"Dian"_s, u"1.3"_s);
    // the grid does not take a reading that is not a number
    const int col = w->DBGridEh1->ColumnByField(u"sj_df"_s);
    QVERIFY(col >= 0);
    const QModelIndex cell = w->DBGridEh1->model()->index(0, col);
    w->DBGridEh1->model()->setData(cell, u"abc"_s);
    QCOMPARE(w->CDM->Value(0, u"sj_df"_s).toString(), u"3"_s);
    // one put in by other means is refused at save with a clear message
    w->CDM->SetValue(0, u"sj_df"_s, u"abc"_s);
    messages.Clear();
    w->SpeedButton5Click();
    QVERIFY2(messages.Texts().join(u'|').contains(u"第 1 行的 电费本月抄表 不是有效的数字"_s),
             qPrintable(messages.Texts().join(u'|')));
    QVERIFY(w->IsEditing());
    // a negative consumption is taken
    w->CDM->SetValue(0, u"sj_df"_s, u"0"_s);
    messages.Clear();
    QVERIFY(w->SaveDoc().IsDone());
    QCOMPARE(db().Scalar(u"select chayi_df from H_SShe_SDian_Main"_s).toDouble(), -1.0);
    // in browse mode the lines take no typing
    const QModelIndex browseCell = w->DBGridEh1->model()->index(0, w->DBGridEh1->ColumnByField(u"F_Hao"_s));
    w->DBGridEh1->model()->setData(browseCell, u"999"_s);
    QCOMPARE(w->CDM->Value(0, u"F_Hao"_s).toString(), u"101"_s);
}

// The document is stored by MG002 before the login changes, so MG003 opens the window on a
// document made by someone else. The edit button must refuse before edit mode begins, with the
// document's number in the sentence.
void TestUtilities::windowRefusalMessages()
{
    TMessageRecorder messages;
    auto c = client();
    const QString no = call(*c, 8005, FacilityDocs::Add, {});
    login(u"MG003"_s, u"李四"_s);
    auto *w = open<TW_SShe_SDian>();
    QCOMPARE(w->DocNo(), no);
    w->SpeedButton2Click();
    QVERIFY(messages.Saw(u"您没有权限编辑, 宿舍电水录入单编号为 "_s + no + u"。"_s));
    QVERIFY(!w->IsEditing());
    messages.Clear();
    w->SpeedButton4Click();
    QCOMPARE(messages.Messages().value(0).caption, u"提示"_s);
    // The maker audits the document while the window is already showing it as open. The next click
    // is refused because of the audit and no longer because of the maker, so the current state is
    // asked for and the state comes before the maker rule.
    call(*c, 8005, FacilityDocs::Audit, no);
    messages.Clear();
    w->SpeedButton3Click();
    QVERIFY(messages.Saw(u"此单已审核, 宿舍电水录入单编号为 "_s + no + u" 不能作废。"_s));
    QCOMPARE(db().Scalar(u"select ZF from H_SShe_SDian_Top"_s).toString(), u"N"_s);
}

void TestUtilities::privilegedDeductionInWindow()
{
    TMessageRecorder messages;
    auto c = client();
    const QString no = call(*c, 8005, FacilityDocs::Add, {});
    call(*c, 8005, FacilityDocs::Audit, no);
    login(u"MA-284"_s, u"王扣款"_s);
    auto *w = open<TW_SShe_SDian>();
    // The ordinary edit button leads into the deduction edit when the privileged code meets an
    // audited document. Any other user would get the refusal for an audited document here.
    w->SpeedButton2Click();
    QVERIFY(w->IsEditing());
    QVERIFY(w->IsDeductionEdit());
    QVERIFY(!w->Panel1->isEnabled());   // the header of an audited document stays
    // In this mode the flag column takes input while the room column does not. Both are found by
    // field name, so the order of the columns does not matter.
    const int falt = w->DBGridEh1->ColumnByField(u"Falt"_s);
    const int room = w->DBGridEh1->ColumnByField(u"F_Hao"_s);
    QVERIFY(!w->DBGridEh1->Column(falt).ReadOnly);
    QVERIFY(w->DBGridEh1->Column(room).ReadOnly);
    w->CDM->SetValue(0, u"Falt"_s, u"Y"_s);
    w->CDM->SetValue(0, u"wxf"_s, u"李四"_s);
    QVERIFY(w->SaveDoc().IsDone());
    QVERIFY(!w->IsDeductionEdit());
    // One of the two lines was changed. The count of 1 shows that the change was stored and that
    // it did not spread to the other line.
    QCOMPARE(db().Scalar(u"select count(*) from H_SShe_SDian_Main where Falt = 'Y' and wxf = '李四'"_s).toInt(), 1);
    QCOMPARE(w->DBEdit10->text(), u"已审核"_s);
    Shot(w, u"dormitory_deduction"_s);
}

void TestUtilities::factorySaveAndFind()
{
    TMessageRecorder messages;
    auto *w = open<TW_ChFDSh_GL>();
    w->SpeedButton1Click();
    QCOMPARE(w->DocNo(), u"自动编号"_s);
    QCOMPARE(w->HeaderText(u"zdr_bh"_s), u"MG002"_s);
    w->SpeedButton5Click();
    QVERIFY(messages.Saw(u"经办人不能为空"_s));
    w->SetHeaderText(u"JBR"_s, u"王抄表"_s);
    w->AppendLine({{u"F_Hao"_s, u"厂房A栋总表"_s}, {u"Dian"_s, u"1.2"_s}, {u"bd_df"_s, u"100"_s}, {u"sj_df"_s, u"90"_s}});
    w->AppendLine({{u"F_Hao"_s, u"厂房B栋总表"_s}, {u"Dian"_s, u"0.8"_s}, {u"bd_df"_s, u"0"_s}, {u"sj_df"_s, u"10"_s}});
    // The factory window shows a negative amount while typing: (90 - 100) * 1.2 = -12. The second
    // line gives 10 * 0.8 = 8 at its own price.
    QCOMPARE(w->CDM->Value(0, u"Dian_Je"_s).toDouble(), -12.0);
    QCOMPARE(w->CDM->Value(1, u"Dian_Je"_s).toDouble(), 8.0);
    messages.Clear();
    QVERIFY(w->SaveDoc().IsDone());
    QCOMPARE(w->DocNo(), u"DD24050001"_s);
    QCOMPARE(db().Scalar(u"select count(*) from H_ChangFang_DSH_GL_Main where H_NO = 'DD24050001'"_s).toInt(), 2);
    Shot(w, u"factory"_s);
    // an edit keeps the number
    w->SpeedButton2Click();
    w->SetHeaderText(u"BZ"_s, u"复核"_s);
    QVERIFY(w->SaveDoc().IsDone());
    QCOMPARE(w->DocNo(), u"DD24050001"_s);
    // Still two lines after the edit. Had the edit added its lines to the stored ones instead of
    // replacing them, there would be four.
    QCOMPARE(db().Scalar(u"select count(*) from H_ChangFang_DSH_GL_Main where H_NO = 'DD24050001'"_s).toInt(), 2);
    // the find dialog: a quote in the text is only a quote; the state and date lists
    TFacilityFindForm find(w);
    find.ComboBox1->setCurrentIndex(2);   // 录入员
    find.Edit1->setText(u"王'"_s);
    QVERIFY(find.RunMode(TFacilityFindForm::FieldSearch));
    QCOMPARE(w->HeaderList->RecordCount(), 0);
    find.Edit1->setText(u"王"_s);
    QVERIFY(find.RunMode(TFacilityFindForm::FieldSearch));
    QCOMPARE(w->HeaderList->RecordCount(), 1);
    // Each mode replaces the result of the one before. The search for void documents empties the
    // list, and the one for unaudited documents fills it again and brings the window back to the
    // document.
    QVERIFY(find.RunMode(TFacilityFindForm::Void));
    QCOMPARE(w->HeaderList->RecordCount(), 0);
    QVERIFY(find.RunMode(TFacilityFindForm::Unaudited));
    QCOMPARE(w->HeaderList->RecordCount(), 1);
    QCOMPARE(w->DocNo(), u"DD24050001"_s);
    // both ends of a period count, the whole last day
    find.DateTimePicker1->setDate(QDate::currentDate());
    find.DateTimePicker2->setDate(QDate::currentDate());
    QVERIFY(find.RunMode(TFacilityFindForm::DateRange));
    QCOMPARE(w->HeaderList->RecordCount(), 1);
    Shot(&find, u"factory_find"_s);
}

// Cancel has to stop the close, so close() returns false and the window goes on editing. No lets
// it close, and nothing is stored. The answers are set beforehand because the question is asked
// inside close().
void TestUtilities::closeWhileEditingAsks()
{
    TMessageRecorder messages;
    auto *w = open<TW_ChFDSh_GL>();
    w->SpeedButton1Click();
    messages.Answer(QMessageBox::Cancel);   // stay
    QVERIFY(!w->close());
    QVERIFY(messages.Saw(u"数据已修改但尚未保存，是否保存？"_s));
    QVERIFY(w->IsEditing());
    messages.Answer(QMessageBox::No);       // discard
    QVERIFY(w->close());
    QCOMPARE(db().Scalar(u"select count(*) from H_ChangFang_DSH_GL_Top"_s).toInt(), 0);
}

// The report lists the saved lines of a period, of every building or one, and
// sums what the documents stored.
void TestUtilities::dormitoryReport()
{
    auto c = client();
    call(*c, 8005, FacilityDocs::Add, {});   // 宿舍A栋
    QVariantMap b = dormHeader();
    b.insert(u"Dong"_s, u"宿舍B栋"_s);
    call(*c, 8005, FacilityDocs::Add, {}, nullptr, b);
    // A third document is saved and then voided. Its two lines would make six with the others, so
    // the count of four shows that they are left out.
    const QString voided = call(*c, 8005, FacilityDocs::Add, {});
    call(*c, 8005, FacilityDocs::Void, voided);
    auto *w = new TFacilityReportWindow(FacilityReports::TH_SShe_SuiDian_BB);
    m_windows << w;
    w->resize(1200, 500);
    w->show();
    QCOMPARE(w->windowTitle(), u"宿舍电水管理报表(ID.8007)"_s);
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->DateTimePicker1->setDate(QDate(2024, 5, 1));
    // The period ends on the day of the documents, which are stamped 09:30. They appear only
    // because the last day counts as a whole.
    w->DateTimePicker2->setDate(QDate(2024, 5, 15));
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 4);   // two documents of two lines; the void one left out
    w->ComboBox1->setCurrentText(u"宿舍B栋"_s);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 2);
    double amount = 0;
    // Room 102 has no amount, and a null converts to 0, so the total of the building's two lines
    // is the 65.00 of room 101.
    for (int r = 0; r < w->ResultSet()->RecordCount(); ++r)
        amount += w->ResultSet()->Value(r, u"ChaoChu_D_JE_S"_s).toDouble();
    QCOMPARE(amount, 65.0);
    Shot(w, u"dormitory_report"_s);
}

void TestUtilities::prints_data()
{
    QTest::addColumn<int>("funcId");
    QTest::addColumn<bool>("priced");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shipped");   // the program's templates in Report/ (else the layout without one)
    QTest::newRow("dormitory") << 8005 << true << u"8005.rls"_s << true;
    QTest::newRow("dormitory without prices") << 8005 << false << u"800501.rls"_s << true;
    QTest::newRow("factory") << 8006 << true << u"8006.rls"_s << true;
    QTest::newRow("factory without prices") << 8006 << false << u"800601.rls"_s << true;
    QTest::newRow("dormitory report") << 8007 << true << u"8007.rls"_s << true;
    QTest::newRow("dormitory, layout without a template") << 8005 << true << u"8005.rls"_s << false;
    QTest::newRow("factory, layout without a template") << 8006 << true << u"8006.rls"_s << false;
    QTest::newRow("dormitory report, layout without a template") << 8007 << true << u"8007.rls"_s << false;
}

// Stores one document, prints it by the route the row names and examines the recorded print. A
// unique number, the company name and the amount must be in the recorded texts, and the template's
// file name tells which layout was asked for, also in the rows where no such file exists.
void TestUtilities::prints()
{
    QFETCH(int, funcId);
    QFETCH(bool, priced);
    QFETCH(QString, file);
    QFETCH(bool, shipped);
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    // Existing copies are removed first for two reasons. QFile::copy would not replace them, and
    // the rows without a template need a folder that really has none.
    for (const QString &f : QDir(source).entryList({u"800*.rls"_s}, QDir::Files)) {
        QFile::remove(m_prog->Dir() + u"Report/"_s + f);
        if (shipped)
            QFile::copy(source + f, m_prog->Dir() + u"Report/"_s + f);
    }
    db().Execute(u"update wwl_comp set comp = '华南精密机械有限公司'"_s);
    auto c = client();
    // The readings give (150 - 100) * 1.3 = 65.00, the same amount as room 101 of the dormitory.
    // One check on 65.00 therefore serves all rows.
    const QVariantList factory{QVariantMap{{u"F_Hao"_s, u"厂房A栋总表"_s}, {u"Dian"_s, u"1.3"_s}, {u"bd_df"_s, u"100"_s},
                                           {u"sj_df"_s, u"150"_s}, {u"wxf"_s, u"王抄表"_s}}};
    const QString no = funcId == 8006 ? call(*c, 8006, FacilityDocs::Add, {}, nullptr, {{u"JBR"_s, u"王抄表"_s}}, factory)
                                      : call(*c, 8005, FacilityDocs::Add, {});
    TPrintRecorder printed;
    printed.pdfFile = m_prog->Dir() + u"print.pdf"_s;
    QFile::remove(printed.pdfFile);
    TDBGridEh *grid = nullptr;   // what the window shows
    if (funcId == 8007) {
        auto *r = new TFacilityReportWindow(FacilityReports::TH_SShe_SuiDian_BB);
        m_windows << r;
        r->show();
        r->DateTimePicker1->setDate(QDate(2024, 5, 1));
        r->DateTimePicker2->setDate(QDate(2024, 5, 31));
        QVERIFY(r->BitBtn1Click());
        QVERIFY(r->PrintRoute(TPrintRoute::Priced));
        grid = r->DBGridEh1;
    } else {
        // The two window classes are different types, so both branches are cast to their common
        // base to give the conditional one type. The print buttons and the grid are reached
        // through that base.
        TFacilityDocWindow *w = funcId == 8005 ? static_cast<TFacilityDocWindow *>(open<TW_SShe_SDian>())
                                               : static_cast<TFacilityDocWindow *>(open<TW_ChFDSh_GL>());
        QCOMPARE(w->DocNo(), no);
        if (priced)
            w->NPrAClick();
        else
            w->NPrBClick();
        grid = w->DBGridEh1;
    }
    // Ends the recording of prints before the results are examined. The texts and cells recorded
    // so far stay available in printed.
    SetReportOutputHook({});
    if (!shipped) {
        // The layout without a template prints each number as the window shows it.
        QSet<QString> shown;
        // Collects the text of each visible cell as the grid formats it. Any printed number with
        // decimals must be among these texts, so a different count of decimals or a missing
        // separator on paper shows up. Whole numbers and words are not compared.
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int col : grid->VisibleColumns())
                shown.insert(grid->DisplayText(r, col));
        QStringList unlike;
        for (const QString &cell : printed.cells)
            if (cell.contains(QRegularExpression(u"^-?[0-9][0-9,]*\\.[0-9]+$"_s)) && !shown.contains(cell))
                unlike << cell;
        QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(u' ')));
    }
    QVERIFY2(printed.path.endsWith(u"Report/"_s + file), qPrintable(printed.path));
    const QString all = printed.texts.join(u'|');
    QVERIFY2(all.contains(no) && all.contains(u"华南精密机械有限公司"_s), qPrintable(all));
    // Works in both directions: the amount has to be on a priced print and must not be on one
    // without prices.
    QVERIFY2(all.contains(u"65.00"_s) == priced, qPrintable(all));
    // Read back from the PDF file: the print date, as every date is printed.
    QString text, missing;
    // Without a way to read the PDF the date can't be checked, and the test is reported as skipped
    // with the reason. The earlier checks have been made by then.
    if (!PdfText(printed.pdfFile, text, missing))
        QSKIP(qPrintable(missing));
    const QString printDate = u"打印日期："_s + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
    QVERIFY2(text.contains(printDate), qPrintable(u"missing '"_s + printDate + u"' in:\n"_s + text));
}

void RegisterFacilitiesForms();

// The forms are found by class name at run time, so a missing registration would not stop the
// build. It would show only when a form is opened, or here.
void TestUtilities::formsRegistered()
{
    RegisterFacilitiesForms();
    for (const QString &name : {u"TW_SShe_SDian"_s, u"TW_ChFDSh_GL"_s})
        QVERIFY2(FormClassRegistered(name), qPrintable(name));
}

// QTEST_MAIN sets up the application object that the windows need before any test runs. The moc
// file is included after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestUtilities)
#include "tst_utilities.moc"
