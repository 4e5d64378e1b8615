/*
 * Builds the partner statements and carries out the checks, writes and deletes behind the partner
 * windows. The query builders only fill a statement and its parameters for the caller to run,
 * while SavePartner and DeletePartner run theirs on the shared connection fm_data->ADOMain. Both
 * writers claim an existing row, change it, write the system log and commit, in that order, and
 * turn a TDbError into a failed result. PartnerAccess and the owner texts do not guard the
 * writers, so a caller has to ask for access first.
 */
#include "masterdata/partners.h"
#include "platform/shell/typeddate.h"
#include "masterdata/mdnumbers.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/mdsearch.h"
#include "platform/dataset/dberror.h"

using namespace Qt::StringLiterals;

namespace Partners {

namespace {
// One table serves three uses: the grid's columns in order, the columns a search may name, and the
// captions in messages about a field. Removing an entry therefore also stops searches by that
// column.
constexpr TColumn Columns[] = {
    {"bm", "编号"},         {"mc", "厂商名称"},   {"lb", "类别"},       {"lx", "联系人"},
    {"dh1", "电话1"},       {"fax1", "传真1"},    {"yd", "移动电话"},   {"adde", "地址"},
    {"quhao", "邮政区号"},  {"URL", "网址"},      {"Email", "E-Mail"},  {"dh2", "电话2"},
    {"fax2", "传真2"},      {"datet", "创建时间"}, {"user_name", "创建人"}, {"user_name_bh", "代码"},
    {"fkbz", "付款方式"},   {"shbz", "交货方式"}, {"sbmc", "税别"},     {"sblv", "税率%"},
    {"Fren", "法定人"},     {"bz1", "公司简介"},  {"D1", "自定义1"},    {"D2", "自定义2"},
    {"bz", "备注"},
};

// A missing key and a null value both read as an empty text.
QString text(const QVariantMap &values, const QString &field)
{
    const QVariant v = values.value(field);
    return v.isNull() ? QString() : v.toString();
}

QString ownerText(const char *head, const QString &code, const QString &name, const QString &contact,
                  const char *tail)
{
    return QString::fromUtf8(head) + code + u", 名称为 "_s + name + u", 联系人为 "_s + contact
        + QString::fromUtf8(tail);
}
} // namespace

QStringList Types()
{
    return {u"厂商"_s, u"客户"_s, u"客户/厂商"_s};
}

// The span points at the static array, so it stays valid for the whole run.
std::span<const TColumn> ListColumns()
{
    return Columns;
}

QStringList ListFields()
{
    QStringList l;
    for (const TColumn &c : Columns)
        l << QLatin1String(c.field);
    return l;
}

// The order decides the parameter numbers in SavePartner: mc becomes :p0 and sblv, the last of the
// 24, :p23. fkid, shid and sbid are written although the list has no columns for them. The code,
// creation date and creator are absent, so an edit leaves them as they were.
QStringList EditableFields()
{
    return {u"mc"_s,   u"lb"_s,   u"lx"_s,   u"dh1"_s,  u"dh2"_s,  u"fax1"_s, u"fax2"_s, u"yd"_s,
            u"URL"_s,  u"Email"_s, u"adde"_s, u"quhao"_s, u"Fren"_s, u"D1"_s,  u"D2"_s,   u"bz1"_s,
            u"bz"_s,   u"fkbz"_s, u"fkid"_s, u"shbz"_s, u"shid"_s, u"sbmc"_s, u"sbid"_s, u"sblv"_s};
}

// The column is checked even when the text is empty. On false, sql already holds an unfiltered
// select without its order, so the caller must look at the result before running it.
bool SearchSql(const QString &column, const QString &text, QString &sql, QVariantMap &params)
{
    params.clear();
    sql = u"select * from "_s + Table;
    const TSqlFilter f = BuildSearchFilter(column, TMatchOp::Contains, text, ListFields());
    if (!f.valid)
        return false;
    // An empty text lists every partner again, those with no value in the column too.
    if (!text.isEmpty()) {
        sql += u" where "_s + f.where;
        params = f.params;
    }
    sql += u" order by bm"_s;   // the table's order: by code
    return true;
}

// ------------------------------------------------------------ add and edit

namespace {
// A field as the list titles it; else its name.
QString columnCaption(const QString &field)
{
    for (const TColumn &c : ListColumns())
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    // Reached by fkid, shid and sbid, which are editable but not among the list's columns.
    return field;
}
} // namespace

// Checks name, category and then uniqueness, so the database is asked only when both boxes are
// filled. Each refusal also passes the field it concerns.
TMdResult CheckPartner(const TSave &save)
{
    const QString name = text(save.values, u"mc"_s).trimmed();
    if (name.isEmpty())
        return TMdResult::Refuse(u"请填写 厂商名称"_s, u"mc"_s);
    if (text(save.values, u"lb"_s).trimmed().isEmpty())
        return TMdResult::Refuse(save.mode == TMode::Add ? u"请填写 厂商类别"_s : u"请选择 厂商类别,谢谢"_s, u"lb"_s);
    // An edit that keeps its name skips the check, since the partner's own row already holds that
    // name. The comparison is between trimmed texts, so added outer blanks do not count as a new
    // name.
    const bool check = save.mode == TMode::Add || name != save.originalName;
    if (check && !IsValueUnique(u"mc"_s, Table, name))
        return TMdResult::Refuse(u"厂商名称 已经存在，请重新输入。"_s, u"mc"_s);
    return TMdResult::Done();
}

// Everything that can be refused without a lock is tried first: texts, change mark, names,
// numbers. Only then does the transaction start, in which the name check and the row claim are
// made again before the write.
TMdResult SavePartner(TSave &save)
{
    // Every text may be stored, before anything is read or locked.
    if (const TMdResult texts = CheckTexts(save.values, columnCaption, u"wwl_gys_main"_s); !texts.IsOk())
        return texts;
    // A partner changed meanwhile is said so before the name check reads the others.
    if (save.mode == TMode::Edit && save.mark) {
        // This early look takes no part in the transaction; ClaimRow below decides again, because
        // the row can still change in between.
        try {
            const TMdResult row = CheckRow(fm_data->ADOMain, Table, u"bm"_s, save.code, *save.mark);
            if (!row.IsOk())
                return row;
        } catch (const TDbError &e) {
            return TMdResult::Fail(e);
        }
    }
    TMdResult check = CheckPartner(save);
    if (!check.IsOk())
        return check;
    // The rate and the picked ids are numbers, read by the one number reader before anything is locked.
    QVariantMap numbers;
    for (const QString &f : EditableFields()) {
        // Among the editable fields just fkid, shid and sbid end in "id". A new field with that
        // ending would be read as a number too.
        const bool id = f.endsWith(QLatin1String("id"));
        if (f != QLatin1String("sblv") && !id)
            continue;
        QVariant stored;
        const TMdResult read = ReadNumberBox(f, f == QLatin1String("sblv") ? u"税率%"_s : f, text(save.values, f), stored, id);
        if (!read.IsOk())
            return read;
        numbers.insert(f, stored);
    }
    TADOConnection &db = fm_data->ADOMain;
    const TLoginState &login = LoginState();
    try {
        TTransaction trans(db);
        // Another user may have saved the same name since the first check. A return from here on
        // leaves before Commit.
        check = CheckPartner(save);   // again, under the write lock
        if (!check.IsOk())
            return check;

        QVariantMap params;
        QStringList cols;
        int n = 0;
        for (const QString &f : EditableFields()) {
            QString v = text(save.values, f);
            // The name is stored trimmed, the form in which CheckPartner compared it with the
            // others. Other texts keep their blanks.
            if (f == QLatin1String("mc"))
                v = v.trimmed();
            const QString p = u"p"_s + QString::number(n++);
            cols << f;
            // Number fields take the value ReadNumberBox produced, not the text of the box.
            params.insert(p, numbers.contains(f) ? numbers.value(f) : QVariant(v));
        }
        QString code = save.code;
        if (save.mode == TMode::Add) {
            // The login date decides the period of the code, not the clock's date.
            code = DrawDocNo(db, Table, u"BM"_s, CodePrefix, TypedDate::DayOfStored(login.LoginDate));
            // Names and marks must pair up by position: :p0 to :p23 for the editable fields, then
            // the four creation columns in the same order in both lists.
            QStringList marks;
            for (int i = 0; i < n; ++i)
                marks << u":p"_s + QString::number(i);
            cols << u"bm"_s << u"datet"_s << u"user_name_bh"_s << u"user_name"_s;
            marks << u":code"_s << u":datet"_s << u":ucode"_s << u":uname"_s;
            params.insert(u"code"_s, code);
            params.insert(u"datet"_s, login.LoginDate);
            params.insert(u"ucode"_s, login.LoginUserCode);
            params.insert(u"uname"_s, login.LoginUserName);
            db.Execute(u"insert into "_s + Table + '(' + cols.join(',') + u") values("_s + marks.join(',') + ')',
                       params);
        } else {
            // The claim comes before the update, so a partner changed by someone else is answered
            // without writing.
            const TMdResult claim = ClaimRow(db, Table, u"bm"_s, code, save.mark);
            if (!claim.IsOk())
                return claim;
            QStringList sets;
            // Gives "mc = :p0", "lb = :p1" and so on, matching the numbers handed out above.
            for (int i = 0; i < n; ++i)
                sets << cols.at(i) + u" = :p"_s + QString::number(i);
            params.insert(u"code"_s, code);
            // No row touched means the code is no longer in the table; this is reported as a
            // failure, and nothing is logged.
            if (db.Execute(u"update "_s + Table + u" set "_s + sets.join(',') + u" where bm = :code"_s, params) == 0)
                return TMdResult::FailSaying(u"没有找到编号为 "_s + code + u" 的记录。"_s);
        }
        WriteSystemLog(save.mode == TMode::Add ? AddLogTitle : EditLogTitle, save.openTime, SaveCaption, code);
        trans.Commit();
        // Set only after the commit, so a failed add does not hand the caller a code that no row
        // has.
        save.code = code;
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

// ------------------------------------------------------------ owner rule

TAccess PartnerAccess(const QString &code)
{
    if (IsSupervisor())
        return TAccess::Supervisor;
    // user_name_bh is the column SavePartner fills with the login user's code when adding. The
    // supervisor is let through before this lookup is made.
    if (CheckMakerCode(u"Wwl_gys_main"_s, u"user_name_bh"_s, u"bm"_s, code))
        return TAccess::Creator;
    return TAccess::Refused;
}

QString ConfirmEditText(const QString &code, const QString &name, const QString &contact)
{
    return ownerText("确认要修改", code, name, contact, ", 这条信息吗？");
}

QString ConfirmDeleteText(const QString &code, const QString &name, const QString &contact)
{
    return ownerText("确认要删除", code, name, contact, ", 这条信息吗？");
}

QString RefuseEditText(const QString &code, const QString &name, const QString &contact)
{
    return ownerText("您没权力修改:编号为 ", code, name, contact, ", 这条信息。");
}

QString RefuseDeleteText(const QString &code, const QString &name, const QString &contact)
{
    return ownerText("您没权力删除:编号为 ", code, name, contact, ", 这条信息。");
}

// The row is claimed against the mark before it is deleted. The log entry is written before the
// commit, so deletion and entry belong to the same transaction.
TMdResult DeletePartner(const QString &code, const QString &openTime, const TReadMark &mark)
{
    TADOConnection &db = fm_data->ADOMain;
    try {
        TTransaction trans(db);
        const TMdResult claim = ClaimRow(db, Table, u"bm"_s, code, mark);
        if (!claim.IsOk())
            return claim;
        db.Execute(u"delete from "_s + Table + u" where bm = :code"_s, {{u"code"_s, code}});
        WriteSystemLog(ListTitle, openTime, DeleteCaption, code);
        trans.Commit();
    } catch (const TDbError &e) {
        return TMdResult::Fail(e);
    }
    return TMdResult::Done();
}

// ------------------------------------------------------------ select dialog

QStringList SelectConditionCaptions()
{
    return {u"名称"_s, u"编号"_s, u"类别"_s, u"日期"_s};
}

// Runs parallel to SelectConditionCaptions: the caption at a position names the column at the same
// position, so both lists must change together.
QStringList SelectConditionFields()
{
    return {u"mc"_s, u"bm"_s, u"lb"_s, u"datet"_s};
}

// Text is the one kind that can fail; the sql is then left without its condition and order and
// must not be run. The dates are read for DateRange alone, column and text for Text alone.
bool SelectSql(TSelectKind kind, QString &sql, QVariantMap &params, const QDate &from, const QDate &to,
               const QString &column, const QString &text)
{
    sql = u"select bm,mc,lb,datet,dh1 from "_s + Table;
    params.clear();
    switch (kind) {
    case TSelectKind::Supplier:
    case TSelectKind::Customer:
    case TSelectKind::Both: {
        // Relies on the order of Types: 0 supplier, 1 customer, 2 both. Both finds the rows stored
        // with the combined type, not all suppliers and customers together.
        const QStringList types = Types();
        sql += u" where lb = :lb"_s;
        params.insert(u"lb"_s, kind == TSelectKind::Supplier ? types.at(0)
                                   : kind == TSelectKind::Customer ? types.at(1)
                                                                   : types.at(2));
        break;
    }
    case TSelectKind::All:
        break;
    case TSelectKind::DateRange:
        // Both ends included: up to the start of the day after the second date.
        sql += u" where datet >= :d1 and datet < :d2"_s;
        params.insert(u"d1"_s, from.toString(u"yyyy-MM-dd"_s));
        // From the 5th to the 7th gives d2 as the 8th, so a partner created on the 7th at 17:45 is
        // still found.
        params.insert(u"d2"_s, to.addDays(1).toString(u"yyyy-MM-dd"_s));
        break;
    case TSelectKind::Text: {
        const TSqlFilter f = BuildSearchFilter(column, TMatchOp::Contains, text.trimmed(), SelectConditionFields());
        if (!f.valid)
            return false;
        // Unlike SearchSql, an empty text still adds the condition here.
        sql += u" where "_s + f.where;
        params = f.params;
        break;
    }
    }
    sql += u" order by bm "_s;   // the table's order: by code
    return true;
}

QString SelectCaption(int rows)
{
    return u"查找(共 "_s + QString::number(rows) + u" 笔)"_s;
}

} // namespace Partners
