/*
 * Builds the select texts of the goods windows, answers who may change a goods record, and carries
 * out its add, edit and delete. List, tree and search statements are composed by one helper from a
 * TListQuery, so the fixed condition and the order by code hold in all of them; they are returned
 * as text, not run here. GoodsAccess only answers: SaveGoods and DeleteGoods do not ask it, so a
 * caller has to do so first. Both write inside one transaction, an edit or delete claims the row
 * by its read mark beforehand, and a database error comes back as a TMdResult.
 */
#include "masterdata/goods.h"
#include "platform/dataset/writers.h"
#include "masterdata/mdnumbers.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "platform/dataset/dberror.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace Goods {

namespace {
// Number columns: an empty box stores NULL.
// The number columns the goods dialog writes, captioned as its boxes are;
// prices and stock limits are never negative.
struct TNumberColumn {
    const char *field;
    const char *caption;
    // Handed to ReadNumberBox with the box text, so the sign rule is set per column here and not
    // in SaveGoods.
    bool notNegative;
};
constexpr TNumberColumn NumberColumns[] = {
    {"InPrice", "单价1", true},      {"OutPrice", "单价2", true},      {"Price", "单价3", true},
    {"DepotUp", "存量上限", true},   {"DepotDown", "存量下限", true},  {"Hdw", "换算关系", false},
};

// Null means a text column. SaveGoods relies on that twice: to pick the boxes it has to parse, and
// to choose between the parsed number and the raw text when binding.
const TNumberColumn *numberColumn(const QString &f)
{
    for (const TNumberColumn &c : NumberColumns)
        if (f.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Tells a field that was shown empty from one that was not shown at all; text() answers an empty
// string for both.
bool shows(const QVariantMap &values, const QString &field)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Walks the map because QVariantMap keys are case sensitive while the callers mix spellings such
// as "InPrice" and "inprice". A missing field and a null value both read as empty.
QString text(const QVariantMap &values, const QString &field)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QString() : it.value().toString();
    return {};
}

// The select of the window with its fixed condition and, when given, one more
// condition (kept in parentheses behind the fixed one), the goods in the order
// of their codes: a goods just edited keeps its place, whatever order the
// database keeps its rows in.
QString selectWhere(const TListQuery &q, const QString &extra = QString())
{
    // With condition "a = 1" and extra "b = 2 or c = 3" this gives "where a = 1 and (b = 2 or c =
    // 3)"; without the parentheses the "or" would let rows past the fixed condition. The condition
    // itself is not wrapped, so one containing "or" has to bring its own.
    QString sql = q.select;
    if (!q.condition.isEmpty())
        sql += u" where "_s + q.condition + (extra.isEmpty() ? QString() : u" and ("_s + extra + ')');
    else if (!extra.isEmpty())
        sql += u" where "_s + extra;
    return sql + u" order by bm"_s;
}

QString limited(const TListQuery &q, const QString &sql)
{
    // Has to be applied last: the limit must follow the "order by" that selectWhere ends with, so
    // that it cuts the sorted rows.
    return sql + u" limit "_s + QString::number(q.limit);
}

// head and tail are UTF-8 literals, hence fromUtf8; a Latin-1 conversion would garble the Chinese
// text.
QString ownerText(const char *head, const QString &code, const QString &name, const QString &specText, const char *tail)
{
    return QString::fromUtf8(head) + code + u", 名称为 "_s + name + u", 规格为 "_s + specText + QString::fromUtf8(tail);
}
} // namespace

std::span<const TColumn> ListColumns()
{
    // A view of the constant table, so it stays valid for the whole run and nobody owns it.
    return ListColumnTable;
}

QStringList ListFields()
{
    QStringList l;
    for (const TColumn &c : ListColumnTable)
        l << QLatin1String(c.field);
    return l;
}

const TListQuery &ListQuery()
{
    // Built once, on the first call; the inline overloads in the header all share this one object.
    static const TListQuery q{u"select * from "_s + Table, QString(), SearchLimit, ListFields(), TLikeText::Pattern};
    return q;
}

QString FirstRowsSql(const TListQuery &q)
{
    return limited(q, selectWhere(q));
}

QString AllSql(const TListQuery &q)
{
    return selectWhere(q);
}

QString TreeSql(const TListQuery &q, const QString &node, const QString &rootLabel, QVariantMap &params)
{
    // Cleared first because the root statement binds nothing, and a category left from an earlier
    // call must not remain.
    params.clear();
    if (node == rootLabel)
        return AllSql(q);
    // The category name is bound, not pasted into the text, so quotes in a name do no harm to the
    // statement.
    params.insert(u"leibie"_s, node);
    return selectWhere(q, u"leibie = :leibie"_s);
}

bool QuickSearchSql(const TListQuery &q, const QString &field, const QString &text, QString &sql,
                    QVariantMap &params)
{
    // Blank text is passed on here, unlike in ConditionSearchSql. When the filter is not valid,
    // sql and params keep what the caller had in them.
    const TSqlFilter f = BuildSearchFilter(field, TMatchOp::Contains, text.trimmed(), q.fields, u"text"_s, q.like);
    if (!f.valid)
        return false;
    sql = limited(q, selectWhere(q, f.where));
    params = f.params;
    return true;
}

bool ConditionSearchSql(const TListQuery &q, const QString &field, TMatchOp op, const QString &text, QString &sql,
                        QVariantMap &params)
{
    if (text.trimmed().isEmpty())
        return false;
    const TSqlFilter f = BuildSearchFilter(field, op, text.trimmed(), q.fields, u"text"_s, q.like);
    if (!f.valid)
        return false;
    sql = limited(q, selectWhere(q, f.where));
    params = f.params;
    return true;
}

TBatchStatement RootLabelRead()
{
    return {u"select name1 from Wwl_huocang order by id"_s, {}};
}

QString RootLabel()
{
    try {
        // Takes its text from RootLabelRead, so a window that batches the read and one that calls
        // this see the same label. A failed read and an empty table both end in an empty label.
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, RootLabelRead().sql, {});
        if (!rs.rows.isEmpty())
            return rs.rows.first().value(0).toString();
    } catch (const TDbError &) {
    }
    return {};
}

TBatchStatement CategoryNamesRead()
{
    return {u"Select leibie From Wwl_leibie order by leibid, leibie"_s, {}};
}

QStringList CategoryNames()
{
    QStringList names;
    // Not caught here: a TDbError goes on to the caller, whereas RootLabel swallows it.
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, CategoryNamesRead().sql, {});
    for (const TRow &r : rs.rows)
        names << r.value(0).toString();
    return names;
}

// ------------------------------------------------------------ owner rule

TAccess GoodsAccess(const QString &code)
{
    // Decided before any query, so a supervisor gets through even when the record cannot be read.
    if (IsSupervisor())
        return TAccess::Supervisor;
    const QString user = LoginState().LoginUserCode;
    try {
        // The look-up ignores letter case; the comparison after it does not.
        const TResultSet rs = TADOQuery::Fetch(
            fm_data->ADOMain,
            u"select user_name_bh from wwl_main where bm = :bm and upper(user_name_bh) = upper(:user)"_s,
            {{u"bm"_s, code}, {u"user"_s, user}});
        // No row means either another creator or no goods with this code; the two are not told
        // apart.
        if (rs.rows.isEmpty())
            return TAccess::NotCreator;
        // Stored "Admin" and user "admin": upper() matches, so a row comes back, but this exact
        // comparison fails and the answer is CaseDiffers.
        if (rs.rows.first().value(0).toString() != user)
            return TAccess::CaseDiffers;
        return TAccess::Creator;
    } catch (const TDbError &) {
        // A failed read refuses, so a database error never grants the right to edit.
        return TAccess::NotCreator;
    }
}

QString ConfirmEditText(const QString &code, const QString &name, const QString &specText)
{
    return ownerText("确认要修改", code, name, specText, ", 这条信息吗？");
}

QString ConfirmDeleteText(const QString &code, const QString &name, const QString &specText)
{
    return ownerText("确认要删除", code, name, specText, ", 这条信息吗？一旦删除将无法恢复。");
}

QString RefuseText(bool edit, TAccess access, const QString &code, const QString &name, const QString &specText)
{
    // The "<>" in the tail is the only sign to the user that the creator differs just in letter
    // case.
    return ownerText(edit ? "没权力修改:编号为 " : "没权力删除:编号为 ", code, name, specText,
                     access == TAccess::CaseDiffers ? ", 这<>条信息" : ", 这条信息");
}

TMdResult DeleteGoods(const QString &code, const QString &openTime, const TReadMark &mark)
{
    TADOConnection &db = fm_data->ADOMain;
    try {
        TTransaction trans(db);
        // Claimed inside the transaction and before the log entry, so a refused delete returns
        // without having logged anything or reached Commit.
        const TMdResult claim = ClaimRow(db, Table, u"bm"_s, code, mark);
        if (!claim.IsOk())
            return claim;
        WriteSystemLog(ListTitle, openTime, DeleteCaption, code);
        db.Execute(u"delete from wwl_main where bm = :bm"_s, {{u"bm"_s, code}});
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

// ------------------------------------------------------------ add and edit

QStringList EditableFields()
{
    // The order here fixes the order of the columns and of the p0, p1... parameters in SaveGoods.
    // A field the caller leaves out of values reads as empty there, so the dialogs have to supply
    // each one.
    return {u"bm2"_s,      u"mcxh"_s,     u"gg"_s,   u"dw"_s,      u"CDW"_s,       u"Hdw"_s,
            u"leibie"_s,   u"InPrice"_s,  u"OutPrice"_s, u"Price"_s, u"DepotUp"_s, u"DepotDown"_s,
            u"bz"_s};
}

TMdResult CheckGoods(const TSave &save)
{
    // The checks stop at the first empty field, and the mode also chooses the wording. Trimming
    // serves the test only; the values stay as typed.
    const bool add = save.mode == TMode::Add;
    if (text(save.values, u"mcxh"_s).trimmed().isEmpty())
        return TMdResult::Refuse(add ? u"请填写 货品名称,谢谢"_s : u"请填写货品名称,谢谢"_s, u"mcxh"_s);
    if (text(save.values, u"gg"_s).trimmed().isEmpty())
        return TMdResult::Refuse(add ? u"请填写 货品规格,谢谢"_s : u"请填写货品规格,谢谢"_s, u"gg"_s);
    if (text(save.values, u"leibie"_s).trimmed().isEmpty())
        return TMdResult::Refuse(u"请选择 货品类别,谢谢"_s, u"leibie"_s);
    if (text(save.values, u"dw"_s).trimmed().isEmpty())
        return TMdResult::Refuse(u"请填写 单位,谢谢"_s, u"dw"_s);
    if (!add && text(save.values, u"CDW"_s).trimmed().isEmpty())
        return TMdResult::Refuse(u"请填写基本单位,谢谢"_s, u"dw"_s);
    return TMdResult::Done();
}

ZUVO_WRITER("master-data dialog: goods", "wwl_main");

TMdResult SaveGoods(TSave &save)
{
    // Every text may be stored, before anything is locked.
    if (const TMdResult texts = CheckTexts(save.values, [](const QString &field) {
            for (const TColumn &c : ListColumns())
                if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                    return QString::fromUtf8(c.caption);
            // CDW and Hdw are written but are not list columns, so a message about them falls back
            // to the field name.
            return field;
        }, u"wwl_main"_s);
        !texts.IsOk())
        return texts;
    TMdResult check = CheckGoods(save);
    if (!check.IsOk())
        return check;
    // Every number box the save writes is read by the one number reader, before
    // anything is locked (a box left as it was shown is not written).
    QVariantMap numbers;
    // This skip test must stay the same as the one in the write loop below. A number column
    // written there but not parsed here would find no entry in numbers and be bound as an invalid
    // value in place of what the user typed.
    for (const QString &f : EditableFields())
        if (const TNumberColumn *c = numberColumn(f);
            c && !(save.mode == TMode::Edit && shows(save.shown, f) && text(save.values, f) == text(save.shown, f))) {
            QVariant stored;
            const TMdResult read = ReadNumberBox(f, QString::fromUtf8(c->caption), text(save.values, f), stored,
                                                 false, c->notNegative);
            if (!read.IsOk())
                return read;
            numbers.insert(f, stored);
        }
    TADOConnection &db = fm_data->ADOMain;
    const TLoginState &login = LoginState();
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QString code = save.code;
    try {
        TTransaction trans(db);
        const bool editing = save.mode == TMode::Edit;
        QStringList cols;
        QVariantMap params;
        // Counts only the columns really written, so cols.at(i) always belongs to parameter p
        // followed by i, even when boxes are skipped.
        int n = 0;
        for (const QString &f : EditableFields()) {
            const QString v = text(save.values, f);
            // An edit leaves the columns whose box still holds what was shown.
            if (editing && shows(save.shown, f) && v == text(save.shown, f))
                continue;
            const QString p = u"p"_s + QString::number(n++);
            cols << f;
            params.insert(p, numberColumn(f) ? numbers.value(f) : QVariant(v));
        }
        if (save.mode == TMode::Add) {
            // The code is drawn under the write lock, so no other workstation takes it meanwhile.
            GetNextGoodsCode(code);
            // Handed out before the insert has run, so the caller has to go by the result and not
            // by a filled code.
            save.code = code;
            QString exists = u"F"_s;
            GoodsCodeExists(code, exists);
            if (exists == QLatin1String("T"))
                return TMdResult::Refuse(u"货品编码已重复,请重新输入,谢谢！"_s);
            // Made before the fixed columns are appended, because n covers the box columns only.
            // From there cols and marks grow in step: the position alone pairs a column with its
            // value, so an addition to one needs its partner in the other.
            QStringList marks;
            for (int i = 0; i < n; ++i)
                marks << u":p"_s + QString::number(i);
            cols << u"bm"_s << u"startnu"_s << u"leibID"_s << u"HPZTai"_s << u"dtime"_s << u"user_name_bh"_s;
            marks << u":code"_s << u"0"_s << u"1"_s << u"'Y'"_s << u":dtime"_s << u":ucode"_s;
            params.insert(u"code"_s, code);
            // The date of the login, not the clock; now is used by the edit branch alone.
            params.insert(u"dtime"_s, login.LoginDate);
            params.insert(u"ucode"_s, login.LoginUserCode);
            db.Execute(u"insert into wwl_main("_s + cols.join(',') + u") values("_s + marks.join(',') + ')', params);
        } else {
            const TMdResult claim = ClaimRow(db, Table, u"bm"_s, code, save.mark);
            if (!claim.IsOk())
                return claim;
            // An edit of just gg and Price gives "set gg = :p0,Price = :p1,leibID = 1,EditTime =
            // :edittime".
            QStringList sets;
            for (int i = 0; i < n; ++i)
                sets << cols.at(i) + u" = :p"_s + QString::number(i);
            // These two are set on each edit, so the set list is never empty, even when no box was
            // changed.
            sets << u"leibID = 1"_s << u"EditTime = :edittime"_s;
            params.insert(u"edittime"_s, now);
            params.insert(u"code"_s, code);
            // Zero rows means the code no longer exists; it is reported as a failure, and the
            // return comes before the log entry and the commit.
            if (db.Execute(u"update wwl_main set "_s + sets.join(',') + u" where bm = :code"_s, params) == 0)
                return TMdResult::FailSaying(u"没有找到编码为 "_s + code + u" 的货品。"_s);
        }
        // Logged before the commit, with the code just drawn when adding, so that the entry
        // belongs to the same transaction as the record.
        WriteSystemLog(save.mode == TMode::Add ? AddLogTitle : EditLogTitle, save.openTime, SaveCaption, code);
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

QString CopyNameToSpec(const QString &name, const QString &specText)
{
    // Only the name is tested: "螺丝" with an empty model text gives "螺丝\". The result is not
    // recognised when passed in again, so a second call puts the name in front once more.
    if (name.isEmpty())
        return specText;
    return name + '\\' + specText;
}

ShownValues::TKind ShownKind(const QString &field)
{
    if (field.compare(u"dtime"_s, Qt::CaseInsensitive) == 0 || field.compare(u"EditTime"_s, Qt::CaseInsensitive) == 0)
        return ShownValues::TKind::Date;
    // Hdw is parsed as a number when saved but is missing here on purpose of display: it falls
    // through to Text and is shown as stored.
    for (const char *f : {"InPrice", "OutPrice", "Price", "DepotUp", "DepotDown"})
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return ShownValues::TKind::Number;
    return ShownValues::TKind::Text;
}

} // namespace Goods
