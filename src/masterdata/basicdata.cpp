/*
 * Describes ten small lists as constant records and runs one shared set of statements over
 * whichever record it is given. Each record ties a table and its key columns to a span of field
 * descriptions, whose order drives the checks and the column lists. A save goes from box texts
 * through number reading and checks into a transaction that checks again, claims the row when
 * editing, follows a rename, writes and logs. A delete claims the row, removes the dependent rows
 * by their marks, then the row itself. Table and column names are spliced into the SQL from these
 * constants, while box texts and ids travel as bound parameters.
 */
#include "masterdata/basicdata.h"
#include "platform/dataset/writers.h"
#include "masterdata/mdnumbers.h"

#include "core/datamodule.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "platform/dataset/dberror.h"

#include <QDateTime>
#include <QStringList>
#include <array>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// The lists
// ---------------------------------------------------------------------------

namespace {
// The id column stands in the span although its box is ignored: the insert and update loops skip
// it by comparing with idField. "付款天数" has no required message, so it may stay empty.
constexpr TBasicDataField PaymentFields[] = {
    {"fkid", "ID号"},
    {"fkname", "付款类型", "付款类型不能为空"},
    {"fkday", "固定付款日"},
    {"fktshu", "付款天数", nullptr, TKeyFilter::Decimal, true},
    {"fkbz", "付款条件说明"},
};
constexpr TBasicDataField ShippingFields[] = {
    {"shid", "ID号"},
    {"shbz", "运送方式", "运送方式 不能为空"},
};
// The account number is not marked numeric: it is stored as the text typed, so leading zeros and
// long numbers survive.
constexpr TBasicDataField AccountFields[] = {
    {"YID", "ID号"},
    {"YinName", "名称", "名称 不能为空"},
    {"ZhHao", "银行帐号", nullptr, TKeyFilter::Account},
    {"JbrName", "经办人"},
    {"Tel", "电话"},
    {"MTel", "移动电话"},
    {"Ybz", "备注"},
};
constexpr TBasicDataField EmployeeFields[] = {
    {"ygid", "ID号"},
    {"name", "员工名称", "员工名称 不能为空"},
};
constexpr TBasicDataField DepartmentFields[] = {
    {"bmid", "ID号"},
    {"bm", "部门名称", "部门名称 不能为空"},
};
constexpr TBasicDataField UnitFields[] = {
    {"dwid", "ID号"},
    {"dw", "单位名称", "单位名称不能为空"},
};
constexpr TBasicDataField WarehouseFields[] = {
    {"ckid", "ID号"},
    {"ck", "仓库名称", "仓库名称 不能为空"},
};
// The three rates are required and numeric but carry no key filter, so a bad number is caught by
// readNumbers at save time. "调整日期" may be left empty because the list stamps it when a row is
// added.
constexpr TBasicDataField CurrencyFields[] = {
    {"bbid", "ID号"},
    {"bbcnname", "币别名称", "币别名称 不能为空"},
    {"bbenname", "英文名称"},
    {"bbfuhao", "币别符号"},
    {"bbrq", "调整日期"},
    {"bbys", "预设汇率", "预设汇率 不能为空", TKeyFilter::None, true},
    {"bbru", "买入汇率", "买入汇率 不能为空", TKeyFilter::None, true},
    {"bbchu", "卖出汇率", "卖出汇率 不能为空", TKeyFilter::None, true},
};
constexpr TBasicDataField TaxFields[] = {
    {"sbid", "ID号"},
    {"sbmc", "税别名称", "税别名称 不能为空"},
    {"sblv", "税率(%)", "税率(%) 不能为空", TKeyFilter::Decimal, true},
    {"sbbz", "备注"},
};
// A category belongs to a warehouse (optional): the goods batch update offers
// a warehouse's categories, and through them gives goods their warehouse.
constexpr TBasicDataField CategoryFields[] = {
    {"leibid", "ID号"},
    {"leibie", "货品类别", "货品类别 不能为空"},
    {"ck", "所属仓库", nullptr, TKeyFilter::None, false, "wwl_ck", "ck", "仓库 %1 不存在，请在仓库资料中选择。"},
};

// Categories and goods hold the warehouse by name; goods hold the category by name.
constexpr TNameRef WarehouseRefs[] = {{"wwl_leibie", "ck", "leibid"}, {"wwl_main", "ck", "bm"}};
// The third member is the goods row's own key column, bm. A delete uses it to address goods one by
// one, while the second member is the column that a rename rewrites.
constexpr TNameRef CategoryRefs[] = {{"wwl_main", "leibie", "bm"}};

constexpr const char *NoRecordToEdit = "没有记录可编辑。";
constexpr const char *NoSuchRecordToEdit = "没有您要编辑的记录。";
constexpr const char *ConfirmDelete = "请确认是否要删除";
constexpr const char *ConfirmDeleteQ = "请确认是否要删除？";
} // namespace

namespace BasicData {

// The first pick value is the description fkbz, not the name fkname that the uniqueness check and
// the log use. With OnAdd, an edit may take a name that another row already has.
const TBasicDataConsts PaymentTerms{
    .className = "Twfk", .funcId = 2010, .title = "货款付款条件维护", .pickKind = "GetfukuanName",
    .table = "wahuokuanfk", .idField = "fkid", .nameField = "fkname", .fields = PaymentFields,
    .unique = TUniqueRule::OnAdd, .duplicateMsg = "付款类型已经存在，请重新输入。",
    .noEditMsg = NoSuchRecordToEdit, .noEditIsError = true, .noSelectMsg = "请选择 货款付款条件",
    .deleteConfirm = ConfirmDelete, .panelHeight = 70, .pick1 = "fkbz", .pick2 = "fkid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

const TBasicDataConsts ShippingMethods{
    .className = "Twsongh", .funcId = 2011, .title = "运送方式数据维护", .pickKind = "GetSongHuoName",
    .table = "wasonghuo", .idField = "shid", .nameField = "shbz", .fields = ShippingFields,
    .unique = TUniqueRule::OnAdd, .duplicateMsg = "运送方式 已经存在，请重新输入。",
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择 运送方式",
    .deleteConfirm = ConfirmDelete, .panelHeight = 33, .pick1 = "shbz", .pick2 = "shid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

// With TUniqueRule::None the duplicate check is skipped, so the null duplicateMsg is never read. A
// list given another rule needs a message here, because CheckBasicData converts it without testing
// for null.
const TBasicDataConsts Accounts{
    .className = "TwJiaGong", .funcId = 2012, .title = "现金银行资料", .pickKind = "GetJiaGongName",
    .table = "WwlZhangHao", .idField = "YID", .nameField = "YinName", .fields = AccountFields,
    .unique = TUniqueRule::None, .duplicateMsg = nullptr,
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择 名称",
    .deleteConfirm = ConfirmDelete, .panelHeight = 100, .pick1 = "YinName", .pick2 = "YID", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

const TBasicDataConsts Employees{
    .className = "Twyg", .funcId = 2005, .title = "员工资料", .pickKind = "GetJbrUserName",
    .table = "Wwl_yuangong", .idField = "ygid", .nameField = "name", .fields = EmployeeFields,
    .unique = TUniqueRule::Always, .duplicateMsg = "员工名称 已经存在，请重新输入。",
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择具体经办人姓名",
    .deleteConfirm = ConfirmDelete, .panelHeight = 33, .pick1 = "name", .pick2 = "ygid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

const TBasicDataConsts Departments{
    .className = "Twbm", .funcId = 2004, .title = "部门资料", .pickKind = "GetBuMen",
    .table = "Wwl_bm", .idField = "bmid", .nameField = "bm", .fields = DepartmentFields,
    .unique = TUniqueRule::Always, .duplicateMsg = "部门名称 已经存在，请重新输入。",
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择 相关部门",
    .deleteConfirm = ConfirmDelete, .panelHeight = 33, .pick1 = "bm", .pick2 = "bmid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

const TBasicDataConsts Units{
    .className = "TWDW", .funcId = 2006, .title = "单位资料", .pickKind = "GetZiLiaoDanWei",
    .table = "Wwl_DW", .idField = "dwid", .nameField = "dw", .fields = UnitFields,
    .unique = TUniqueRule::Always, .duplicateMsg = "单位名称已经存在，请重新输入。",
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择 相关部门",
    .deleteConfirm = ConfirmDelete, .panelHeight = 33, .pick1 = "dw", .pick2 = "dwid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

// Two tables hold a warehouse by name, so a rename rewrites the categories and then the goods, and
// a delete removes them in that same order. Both run inside the transaction that changes the
// warehouse row.
const TBasicDataConsts Warehouses{
    .className = "Twck", .funcId = 2003, .title = "仓库资料", .pickKind = "GetCkName",
    .table = "wwl_ck", .idField = "ckid", .nameField = "ck", .fields = WarehouseFields,
    .unique = TUniqueRule::Always, .duplicateMsg = "仓库名称 已经存在，请重新输入。",
    .noEditMsg = NoSuchRecordToEdit, .noEditIsError = true, .noSelectMsg = "请选择仓库",
    .deleteConfirm = ConfirmDeleteQ, .panelHeight = 33, .pick1 = "ck", .pick2 = "ckid", .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = WarehouseRefs, .confirmRename = true, .escapeCloses = true};

// The third pick value is the buying rate bbru. stampOnAdd must name a column that is also in
// CurrencyFields, since the stamp is applied while the insert loop walks the fields.
const TBasicDataConsts Currencies{
    .className = "Twbbie", .funcId = 2009, .title = "币别与汇率资料", .pickKind = "GetBBName",
    .table = "wabibiehehuilv", .idField = "bbid", .nameField = "bbcnname", .fields = CurrencyFields,
    .unique = TUniqueRule::OnAdd, .duplicateMsg = "币别名称 已经存在，请重新输入。",
    .noEditMsg = NoRecordToEdit, .noEditIsError = false, .noSelectMsg = "请选择 币别与汇率",
    .deleteConfirm = ConfirmDelete, .panelHeight = 65, .pick1 = "bbcnname", .pick2 = "bbid", .pick3 = "bbru",
    .stampOnAdd = "bbrq", .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

const TBasicDataConsts TaxTypes{
    .className = "TwShuiBie", .funcId = 2013, .title = "税别数据维护", .pickKind = "GetShuiBieName",
    .table = "waShuiBie", .idField = "sbid", .nameField = "sbmc", .fields = TaxFields,
    .unique = TUniqueRule::OnAdd, .duplicateMsg = "税别名称已经存在，请重新输入。",
    .noEditMsg = NoSuchRecordToEdit, .noEditIsError = true, .noSelectMsg = "请选择 税别",
    .deleteConfirm = ConfirmDelete, .panelHeight = 33, .pick1 = "sbmc", .pick2 = "sbid", .pick3 = "sblv",
    .stampOnAdd = nullptr, .nameRefs = {}, .confirmRename = false, .escapeCloses = false};

// This list has no pick role, so pickKind and the pick columns are null. It therefore stays out of
// AllLists, whose entries ByPickKind compares by pickKind without a null test.
const TBasicDataConsts Categories{
    .className = "Twaddzizu1", .funcId = 2001, .title = "货品类别", .pickKind = nullptr,
    .table = "wwl_leibie", .idField = "leibid", .nameField = "leibie", .fields = CategoryFields,
    .unique = TUniqueRule::Always, .duplicateMsg = "货品类别 已经存在，请重新输入。",
    .noEditMsg = NoSuchRecordToEdit, .noEditIsError = true, .noSelectMsg = nullptr,
    .deleteConfirm = ConfirmDeleteQ, .panelHeight = 33, .pick1 = nullptr, .pick2 = nullptr, .pick3 = nullptr,
    .stampOnAdd = nullptr, .nameRefs = CategoryRefs, .confirmRename = true, .escapeCloses = false};

namespace {
// The size is written out: with fewer than nine initializers the rest would be null pointers,
// which the lookups below would dereference. Change the number together with the entries.
constexpr std::array<const TBasicDataConsts *, 9> AllLists{&PaymentTerms, &ShippingMethods, &Accounts,
                                                           &Employees,    &Departments,     &Units,
                                                           &Warehouses,   &Currencies,      &TaxTypes};
} // namespace

// The span refers to a constant array with static lifetime, so callers may keep it and the
// pointers in it.
std::span<const TBasicDataConsts *const> Lists()
{
    return AllLists;
}

// The match is case-sensitive. The categories are tested separately because they are not in
// AllLists, and an unknown class gives null, which the caller must test for.
const TBasicDataConsts *ByClassName(const QString &className)
{
    for (const TBasicDataConsts *l : AllLists)
        if (className == QLatin1String(l->className))
            return l;
    if (className == QLatin1String(Categories.className))
        return &Categories;
    return nullptr;
}

// Returns null for a kind that belongs to none of the nine lists; the categories cannot be reached
// this way.
const TBasicDataConsts *ByPickKind(const QString &kind)
{
    for (const TBasicDataConsts *l : AllLists)
        if (kind == QLatin1String(l->pickKind))
            return l;
    return nullptr;
}

} // namespace BasicData

QString TBasicDataConsts::Caption() const
{
    return funcId ? FuncIdCaption(QString::fromUtf8(title), funcId) : QString::fromUtf8(title);
}

QString TBasicDataConsts::SelectSql() const
{
    // The table's order: by its ID, the order in which the rows were added.
    return u"select * from "_s + QLatin1String(table) + u" order by "_s + QLatin1String(idField);
}

// Letter case is ignored, so a column name as the database reports it finds its entry too. The
// result points into the constant field array and needs no release; null means the list has no
// such column.
const TBasicDataField *TBasicDataConsts::Field(const QString &name) const
{
    for (const TBasicDataField &f : fields)
        if (name.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Checks and writes
// ---------------------------------------------------------------------------

namespace {

// A missing key and a null value both come back as empty text, so the checks cannot tell them
// apart. An edit sets every column but the id, so save.values must carry each box, or the stored
// text of a left-out column is replaced by an empty one.
QString valueOf(const TBasicDataSave &save, const char *field)
{
    // Box texts are keyed by column name; the letter case of the key does not matter.
    for (auto it = save.values.cbegin(); it != save.values.cend(); ++it)
        if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QString() : it.value().toString();
    return {};
}

// What a column receives from its box: the name trimmed, numbers NULL when empty.
// The numbers of the numeric boxes, each read by the program's one number
// reader; a refusal names the box.
TMdResult readNumbers(const TBasicDataConsts &list, const TBasicDataSave &save, QVariantMap &numbers)
{
    for (const TBasicDataField &f : list.fields) {
        if (!f.numeric)
            continue;
        // The value is kept under the field name exactly as the constant spells it, the same key
        // storedValue looks up later. Reading stops at the first refusal, which leaves the map
        // partly filled and of no use to the caller.
        QVariant stored;
        const TMdResult read = ReadNumberBox(QLatin1String(f.field), QString::fromUtf8(f.caption),
                                             valueOf(save, f.field), stored);
        if (!read.IsOk())
            return read;
        numbers.insert(QLatin1String(f.field), stored);
    }
    return TMdResult::Done();
}

// Decides what is bound for one column. Name " A1 " becomes "A1", a reference box holding only
// blanks becomes NULL, and other text columns keep their text as typed, outer blanks included.
QVariant storedValue(const TBasicDataConsts &list, const TBasicDataField &f, const TBasicDataSave &save,
                     const QVariantMap &numbers)
{
    // Relies on readNumbers having run for the same save: a field missing from the map would give
    // an invalid QVariant instead of the number typed.
    if (f.numeric)
        return numbers.value(QLatin1String(f.field));
    QString text = valueOf(save, f.field);
    // Compares the characters, not the pointers: the two literals come from different constants
    // and need not share an address.
    if (qstrcmp(f.field, list.nameField) == 0)
        text = text.trimmed();
    // Trimmed just as in CheckBasicData, so the name stored is the one that was looked up in the
    // other list.
    if (f.refTable)
        return NullIfEmpty(text.trimmed());
    return text;
}

// Where-clause that finds the row being edited or deleted.
QString rowKey(const TBasicDataConsts &list, const QVariant &id, QVariantMap &params)
{
    // A row without an id can only be found by its name, so the clause also demands that the id is
    // null; a row of the same name that has an id is left alone.
    if (id.isNull() || id.toString().isEmpty()) {
        // The name is not known here. The null entry is a marker: both callers test for keyname
        // and put the real name in before executing, as a comparison with NULL would match no row.
        params.insert(u"keyname"_s, QVariant());
        return QLatin1String(list.idField) + u" is null and "_s + QLatin1String(list.nameField) + u" = :keyname"_s;
    }
    params.insert(u"keyid"_s, id);
    return QLatin1String(list.idField) + u" = :keyid"_s;
}

// Claims the row read with mark (found by its id, or by its name when it has none).
TMdResult claimRow(TADOConnection &db, const TBasicDataConsts &list, const QVariant &id, const QString &name,
                   const TReadMark &mark)
{
    // Uses the same test for a missing id as rowKey, so the row claimed and the row then written
    // are found in the same way. The two conditions must change together.
    if (id.isNull() || id.toString().isEmpty())
        return ClaimRow(db, QLatin1String(list.table), QLatin1String(list.nameField), name, mark);
    return ClaimRow(db, QLatin1String(list.table), QLatin1String(list.idField), id, mark);
}

// Tells whether this save must look for the name among the stored rows: for Employees (Always)
// both when adding and when editing, for TaxTypes (OnAdd) only when adding, for Accounts (None)
// not at all.
bool namedUnique(const TBasicDataConsts &list, TBasicDataMode mode)
{
    switch (list.unique) {
    case TUniqueRule::None:
        return false;
    case TUniqueRule::OnAdd:
        return mode == TBasicDataMode::Add;
    case TUniqueRule::Always:
        return true;
    }
    return false;
}

} // namespace

// Walks the fields in box order, then tests the name for duplicates, so a missing text is reported
// before a name clash. Each refusal carries the column it concerns. SaveBasicData calls this
// twice, so it must stay free of side effects.
TMdResult CheckBasicData(const TBasicDataConsts &list, const TBasicDataSave &save)
{
    for (const TBasicDataField &f : list.fields) {
        // Blanks alone count as empty, which also keeps an all-blank name from being stored as an
        // empty one after trimming.
        if (f.requiredMsg && valueOf(save, f.field).trimmed().isEmpty())
            return TMdResult::Refuse(QString::fromUtf8(f.requiredMsg), QLatin1String(f.field));
        // An empty reference is accepted here and later stored as NULL. Only a non-empty text
        // costs a query, for example a category's "所属仓库" looked up in wwl_ck.
        const QString ref = valueOf(save, f.field).trimmed();
        if (f.refTable && !ref.isEmpty()) {
            qlonglong found = 0;
            try {
                found = fm_data->ADOMain
                            .Scalar(u"select count(*) from "_s + QLatin1String(f.refTable) + u" where "_s
                                        + QLatin1String(f.refColumn) + u" = :v"_s,
                                    {{u"v"_s, ref}})
                            .toLongLong();
            } catch (const TDbError &e) {
                return TMdResult::Fail(e);
            }
            // The text typed takes the place of %1 in refMsg, so a field with a refTable needs a
            // refMsg as well.
            if (found == 0)
                return TMdResult::Refuse(QString::fromUtf8(f.refMsg).arg(ref), QLatin1String(f.field));
        }
    }
    if (namedUnique(list, save.mode)) {
        const QString name = valueOf(save, list.nameField).trimmed();
        // An edit that keeps its own name is refused as well: the name is present.
        if (!IsValueUnique(QLatin1String(list.nameField), QLatin1String(list.table), name))
            return TMdResult::Refuse(QString::fromUtf8(list.duplicateMsg), QLatin1String(list.nameField));
    }
    return TMdResult::Done();
}

ZUVO_WRITER("master-data list: basic data", "wwl_ck", "wwl_leibie", "wwl_main");

// The work falls into two parts: reading, checking and asking without a transaction, then checking
// again, claiming and writing inside one. A return from within the second part never reaches
// Commit. The result must be tested before save.newId is used.
TMdResult SaveBasicData(const TBasicDataConsts &list, TBasicDataSave &save, const std::function<bool()> &confirm)
{
    // Every text may be stored, before anything is read or locked.
    if (const TMdResult texts = CheckTexts(save.values, [&list](const QString &field) {
            // Turns a column name into the caption the user sees on the box; a key that is no
            // column of the list is passed on unchanged.
            for (const TBasicDataField &f : list.fields)
                if (field.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
                    return QString::fromUtf8(f.caption);
            return field;
        }, QLatin1String(list.table));
        !texts.IsOk())
        return texts;
    // Filled once, before the transaction, and used by both the insert and the update, so a badly
    // typed number is refused without taking the write lock.
    QVariantMap numbers;
    if (const TMdResult read = readNumbers(list, save, numbers); !read.IsOk())
        return read;
    // A row changed meanwhile is said so before checks that read other rows.
    if (save.mode == TBasicDataMode::Edit && save.mark && !save.originalId.isNull()) {
        // An early look that only improves the message: without it, a name taken by another user's
        // change to this very row could be reported as a duplicate. The binding test is claimRow
        // inside the transaction. Edits without a mark or an id skip this step.
        try {
            const TMdResult row = CheckRow(fm_data->ADOMain, QLatin1String(list.table), QLatin1String(list.idField),
                                           save.originalId, *save.mark);
            if (!row.IsOk())
                return row;
        } catch (const TDbError &e) {
            return TMdResult::Fail(e);
        }
    }
    // First pass, ahead of the question and the lock: the user is not asked to confirm a save that
    // would be refused anyway.
    TMdResult check = CheckBasicData(list, save);
    if (!check.IsOk())
        return check;
    // True for each edit of a list with nameRefs, whether or not the name differs; the names
    // themselves are compared further down, before RenameIn is called.
    const bool rename = save.mode == TBasicDataMode::Edit && !list.nameRefs.empty();
    // The question comes before the transaction opens, so no lock is held while the user thinks.
    // Without a confirm function the save goes ahead unasked.
    if (rename && list.confirmRename && confirm && !confirm())
        return TMdResult::Decline();

    TADOConnection &db = fm_data->ADOMain;
    // Trimmed in the same way as storedValue trims the name column, so the row, the renamed
    // references and the log carry one spelling.
    const QString newName = valueOf(save, list.nameField).trimmed();
    try {
        TTransaction trans(db);
        // Checked again under the write lock: another workstation may have taken the name.
        check = CheckBasicData(list, save);
        if (!check.IsOk())
            return check;

        if (save.mode == TBasicDataMode::Add) {
            QString nextId;
            // The id is taken inside the transaction, so that another workstation cannot insert a
            // row with the same number between this read and the insert. An empty result ends the
            // save before any statement is built.
            GetNextNumericCode(QLatin1String(list.table), QLatin1String(list.idField), nextId);
            if (nextId.isEmpty())
                return TMdResult::FailSaying(u"无法生成新的ID号。"_s);
            // Columns, placeholders and parameters grow in step. For ShippingMethods the result is
            // "insert into wasonghuo(shid,shbz) values(:p0,:p1)", with p0 the new id.
            QStringList cols{QLatin1String(list.idField)};
            QStringList marks{u":p0"_s};
            QVariantMap params{{u"p0"_s, nextId.toLongLong()}};
            int n = 1;
            for (const TBasicDataField &f : list.fields) {
                if (qstrcmp(f.field, list.idField) == 0)
                    continue;
                QVariant v = storedValue(list, f, save, numbers);
                // The current time is filled in only when the box is blank, so a date typed by the
                // user is kept. An edit has no such step and stores the box as it stands.
                if (list.stampOnAdd && qstrcmp(f.field, list.stampOnAdd) == 0 && Trimmed(v).isEmpty())
                    v = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
                const QString p = u"p"_s + QString::number(n++);
                cols << QLatin1String(f.field);
                marks << ':' + p;
                params.insert(p, v);
            }
            db.Execute(u"insert into "_s + QLatin1String(list.table) + u"("_s + cols.join(',') + u") values("_s
                           + marks.join(',') + ')',
                       params);
            // Set before the log entry and the commit. If one of those throws a TDbError, newId
            // already holds a number although the answer is a failure.
            save.newId = nextId.toLongLong();
        } else {
            // Claiming comes before the rename, so a row that another user changed stops the save
            // before the dependent tables are touched.
            check = claimRow(db, list, save.originalId, save.startName, save.mark);
            if (!check.IsOk())
                return check;
            // A rename first rewrites the tables that hold the old name (an edit
            // that keeps the name leaves them and their marks alone).
            if (rename && newName != save.startName) {
                // Searches by startName, so that must be the name as it was when editing began;
                // the dependent rows are found by that value alone.
                for (const TNameRef &ref : list.nameRefs)
                    RenameIn(db, QLatin1String(ref.table), QLatin1String(ref.column), save.startName, newName);
            }
            QStringList sets;
            QVariantMap params;
            // Numbering starts at 0 here because the id is not among the columns set:
            // ShippingMethods gives "update wasonghuo set shbz = :p0 where shid = :keyid".
            int n = 0;
            for (const TBasicDataField &f : list.fields) {
                if (qstrcmp(f.field, list.idField) == 0)
                    continue;
                const QString p = u"p"_s + QString::number(n++);
                sets << QLatin1String(f.field) + u" = :"_s + p;
                params.insert(p, storedValue(list, f, save, numbers));
            }
            // Adds its key to the map that already holds the column values; keyid and keyname
            // cannot collide with p0, p1 and so on.
            const QString where = rowKey(list, save.originalId, params);
            if (params.contains(u"keyname"_s))
                params[u"keyname"_s] = save.startName;
            db.Execute(u"update "_s + QLatin1String(list.table) + u" set "_s + sets.join(',') + u" where "_s + where,
                       params);
            save.newId = save.originalId;
        }
        // Logged before the commit, so the entry belongs to the same transaction as the change it
        // describes.
        WriteSystemLog(QString::fromUtf8(list.title), save.openTime,
                       save.mode == TBasicDataMode::Add ? BasicDataCaptions::Add : BasicDataCaptions::Edit,
                       newName);
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

namespace {
// The rows of ref's table that hold name, with their marks as stored now.
QHash<QString, QString> refRows(TADOConnection &db, const TNameRef &ref, const QString &name)
{
    // Keyed by the text of ref.key, which must identify one row: rows sharing a key would collapse
    // into a single entry and only one mark would be kept.
    QHash<QString, QString> rows;
    TSqlRows q = db.Query(u"select "_s + QLatin1String(ref.key) + u", "_s + RowMark::Column + u" from "_s
                              + QLatin1String(ref.table) + u" where "_s + QLatin1String(ref.column) + u" = :name"_s,
                          {{u"name"_s, name}});
    while (q.next())
        rows.insert(q.value(0).toString(), RowMark::Of(q.value(1)));
    return rows;
}

// Removes the rows of ref's table that hold name, each by its key and only
// while it holds the mark seen (the statement that removes it compares it);
// false when one of them changed or went since, or one was added.
bool removeRefRows(TADOConnection &db, const TNameRef &ref, const QString &name, const QHash<QString, QString> &seen)
{
    const QString table = QLatin1String(ref.table), column = QLatin1String(ref.column);
    // Key, name and mark all have to match, so a row that was moved to another name or changed in
    // any way that renews its mark is not deleted. The :read parameter bound below belongs to the
    // macro's condition.
    const QString one = u"delete from "_s + table + u" where "_s + QLatin1String(ref.key) + u" = :key and "_s + column
        + u" = :name and "_s + QStringLiteral(ZUVO_ROWMARK_CLAIM_WHERE);
    // Exactly one row must go per entry. If three rows were seen and the second has changed, its
    // delete affects 0 rows and the result is false with the first already removed, so the caller
    // must leave without committing.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (db.Execute(one, {{u"key"_s, it.key()}, {u"name"_s, name}, {u"read"_s, it.value()}}) != 1)
            return false;
    // What still holds the name was added since (this transaction holds the write lock).
    return db.Scalar(u"select count(*) from "_s + table + u" where "_s + column + u" = :name"_s, {{u"name"_s, name}})
               .toLongLong()
        == 0;
}
} // namespace

// Entries are stored by table name, so a list may name each table only once in nameRefs. For
// Warehouses the result has two entries, wwl_leibie and wwl_main; a list without references gives
// an empty map.
TDependents ReadDependents(const TBasicDataConsts &list, const QString &name)
{
    TDependents out;
    for (const TNameRef &ref : list.nameRefs)
        out.insert(QLatin1String(ref.table), refRows(fm_data->ADOMain, ref, name));
    return out;
}

QString DependentsChangedText()
{
    return u"要一起删除的资料已被其他用户修改，请刷新后再删除。"_s;
}

ZUVO_WRITER("delete with dependent rows: basic data", "wwl_ck", "wwl_leibie", "wwl_main");

// Claims the row, clears the rows that hold its name, deletes the row and logs, committing only at
// the end. name must be the stored name: it selects the dependents, and it also finds the row when
// id is empty.
TMdResult DeleteBasicData(const TBasicDataConsts &list, const QVariant &id, const QString &name,
                          const QString &openTime, const TReadMark &mark, const TDependents *seen)
{
    TADOConnection &db = fm_data->ADOMain;
    try {
        TTransaction trans(db);
        const TMdResult claim = claimRow(db, list, id, name, mark);
        if (!claim.IsOk())
            return claim;
        // Categories and goods that hold the name go with it, each as it was seen.
        for (const TNameRef &ref : list.nameRefs) {
            const QString table = QLatin1String(ref.table);
            // With seen given, only the rows the user was asked about may go. A table missing from
            // it yields an empty set, and the count in removeRefRows then refuses the delete if
            // any row still holds the name.
            const QHash<QString, QString> rows = seen ? seen->value(table) : refRows(db, ref, name);
            // Returning here skips Commit. For a warehouse whose goods changed, the category rows
            // deleted in the previous round are therefore not committed either.
            if (!removeRefRows(db, ref, name, rows))
                return TMdResult::Refuse(DependentsChangedText());
        }
        QVariantMap params;
        // The same key clause as in the update: by id, or by the name filled in below when the row
        // has none.
        const QString where = rowKey(list, id, params);
        if (params.contains(u"keyname"_s))
            params[u"keyname"_s] = name;
        db.Execute(u"delete from "_s + QLatin1String(list.table) + u" where "_s + where, params);
        WriteSystemLog(QString::fromUtf8(list.title), openTime, BasicDataCaptions::Delete, name);
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

// All three outputs are overwritten on each call; a null pick column, a column absent from the row
// and a NULL value all give an empty string. Currencies hands back bbcnname, bbid and bbru, while
// Departments leaves v3 empty.
void BasicDataPickValues(const TBasicDataConsts &list, const QVariantMap &row, QString &v1, QString &v2,
                         QString &v3)
{
    auto get = [&row](const char *field) -> QString {
        if (!field)
            return {};
        // Searched key by key because a direct lookup in QVariantMap is case-sensitive and the
        // row's column names may differ in case from the constants.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return it.value().isNull() ? QString() : it.value().toString();
        return {};
    };
    v1 = get(list.pick1);
    v2 = get(list.pick2);
    v3 = get(list.pick3);
}
