// The gate and engineering records' one server method, GateRecord: gate passes
// (8009), vehicle entries (8011), visitors (8010), switchboard calls (8001),
// factory-car trips (8016), generator runs (8017), fuel deliveries (801701),
// sample notices (8015) and the sample register (8014). Every change is one
// transaction; every value is bound; table and column names come from the
// kind table below.
//
// Values, by position:
//   0 function ID of the kind        1 action (see below)
//   2 the row's key (empty on add)   3 values (column -> text)
//   4 true: only check whether the action would be done, change nothing
//   5 out: the key worked on (empty when refused)
//   6 out: the reason of a refusal (empty after success)
//   7 out: a note for the caller's confirmation (the passes an entry deletion takes)
//   8 out: with that note, each of those passes' change mark (B_NO -> mark),
//          sent back with the confirmed deletion (values "Passes")
//
// Actions: "save" (add when the key is empty, else edit), "edit" (may the row
// be edited: the owner and state checks of an edit, nothing written), "void", "delete",
// "audit", "unaudit"; "release" (a vehicle entry and its pass, values B_NO),
// "depart" (a visitor leaves), "endtime" (a call's end, values e_time),
// "return" (a trip's return, values JGLS, HRQTime), "stop" (a generator run's
// stop, values ERQTime, EndNU).
//
// Owners are user names, as the registers store them: the session's user name
// is stamped into the owner column of a new row, and only that user or the
// supervisor changes the row afterwards. Numbers (BH, TB, YB) are drawn inside
// the transaction from what the database holds (the highest stored + 1), so a
// refused add draws none.
//
// The generator's oil: a run takes, at its save, the oil left at the stop of the
// latest stopped run (0 before the first run) plus the oldest open delivery into
// the generator tank, which it closes in the same transaction, so a delivery is
// counted by exactly one run. The stop stores the reading the operator gives
// (litres left, between 0 and the starting stock), the oil used (start - end)
// and the electricity ((start - end) x kWh per litre); the next run starts from
// that reading.

#include "methods_docs.h"
#include "platform/dataset/writers.h"
#include "platform/dataset/schemachecks.h"
#include "platform/shell/typeddate.h"

#include "docmethod.h"

#include "platform/dataset/linerules.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "platform/dataset/savetoken.h"
#include "platform/shell/typednumber.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <cmath>

namespace {

struct TGateKind {
    int funcId;
    const char *table;
    const char *key;
    bool autoKey;          // the database assigns the key
    const char *prefix;    // numbered kinds
    const char *numberLabel;
    const char *owner;     // the column naming the owner ("" none)
    bool stateful;         // audit and void flags zt, zf
    const char *columns;   // what a save writes
    const char *numbers;   // columns that must be numbers when given
};

constexpr TGateKind kKinds[] = {
    {8009, "B_Fandxingtiao", "B_NO", false, "BH", " 车辆放行单编号", "jbr", true,
     "RQ,ChePai,Danwei,BB_NO,bumen,bz,kongche,gongmao,jiaoliao,chengpin", "BB_NO"},
    {8011, "B_CheLiangJinChuGuanLi", "BB_NO", true, "", "", "B_jbr", false,
     "rqtime,B_Name,B_ChePaiHao,B_Comp,F_YeWu,F_YG,S_shenfen,B_Tel", ""},
    {8010, "B_BAOAN_LURU", "B_ID", true, "", "", "zdr", false,
     "rqtime,B_Name,B_Comp,B_ChePai,S_shenfen,F_BM,F_Name,F_YeWu", ""},
    {8001, "wl_wai", "id", true, "", "", "", false, "rq,jh,fj,bumen,d,s_time,e_time,name,comp,dh,addr,yf,bz", ""},
    {8016, "WChuCheGL", "id", true, "", "", "", false, "CRQTime,SHR,JiaS,cheName,SY,CGLS,BZ", "CGLS"},
    {8017, "WFaDianGL", "TOPID", true, "", "", "", false, "SRQTime,JX,SY,CZR,PL,A,Du,bz", "PL,A,Du"},
    {801701, "WFaDianJiaYou", "TOPID", true, "", "", "", false, "LeiXing,JRQTime,Comp,DJ,SHL,JE,FZR,TEL,WHR,BZ",
     "DJ,SHL,JE"},
    {8015, "E_YangBanT", "YB_NO", false, "TB", " 样板通知单编号", "jbr", true,
     "YB_DH,YB_LaiRQ,YB_YS,YB_NAME,YB_SY,YB_GG,YB_BZH,YB_SHL,YB_DW,YB_ChuBRQ,YB_JhRQ,YB_JY,YB_QC,YB_ZhiBiao,YB_ShenPi,"
     "YB_BZ",
     ""},
    {8014, "E_YangBan", "YB_NO", false, "YB", " 样板单编号", "jbr", true,
     "YB_NO_T,YB_SHL,YB_JhRQ,YB_ChuBRQ,YB_FZ,YB_BZ", ""},
};

using DocMethod::NowText;
using DocMethod::TextOf;
using DocMethod::UserLabel;

QString L(const char *s) { return QString::fromUtf8(s); }

QStringList listOf(const char *s) { return L(s).split(QLatin1Char(','), Qt::SkipEmptyParts); }

// A number as typed: empty gives an invalid variant; anything else must be finite.
bool parseNumber(const QString &text, double &out)
{
    return TypedNumber::Read(text, out) == TypedNumber::TRead::Number && LineRules::Storable(out);
}

// The general number format: up to 15 significant digits, no trailing zeros.
QString general(double d)
{
    if (std::fabs(d) < 5e-16)
        d = 0.0;
    return QString::number(d, 'g', 15);
}

using TRowMap = QVariantMap;

// A number key as the client gives it, read by the one reader; NULL (no
// row has it) when it holds no whole number.
QVariant numberKey(const QString &key)
{
    const std::optional<qint64> n = TypedNumber::Whole(key);
    return n ? QVariant(qlonglong(*n)) : QVariant();
}

// The stored row of a kind by key; empty when there is none.
TRowMap readRow(TADOConnection &conn, const TGateKind &k, const QString &key)
{
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT * FROM %1 WHERE %2 = :key").arg(L(k.table), L(k.key)),
        {{QStringLiteral("key"), k.autoKey ? numberKey(key) : QVariant(key)}});
    TRowMap m;
    if (rs.rows.isEmpty())
        return m;
    for (int i = 0; i < rs.fields.size(); ++i)
        m.insert(rs.fields.at(i).toLower(), rs.rows.first().value(i));
    return m;
}

// The stored row, or the refusal when there is none.
TRowMap requireRow(TADOConnection &conn, const TGateKind &k, const QString &key,
                   const QString &refusal = QStringLiteral("没有您要的记录"))
{
    TRowMap row = readRow(conn, k, key);
    if (row.isEmpty())
        throw TDocRefusal{refusal};
    return row;
}

QString field(const TRowMap &row, const char *name) { return TextOf(row.value(L(name).toLower())); }

QVariant keyValue(const TGateKind &k, const QString &key)
{
    return k.autoKey ? numberKey(key) : QVariant(key);
}

QString stateText(const TRowMap &row)
{
    if (field(row, "zf") == QLatin1String("Y"))
        return QStringLiteral("已作废");
    const QString zt = field(row, "zt");
    return zt.isEmpty() || zt == QLatin1String("N") ? QStringLiteral("未审核") : QStringLiteral("已审核");
}

bool isOwner(TServerContext &ctx, const TGateKind &k, const TRowMap &row)
{
    if (ctx.IsSupervisor() || !*k.owner)
        return ctx.IsSupervisor();
    QString owner = field(row, k.owner);
    // Visits entered before their clerk was recorded name the guard only.
    if (owner.isEmpty() && k.funcId == 8010)
        owner = field(row, "B_jbr");
    return DocMethod::IsMaker(ctx, field(row, "zdr_bh"), owner);
}

void require(TServerContext &ctx, int funcId, TNeed need)
{
    DocMethod::RequireNeed(ctx, funcId, need);
}

// What the windows call a number column.
QString captionOf(const QString &column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("cgls"), QStringLiteral("出车公里数")}, {QStringLiteral("pl"), QStringLiteral("频率")},
        {QStringLiteral("a"), QStringLiteral("电流(A)")},      {QStringLiteral("du"), QStringLiteral("度/升")},
        {QStringLiteral("dj"), QStringLiteral("油单价")},      {QStringLiteral("shl"), QStringLiteral("油数量")},
        {QStringLiteral("je"), QStringLiteral("油总金额")},    {QStringLiteral("bb_no"), QStringLiteral("车辆登记号")},
        // The dates, as the windows caption them.
        {QStringLiteral("rq"), QStringLiteral("日期")},           {QStringLiteral("rqtime"), QStringLiteral("进入日期")},
        {QStringLiteral("b_liyaitime"), QStringLiteral("离开日期")}, {QStringLiteral("s_time"), QStringLiteral("来访时间")},
        {QStringLiteral("e_time"), QStringLiteral("结束时间")},   {QStringLiteral("crqtime"), QStringLiteral("出车日期")},
        {QStringLiteral("hrqtime"), QStringLiteral("回车日期")},  {QStringLiteral("srqtime"), QStringLiteral("开始发电日期")},
        {QStringLiteral("erqtime"), QStringLiteral("停止发电日期")}, {QStringLiteral("jrqtime"), QStringLiteral("加油日期")},
        {QStringLiteral("yb_lairq"), QStringLiteral("来单日期")}, {QStringLiteral("yb_chubrq"), QStringLiteral("出板日期")},
        {QStringLiteral("yb_jhrq"), QStringLiteral("完成日期")},  {QStringLiteral("yb_lururq"), QStringLiteral("录入日期")},
    };
    return captions.value(column.toLower(), column);
}

// The values a save writes: the kind's columns, trimmed, empty as NULL; numbers checked.
// On an edit (was: the record as it stands), a date column sent back with
// the text it holds that is no date (an older record's, shown marked) is
// taken as it is: the update leaves it as stored.
QVariantMap saveValues(const TGateKind &k, const QVariantMap &in, const TRowMap *was = nullptr)
{
    const QStringList numbers = listOf(k.numbers);
    QVariantMap m;
    for (const QString &c : listOf(k.columns)) {
        QVariant v;
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            if (it.key().compare(c, Qt::CaseInsensitive) == 0)
                v = it.value();
        const QString text = TextOf(v);
        if (text.isEmpty()) {
            m.insert(c, QVariant());
            continue;
        }
        const auto date = SchemaChecks::KindOf(L(k.table), c);
        if (numbers.contains(c, Qt::CaseInsensitive)) {
            double d = 0;
            if (!parseNumber(text, d))
                throw TDocRefusal{captionOf(c) + QStringLiteral("必须是数字。")};
            m.insert(c, d);
        } else if (date == SchemaChecks::TKind::Date || date == SchemaChecks::TKind::Moment) {
            // A column the schema marks a day or a moment: the program's one date reader.
            const std::optional<QString> read = TypedDate::Stored(
                text, date == SchemaChecks::TKind::Date ? TypedDate::TStore::Day : TypedDate::TStore::Moment);
            if (!read) {
                if (was && TextOf(was->value(c.toLower())) == text) {
                    m.insert(c, text);   // (left out of the update by UpdateRow)
                    continue;
                }
                throw TDocRefusal{TypedDate::BoxRefusal(captionOf(c))};
            }
            m.insert(c, *read);
        } else {
            m.insert(c, text);
        }
    }
    return m;
}

QString insertRow(TADOConnection &conn, const TGateKind &k, const QVariantMap &values)
{
    DocMethod::InsertRow(conn, L(k.table), values);
    if (!k.autoKey)
        return values.value(L(k.key)).toString();
    // The row just written: the highest key (the write lock is held until the commit).
    const TResultSet rs =
        TADOQuery::Fetch(conn, QStringLiteral("SELECT MAX(%1) FROM %2").arg(L(k.key), L(k.table)), {});
    return rs.rows.isEmpty() ? QString() : rs.rows.first().value(0).toString();
}

void updateRow(TADOConnection &conn, const TGateKind &k, const QString &key, const QVariantMap &values)
{
    if (!values.isEmpty())
        DocMethod::UpdateRow(conn, L(k.table), L(k.key), keyValue(k, key), values, QStringLiteral("gate_key"));
}

QString tail(const TGateKind &k, const QString &key) { return L(k.numberLabel) + QStringLiteral("为 ") + key; }

// ---------------------------------------------------------------- the kinds' rules

// The notice a register entry names must be audited, not void and passed.
void takeNotice(TADOConnection &conn, QVariantMap &values)
{
    const QString no = TextOf(values.value(QStringLiteral("YB_NO_T")));
    const TResultSet rs = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT YB_DH, YB_NAME, YB_GG, YB_DW, YB_LaiRQ, YB_ZhiBiao, zt, zf, YB_JY FROM E_YangBanT "
                       "WHERE YB_NO = :no"),
        {{QStringLiteral("no"), no}});
    if (no.isEmpty() || rs.rows.isEmpty())
        throw TDocRefusal{QStringLiteral("档案号码不能为空。")};
    const TRow &r = rs.rows.first();
    if (TextOf(r.value(6)) != QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此单未审核不能选取。")};
    if (TextOf(r.value(7)) == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此单已作废不能选取。")};
    if (TextOf(r.value(8)) != QStringLiteral("合格"))
        throw TDocRefusal{QStringLiteral("此单检验结果不合格，不能出板。")};
    const char *cols[] = {"YB_DH", "YB_NAME", "YB_GG", "YB_DW", "YB_LaiRQ", "YB_YeWu"};
    for (int i = 0; i < 6; ++i) {
        const QString v = TextOf(r.value(i));
        values.insert(L(cols[i]), v.isEmpty() ? QVariant() : QVariant(v));
    }
}

// Required fields of a save, in the order the windows ask for them.
void checkRequired(TServerContext &ctx, const TGateKind &k, const QVariantMap &v, bool adding)
{
    auto empty = [&](const char *c) { return TextOf(v.value(L(c))).isEmpty(); };
    switch (k.funcId) {
    case 8009:
        if (empty("bumen"))
            throw TDocRefusal{QStringLiteral("部门不能为空,请选择相关部门")};
        if (empty("ChePai"))
            throw TDocRefusal{QStringLiteral("车牌号不能为空")};
        break;
    case 8011:
        if (empty("B_Name") || empty("B_ChePaiHao"))
            throw TDocRefusal{QStringLiteral("车牌号不能为空！")};
        if (empty("F_YeWu"))
            throw TDocRefusal{QStringLiteral("事由不能为空！")};
        break;
    case 8010:
        if (empty("B_Comp"))
            throw TDocRefusal{QStringLiteral("来访单位不能为空！")};
        if (empty("F_BM"))
            throw TDocRefusal{QStringLiteral("部门不能为空！")};
        break;
    case 8001:
        if (empty("jh"))
            throw TDocRefusal{QStringLiteral("请选择打出分机号")};
        if (empty("fj"))
            throw TDocRefusal{QStringLiteral("请选择转入分机号")};
        if (empty("bumen"))
            throw TDocRefusal{QStringLiteral("请选择部门")};
        if (empty("name"))
            throw TDocRefusal{QStringLiteral("请填写对方姓名")};
        if (empty("comp"))
            throw TDocRefusal{QStringLiteral("请填写对方公司名称")};
        if (empty("d"))
            throw TDocRefusal{QStringLiteral("请填写打出者姓名")};
        if (adding && !ctx.IsSupervisor()
            && !ctx.shared.config.switchboardUsers.split(QLatin1Char(',')).contains(ctx.userName))
            throw TDocRefusal{NoRightText()};
        break;
    case 801701: {
        const QString tank = TextOf(v.value(QStringLiteral("LeiXing")));
        if (tank != QLatin1String("F1") && tank != QLatin1String("D1"))
            throw TDocRefusal{QStringLiteral("加入对象不能为空！说明：F1表示饭堂油罐；D1表示电工房发电机油罐")};
        if (empty("DJ") || empty("SHL"))
            throw TDocRefusal{QStringLiteral("油单价-油数量-油总金额不能为空！")};
        break;
    }
    case 8015:
    case 8014:
        if (empty("YB_DH"))
            throw TDocRefusal{QStringLiteral("档案号码不能为空。")};
        if (empty("YB_NAME"))
            throw TDocRefusal{QStringLiteral("样板型号不能为空")};
        if (empty("YB_SHL"))
            throw TDocRefusal{QStringLiteral("数量不能为空")};
        break;
    default: break;
    }
}

// The next number of a numbered kind, drawn inside the saving transaction by
// the program's one numbering function: one more than the highest stored for
// its head (a deleted highest number is issued again).
QString drawNumber(TADOConnection &conn, const TGateKind &k)
{
    return DocNumber::Draw(conn, L(k.table), L(k.key), DocNumber::Head(L(k.prefix), QDate::currentDate()));
}

// The generator tank's stock before a new run: what the latest stopped run left.
double stockLeft(TADOConnection &conn)
{
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT EndNU FROM WFaDianGL WHERE Flat = 'Y' ORDER BY TOPID DESC LIMIT 1"), {});
    double d = 0;
    if (!rs.rows.isEmpty() && parseNumber(TextOf(rs.rows.first().value(0)), d))
        return d;
    return 0.0;
}

// The row an edit may change: the user's own (or any, for the supervisor) and
// in a state that may be edited. Throws the refusal.
TRowMap checkEditable(TServerContext &ctx, const TGateKind &k, const QString &key, const TRowMap &read = {})
{
    const TRowMap row = read.isEmpty() ? requireRow(ctx.conn, k, key) : read;
    switch (k.funcId) {
    case 8009: case 8015: case 8014:
        if (!isOwner(ctx, k, row))
            throw TDocRefusal{QStringLiteral("您不能编辑此单:") + tail(k, key)};
        if (stateText(row) == QStringLiteral("已审核"))
            throw TDocRefusal{QStringLiteral("此单已审核:") + tail(k, key) + QStringLiteral(", 不能编辑")};
        if (stateText(row) == QStringLiteral("已作废"))
            throw TDocRefusal{QStringLiteral("此单已作废")};
        break;
    case 8011: case 8010:
        if (!isOwner(ctx, k, row))
            throw TDocRefusal{QStringLiteral("您不能修改此条信息")};
        break;
    case 8001: case 8016:
        if (!ctx.IsSupervisor())
            throw TDocRefusal{NoRightText()};
        break;
    case 8017:
        if (field(row, "Flat") == QLatin1String("Y"))
            throw TDocRefusal{QStringLiteral("此单已结案,不能修改。")};
        break;
    case 801701:
        if (field(row, "Flat") == QLatin1String("Y"))
            throw TDocRefusal{QStringLiteral("次单已结案，不能修改。")};
        break;
    }
    return row;
}

ZUVO_WRITER("the generator run: fuel delivery", "WFaDianJiaYou");

QString save(TServerContext &ctx, const TGateKind &k, const QString &key, const QVariantMap &in, bool checkOnly)
{
    const bool adding = key.isEmpty();
    require(ctx, k.funcId, adding ? TNeed::Add : TNeed::Edit);
    TRowMap row;
    if (!adding)
        row = checkEditable(ctx, k, key);
    QVariantMap v = saveValues(k, in, adding ? nullptr : &row);
    if (k.funcId == 8014)
        takeNotice(ctx.conn, v);
    if (k.funcId == 8016 && !adding && !field(row, "JGLS").isEmpty() && !v.value(QStringLiteral("CGLS")).isNull()
        && TypedNumber::OfStored(v.value(QStringLiteral("CGLS"))) > TypedNumber::OfStored(field(row, "JGLS")))
        throw TDocRefusal{QStringLiteral("回车公里数不能小于出车公里数。")};
    checkRequired(ctx, k, v, adding);
    if (k.funcId == 801701) {
        const double price = TypedNumber::OfStored(v.value(QStringLiteral("DJ")));
        const double litres = TypedNumber::OfStored(v.value(QStringLiteral("SHL")));
        if (litres <= 0 || price < 0)
            throw TDocRefusal{QStringLiteral("油单价-油数量-油总金额不能为空！")};
        if (!std::isfinite(price * litres))
            throw TDocRefusal{QStringLiteral("油总金额无效：油单价乘油数量超出了可以保存的范围")};
        v.insert(QStringLiteral("JE"), TypedNumber::OfStored(general(price * litres)));
        if (TextOf(v.value(QStringLiteral("LeiXing"))) == QLatin1String("F1"))
            v.insert(QStringLiteral("Flat"), QStringLiteral("Y"));
    }
    if (checkOnly)
        return adding ? QStringLiteral("*") : key;
    const QString who = UserLabel(ctx);
    if (!adding) {
        updateRow(ctx.conn, k, key, v);
        return key;
    }
    if (*k.owner)
        v.insert(QStringLiteral("zdr_bh"), ctx.userCode);
    switch (k.funcId) {
    case 8009: case 8015: case 8014: {
        const QString no = drawNumber(ctx.conn, k);
        v.insert(L(k.key), no);
        v.insert(QStringLiteral("jbr"), who);
        v.insert(QStringLiteral("zt"), QStringLiteral("N"));
        v.insert(QStringLiteral("zf"), QStringLiteral("N"));
        if (k.funcId == 8009)
            v.insert(QStringLiteral("F_Tong"), QStringLiteral("N"));
        else
            v.insert(QStringLiteral("YB_LuRuRQ"), QDate::currentDate().toString(Qt::ISODate));
        if (k.funcId == 8009 && v.value(QStringLiteral("RQ")).isNull())
            v.insert(QStringLiteral("RQ"), QDate::currentDate().toString(Qt::ISODate));
        break;
    }
    case 8011:
        v.insert(QStringLiteral("B_jbr"), who);
        v.insert(QStringLiteral("F_Fang"), QStringLiteral("N"));
        if (v.value(QStringLiteral("rqtime")).isNull())
            v.insert(QStringLiteral("rqtime"), NowText());
        break;
    case 8010:
        v.insert(QStringLiteral("B_jbr"), who);
        v.insert(QStringLiteral("zdr"), who);
        v.insert(QStringLiteral("F_Fang"), QStringLiteral("N"));
        if (v.value(QStringLiteral("rqtime")).isNull())
            v.insert(QStringLiteral("rqtime"), NowText());
        break;
    case 8016:
        v.insert(QStringLiteral("BAOAN"), who);
        v.insert(QStringLiteral("Falt"), QStringLiteral("N"));
        break;
    case 801701:
        v.insert(QStringLiteral("BAOAN"), who);
        if (!v.contains(QStringLiteral("Flat")))
            v.insert(QStringLiteral("Flat"), QStringLiteral("N"));
        break;
    case 8017: {
        const TResultSet running = TADOQuery::Fetch(
            ctx.conn, QStringLiteral("SELECT COUNT(*) FROM WFaDianGL WHERE COALESCE(Flat, 'N') <> 'Y'"), {});
        if (!running.rows.isEmpty() && running.rows.first().value(0).toInt() > 0)
            throw TDocRefusal{QStringLiteral("上一次发电还没有停止，请先停止发电。")};
        double stock = stockLeft(ctx.conn);
        double taken = 0;
        const TResultSet open = TADOQuery::Fetch(
            ctx.conn,
            QStringLiteral("SELECT TOPID, SHL, RowVer FROM WFaDianJiaYou WHERE LeiXing = 'D1' AND Flat = 'N' "
                           "AND SHL > 0 ORDER BY TOPID LIMIT 1"),
            {});
        // The run takes the delivery: its closing is a change of the delivery,
        // claimed from the mark read under this write lock, so that a window
        // that shows it open is refused its later action as another's change.
        if (!open.rows.isEmpty()) {
            const QString read = RowMark::Of(open.rows.first().value(2));
            if (RowMark::ClaimWhere(ctx.conn, QStringLiteral("WFaDianJiaYou"), QStringLiteral("TOPID = :id AND Flat = 'N'"),
                                    {{QStringLiteral("id"), open.rows.first().value(0)}}, read,
                                    RowMark::Next(read, ctx.userCode, ctx.userName), {QStringLiteral("Flat = 'Y'")})
                == 1)
                taken = TypedNumber::OfStored(open.rows.first().value(1));
        }
        stock += taken;
        v.insert(QStringLiteral("StrNU"), TypedNumber::OfStored(general(stock)));
        v.insert(QStringLiteral("JiaYouSHL"), taken);
        v.insert(QStringLiteral("BAOAN"), who);
        v.insert(QStringLiteral("Flat"), QStringLiteral("N"));
        if (v.value(QStringLiteral("Du")).isNull())
            v.insert(QStringLiteral("Du"), 3.0);
        if (v.value(QStringLiteral("SRQTime")).isNull())
            v.insert(QStringLiteral("SRQTime"), NowText());
        break;
    }
    default: break;
    }
    const QString added = insertRow(ctx.conn, k, v);
    SaveToken::Note(ctx.conn, L(k.table), added);   // the request's save token, in the save's transaction
    return added;
}

QString stateAction(TServerContext &ctx, const TGateKind &k, const QString &action, const QString &key, bool checkOnly)
{
    const bool isVoid = action == QLatin1String("void");
    const bool isDelete = action == QLatin1String("delete");
    const bool isAudit = action == QLatin1String("audit");
    require(ctx, k.funcId, isVoid ? TNeed::Void : isDelete ? TNeed::Delete : TNeed::Audit);
    const TRowMap row = readRow(ctx.conn, k, key);
    if (row.isEmpty())
        throw TDocRefusal{isDelete ? QStringLiteral("没有您要删除记录") : isVoid ? QStringLiteral("没有您要作废的记录")
                                                                       : QStringLiteral("没有您要的记录")};
    const QString state = stateText(row);
    if (isVoid) {
        if (state == QStringLiteral("已审核"))
            throw TDocRefusal{QStringLiteral("此单已审核:") + tail(k, key) + QStringLiteral(", 不能作废")};
        if (!isOwner(ctx, k, row))
            throw TDocRefusal{QStringLiteral("您不能作废此单:") + tail(k, key)};
        if (state == QStringLiteral("已作废"))
            throw TDocRefusal{QStringLiteral("此单已作废")};
    } else if (isDelete) {
        if (state == QStringLiteral("已审核"))
            throw TDocRefusal{QStringLiteral("此单已审核:") + tail(k, key) + QStringLiteral(", 不能删除")};
        if (!isOwner(ctx, k, row))
            throw TDocRefusal{QStringLiteral("没权力删除:") + tail(k, key) + QStringLiteral(", 这条信息")};
        if (k.funcId == 8009 && field(row, "F_Tong") == QLatin1String("Y"))
            throw TDocRefusal{QStringLiteral("此条放行单已放行。")};
    } else {
        if (state == QStringLiteral("已作废"))
            throw TDocRefusal{QStringLiteral("此单已作废")};
        if (isAudit && state == QStringLiteral("已审核"))
            throw TDocRefusal{QStringLiteral("此单已审核:") + tail(k, key)};
        if (!isAudit && state != QStringLiteral("已审核"))
            throw TDocRefusal{QStringLiteral("此单未审核:") + tail(k, key)};
        if (!isAudit && k.funcId == 8009 && field(row, "F_Tong") == QLatin1String("Y"))
            throw TDocRefusal{QStringLiteral("此条放行单已放行。")};
    }
    if (checkOnly)
        return key;
    if (isDelete) {
        ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :key").arg(L(k.table), L(k.key)),
                         {{QStringLiteral("key"), keyValue(k, key)}});
        return key;
    }
    // The pass names its auditor beside the flag.
    TStateColumns cols;
    cols.auditor = k.funcId == 8009 ? QStringLiteral("shr") : QString();
    cols.param = QStringLiteral("key");
    DocMethod::SetState(ctx.conn, L(k.table), L(k.key), keyValue(k, key), cols,
                        isVoid ? DocAction::Void : isAudit ? DocAction::Audit : DocAction::Unaudit, UserLabel(ctx));
    return key;
}

// The release: the pass must be audited, not void, not released, and belong to
// the entry; the pass and the entry change together.
QString release(TServerContext &ctx, const QString &entryKey, const QVariantMap &in, bool checkOnly)
{
    require(ctx, 8011, TNeed::Void);
    const QString passNo = TextOf(in.value(QStringLiteral("B_NO")));
    const TGateKind &passKind = kKinds[0];
    const TGateKind &entryKind = kKinds[1];
    const TRowMap pass = passNo.isEmpty() ? TRowMap() : readRow(ctx.conn, passKind, passNo);
    if (!pass.isEmpty() && field(pass, "zf") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此条放行单已作废。")};
    if (pass.isEmpty() || field(pass, "jbr").isEmpty() || field(pass, "shr").isEmpty()
        || field(pass, "zt") != QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("请注意！此条放行单还没有审批。")};
    if (field(pass, "F_Tong") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此条放行单已放行。")};
    const TRowMap entry = entryKey.isEmpty() ? TRowMap() : readRow(ctx.conn, entryKind, entryKey);
    if (entry.isEmpty() || field(pass, "BB_NO") != field(entry, "BB_NO"))
        throw TDocRefusal{QStringLiteral("此条放行单不是所选车辆的放行单。")};
    if (field(entry, "F_Fang") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此车辆已放行。")};
    if (checkOnly)
        return entryKey;
    // The pass changes with the entry: whoever has it open sees it changed.
    DocMethod::ClaimMark(ctx, QStringLiteral("B_Fandxingtiao"), QStringLiteral("B_NO"), passNo, field(pass, "RowVer"));
    ctx.conn.Execute(QStringLiteral("UPDATE B_Fandxingtiao SET F_Tong = 'Y' WHERE B_NO = :no AND F_Tong = 'N'"),
                     {{QStringLiteral("no"), passNo}});
    ctx.conn.Execute(QStringLiteral("UPDATE B_CheLiangJinChuGuanLi SET B_LiYaiTime = :t, F_Fang = 'Y', F_B = :who "
                                    "WHERE BB_NO = :key"),
                     {{QStringLiteral("t"), NowText()},
                      {QStringLiteral("who"), UserLabel(ctx)},
                      {QStringLiteral("key"), numberKey(entryKey)}});
    return entryKey;
}

// Deleting a vehicle entry: only the configured user; the entry's passes go with
// it when none of them is audited or released (void and unaudited ones only).
// The check (checkOnly) answers how many passes go (note) and each one's
// mark as stored (passes: B_NO -> mark), which the chief is asked about; the
// delete takes them back (values "Passes") and removes each pass only while
// it holds that mark, in the statement that removes it: a pass edited, added
// or removed between the question and the confirm refuses the delete, and
// nothing is removed.
const QString kPassesField = QStringLiteral("Passes");
QString passesChangedText()
{
    return QStringLiteral("该车辆的放行单已被其他用户修改，请刷新后再删除。");
}

ZUVO_WRITER("the gate's delete: vehicle entry", "B_CheLiangJinChuGuanLi", "B_Fandxingtiao");

QString deleteEntry(TServerContext &ctx, const QString &key, const QVariantMap &values, bool checkOnly,
                    QString &note, QVariantMap &passes)
{
    if (ctx.userCode != ctx.shared.config.vehicleEntryDeleter)
        throw TDocRefusal{QStringLiteral("您没删除权限。")};
    requireRow(ctx.conn, kKinds[1], key, QStringLiteral("没有您要删除记录"));
    const QVariantMap p{{QStringLiteral("key"), numberKey(key)}};
    const TResultSet kept = TADOQuery::Fetch(
        ctx.conn,
        QStringLiteral("SELECT COUNT(*) FROM B_Fandxingtiao WHERE BB_NO = :key AND COALESCE(zf, 'N') <> 'Y' "
                       "AND (zt = 'Y' OR F_Tong = 'Y')"),
        p);
    if (!kept.rows.isEmpty() && kept.rows.first().value(0).toInt() > 0)
        throw TDocRefusal{QStringLiteral("此车辆有已审核或已放行的放行单，不能删除。")};
    const TResultSet going =
        TADOQuery::Fetch(ctx.conn, QStringLiteral("SELECT B_NO, RowVer FROM B_Fandxingtiao WHERE BB_NO = :key"), p);
    for (const TRow &r : going.rows)
        passes.insert(TextOf(r.value(0)), RowMark::Of(r.value(1)));
    note = QString::number(going.rows.size());
    if (checkOnly)
        return key;
    const QVariant told = values.value(kPassesField);
    if (told.typeId() != QMetaType::QVariantMap)
        throw TDocRefusal{passesChangedText()};
    const QVariantMap seen = told.toMap();
    const QString one = QStringLiteral("DELETE FROM B_Fandxingtiao WHERE B_NO = :no AND BB_NO = :key AND ")
        + QStringLiteral(ZUVO_ROWMARK_CLAIM_WHERE);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        QVariantMap q = p;
        q.insert(QStringLiteral("no"), it.key());
        q.insert(QStringLiteral("read"), RowMark::Of(it.value()));
        if (ctx.conn.Execute(one, q) != 1)
            throw TDocRefusal{passesChangedText()};   // changed or gone since the question
    }
    // What is left was added since the question (the write lock is held).
    if (ctx.conn.Scalar(QStringLiteral("SELECT COUNT(*) FROM B_Fandxingtiao WHERE BB_NO = :key"), p).toLongLong() != 0)
        throw TDocRefusal{passesChangedText()};
    ctx.conn.Execute(QStringLiteral("DELETE FROM B_CheLiangJinChuGuanLi WHERE BB_NO = :key"), p);
    return key;
}

QString simpleDelete(TServerContext &ctx, const TGateKind &k, const QString &key, bool checkOnly)
{
    if (!ctx.IsSupervisor())
        throw TDocRefusal{QStringLiteral("您没删除权限。")};
    requireRow(ctx.conn, k, key, QStringLiteral("没有您要删除记录"));
    if (k.funcId == 801701 || k.funcId == 8017) {
        // A delivery taken by a run, or a run, is part of the tank's figures.
        const TRowMap row = readRow(ctx.conn, k, key);
        if (k.funcId == 801701 && field(row, "LeiXing") == QLatin1String("D1") && field(row, "Flat") == QLatin1String("Y"))
            throw TDocRefusal{QStringLiteral("次单已结案，不能修改。")};
    }
    if (checkOnly)
        return key;
    ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :key").arg(L(k.table), L(k.key)),
                     {{QStringLiteral("key"), keyValue(k, key)}});
    return key;
}

QString depart(TServerContext &ctx, const QString &key, bool checkOnly)
{
    require(ctx, 8010, TNeed::Void);
    const TRowMap row = requireRow(ctx.conn, kKinds[2], key);
    if (!field(row, "B_LiYaiTime").isEmpty() || field(row, "F_Fang") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此条信息已经处理过,如有任何问题请同保安队长联系,谢谢您的合作")};
    if (checkOnly)
        return key;
    ctx.conn.Execute(QStringLiteral("UPDATE B_BAOAN_LURU SET B_LiYaiTime = :t, F_Fang = 'Y', F_B = :who WHERE B_ID = :key"),
                     {{QStringLiteral("t"), NowText()},
                      {QStringLiteral("who"), UserLabel(ctx)},
                      {QStringLiteral("key"), numberKey(key)}});
    return key;
}

QString endTime(TServerContext &ctx, const QString &key, const QVariantMap &in, bool checkOnly)
{
    if (!ctx.shared.config.switchboardUsers.split(QLatin1Char(',')).contains(ctx.userName))
        throw TDocRefusal{NoRightText()};
    requireRow(ctx.conn, kKinds[3], key);
    const QString t = TextOf(in.value(QStringLiteral("e_time")));
    if (t.isEmpty())
        throw TDocRefusal{QStringLiteral("结束时间不能为空")};
    if (checkOnly)
        return key;
    ctx.conn.Execute(QStringLiteral("UPDATE wl_wai SET e_time = :t WHERE id = :key"),
                     {{QStringLiteral("t"), t}, {QStringLiteral("key"), numberKey(key)}});
    return key;
}

// A trip's return. A trip saved without a departure reading keeps its return
// reading without a distance.
QString tripReturn(TServerContext &ctx, const QString &key, const QVariantMap &in, bool checkOnly)
{
    require(ctx, 8016, TNeed::Edit);
    const TRowMap row = requireRow(ctx.conn, kKinds[4], key);
    if (field(row, "Falt") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此单已结案。不能修改。")};
    const QString text = TextOf(in.value(QStringLiteral("JGLS")));
    if (text.isEmpty())
        throw TDocRefusal{QStringLiteral("回车公里数不能为空。")};
    double back = 0;
    if (!parseNumber(text, back))
        throw TDocRefusal{QStringLiteral("回车公里数必须是数字。")};
    QVariant distance;
    double out = 0;
    if (parseNumber(field(row, "CGLS"), out)) {
        if (back - out < 0)
            throw TDocRefusal{QStringLiteral("回车公里数不能小于出车公里数。")};
        distance = TypedNumber::OfStored(general(back - out));
    }
    if (checkOnly)
        return key;
    QString when = TextOf(in.value(QStringLiteral("HRQTime")));
    if (when.isEmpty())
        when = NowText();
    ctx.conn.Execute(QStringLiteral("UPDATE WChuCheGL SET HRQTime = :t, JGLS = :j, GLS = :g, JBAOAN = :who, Falt = 'Y' "
                                    "WHERE id = :key AND COALESCE(Falt, 'N') <> 'Y'"),
                     {{QStringLiteral("t"), when}, {QStringLiteral("j"), back}, {QStringLiteral("g"), distance},
                      {QStringLiteral("who"), UserLabel(ctx)},
                      {QStringLiteral("key"), numberKey(key)}});
    return key;
}

QString generatorStop(TServerContext &ctx, const QString &key, const QVariantMap &in, bool checkOnly)
{
    require(ctx, 8017, TNeed::Edit);
    const TRowMap row = requireRow(ctx.conn, kKinds[5], key);
    if (field(row, "Flat") == QLatin1String("Y"))
        throw TDocRefusal{QStringLiteral("此单已结案,不能修改。")};
    QString stop = TextOf(in.value(QStringLiteral("ERQTime")));
    if (stop.isEmpty())
        stop = NowText();
    // What is sent by the program's one date reader; what is stored by the one reader of stored dates.
    QDateTime stopAt;
    if (TypedDate::Read(stop, stopAt) != TypedDate::TRead::Date)
        throw TDocRefusal{TypedDate::BoxRefusal(QStringLiteral("停止发电日期"))};
    const QDateTime startAt = TypedDate::OfStored(field(row, "SRQTime"));
    if (startAt.isValid() && stopAt < startAt)
        throw TDocRefusal{QStringLiteral("停止发电日期不能早于开始发电日期。")};
    double start = 0, end = 0, perLitre = 3;
    parseNumber(field(row, "StrNU"), start);
    if (!parseNumber(field(row, "Du"), perLitre))
        perLitre = 3;
    const QString endText = TextOf(in.value(QStringLiteral("EndNU")));
    if (!endText.isEmpty() && !parseNumber(endText, end))
        throw TDocRefusal{QStringLiteral("停止后存油量必须是数字。")};
    if (end < 0 || end > start)
        throw TDocRefusal{QStringLiteral("停止后存油量不能小于0，也不能大于发电前存油量%1升。").arg(general(start))};
    if (checkOnly)
        return key;
    const double used = start - end;
    if (!std::isfinite(used * perLitre))
        throw TDocRefusal{QStringLiteral("耗油量无效：超出了可以保存的范围")};
    ctx.conn.Execute(QStringLiteral("UPDATE WFaDianGL SET ERQTime = :t, JBAOAN = :who, EndNU = :e, WCNU = :w, "
                                    "DuSHL = :d, Flat = 'Y' WHERE TOPID = :key AND COALESCE(Flat, 'N') <> 'Y'"),
                     {{QStringLiteral("t"), stopAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                      {QStringLiteral("who"), UserLabel(ctx)},
                      {QStringLiteral("e"), TypedNumber::OfStored(general(end))},
                      {QStringLiteral("w"), TypedNumber::OfStored(general(used))},
                      {QStringLiteral("d"), TypedNumber::OfStored(general(used * perLitre))},
                      {QStringLiteral("key"), numberKey(key)}});
    return key;
}

// Whether the row may be edited now ("edit" asks only): the row read once,
// its mark checked as a change's is, nothing written and no write lock taken.
QString askEdit(TServerContext &ctx, const TGateKind &k, const QString &key, const QVariantMap &values)
{
    const TRowMap row = key.isEmpty() ? TRowMap() : readRow(ctx.conn, k, key);
    const QString sent = values.value(RowMark::Column).toString().trimmed();
    if (!key.isEmpty() && row.isEmpty() && !sent.isEmpty() && sent != QLatin1String("-"))
        throw TDocRefusal{RowMark::DocDeletedText()};
    if (!row.isEmpty())
        DocMethod::CheckMark(RowMark::Of(row.value(QStringLiteral("rowver"))), DocMethod::ReadMarkOf(values));
    require(ctx, k.funcId, TNeed::Edit);
    checkEditable(ctx, k, key, row);
    return key;
}

QString work(TServerContext &ctx, const TGateKind &k, const QString &action, const QVariantList &args, QString &note,
             QVariantMap &passes)
{
    const QString key = TextOf(args.at(2));
    const QVariantMap values = args.at(3).toMap();
    const bool checkOnly = args.at(4).toBool();
    if (action == QLatin1String("edit"))
        return askEdit(ctx, k, key, values);
    TTransaction t(ctx.conn);   // BEGIN IMMEDIATE: the write lock until commit
    // A row changed since the client read it (its mark in the values) is
    // refused whatever the action, and one the client read and that is gone
    // since: another user deleted it. A row never read is left to the
    // action's own refusal. Every change of a stored row claims its mark
    // before the action writes (a refusal of the action rolls the claim back
    // with it).
    const QString read = DocMethod::ReadMarkOf(values);
    const bool stored = !key.isEmpty();   // a save with a key is an edit
    if (stored) {
        const TRowMap row = readRow(ctx.conn, k, key);
        const QString sent = values.value(RowMark::Column).toString().trimmed();
        if (row.isEmpty() && !sent.isEmpty() && sent != QLatin1String("-"))
            throw TDocRefusal{RowMark::DocDeletedText()};
        if (!row.isEmpty()) {
            DocMethod::RequireMark(values);
            DocMethod::CheckMark(ctx, RowMark::Of(row.value(QStringLiteral("rowver"))), read);
            DocMethod::ClaimMark(ctx, L(k.table), L(k.key), keyValue(k, key), read);
        }
    }
    QString answer;
    if (action == QLatin1String("save")) {
        answer = save(ctx, k, key, values, checkOnly);
    } else {
        if (key.isEmpty())
            throw TDocRefusal{action == QLatin1String("delete") ? QStringLiteral("没有您要删除记录")
                                                             : QStringLiteral("没有您要的记录")};
        if (k.stateful && (action == QLatin1String("void") || action == QLatin1String("delete")
                           || action == QLatin1String("audit") || action == QLatin1String("unaudit")))
            answer = stateAction(ctx, k, action, key, checkOnly);
        else if (k.funcId == 8011 && action == QLatin1String("release"))
            answer = release(ctx, key, values, checkOnly);
        else if (k.funcId == 8011 && action == QLatin1String("delete"))
            answer = deleteEntry(ctx, key, values, checkOnly, note, passes);
        else if (k.funcId == 8010 && action == QLatin1String("depart"))
            answer = depart(ctx, key, checkOnly);
        else if (k.funcId == 8001 && action == QLatin1String("endtime"))
            answer = endTime(ctx, key, values, checkOnly);
        else if (k.funcId == 8016 && action == QLatin1String("return"))
            answer = tripReturn(ctx, key, values, checkOnly);
        else if (k.funcId == 8017 && action == QLatin1String("stop"))
            answer = generatorStop(ctx, key, values, checkOnly);
        else if (action == QLatin1String("delete"))
            answer = simpleDelete(ctx, k, key, checkOnly);
        else
            throw TDocRefusal{QStringLiteral("操作参数无效")};
    }
    if (checkOnly)
        return answer;
    t.Commit();
    return answer;
}

} // namespace

void GateRecord(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 9)
        args.append(QVariant());
    args[5] = QString();
    args[6] = QString();
    args[7] = QString();
    args[8] = QVariant();
    QString note;
    QVariantMap passes;
    const TSaveResult r = DocMethod::Guarded([&] {
        const TGateKind *kind = DocMethod::KindOf(kKinds, args.at(0));
        const QString action = TextOf(args.at(1)).toLower();
        if (!kind || action.isEmpty())
            throw TDocRefusal{QStringLiteral("操作参数无效")};
        DocMethod::RequireNoOpenBracket(ctx);
        DocMethod::CheckInput(ctx, args, -1, {}, QLatin1String(kind->table));
        return work(ctx, *kind, action, args, note, passes);
    });
    // The key, or none and the reason: the database's words follow an empty
    // first line, which the client keeps for its box's details.
    DocMethod::Answer(args, 5, 6, r);
    args[7] = r ? note : QString();
    if (r && !passes.isEmpty())
        args[8] = passes;
}

int GateKindOf(const QString &table)
{
    for (const TGateKind &k : kKinds)
        if (QLatin1String(k.table).compare(table, Qt::CaseInsensitive) == 0)
            return k.funcId;
    return 0;
}
