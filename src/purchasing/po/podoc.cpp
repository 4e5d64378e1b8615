/*
 * Holds the parts of the purchase order that need no window: the message texts, the server save
 * call, the line arithmetic and the two shared datasets. For a save, PackSaveArgs lays the header
 * and lines out in a positional list, SendSave passes it to the supplied call, and ReadSaveAnswer
 * turns the same list, now carrying the reply, into a result. The positions are a contract with
 * the server's method, so the field tables and the fixed indexes must change together with it.
 */
#include "purchasing/po/podoc.h"

#include "platform/dataset/rowmark.h"

#include "core/datamodule.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/socketconnection.h"

namespace PurchaseOrder {

QString ActionCaption(TDocAction action)
{
    switch (action) {
    case TDocAction::Add: return QStringLiteral("增加 &A");
    case TDocAction::Edit: return QStringLiteral("编辑 &E");
    case TDocAction::Void: return QStringLiteral("作废 &Z");
    case TDocAction::Delete: return QStringLiteral("删除 &D");
    case TDocAction::None: break;
    }
    return {};
}

// Add and None have no verb and give an empty string, so the texts built from a verb suit Edit,
// Void and Delete.
QString ActionVerb(TDocAction action)
{
    switch (action) {
    case TDocAction::Edit: return QStringLiteral("编辑");
    case TDocAction::Void: return QStringLiteral("作废");
    case TDocAction::Delete: return QStringLiteral("删除");
    default: break;
    }
    return {};
}

namespace {
QString refusalTail(const QString &verb, const QString &number)
{
    return NumberLabel + QStringLiteral("为 ") + number + QStringLiteral(" 不能") + verb + QStringLiteral("。");
}
} // namespace

QString AuditedRefusal(const QString &verb, const QString &number)
{
    return QStringLiteral("此单已审核,") + refusalTail(verb, number);
}

QString VoidRefusal(const QString &verb, const QString &number)
{
    return QStringLiteral("此单已作废,") + refusalTail(verb, number);
}

QString OwnerRefusal(const QString &verb, const QString &number)
{
    return QStringLiteral("您没有权限") + verb + QStringLiteral(",") + NumberLabel + QStringLiteral("为 ") + number
        + QStringLiteral("。");
}

QString ConfirmText(const QString &verb, const QString &number)
{
    return QStringLiteral("确定要") + verb + QStringLiteral(",") + NumberLabel + QStringLiteral("为 ") + number
        + QStringLiteral(" 这条记录吗？一旦") + verb + QStringLiteral("将无法恢复。");
}

QString NoRecordText(TDocAction action)
{
    // Delete has its own wording, without the "的" that the general sentence puts before "记录".
    if (action == TDocAction::Delete)
        return QStringLiteral("没有您要删除记录");
    return QStringLiteral("没有您要") + ActionVerb(action) + QStringLiteral("的记录");
}

QString DoneText(TDocAction action)
{
    switch (action) {
    case TDocAction::Add: return QStringLiteral("您增加的数据保存成功！");
    case TDocAction::Edit: return QStringLiteral("您编辑的数据保存成功！");
    case TDocAction::Void: return QStringLiteral("您提交的数据处理完毕！");
    case TDocAction::Delete: return QStringLiteral("数据删除成功！");
    case TDocAction::None: break;
    }
    return {};
}

// ------------------------------------------------------------ the save method's values

const QVector<TLineValue> &LineValues()
{
    // Numbers count the save method's arguments from 1, so a value lands at args[number - 1]:
    // "BM", number 5, goes to args[4]. Each entry here sends a whole column as an array, while
    // HeaderValues sends single values. A number must not occur in both tables, or the later loop
    // would overwrite the earlier value.
    static const QVector<TLineValue> v = {
        {5, "BM"},     {6, "Jshlh"},     {7, "HSjejs"}, {9, "zk"},     {10, "shl"},       {11, "jj"},
        {12, "BZ"},    {13, "Qing_SHL"}, {14, "Y_SHL"}, {15, "Y_Ri"},  {16, "Yao_Ri"},    {18, "SHL2"},
        {19, "Jiao_Shl"}, {20, "JH_NO"}, {21, "JH_Datetime"}, {22, "POFalt"},
        // The order line of the chain a line takes from (转入).
        {46, "lldNo"}, {47, "LDNo"},
    };
    return v;
}

const QVector<THeaderValue> &HeaderValues()
{
    static const QVector<THeaderValue> v = {
        {17, "Hj_HSJe"}, {23, "PO_NO"},  {24, "C_Ri"},   {25, "shid"},    {26, "QGDX_BH"}, {27, "ZRDH"},
        {28, "Djin_Shl"}, {29, "zdr_bh"}, {30, "PO"},    {31, "ygid"},    {32, "bz"},      {33, "Top_Y_Ri"},
        {34, "SYBMID"},  {35, "bm_bh"},  {36, "HKPONO"}, {37, "bbid"},    {38, "sbid"},    {39, "SBFalt"},
        {40, "fkid"},    {41, "Hj_Je"},
    };
    return v;
}

QVariantList PackSaveArgs(TDocAction action, const QHash<QString, QVariant> &header, const TDataSet *lines,
                          const QString &readMark, const QHash<QString, QString> &taken)
{
    // SaveArgCount must cover the highest number in the tables, 47, since the slots are written by
    // index. Slots that nothing fills stay invalid variants.
    QVariantList args(SaveArgCount);
    // Set before the early return for Delete, so a deletion carries the read mark as well.
    if (!readMark.isEmpty())
        args[43] = readMark;
    args[0] = int(action);
    args[1] = MasterTable;
    args[2] = KeyField;
    args[3] = Prefix;
    // Finds a header value whatever the case of its key. Strings are trimmed, other types pass
    // unchanged, and a missing field becomes an empty string rather than a null.
    auto headerValue = [&header](const char *field) {
        const QString name = QLatin1String(field);
        for (auto it = header.cbegin(); it != header.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                const QVariant &v = it.value();
                if (v.typeId() == QMetaType::QString)
                    return QVariant(v.toString().trimmed());
                return v;
            }
        return QVariant(QString());
    };
    // Index 22 is number 23 in HeaderValues. It is filled here because a deletion returns before
    // that table is walked; it needs just the action, the table, key and prefix, the order number
    // and the read mark.
    args[22] = headerValue("PO_NO");
    if (action == TDocAction::Delete)
        return args;

    for (const THeaderValue &h : HeaderValues())
        args[h.number - 1] = headerValue(h.field);
    if (!taken.isEmpty())
        args[44] = RowMark::TakenValue(taken);

    // A null or closed dataset counts as no lines, so each array then holds just its empty last
    // element.
    const int count = lines && lines->Active() ? lines->RecordCount() : 0;
    for (const TLineValue &l : LineValues()) {
        QVariantList array;
        array.reserve(count + 1);
        // A field the dataset lacks gives -1 and is sent as nulls, which keeps the arrays equally
        // long and their rows aligned: three lines make four elements in each.
        const int col = lines ? lines->FieldIndex(QLatin1String(l.field)) : -1;
        for (int row = 0; row < count; ++row)
            array.append(col >= 0 ? lines->Value(row, col) : QVariant());
        array.append(QVariant());   // the empty last element
        args[l.number - 1] = array;
    }
    return args;
}

TSaveResult ReadSaveAnswer(const QVariantList &args)
{
    // value() yields an invalid variant beyond the end of the list, so a short reply reads as
    // empty text instead of failing.
    const QString number = args.value(41).isNull() ? QString() : args.value(41).toString().trimmed();
    // The reason keeps its line breaks: an empty first line marks the database's own words.
    const QString raw = args.value(42).isNull() ? QString() : args.value(42).toString();
    const QString note = raw.trimmed();
    // The order of the tests matters: a returned number means success whatever the note says, then
    // a note of exactly "T" means busy, and the rest goes to FromWire untrimmed.
    if (!number.isEmpty())
        return TSaveResult::Ok(number);
    if (note == QLatin1String("T"))
        return TSaveResult::BusyNow();
    return TSaveResult::FromWire(raw);
}

// args is taken by value, so the reply is read from this function's own copy and the caller's list
// stays as it was. Database errors and standard exceptions from the call come back as failed
// results, not as throws.
TSaveResult SendSave(QVariantList args, const TServerCall &call)
{
    try {
        call(SaveMethod, args);
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    } catch (const std::exception &e) {
        return TSaveResult::Failure(QString::fromLocal8Bit(e.what()));
    }
    TSaveResult answer = ReadSaveAnswer(args);
    // Failed because the server's database could not be reached (perhaps
    // after its commit went out): said as that, as every family says it.
    if (answer.IsFailed() && fm_data && fm_data->Socket) {
        answer.unreached = fm_data->Socket->LastCallUnreached();
        answer.unknown = fm_data->Socket->LastCallUnknown();
    }
    return answer;
}

// Looks at the second element; a list too short to have one reads as not busy.
bool IsBusyAnswer(const QVariantList &topArgs)
{
    return topArgs.value(1).toString() == QLatin1String("T");
}

// ------------------------------------------------------------ line amounts

TLineAmounts CalcLine(double shl, double jj, double zk, double rate, double Jshlh)
{
    TLineAmounts a;
    const double gross = shl * jj;
    // zk is a percentage, and 0 means no discount rather than a free line. With shl 10 and jj 5,
    // gross is 50; zk 90 gives jejs 45, zk 0 leaves it at 50.
    a.jejs = zk != 0 ? gross * (zk / 100.0) : gross;
    a.Jshljs = shl * Jshlh;
    // rate is a percentage added on top: gross 50 at rate 13 gives 56.5.
    a.HSjejs = gross + gross * rate / 100.0;
    return a;
}

// ------------------------------------------------------------ shared datasets

namespace {
// Finds the dataset by object name among the data module's direct children and creates it on first
// request, so later callers get the same object and share its rows. The module is its parent and
// deletes it; callers must not. Throws TDbError while no data module exists.
TClientDataSet *moduleDataSet(const QString &name, const QString &provider)
{
    if (!fm_data)
        throw TDbError(QStringLiteral("数据模块尚未创建"));
    if (auto *ds = fm_data->findChild<TClientDataSet *>(name, Qt::FindDirectChildrenOnly))
        return ds;
    auto *ds = new TClientDataSet(fm_data);
    // The name is what the next lookup matches; without it each call would create another dataset.
    ds->setObjectName(name);
    ds->SetProvider(fm_data->RemoteProvider(provider));
    return ds;
}
} // namespace

TClientDataSet *HeaderDataSet()
{
    return moduleDataSet(QStringLiteral("CD_CGD_top"), HeaderProvider);
}

TClientDataSet *BrowseList()
{
    return moduleDataSet(QStringLiteral("CDDJFindMtoD"), ListProvider);
}

} // namespace PurchaseOrder
