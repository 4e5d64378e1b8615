/*
 * Holds the rules and server calls behind the engineering goods list and its dialogs. Box texts
 * pass through CheckEntry, which refuses missing or wrong entries, and StoredValues, which turns
 * them into column values; ShownText is the way back from value to text, and StoredValues relies
 * on it to spot untouched fields. Two tables drive the work: Columns gives the captions, Fields
 * the kind of each value. Field names are compared without regard to case, since the tables spell
 * some of them differently.
 */
#include "masterdata/enggoods.h"
#include "masterdata/mdnumbers.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/gridformat.h"
#include "platform/dataset/rowmark.h"
#include "platform/shell/typednumber.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace EngGoods {

namespace {
constexpr TColumn Columns[] = {
    {"HPZTai", "状态"},         {"bm", "货品编码"},        {"bm2", "特性代码"},       {"mcxh", "货品名称"},
    {"gg", "货品规格"},         {"tidai", "替代品"},       {"Cdw", "基本单位"},       {"Hdw", "换算关系"},
    {"dw", "采购单位"},         {"startnu", "初期库存量"}, {"price", "平均价"},       {"inprice", "入库单价"},
    {"outprice", "出库单价"},   {"depotup", "库存上限"},   {"depotdown", "库存下限"}, {"lb", "ABC类"},
    {"leibie", "中分类"},       {"shchgsh", "生产厂商"},   {"user_name_bh", "创建人代码"}, {"ck", "仓库"},
    {"dtime", "创建时间"},      {"bz", "备 注"},           {"sbmc", "税别名称"},      {"sblv", "税率(%)"},
    {"EditTime", "修改时间"},
};

// HPZTai is absent, so StoredValues never hands back an audit flag; that changes through
// SetAuditState. The kind decides whether a box is kept as text or read as a number.
constexpr TField Fields[] = {
    {"bm", TField::Text},          {"mcxh", TField::Text},       {"gg", TField::Text},
    {"hpsx", TField::Text},        {"dw", TField::Text},         {"Hdw", TField::Number},
    {"CDW", TField::Text},         {"startnu", TField::Integer}, {"ck", TField::Text},
    {"leibie", TField::Text},      {"lb", TField::Text},         {"bm2", TField::Text},
    {"InPrice", TField::Number},   {"OutPrice", TField::Number}, {"Price", TField::Number},
    {"DepotUp", TField::Number},   {"DepotDown", TField::Number}, {"dtime", TField::Text},
    {"user_name_bh", TField::Text}, {"tidai", TField::Text},     {"shchgsh", TField::Text},
    {"EditTime", TField::Text},    {"sbmc", TField::Text},       {"sbid", TField::Integer},
    {"sblv", TField::Number},      {"bz", TField::Text},
};

// The caption of a field as the list titles it; else its name.
QString captionOf(const QString &field)
{
    for (const TColumn &c : Columns)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    // hpsx and sbid have no list column, so they end up here and are called by their bare field
    // names.
    return field;
}

// Prices and stock limits are never negative.
bool notNegative(const QString &field)
{
    for (const char *f : {"InPrice", "OutPrice", "Price", "DepotUp", "DepotDown"})
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::function<QString()> &entrySource()
{
    // Built on first use, so it can be set or read at any point of start-up; it is empty until a
    // source is set.
    static std::function<QString()> source;
    return source;
}

// A value of a map by field name, ignoring case.
bool lookup(const QVariantMap &m, const QString &field, QVariant *value)
{
    // QVariantMap finds keys by exact case, so the map is walked instead: CDW matches Cdw. On a
    // miss *value stays as it was.
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
            *value = it.value();
            return true;
        }
    }
    return false;
}

QString text(const QVariantMap &m, const QString &field)
{
    QVariant v;
    return lookup(m, field, &v) && !v.isNull() ? v.toString() : QString();
}

// The elements of a name list from the low bound up to, not including, the high bound.
QStringList names(const QVariant &array)
{
    // Three elements give the first two, and a single one gives an empty list.
    QVariantList list = array.toList();
    if (!list.isEmpty())
        list.removeLast();
    QStringList out;
    for (const QVariant &v : list)
        out << v.toString();
    return out;
}

QString call(const QString &method, QVariantList args, int answer)
{
    // The server's answer comes back inside args, at the position the caller names. args is this
    // function's own copy, so callers can pass a literal list.
    fm_data->CallServer(method, args);
    return args.value(answer).toString();
}
} // namespace

std::span<const TColumn> ListColumns()
{
    return Columns;
}

std::span<const TField> DialogFields()
{
    return Fields;
}

QString ListStatement(TListMode mode, const QDate &from, const QDate &to, QVariantMap &params)
{
    // Emptied first, so that t1 and t2 of an earlier Audited call do not travel with a statement
    // that sets no values.
    params.clear();
    switch (mode) {
    case TListMode::Audited:
        params.insert(u"t1"_s, from.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s);
        params.insert(u"t2"_s, to.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s);
        return u"Audited"_s;
    case TListMode::All:
        return u"All"_s;
    case TListMode::Unset:
    case TListMode::Unaudited:
        break;
    }
    return u"Unaudited"_s;
}

QVariant AuditStateText(const QVariant &flag)
{
    const QString f = flag.isNull() ? QString() : flag.toString();
    if (f == QLatin1String("Y"))
        return AuditedText;
    if (f == QLatin1String("N"))
        return UnauditedText;
    return {};
}

QString GoodsEntryWithoutAudit()
{
    if (entrySource())
        return entrySource()();
    QString withoutAudit, b, c, d;
    // Only the first of the four answers is used here; the others just give the call somewhere to
    // write.
    GetExtraRights(QString::number(ListFuncId), withoutAudit, b, c, d);
    return withoutAudit;
}

void SetGoodsEntryWithoutAuditSource(std::function<QString()> source)
{
    entrySource() = std::move(source);
}

void SetAuditState(TClientDataSet &command, const QStringList &codes, const QStringList &marks, bool audited)
{
    // One command dataset serves the codes in turn, so it is closed before each new statement.
    for (qsizetype i = 0; i < codes.size(); ++i) {
        command.Close();
        command.SetStatement(u"GoodsAudit"_s);
        // The mark the goods was read with; the server makes the next one.
        command.SetParams({{u"zt"_s, audited ? u"Y"_s : u"N"_s},
                           {u"bm"_s, codes.at(i)},
                           {u"read"_s, RowMark::Of(marks.value(i))}});
        // No row touched means that no goods with this code still carries the mark; the throw ends
        // the loop, so later codes are not tried.
        if (command.Execute() == 0)
            throw TDbError(RowMark::ListChangedText());
    }
}

bool CodeExists(const QString &code)
{
    return call(u"CheckBM2"_s, {code, QString()}, 1) == QLatin1String("T");
}

bool FeatureCodeExists(const QString &feature)
{
    return call(u"CheckBM"_s, {feature, QString()}, 1) == QLatin1String("T");
}

QString IssueCode()
{
    return call(u"HPCheckBM"_s, {QString()}, 0).trimmed();
}

QStringList WarehouseNames()
{
    QVariantList args{QVariant()};
    fm_data->CallServer(u"GetCKName"_s, args);
    return names(args.value(0));
}

QStringList CategoryNames(const QString &warehouse)
{
    QVariantList args{warehouse, QVariant()};
    fm_data->CallServer(u"GetLeiBieName"_s, args);
    return names(args.value(1));
}

TMdResult CheckEntry(const QVariantMap &texts)
{
    const std::pair<const char *, const char *> required[] = {
        {"mcxh", "请填写货品名称,谢谢"},  {"gg", "请填写货品规格,谢谢"}, {"dw", "请填写采购单位,谢谢"},
        {"Hdw", "请填写换算关系,谢谢"},   {"CDW", "请填写基本单位,谢谢"},
    };
    // The table's order decides which empty box is named, as the first one found ends the check.
    // Blanks alone count as empty.
    for (const auto &[field, message] : required)
        if (text(texts, QLatin1String(field)).trimmed().isEmpty())
            return TMdResult::Refuse(QString::fromUtf8(message), QLatin1String(field));
    const QString stock = text(texts, u"startnu"_s).trimmed();
    if (stock.isEmpty())
        return TMdResult::Refuse(OpeningStockText, u"startnu"_s);
    // Read by the one number reader ("１２" is 12); a whole number only.
    QVariant n;
    // "1.5" stops here as not whole, while "-3" reads as a number and is stopped by the range test
    // below.
    if (!TypedNumber::ForColumn(stock, {}, n, {.whole = true}).isEmpty())
        return TMdResult::Refuse(u"'"_s + stock + u"' 不是有效的整数值"_s, u"startnu"_s, u"提示"_s,
                                 QMessageBox::Critical);
    if (n.toLongLong() < 0)
        return TMdResult::Refuse(OpeningStockText, u"startnu"_s);
    return TMdResult::Done();
}

TMdResult StoredValues(const QVariantMap &texts, const QVariantMap &stored, QVariantMap &values)
{
    values.clear();
    for (const TField &f : Fields) {
        const QString name = QLatin1String(f.name);
        QVariant typed;
        if (!lookup(texts, name, &typed))
            continue;
        const QString t = typed.isNull() ? QString() : typed.toString();
        QVariant old;
        // An untouched box keeps the exact stored value. ShownText gives 15 digits, so
        // 0.30000000000000004 shows as 0.3; reading that text back would quietly change the row.
        if (lookup(stored, name, &old) && ShownText(old) == t) {
            values.insert(name, old);
            continue;
        }
        if (f.kind == TField::Text) {
            values.insert(name, NullIfEmpty(t));
            continue;
        }
        // The one number reader: a text that is no number keeps the words the
        // dialog always had; a number the column may not hold is refused with the box's caption.
        const QString n = t.trimmed();
        if (!TypedNumber::IsNumberOrEmpty(n))
            return TMdResult::Refuse(u"'"_s + n + (f.kind == TField::Integer ? u"' 不是有效的整数值"_s : u"' 不是有效的数值"_s),
                                     name, u"提示"_s, QMessageBox::Critical);
        QVariant number;
        const TMdResult read = ReadNumberBox(name, captionOf(name), n, number, f.kind == TField::Integer,
                                             notNegative(name));
        if (!read.IsOk())
            return read;
        values.insert(name, number);
    }
    return TMdResult::Done();
}

QString ShownText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // NaN and the infinities (older rows, kept) as they are stored, never as 0.
        if (const std::optional<double> n = TypedNumber::Of(v))
            return QString::number(*n, 'g', 15);
        return GridFormat::PlainText(v);
    }
    return v.toString();
}

// Empty or unreadable input gives an empty text, which the dialog takes as no new average. 10 and
// 12.5 give 11.25.
QString AveragePrice(const QString &inPrice, const QString &outPrice)
{
    const QString a = inPrice.trimmed();
    const QString b = outPrice.trimmed();
    if (a.isEmpty() || b.isEmpty())
        return {};
    const std::optional<double> x = TypedNumber::Of(a), y = TypedNumber::Of(b);
    if (!x || !y)
        return {};
    return QString::number((*x + *y) / 2, 'g', 15);
}

} // namespace EngGoods

QVariant TEngGoodsDataSet::data(const QModelIndex &index, int role) const
{
    // The base class is asked for the edit value even when the view paints, so AuditStateText gets
    // the flag and not a display text. Other columns and roles pass through unchanged.
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.isValid()
        && index.column() == FieldIndex(QStringLiteral("HPZTai")))
        return EngGoods::AuditStateText(TClientDataSet::data(index, Qt::EditRole));
    return TClientDataSet::data(index, role);
}
