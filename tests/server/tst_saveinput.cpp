// Every save checks its input before it writes: a case table over the server's
// save methods (the consumables, the purchase requisition, the back-office
// entry, the dormitory utilities, the purchase order) and a change set of the
// goods list, on SQLite and PostgreSQL.
//
// While another connection holds the database's write lock, a save whose
// input is refused (more lines than MaxDocumentLines, the last line's number
// past what can be stored, a text that cannot be stored) is answered at once
// with its refusal: it is checked before the lock is asked for, and nothing is
// written. A sound save waits for the lock and is stored. Hostile texts are
// stored exactly or refused naming their field.

#include "../purchasing_po/potestutil.h"
#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "notmarks.h"
#include "testsupport.h"

#include "methods_docs.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/po/podoc.h"

#include <QHostAddress>
#include <QtTest>

#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxLines = 50;   // the server's MaxDocumentLines in this suite

const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N')"_s,
    // Of 易耗品仓: the consumables documents take no other goods (the other families any).
    u"INSERT INTO wwl_main (bm, mcxh, gg, dw, ck, HPZTai) VALUES ('G1', '货品G1', '规格', '个', '易耗品仓', 'Y')"_s,
    u"INSERT INTO H_Main (BM, mcxh, gg, dw, ck) VALUES ('HQ00001', '手套', '大号', '双', '后勤仓')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', '华盛五金'), ('GG24050001', '大同塑胶')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '生产部')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1000, '人民币', 1)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1000, '增值税', 17)"_s,
    u"INSERT INTO wahuokuanfk (fkid, fkbz) VALUES (1000, '月结30天')"_s,
    u"INSERT INTO wasonghuo (shid, shbz) VALUES (1000, '送货上门')"_s,
};

const QVariantMap kConsumablesHeader{{u"Mdate"_s, u"2024-05-15"_s}, {u"Mbum"_s, u"行政部"_s}, {u"Mbumid"_s, u"1000"_s},
                                     {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s}, {u"Mshr"_s, u"王经办"_s}};

// A save method's family: the tables its save writes, one sound line, the
// line field whose number a row overflows, and its header's free text field.
struct TFamily {
    QStringList tables;
    QVariantMap line;
    QString numberField;
    QString textField;   // a header text stored as typed
    QString lineText;    // a line text stored as typed
};

const QMap<QString, TFamily> &Families()
{
    static const QMap<QString, TFamily> f{
        {u"consumables"_s,
         {{u"waYiHaoPinSQM"_s, u"waYiHaoPinSQD"_s},
          {{u"DBM"_s, u"G1"_s}, {u"DMC"_s, u"货品G1"_s}, {u"DNU"_s, u"3"_s}, {u"DJJ"_s, u"2.5"_s}},
          u"DJJ"_s, u"MBZ"_s, u"DBZ"_s}},
        {u"requisition"_s,
         {{u"P_QGD_TOP"_s, u"P_QGD_Main"_s},
          {{u"BM"_s, u"G1"_s}, {u"MCXH"_s, u"货品G1"_s}, {u"DJ_SHL"_s, u"2"_s}, {u"sqshl_y"_s, u"5"_s},
           {u"HXL"_s, u"0"_s}, {u"jj"_s, u"1"_s}, {u"Jshlh"_s, u"1"_s}},
          u"jj"_s, u"bz"_s, u"BZ"_s}},
        {u"back-office entry"_s,
         {{u"H_hqlu_top"_s, u"H_hqlu_main"_s},
          {{u"bm"_s, u"HQ00001"_s}, {u"mcxh"_s, u"手套"_s}, {u"shl"_s, u"2"_s}, {u"jj"_s, u"3"_s}},
          u"jj"_s, u"bz"_s, u"bz"_s}},
        {u"dormitory utilities"_s,
         {{u"H_SShe_SDian_Top"_s, u"H_SShe_SDian_Main"_s},
          {{u"F_Hao"_s, u"101"_s}, {u"Renshu"_s, u"2"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"2"_s},
           {u"bd_df"_s, u"1"_s}, {u"sj_df"_s, u"3"_s}},
          u"sj_df"_s, u"BZ"_s, u"bz"_s}},
        {u"purchase order"_s,
         {{u"P_CGD_Top"_s, u"P_CGD_Main"_s}, PoTest::Line(u"G1"_s, 4, 2), u"jj"_s, u"bz"_s, u"BZ"_s}},
        {u"goods list"_s, {{u"wwl_main"_s}, {}, u"InPrice"_s, u"bz"_s, {}}},
    };
    return f;
}

} // namespace

class TestSaveInput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedBeforeTheLock_data();
    void refusedBeforeTheLock();
    void soundSaveWaitsAndIsStored_data();
    void soundSaveWaitsAndIsStored();
    void hostileTexts_data();
    void hostileTexts();
    void usedSaveTokenAnswersAsSaved_data();
    void usedSaveTokenAnswersAsSaved();
    void saveTokenFoundForWhoMayView();
    void changeWithoutMarkRefused_data();
    void changeWithoutMarkRefused();
    void editSentAgainAnswersAsDone_data();
    void editSentAgainAnswersAsDone();
    void saveTokenNotATextRefused_data();
    void saveTokenNotATextRefused();
    void lineNumbers_data();
    void lineNumbers();
    void headerDates_data();
    void headerDates();
    void databaseRefusalInTheProgramsWords();
    void serverDateFieldsAgreeWithTheSchema();

private:
    // A new document of the family with these lines and header values over
    // its own; the answer. action (2 edit, 3 void, ...) and number: that
    // action on the stored document instead (its header values RowVer: the
    // mark it was read with, none when they name none).
    TSaveResult save(const QString &family, const QVariantList &lines, const QVariantMap &header = {}, int action = 1,
                     const QString &number = {});
    QString dump(const QString &family);

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TSocketConnection> m_client;
};

void TestSaveInput::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    GrantRights(fm_data->ADOMain, u"MG002"_s, {u"8020"_s, u"4001"_s, u"4002"_s, u"8002"_s, u"8005"_s, u"2000"_s});
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    TServerConfig config;
    config.maxDocumentLines = kMaxLines;
    m_server->SetConfig(config);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    m_client = TestClient(m_server->Port(), u"MG002"_s);
    SetTestClerk(u"MG002"_s, u"张三"_s);
}

void TestSaveInput::cleanup()
{
    if (fm_data && fm_data->ADOMain.InTransaction())
        fm_data->ADOMain.RollbackTrans();
    m_client.reset();
    m_server.reset();
    m_prog.reset();
}

QString TestSaveInput::dump(const QString &family)
{
    QString out;
    for (const QString &t : Families().value(family).tables)
        out += DumpTable(fm_data->ADOMain, t) + u'\n';
    return out;
}

// The arguments of a consumables requisition's save (YHPDanJu) of a new document.
static QVariantList consumablesArgs(const QVariantMap &header, const QVariantList &lines)
{
    return {u"8020"_s, 1, QString(), u"2024-05-15"_s, header, lines, QString(), QString()};
}

TSaveResult TestSaveInput::save(const QString &family, const QVariantList &lines, const QVariantMap &header, int action,
                                const QString &number)
{
    auto over = [&](QVariantMap h) {
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            h.insert(it.key(), it.value());
        return h;
    };
    if (family == u"consumables"_s) {
        QVariantList args = consumablesArgs(over(kConsumablesHeader), lines);
        args[1] = action;
        args[2] = number;
        m_client->Call(u"YHPDanJu"_s, args);
        return args.at(6).toString().isEmpty() ? TSaveResult::FromWire(args.at(7).toString())
                                               : TSaveResult::Ok(args.at(6).toString());
    }
    if (family == u"requisition"_s) {
        QVariantList args{action, number, u"2024-05-15"_s,
                          over({{u"Q_Ri"_s, u"2024-05-15"_s}, {u"Top_Y_Ri"_s, u"2024-05-30"_s}, {u"CGBM"_s, u"采购部"_s},
                                {u"bm_bh"_s, u"1001"_s}, {u"QGDX"_s, u"华盛五金"_s}, {u"QGDX_BH"_s, u"GG0001"_s},
                                {u"JBR"_s, u"王经办"_s}, {u"ygid"_s, u"1000"_s}, {u"SHCH_SHL"_s, u"10"_s}}),
                          lines, QString(), QString()};
        m_client->Call(u"QingGouDan"_s, args);
        return args.at(5).toString().isEmpty() ? TSaveResult::FromWire(args.at(6).toString())
                                               : TSaveResult::Ok(args.at(5).toString());
    }
    if (family == u"back-office entry"_s || family == u"dormitory utilities"_s) {
        const bool entry = family == u"back-office entry"_s;
        const QVariantMap h = entry ? QVariantMap{{u"rq"_s, u"2024-05-15"_s}, {u"jbr"_s, u"王经办"_s}, {u"QGBM"_s, u"行政部"_s}}
                                    : QVariantMap{{u"RQ"_s, u"2024-05-15"_s}, {u"JBR"_s, u"王经办"_s},
                                                  {u"Dong"_s, u"A栋"_s}, {u"Dian"_s, u"1"_s}, {u"Shui"_s, u"2"_s}};
        QVariantList args{entry ? u"8002"_s : u"8005"_s, action, number, u"2024-05-15"_s, over(h), lines,
                          QString(), QString()};
        m_client->Call(u"HDanJu"_s, args);
        return args.at(6).toString().isEmpty() ? TSaveResult::FromWire(args.at(7).toString())
                                               : TSaveResult::Ok(args.at(6).toString());
    }
    if (family == u"purchase order"_s) {
        QVector<QVariantMap> maps;
        for (const QVariant &l : lines)
            maps << l.toMap();
        QHash<QString, QVariant> h = PoTest::Header();
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            if (it.key() != u"RowVer"_s)
                h.insert(it.key(), it.value());
        if (!number.isEmpty())
            h.insert(u"PO_NO"_s, number);
        QVariantList args = PoTest::SaveArgs(PurchaseOrder::TDocAction(action), h, maps);
        if (header.contains(u"RowVer"_s))
            args[43] = header.value(u"RowVer"_s);   // the order's mark goes apart from its header
        m_client->Call(PurchaseOrder::SaveMethod, args);
        return PurchaseOrder::ReadSaveAnswer(args);
    }
    // the goods list: one change set of new goods, one per line
    TChangeSet delta;
    int n = 0;
    for (const QVariant &l : lines) {
        TChange c;
        c.kind = TChange::Insert;
        c.values = {{u"bm"_s, u"N%1"_s.arg(++n)}, {u"mcxh"_s, u"新货品"_s}, {u"ck"_s, u"原料仓"_s}};
        const QVariantMap m = l.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            c.values.insert(it.key(), it.value());
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            c.values.insert(it.key(), it.value());
        delta.changes << c;
    }
    delta.fields = delta.changes.value(0).values.keys();
    const TApplyResult r = m_client->ApplyProvider(u"DPWLEngGL"_s, delta, 0);
    return r.errorCount == 0 ? TSaveResult::Ok(u"saved"_s) : TSaveResult::Refuse(r.messages.value(0));
}

void TestSaveInput::refusedBeforeTheLock_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QVariant>("last");     // the last line's number (invalid: as sound)
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QString>("refusal");   // what the refusal says (contains)
    const QString tooMany = u"单据行数超过%1行，不能保存。"_s.arg(kMaxLines);
    for (auto it = Families().cbegin(); it != Families().cend(); ++it) {
        const QString f = it.key();
        const QString field = it.value().numberField;
        QTest::addRow("%s: more lines than allowed", qPrintable(f)) << f << kMaxLines + 1 << QVariant() << QVariantMap() << tooMany;
        for (const auto &[name, v] : {std::pair{"1e308", QVariant(1e308)}, std::pair{"inf", QVariant(u"inf"_s)},
                                       std::pair{"NaN", QVariant(u"nan"_s)}, std::pair{"past 1e12", QVariant(2e12)}}) {
            // The family's own sentence; a list's change set says it as the batch update does.
            const bool tooLarge = QVariant(v).typeId() == QMetaType::Double;
            const QString said = f == u"dormitory utilities"_s ? u"必须是数字"_s
                                 : f == u"goods list"_s       ? (tooLarge ? u"超出了可以保存的范围"_s : u"只能填写数字"_s)
                                                              : u"不是有效的数字"_s;
            QTest::addRow("%s: last line's number %s", qPrintable(f), name) << f << kMaxLines << v << QVariantMap() << said;
        }
        QTest::addRow("%s: header text with NUL", qPrintable(f))
            << f << 3 << QVariant() << QVariantMap{{it.value().textField, u"备\u0000注"_s}} << u"含有不能保存的字符。"_s;
    }
    // A line without a quantity is no line of quantity 0.
    QTest::newRow("consumables: line without quantity")
        << u"consumables"_s << 1 << QVariant(u"<absent>"_s) << QVariantMap() << u"数量 必须大于 0"_s;
    QTest::newRow("back-office entry: line without quantity")
        << u"back-office entry"_s << 1 << QVariant(u"<absent>"_s) << QVariantMap() << u"数量 必须大于 0"_s;
    QTest::newRow("back-office entry: quantity -3")
        << u"back-office entry"_s << 1 << QVariant(-3) << QVariantMap() << u"数量 必须大于 0"_s;
    QTest::newRow("back-office entry: goods that do not exist")
        << u"back-office entry"_s << 1 << QVariant(u"goods:NOPE"_s) << QVariantMap() << u"NOPE 在货品资料中不存在"_s;
}

// The refusal comes while another connection holds the write lock: the save
// was checked before it asked for the lock, and wrote nothing.
void TestSaveInput::refusedBeforeTheLock()
{
    QFETCH(QString, family);
    QFETCH(int, lines);
    QFETCH(QVariant, last);
    QFETCH(QVariantMap, header);
    QFETCH(QString, refusal);
    const TFamily &k = Families().value(family);
    const QString before = dump(family);
    QVariantList list;
    for (int i = 0; i < lines; ++i)
        list << k.line;
    if (last.isValid()) {
        QVariantMap l = k.line;
        const QString qty = family == u"consumables"_s ? u"DNU"_s : u"shl"_s;
        if (last == QVariant(u"<absent>"_s))
            l.remove(qty);
        else if (last.toString().startsWith(u"goods:"_s))
            l.insert(u"bm"_s, last.toString().mid(6));
        else if (refusal.contains(u"必须大于"_s))
            l.insert(qty, last);
        else
            l.insert(k.numberField, last);
        list.last() = l;
    }
    // A refusal that needs the database (goods that do not exist) is made
    // under the lock, inside the save's transaction: not while another holds it.
    const bool needsRead = refusal.contains(u"不存在"_s);
    if (!needsRead)
        fm_data->ADOMain.BeginTrans();   // the write lock, held by another connection
    const TSaveResult r = save(family, list, header);
    if (!needsRead)
        fm_data->ADOMain.RollbackTrans();
    QVERIFY2(!r.IsDone(), qPrintable(u"saved: "_s + r.docNo));
    QVERIFY2(r.Said().contains(refusal), qPrintable(r.reason));
    QCOMPARE(dump(family), before);
}

void TestSaveInput::soundSaveWaitsAndIsStored_data()
{
    QTest::addColumn<QString>("family");
    for (auto it = Families().cbegin(); it != Families().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

// The most lines allowed, the largest numbers allowed: stored.
void TestSaveInput::soundSaveWaitsAndIsStored()
{
    QFETCH(QString, family);
    const TFamily &k = Families().value(family);
    QVariantList list;
    for (int i = 0; i < kMaxLines; ++i)
        list << k.line;
    QVariantMap l = k.line;
    l.insert(k.numberField, 1e12);
    list.last() = l;
    const TSaveResult r = save(family, list);
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    const QString lineTable = k.tables.last();
    const QString countSql = family == u"goods list"_s ? u"select count(*) from wwl_main where bm like 'N%'"_s
                                                       : u"select count(*) from "_s + lineTable;
    QCOMPARE(fm_data->ADOMain.Scalar(countSql).toInt(), kMaxLines);
    QCOMPARE(fm_data->ADOMain.Scalar(u"select max("_s + k.numberField + u") from "_s + lineTable).toDouble(), 1e12);
}

void TestSaveInput::hostileTexts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("inLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");   // empty: stored exactly; else how the refusal ends, naming the field
    const QString big = QString(300 * 1024, QChar(u'汉'));   // 900 KB in UTF-8
    const QString unstorable = u"含有不能保存的字符。"_s;
    const QString tooLong = u"的内容超过了32767个字符，不能保存。"_s;
    const struct {
        const char *name;
        QString text;
        bool stored;
    } texts[] = {
        {"NUL", u"甲\u0000乙"_s, false},
        {"U+FEFF at the start", u"\uFEFF备注"_s, true},
        {"U+FEFF alone", u"\uFEFF"_s, true},
        {"U+FFFE at the start", u"\uFFFE备注"_s, false},
        {"U+10FFFF", QString::fromUcs4(U"x\U0010FFFF"), false},
        {"U+FDD0", u"a\uFDD0b"_s, false},
        {"U+1FFFE", QString::fromUcs4(U"\U0001FFFEa"), false},
        {"U+10FFFD", QString::fromUcs4(U"\U0010FFFD"), true},
        {"emoji", QString::fromUcs4(U"好\U0001F600"), true},
        {"RTL marks", u"\u202E甲乙\u200F\u200E"_s, true},
        {"controls", u"a\tb\r\nc\u0001"_s, true},
        {"all a box takes", QString(32767, QChar(u'汉')), true},
        // Characters as a clerk counts them: one outside the BMP (two UTF-16 units) is one.
        {"all a box takes, each of two units", QString::fromUcs4(std::u32string(32767, U'\U00020000').c_str(), 32767),
         true},
    };
    for (const char *f : {"consumables", "requisition", "back-office entry", "purchase order", "goods list"}) {
        const TFamily &k = Families().value(QString::fromLatin1(f));
        for (const auto &t : texts) {
            QTest::addRow("%s: header %s", f, t.name)
                << QString::fromLatin1(f) << false << t.text << (t.stored ? QString() : unstorable);
            if (!k.lineText.isEmpty() && !QByteArray(t.name).startsWith("all a box takes"))
                QTest::addRow("%s: line %s", f, t.name)
                    << QString::fromLatin1(f) << true << t.text << (t.stored ? QString() : unstorable);
        }
        // Longer than a one-line box takes: refused whole, never cut; the
        // goods' remark, a memo of several lines, takes any length.
        const bool memo = QByteArray(f) == "goods list";
        QTest::addRow("%s: header 900 KB", f) << QString::fromLatin1(f) << false << big << (memo ? QString() : tooLong);
        if (!k.lineText.isEmpty())
            QTest::addRow("%s: line one past a box", f)
                << QString::fromLatin1(f) << true << QString(32768, QChar(u'汉')) << tooLong;
    }
}

void TestSaveInput::hostileTexts()
{
    QFETCH(QString, family);
    QFETCH(bool, inLine);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    const bool stored = refusal.isEmpty();
    const TFamily &k = Families().value(family);
    const QString before = dump(family);
    QVariantMap line = k.line;
    QVariantMap header;
    const QString field = inLine ? k.lineText : k.textField;
    if (inLine)
        line.insert(field, text);
    else
        header.insert(field, text);
    const TSaveResult r = save(family, {line}, header);
    if (!stored) {
        QVERIFY2(r.IsRefused(), qPrintable(u"not refused: "_s + r.reason));
        QVERIFY2(r.Said().endsWith(refusal), qPrintable(r.reason));
        // Named by the window's caption, never by the column.
        QVERIFY2(r.Said().contains(u"备注"_s) && !r.Said().contains(field, Qt::CaseSensitive), qPrintable(r.reason));
        QCOMPARE(dump(family), before);
        return;
    }
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    const QString table = inLine || family == u"goods list"_s ? k.tables.last() : k.tables.first();
    const QString where = family == u"goods list"_s ? u" where bm = 'N1'"_s : QString();
    // The database holds every character (PostgreSQL's length and SQLite's count code points).
    QCOMPARE(fm_data->ADOMain.Scalar(u"select length("_s + field + u") from "_s + table + where).toInt(),
             int(text.toUcs4().size()));
    const QString got = fm_data->ADOMain.Scalar(u"select "_s + field + u" from "_s + table + where).toString();
    if (TestDb::Postgres() && text.startsWith(QChar(0xFEFF)))
        QEXPECT_FAIL("", "Qt's PostgreSQL driver reads a text with QString::fromUtf8, which drops a leading U+FEFF", Abort);
    QVERIFY2(got == text, "the text was not read back as given");
}

// A line's number through each save method, as a text any client may send:
// what the program's one number reader reads is stored as the number it is;
// anything else is refused in words, nothing written.
void TestSaveInput::lineNumbers_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");   // invalid: refused
    const struct {
        const char *name;
        QVariant value;
        QVariant stored;
    } values[] = {
        {"full-width", u"１２"_s, 12.0},
        {"grouped", u"1,234.5"_s, 1234.5},
        {"plus sign", u"+5"_s, 5.0},
        {"letters", u"abc"_s, {}},
        {"exponent", u"1e3"_s, {}},
        {"past 1e12", u"10000000000000"_s, {}},
        {"true", QVariant(true), {}},
    };
    for (auto it = Families().cbegin(); it != Families().cend(); ++it)
        for (const auto &v : values)
            QTest::addRow("%s: %s", qPrintable(it.key()), v.name) << it.key() << v.value << v.stored;
}

void TestSaveInput::lineNumbers()
{
    QFETCH(QString, family);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    const TFamily &k = Families().value(family);
    const QString before = dump(family);
    QVariantMap line = k.line;
    line.insert(k.numberField, value);
    const TSaveResult r = save(family, {line});
    if (!stored.isValid()) {
        QVERIFY2(r.IsRefused(), qPrintable(u"not refused: "_s + r.reason + r.docNo));
        // (A list's change set says a magnitude past its column as the batch update does.)
        QVERIFY2(r.Said().contains(u"数字"_s) || r.Said().contains(u"超出了可以保存的范围"_s), qPrintable(r.Said()));
        QCOMPARE(dump(family), before);
        return;
    }
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    QCOMPARE(fm_data->ADOMain.Scalar(u"select max("_s + k.numberField + u") from "_s + k.tables.last()).toDouble(),
             stored.toDouble());
}

// A header date through each save method, as any client may send it: what
// the program's one date reader reads is stored in the stored form; anything
// else is refused naming the field, nothing written.
void TestSaveInput::headerDates_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");    // empty: refused
    QTest::addColumn<QString>("caption");   // named in the refusal
    const struct {
        const char *family, *field, *caption;
        bool moment;
    } dates[] = {
        {"consumables", "Mdate", "日期", false},
        {"requisition", "Q_Ri", "请购日期", false},
        {"back-office entry", "rq", "单据日期", true},
        {"dormitory utilities", "RQ", "录入日期", true},
        {"purchase order", "C_Ri", "采购日期", false},
    };
    const struct {
        const char *name;
        QVariant value;
        QString day;   // empty: refused
    } values[] = {
        {"full-width", u"２０２４／０５／１６"_s, u"2024-05-16"_s},
        {"one-digit month", u"2024/5/16"_s, u"2024-05-16"_s},
        {"stored form", u"2024-05-16"_s, u"2024-05-16"_s},
        {"30 February", u"2026/02/30"_s, {}},
        {"30 February, stored form", u"2026-02-30"_s, {}},
        {"letters", u"abc"_s, {}},
        {"a number", QVariant(46000), {}},
        {"true", QVariant(true), {}},
    };
    for (const auto &d : dates)
        for (const auto &v : values)
            QTest::addRow("%s: %s", d.family, v.name)
                << QString::fromLatin1(d.family) << QString::fromLatin1(d.field) << v.value
                << (v.day.isEmpty() || !d.moment ? v.day : v.day + u" 00:00:00"_s) << QString::fromUtf8(d.caption);
}

void TestSaveInput::headerDates()
{
    QFETCH(QString, family);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    const TFamily &k = Families().value(family);
    const QString before = dump(family);
    const TSaveResult r = save(family, {k.line}, {{field, value}});
    if (stored.isEmpty()) {
        QVERIFY2(r.IsRefused(), qPrintable(u"not refused: "_s + r.reason + r.docNo));
        QVERIFY2(r.Said().contains(caption) && r.Said().contains(u"日期"_s), qPrintable(r.Said()));
        QCOMPARE(dump(family), before);
        return;
    }
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    QCOMPARE(fm_data->ADOMain.Scalar(u"select "_s + field + u" from "_s + k.tables.first()).toString(), stored);
}

// A value the database's own checks refuse after the method's readers took it
// (its date check made to refuse every date here) comes back in the
// program's words naming the field, as the window says it; nothing written.
void TestSaveInput::databaseRefusalInTheProgramsWords()
{
    for (const QString &s : TestDb::RefuseEveryDate(u"P_CGD_Top"_s, u"C_Ri"_s))
        m_prog->Exec(s);
    const TFamily &k = Families().value(u"purchase order"_s);
    const QString before = dump(u"purchase order"_s);
    const TSaveResult r = save(u"purchase order"_s, {k.line});
    QVERIFY2(!r.IsDone(), qPrintable(r.docNo));
    QCOMPARE(Answer::Text(r, u"数据处理不成功！"_s), u"采购日期 不是有效的日期，请重新输入。"_s);
    QVERIFY2(r.reason.contains(u"zuvo"_s), qPrintable(r.reason));   // the database's words kept for the details
    QCOMPARE(dump(u"purchase order"_s), before);
}

// Every field a server method reads as a date (its own table of the fields
// it takes) is stored in a column the schema marks a day or a moment, and
// the method stores it as the column holds it: a day in a day's column, a
// moment (its time kept) in a moment's.
void TestSaveInput::serverDateFieldsAgreeWithTheSchema()
{
    const QList<TServerDateField> fields = ServerDateFields();
    QVERIFY(fields.size() >= 8);
    QStringList faults;
    for (const TServerDateField &f : fields) {
        const auto kind = SchemaChecks::KindOf(f.table, f.column);
        const QString name = f.method + u": "_s + f.table + u'.' + f.column;
        if (kind != SchemaChecks::TKind::Date && kind != SchemaChecks::TKind::Moment)
            faults << name + u" is no day or moment in the schema"_s;
        else if (f.moment != (kind == SchemaChecks::TKind::Moment))
            faults << name + (f.moment ? u" is stored as a moment in a column of days"_s
                                       : u" is stored as a day in a column of moments"_s);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestSaveInput::usedSaveTokenAnswersAsSaved_data()
{
    QTest::addColumn<QString>("family");
    for (auto it = Families().cbegin(); it != Families().cend(); ++it)
        if (it.key() != u"goods list"_s)   // (change sets carry no save token)
            QTest::newRow(qPrintable(it.key())) << it.key();
}

// An add sent again with the save token its stored save carried (its answer
// was lost): answered as saved, with the stored document's number, never
// refused; nothing is stored twice.
void TestSaveInput::usedSaveTokenAnswersAsSaved()
{
    QFETCH(QString, family);
    const TFamily &k = Families().value(family);
    const QString count = u"SELECT count(*) FROM "_s + k.tables.first();
    const int before = fm_data->ADOMain.Scalar(count).toInt();
    m_client->SetSaveToken(SaveToken::Draw());
    const TSaveResult first = save(family, {k.line});
    QVERIFY2(first.IsDone(), qPrintable(first.reason));
    const QString stored = dump(family);
    const TSaveResult again = save(family, {k.line});
    m_client->SetSaveToken(QString());
    QVERIFY2(again.IsDone(), qPrintable(again.reason));
    QCOMPARE(again.docNo, first.docNo);
    QCOMPARE(fm_data->ADOMain.Scalar(count).toInt(), before + 1);
    QCOMPARE(dump(family), stored);
}

// A save token stored with a document is found again for a user who may
// view documents of its kind, whoever saved it; for another, nothing.
void TestSaveInput::saveTokenFoundForWhoMayView()
{
    fm_data->ADOMain.Execute(u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG003', '李四', 'pw', 'N')"_s);
    const QString token = SaveToken::Draw();
    fm_data->ADOMain.Execute(u"INSERT INTO wwl_save_token (token, tbl, docno, at, usr) "
                             "VALUES (:t, 'p_qgd_top', 'SQ9', '2026-12-15 10:00:00', 'MG002')"_s,
                             {{u"t"_s, token}});
    QVariantList own{token, u"P_QGD_TOP"_s, QString()};
    m_client->Call(u"FindSaveToken"_s, own);
    QCOMPARE(own.value(2).toString(), u"SQ9"_s);
    auto find = [&](const QString &table) {
        auto other = TestClient(m_server->Port(), u"MG003"_s);
        if (!other->LoggedIn())
            return u"(not logged in)"_s;
        QVariantList theirs{token, table, QString()};
        other->Call(u"FindSaveToken"_s, theirs);
        return theirs.value(2).toString();
    };
    // Without the view right of the requisition (4001): nothing.
    for (const QString &table : {u"P_QGD_TOP"_s, QString()})
        QCOMPARE(find(table), QString());
    // With it: the document, also asked without its table; another table's kind finds nothing.
    GrantRights(fm_data->ADOMain, u"MG003"_s, {u"4001"_s});
    QCOMPARE(find(u"P_QGD_TOP"_s), u"SQ9"_s);
    QCOMPARE(find(QString()), u"SQ9"_s);
    QCOMPARE(find(u"P_CGD_Top"_s), QString());
}

void TestSaveInput::changeWithoutMarkRefused_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("mark");   // what the header names as RowVer (invalid: nothing)
    for (auto it = Families().cbegin(); it != Families().cend(); ++it) {
        if (it.key() == u"goods list"_s)   // (its change sets: tst_everywriter)
            continue;
        for (const auto &[verb, action] : {std::pair{"编辑", 2}, std::pair{"作废", 3}}) {
            QTest::addRow("%s, %s without a mark", qPrintable(it.key()), verb) << it.key() << action << QVariant();
            QTest::addRow("%s, %s with NULL for it", qPrintable(it.key()), verb)
                << it.key() << action << QVariant(QMetaType::fromType<QString>());
        }
        // Whatever is not a mark's own form names no mark either.
        for (const auto &[what, sent] : NotMarks())
            QTest::addRow("%s, 编辑 with %s for it", qPrintable(it.key()), what) << it.key() << 2 << sent;
    }
}

// An edit or a void of a stored document, never changed since it was saved,
// sent without the mark it was read with (or with NULL for it): refused in
// the program's words, as the providers refuse such a change, and nothing
// is written (a missing mark is never read as a row never changed).
void TestSaveInput::changeWithoutMarkRefused()
{
    QFETCH(QString, family);
    QFETCH(int, action);
    QFETCH(QVariant, mark);
    const TFamily &k = Families().value(family);
    const TSaveResult added = save(family, {k.line});
    QVERIFY2(added.IsDone(), qPrintable(added.reason));
    const QString stored = dump(family);
    QVariantMap header{{k.textField, u"改过"_s}};
    if (mark.isValid())
        header.insert(u"RowVer"_s, mark);
    QVariantMap line = k.line;
    const TSaveResult r = save(family, {line}, header, action, added.docNo);
    QVERIFY2(r.IsRefused(), qPrintable(r.reason + r.Cause()));
    QCOMPARE(r.Said(), RowMark::NoMarkText());
    QCOMPARE(dump(family), stored);
    // With the mark it was read with ("0": never changed), the same action goes in.
    header.insert(u"RowVer"_s, RowMark::Unchanged);
    const TSaveResult done = save(family, {line}, header, action, added.docNo);
    QVERIFY2(done.IsDone(), qPrintable(done.reason + done.Cause()));
    QVERIFY(dump(family) != stored);
}

void TestSaveInput::editSentAgainAnswersAsDone_data()
{
    usedSaveTokenAnswersAsSaved_data();
}

// An edit sent again with the token its done edit carried (its answer was
// lost): answered as done, never as a change another user made (its own
// claim moved the mark on), and nothing written twice. The same edit with
// another token is another user's, and refused in RowMark's words.
void TestSaveInput::editSentAgainAnswersAsDone()
{
    QFETCH(QString, family);
    const TFamily &k = Families().value(family);
    const TSaveResult added = save(family, {k.line});
    QVERIFY2(added.IsDone(), qPrintable(added.reason));
    const QVariantMap header{{k.textField, u"改过"_s}, {u"RowVer"_s, RowMark::Unchanged}};
    m_client->SetSaveToken(SaveToken::Draw());
    const TSaveResult first = save(family, {k.line}, header, 2, added.docNo);
    QVERIFY2(first.IsDone(), qPrintable(first.reason + first.Cause()));
    const QString stored = dump(family);
    const TSaveResult again = save(family, {k.line}, header, 2, added.docNo);
    QVERIFY2(again.IsDone(), qPrintable(again.reason + again.Cause()));
    QCOMPARE(dump(family), stored);
    m_client->SetSaveToken(SaveToken::Draw());
    const TSaveResult other = save(family, {k.line}, header, 2, added.docNo);
    m_client->SetSaveToken(QString());
    QVERIFY2(other.IsRefused() && RowMark::IsChangedText(other.Said()), qPrintable(other.reason + other.Cause()));
    QCOMPARE(dump(family), stored);
}

void TestSaveInput::saveTokenNotATextRefused_data()
{
    QTest::addColumn<QVariant>("token");
    QTest::newRow("a list") << QVariant(QVariantList{SaveToken::Draw()});
    QTest::newRow("an object") << QVariant(QVariantMap{{u"token"_s, SaveToken::Draw()}});
    QTest::newRow("a number") << QVariant(12345);
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("null") << QVariant();
}

// A save token that is no text is refused in words, never taken as none:
// nothing is stored, the token neither.
void TestSaveInput::saveTokenNotATextRefused()
{
    QFETCH(QVariant, token);
    const TFamily &k = Families().value(u"consumables"_s);
    const QString before = dump(u"consumables"_s);
    try {
        m_client->Request(u"call"_s, {{u"method"_s, u"YHPDanJu"_s},
                                      {u"args"_s, consumablesArgs(kConsumablesHeader, {k.line})},
                                      {u"saveToken"_s, token}});
        QFAIL("a save whose token is no text was taken");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), u"保存的标记无效（应为 36 个字符的 UUID），没有保存。"_s);
    }
    QCOMPARE(dump(u"consumables"_s), before);
    QCOMPARE(fm_data->ADOMain.Scalar(u"SELECT count(*) FROM wwl_save_token"_s).toInt(), 0);
    // The same save with a token that is one is stored.
    m_client->SetSaveToken(SaveToken::Draw());
    const TSaveResult stored = save(u"consumables"_s, {k.line});
    m_client->SetSaveToken(QString());
    QVERIFY2(stored.IsDone(), qPrintable(stored.reason));
}

QTEST_MAIN(TestSaveInput)
#include "tst_saveinput.moc"
