// The consumables documents' one server method: requisition (8020), receipt
// (8021) and issue (8022). YHPDanJu adds (1), edits (2), voids (3), deletes
// (4), audits (5) or un-audits (6) one document in a single transaction.
//
// Values, by position:
//   0 function ID ("8020", "8021", "8022")   1 action (1..6)
//   2 the document's number (empty on add)   3 the day whose yymm heads a new number
//   4 header values (field -> value)          5 lines (a list of field -> value)
//   6 out: the number worked on (empty when refused)
//   7 out: the reason of a refusal (empty after success)
//
// The number of a new document is drawn inside the transaction, which holds the
// database's write lock, so a refused or failed add consumes none. The state
// rules are decided on what the database holds inside the transaction: audited
// documents are never edited, voided or deleted; void ones are never edited,
// voided, audited or un-audited; unaudited and void ones are deleted alike.
// Only the maker or the supervisor edits, voids or deletes. Table and column
// names are the constants below; every value is bound.

#include "methods_docs.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/saveresult.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace {

struct TKind {
    int funcId;
    const char *header;
    const char *lines;
    const char *prefix;
    const char *numberLabel;
    bool typed;   // receipt and issue: a warehouse and three type flags
};

constexpr TKind kKinds[] = {
    {8020, "waYiHaoPinSQM", "waYiHaoPinSQD", "YY", " 易耗品单编号", false},
    {8021, "waYiHaoPinRuKuM", "waYiHaoPinRuKuD", "RR", " 编号", true},
    {8022, "waYiHaoPinChuKuM", "waYiHaoPinChuKuD", "CC", " 编号", true},
};

enum class TVal { Text, Int, Date, Flag };
struct TField {
    const char *name;
    TVal kind;
};
constexpr TField kCommonHeader[] = {
    {"Mdate", TVal::Date}, {"Mbum", TVal::Text}, {"Mbumid", TVal::Text}, {"Mjbr", TVal::Text},
    {"Mjbrid", TVal::Int}, {"yqdh", TVal::Text}, {"MBZ", TVal::Text},
};
constexpr TField kRequisitionHeader[] = {{"Mshr", TVal::Text}, {"Mshrid", TVal::Int}};
constexpr TField kTypedHeader[] = {
    {"Mck", TVal::Text}, {"Mckid", TVal::Int}, {"DJType1", TVal::Flag}, {"DJType2", TVal::Flag}, {"DJType3", TVal::Flag},
};
constexpr const char *kLineTexts[] = {"DBM", "DMC", "DGG", "DDW", "DYT", "DBZ"};

struct TRefusal {
    QString reason;
};

const char *verbOf(int action)
{
    switch (action) {
    case 2: return "编辑";
    case 3: return "作废";
    case 4: return "删除";
    case 5: return "审核";
    case 6: return "反审核";
    default: return "保存";
    }
}

QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

QVariant storedValue(const QVariant &v, TVal kind, const char *name)
{
    const QString text = textOf(v);
    switch (kind) {
    case TVal::Text: return text.isEmpty() ? QVariant() : QVariant(text);
    case TVal::Flag: return text == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("F");
    case TVal::Int: {
        if (text.isEmpty())
            return {};
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            throw TRefusal{QStringLiteral("%1 无效：%2").arg(QLatin1String(name), text)};
        return n;
    }
    case TVal::Date: {
        if (text.isEmpty())
            return {};
        QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (!d.isValid())
            throw TRefusal{QStringLiteral("%1 日期无效：%2").arg(QLatin1String(name), text)};
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    }
    return {};
}

// A quantity or price: empty counts as 0; anything else must be a finite number.
double numberOf(const QVariant &v, const char *what)
{
    const QString text = textOf(v);
    if (text.isEmpty())
        return 0.0;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? text.toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw TRefusal{QStringLiteral("%1无效：%2").arg(QString::fromUtf8(what), text)};
    return d;
}

struct TState {
    bool exists = false;
    QString zt, zf, makerCode;
};

TState readState(TADOConnection &conn, const TKind &k, const QString &number)
{
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT zt, zf, Mzdrid FROM %1 WHERE Mno = :no").arg(QLatin1String(k.header)),
        {{QStringLiteral("no"), number}});
    TState s;
    if (rs.rows.isEmpty())
        return s;
    s.exists = true;
    s.zt = textOf(rs.rows.first().value(0));
    s.zf = textOf(rs.rows.first().value(1));
    s.makerCode = textOf(rs.rows.first().value(2));
    return s;
}

void checkState(const TKind &k, int action, const QString &number, const TState &s)
{
    const QString verb = QString::fromUtf8(verbOf(action));
    if (!s.exists)
        throw TRefusal{action == 4 ? QStringLiteral("没有您要删除记录")
                                   : QStringLiteral("没有您要") + verb + QStringLiteral("的记录")};
    const QString tail = QString::fromUtf8(k.numberLabel) + QStringLiteral("为 ") + number + QStringLiteral(" 不能")
        + verb + QStringLiteral("。");
    const bool audited = s.zt == QLatin1String("Y");
    const bool isVoid = s.zf == QLatin1String("Y");
    switch (action) {
    case 2: case 3:
        if (audited)
            throw TRefusal{QStringLiteral("此单已审核,") + tail};
        if (isVoid)
            throw TRefusal{QStringLiteral("此单已作废,") + tail};
        break;
    case 4:
        if (audited)
            throw TRefusal{QStringLiteral("此单已审核,") + tail};
        break;
    case 5:
        if (isVoid)
            throw TRefusal{QStringLiteral("此单已作废,") + tail};
        if (audited)
            throw TRefusal{QStringLiteral("此单已审核,") + tail};
        break;
    case 6:
        if (isVoid)
            throw TRefusal{QStringLiteral("此单已作废,") + tail};
        if (!audited)
            throw TRefusal{QStringLiteral("此单未审核,") + tail};
        break;
    }
}

QVariantMap headerValues(const TKind &k, const QVariantMap &in)
{
    QVariantMap m;
    auto take = [&](const TField &f) { m.insert(QLatin1String(f.name), storedValue(in.value(QLatin1String(f.name)), f.kind, f.name)); };
    for (const TField &f : kCommonHeader)
        take(f);
    if (k.typed)
        for (const TField &f : kTypedHeader)
            take(f);
    else
        for (const TField &f : kRequisitionHeader)
            take(f);
    return m;
}

void writeLines(TADOConnection &conn, const TKind &k, const QString &number, const QVariantList &lines)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (Mno, DBM, DMC, DGG, DDW, DNU, DJJ, DJE, DYT, DBZ) "
                                       "VALUES (:Mno, :DBM, :DMC, :DGG, :DDW, :DNU, :DJJ, :DJE, :DYT, :DBZ)")
                            .arg(QLatin1String(k.lines));
    for (const QVariant &lv : lines) {
        if (lv.typeId() != QMetaType::QVariantMap)
            throw TRefusal{QStringLiteral("货品明细无效")};
        const QVariantMap l = lv.toMap();
        QVariantMap p{{QStringLiteral("Mno"), number}};
        for (const char *f : kLineTexts)
            p.insert(QLatin1String(f), storedValue(l.value(QLatin1String(f)), TVal::Text, f));
        if (p.value(QStringLiteral("DBM")).isNull())
            throw TRefusal{QStringLiteral("货品编码不能为空")};
        const double qty = numberOf(l.value(QStringLiteral("DNU")), "数量");
        const double price = numberOf(l.value(QStringLiteral("DJJ")), "单价");
        p.insert(QStringLiteral("DNU"), qty);
        p.insert(QStringLiteral("DJJ"), price);
        p.insert(QStringLiteral("DJE"), qty * price);   // the stored amount is always quantity times price
        conn.Execute(sql, p);
    }
}

QString work(TServerContext &ctx, const TKind &k, int action, const QVariantList &args)
{
    const QString number = textOf(args.at(2));
    TTransaction t(ctx.conn);   // BEGIN IMMEDIATE: the write lock until commit
    const QString header = QLatin1String(k.header);
    const QString lineTable = QLatin1String(k.lines);
    const QVariantMap noParam{{QStringLiteral("no"), number}};
    QString answer = number;
    if (action == 1) {
        QDate day = QDate::fromString(textOf(args.at(3)).left(10), Qt::ISODate);
        if (!day.isValid())
            day = QDate::currentDate();
        QVariantMap h = headerValues(k, args.at(4).toMap());
        answer = DocNumber::Draw(ctx.conn, header, QStringLiteral("Mno"), DocNumber::Head(QLatin1String(k.prefix), day));
        h.insert(QStringLiteral("Mno"), answer);
        h.insert(QStringLiteral("Mzdrid"), ctx.userCode);
        h.insert(QStringLiteral("Mzdr"), ctx.userName.isEmpty() ? ctx.userCode : ctx.userName);
        h.insert(QStringLiteral("zt"), QStringLiteral("N"));
        h.insert(QStringLiteral("zf"), QStringLiteral("N"));
        h.insert(QStringLiteral("JianDanRQ"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QStringList params;
        for (const QString &c : h.keys())
            params << QLatin1Char(':') + c;
        ctx.conn.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(header, h.keys().join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                         h);
        writeLines(ctx.conn, k, answer, args.at(5).toList());
        t.Commit();
        return answer;
    }
    if (number.isEmpty())
        throw TRefusal{QString::fromUtf8(k.numberLabel) + QStringLiteral("不能为空")};
    const TState s = readState(ctx.conn, k, number);
    checkState(k, action, number, s);
    if (action <= 4 && !ctx.IsSupervisor() && s.makerCode != ctx.userCode)
        throw TRefusal{QStringLiteral("您没有权限") + QString::fromUtf8(verbOf(action)) + QStringLiteral(",")
                       + QString::fromUtf8(k.numberLabel) + QStringLiteral("为 ") + number + QStringLiteral("。")};
    switch (action) {
    case 2: {
        QVariantMap h = headerValues(k, args.at(4).toMap());
        QStringList sets;
        for (const QString &c : h.keys())
            sets << c + QStringLiteral(" = :") + c;
        h.insert(QStringLiteral("key_no"), number);
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE Mno = :key_no").arg(header, sets.join(QStringLiteral(", "))), h);
        ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE Mno = :no").arg(lineTable), noParam);
        writeLines(ctx.conn, k, number, args.at(5).toList());
        break;
    }
    case 3:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET zf = 'Y' WHERE Mno = :no").arg(header), noParam);
        break;
    case 4:
        ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE Mno = :no").arg(lineTable), noParam);
        ctx.conn.Execute(QStringLiteral("DELETE FROM %1 WHERE Mno = :no").arg(header), noParam);
        break;
    case 5:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET zt = 'Y' WHERE Mno = :no").arg(header), noParam);
        break;
    case 6:
        ctx.conn.Execute(QStringLiteral("UPDATE %1 SET zt = 'N' WHERE Mno = :no").arg(header), noParam);
        break;
    }
    t.Commit();
    return answer;
}

TNeed needOf(int action)
{
    switch (action) {
    case 1: return TNeed::Add;
    case 2: return TNeed::Edit;
    case 3: return TNeed::Void;
    case 4: return TNeed::Delete;
    default: return TNeed::Audit;
    }
}

} // namespace

namespace {

// One action on one document: Done with its number, or Refused (nothing written)
// with the reason the client shows, the database's words included.
TSaveResult runAction(TServerContext &ctx, const QVariantList &args)
{
    try {
        const int funcId = textOf(args.at(0)).toInt();
        const TKind *kind = nullptr;
        for (const TKind &k : kKinds)
            if (k.funcId == funcId)
                kind = &k;
        bool ok = false;
        const int action = args.at(1).toInt(&ok);
        if (!kind || !ok || action < 1 || action > 6)
            throw TRefusal{QStringLiteral("单据参数无效")};
        if (!ctx.Has(funcId, needOf(action)))
            throw TRefusal{NoRightText()};
        // A bracket of this client still open would take the work into its own
        // transaction, and a later roll back of it would undo it.
        if (ctx.conn.InTransaction())
            throw TRefusal{QStringLiteral("上一次的事务尚未结束，请稍候再保存")};
        return TSaveResult::Ok(work(ctx, *kind, action, args));
    } catch (const TRefusal &r) {
        return TSaveResult::Refuse(r.reason);
    } catch (const TDbError &e) {
        // The transaction guard has rolled everything back.
        return TSaveResult::Refuse(e.Message());
    }
}

} // namespace

void YHPDanJu(TServerContext &ctx, QVariantList &args)
{
    while (args.size() < 8)
        args.append(QVariant());
    const TSaveResult r = runAction(ctx, args);
    // The answer in values 7 and 8: the number; or none and the reason.
    args[6] = r ? r.docNo : QString();
    args[7] = r ? QString() : r.reason;
}
