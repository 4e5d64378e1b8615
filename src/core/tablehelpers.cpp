/*
 * Draws document numbers and runs small reads and writes on tables named by the caller. Names are
 * checked by requireNames, because they become part of the SQL text, and values are bound. Apart
 * from the numbering, which works on the connection directly, the statements run on the data
 * module's shared queries, so a later call on the same query closes the earlier result. Failures
 * take two ways: some functions let the exception through, others catch everything and answer with
 * a fallback value.
 */
#include "core/tablehelpers.h"
#include "platform/shell/typeddate.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/batch.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/shell/typednumber.h"

#include <QDateTime>
#include <QRegularExpression>
#include <optional>

namespace {

const QString NameRefused = QStringLiteral("无效的表名或字段名：%1");

// A name cannot be bound as a parameter, so it has to pass here before it is put into a statement.
// Where the call stands inside a try block, a refused name ends in that function's fallback value
// instead of reaching the caller.
void requireNames(std::initializer_list<QString> names)
{
    for (const QString &n : names)
        if (!IsSafeSqlName(n))
            throw TDbError(NameRefused.arg(n));
}

Tfm_data &dataModule()
{
    if (!fm_data)
        throw TDbError(QStringLiteral("数据模块尚未创建"));
    return *fm_data;
}

// The member pointer selects which shared query to use. GetDocState and UpdateField share
// QueryShenHe, GoodsCodeExists and GetNextNumericCode share QueryDanJuBM, so nobody may count on a
// result staying open across these calls.
TADOQuery &sharedQuery(TADOQuery *Tfm_data::*member)
{
    TADOQuery *q = dataModule().*member;
    if (!q)
        throw TDbError(QStringLiteral("数据模块尚未创建"));
    q->Close();
    return *q;
}

// Runs f inside conn's open transaction, or inside one of its own.
template <class F>
auto inTransaction(TADOConnection &conn, F f)
{
    // With a transaction already open, nothing is committed here: the caller's commit or rollback
    // decides over f's work too.
    if (conn.InTransaction())
        return f();
    TTransaction t(conn);
    auto result = f();
    // Reached only when f returns; an exception from f skips the commit.
    t.Commit();
    return result;
}

// Does not check the names, so callers run requireNames first. ConfirmDocNo and ConfirmDocNoReads
// both get their text from here, which keeps the read sent ahead identical to the one made later.
TBatchStatement existsRead(const QString &table, const QString &field, const QString &value)
{
    return {QStringLiteral("select count(*) from %1 where %2 = :v").arg(table, field), {{QStringLiteral("v"), value}}};
}

bool valueExists(TADOConnection &conn, const QString &table, const QString &field, const QString &value)
{
    const TBatchStatement read = existsRead(table, field, value);
    return conn.Scalar(read.sql, read.params).toLongLong() > 0;
}

// Whether DocNo is a number of head that ConfirmDocNo may keep (when no row holds it).
bool keepable(const QString &head, const QString &DocNo)
{
    // The second test turns down a number with blanks around it, which would otherwise be stored
    // with them.
    return DocNumber::SequenceOf(head, DocNo) > 0 && DocNo == DocNo.trimmed();
}

// The login date is kept as text, so the result can be invalid; callers test it or pass it to
// DrawDocNo, which does.
QDate loginDate()
{
    return TypedDate::DayOfStored(LoginState().LoginDate.trimmed());
}

} // namespace

bool IsSafeSqlName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(name).hasMatch();
}

// ---------------------------------------------------------------- numbering

QString NextDocNoAfter(const QString &Head, const QString &Highest)
{
    return DocNumber::NextAfter(Head, Highest);
}

QString DocNoMonth(const QDate &date)
{
    return DocNumber::Month(date);
}

QString DrawDocNo(TADOConnection &conn, const QString &Table, const QString &Field, const QString &Prefix,
                  const QDate &Date)
{
    requireNames({Table, Field, Prefix});
    if (!Date.isValid())
        throw TDbError(QStringLiteral("单据日期无效，无法生成单号"));
    // When the transaction is opened here, it has ended by the time the number is returned.
    // Nothing then reserves the number, which is why a save has to confirm it.
    return inTransaction(conn, [&] { return DocNumber::Draw(conn, Table, Field, DocNumber::Head(Prefix, Date)); });
}

void GetNextDocNo(const QString &Table, const QString &Field, const QString &Prefix, QString &NewNo)
{
    try {
        NewNo = DrawDocNo(dataModule().ADOMain, Table, Field, Prefix, loginDate());
    } catch (...) {
        NewNo.clear();
    }
}

bool ConfirmDocNo(const QString &Table, const QString &Field, const QString &Prefix, QString &DocNo)
{
    requireNames({Table, Field, Prefix});
    TADOConnection &conn = dataModule().ADOMain;
    // Without this test DrawDocNo would open and commit a transaction of its own, and the write
    // lock would be gone before the caller inserts the document.
    if (!conn.InTransaction())
        throw TDbError(QStringLiteral("单号只能在保存事务中确认"));
    const QDate date = loginDate();
    if (!date.isValid())
        throw TDbError(QStringLiteral("单据日期无效，无法生成单号"));
    // The head comes from the login month. With prefix "HH" and a login in December 2024 it is
    // "HH2412", so a preview "HH24110007" is not kept and a new number is drawn.
    const QString head = DocNumber::Head(Prefix, date);
    // keepable comes first, so an empty number or the placeholder text costs no query.
    if (keepable(head, DocNo) && !valueExists(conn, Table, Field, DocNo))
        return false;
    // DocNo is assigned only after the draw succeeds; if it throws, the caller's text is
    // unchanged.
    DocNo = DrawDocNo(conn, Table, Field, Prefix, date);
    return true;
}

QList<TBatchStatement> ConfirmDocNoReads(const QString &Table, const QString &Field, const QString &Prefix,
                                         const QString &DocNo)
{
    requireNames({Table, Field, Prefix});
    const QDate date = loginDate();
    // An invalid login date gives no read here rather than an error; ConfirmDocNo raises it later
    // in the save.
    if (!date.isValid() || !keepable(DocNumber::Head(Prefix, date), DocNo))
        return {};
    return {existsRead(Table, Field, DocNo)};
}

void GetNextGoodsCode(QString &Code)
{
    // Uses today's date, not the login date as document numbers do.
    Code = DrawDocNo(dataModule().ADOMain, QStringLiteral("Wwl_main"), QStringLiteral("bm"), QStringLiteral("HP"),
                     QDate::currentDate());
}

void GoodsCodeExists(const QString &Code, QString &Exists)
{
    TADOQuery &q = sharedQuery(&Tfm_data::QueryDanJuBM);
    q.Open(QStringLiteral("select bm from Wwl_main where bm = :code"), {{QStringLiteral("code"), Code}});
    // Exists is never reset here, so the caller must clear it before the call.
    if (!q.IsEmpty())
        Exists = QStringLiteral("T");
}

void GetNextNumericCode(const QString &Table, const QString &Field, QString &NextCode)
{
    try {
        requireNames({Table, Field});
        TADOQuery &q = sharedQuery(&Tfm_data::QueryDanJuBM);
        q.Open(QStringLiteral("select max(%1) as p from %2").arg(Field, Table));
        // max() without grouping returns one row even for an empty table, holding NULL. The test
        // of the text below, not IsEmpty, therefore has to recognise that case.
        const QString highest = q.IsEmpty() ? QString() : q.AsString(QStringLiteral("p")).trimmed();
        if (highest.isEmpty() || highest.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            NextCode = QStringLiteral("1000");
            return;
        }
        const std::optional<qint64> n = TypedNumber::Whole(highest);
        // "1041" gives "1042"; a highest value such as "AB7" is no whole number and gives an empty
        // text.
        NextCode = n ? QString::number(*n + 1) : QString();
    } catch (...) {
        NextCode.clear();
    }
}

// ---------------------------------------------------------------- table helpers

TBatchStatement DocStateRead(const QString &Field1, const QString &Field2, const QString &Table,
                             const QString &KeyField, const QString &KeyValue)
{
    return {QStringLiteral("select %1, %2 from %3 where %4 = :key").arg(Field1, Field2, Table, KeyField),
            {{QStringLiteral("key"), KeyValue}}};
}

void GetDocState(const QString &Field1, const QString &Field2, const QString &Table, const QString &KeyField,
                 const QString &KeyValue, QString &Value1, QString &Value2)
{
    try {
        requireNames({Field1, Field2, Table, KeyField});
        TADOQuery &q = sharedQuery(&Tfm_data::QueryShenHe);
        const TBatchStatement read = DocStateRead(Field1, Field2, Table, KeyField, KeyValue);
        q.Open(read.sql, read.params);
        // No row is not a failure: it answers with empty texts, while the handler below answers
        // "N".
        if (q.IsEmpty()) {
            Value1.clear();
            Value2.clear();
            return;
        }
        q.First();
        // Read by position, in the order in which DocStateRead selects the two fields.
        Value1 = q.Value(0, 0).toString();
        Value2 = q.Value(0, 1).toString();
    } catch (...) {
        Value1 = Value2 = QStringLiteral("N");
    }
}

void UpdateField(const QString &Field, const QString &Value, const QString &Table, const QString &KeyField,
                 const QString &KeyValue)
{
    requireNames({Field, Table, KeyField});
    TADOQuery &q = sharedQuery(&Tfm_data::QueryShenHe);
    // The number of changed rows is not looked at: a key that matches no row passes silently, and
    // one that matches several changes them all.
    q.ExecSQL(QStringLiteral("update %1 set %2 = :value where %3 = :key").arg(Table, Field, KeyField),
              {{QStringLiteral("value"), Value}, {QStringLiteral("key"), KeyValue}});
}

void DeleteRows(const QString &Table, const QString &KeyField, const QString &KeyValue)
{
    requireNames({Table, KeyField});
    TADOQuery &q = sharedQuery(&Tfm_data::QueryPublicDel);
    q.ExecSQL(QStringLiteral("delete from %1 where %2 = :key").arg(Table, KeyField),
              {{QStringLiteral("key"), KeyValue}});
}

bool IsValueUnique(const QString &Field, const QString &Table, const QString &Value)
{
    try {
        requireNames({Field, Table});
        TADOQuery &q = sharedQuery(&Tfm_data::QueryDanJuPublic);
        // Looks at the whole table, so when an existing record is edited, its own row counts as a
        // match.
        q.Open(QStringLiteral("select %1 from %2 where %1 = :value").arg(Field, Table),
               {{QStringLiteral("value"), Value}});
        return q.IsEmpty();
    } catch (...) {
        // A failed check counts as "not unique", so a value is never reported free without having
        // been looked up.
        return false;
    }
}

namespace {
// Field of the first row KeyField = KeyValue whose Field holds who; nothing when there is none.
std::optional<QString> makerMatch(const QString &Table, const QString &Field, const QString &KeyField,
                                  const QString &KeyValue, const QString &who)
{
    requireNames({Table, Field, KeyField});
    TADOQuery &q = sharedQuery(&Tfm_data::QueryDanJuUser);
    // The database does the comparison with who, so its rules on letter case apply; what comes
    // back is the stored text.
    q.Open(QStringLiteral("select %1 from %2 where %3 = :key and %1 = :who").arg(Field, Table, KeyField),
           {{QStringLiteral("key"), KeyValue}, {QStringLiteral("who"), who}});
    if (q.IsEmpty())
        return std::nullopt;
    return q.Value(0, 0).toString();
}
} // namespace

void CheckMakerName(const QString &Table, const QString &Field, const QString &KeyField, const QString &KeyValue,
                    QString &MakerName)
{
    try {
        // No matching row becomes an empty text through value_or, the same answer as a failure.
        MakerName = makerMatch(Table, Field, KeyField, KeyValue, LoginState().LoginUserName).value_or(QString());
    } catch (...) {
        MakerName.clear();
    }
}

bool CheckMakerCode(const QString &Table, const QString &Field, const QString &KeyField, const QString &KeyValue)
{
    try {
        return makerMatch(Table, Field, KeyField, KeyValue, LoginState().LoginUserCode).has_value();
    } catch (...) {
        return false;
    }
}

void OpenPrintOther(const QString &KeyValue, const QString &KeyField, const QString &Table)
{
    requireNames({Table, KeyField});
    TADOQuery &q = sharedQuery(&Tfm_data::QueryPrintOther);
    // No partner named (a document without one, or none shown): its columns
    // and no row. An empty text is no value of a numeric key on PostgreSQL.
    if (KeyValue.trimmed().isEmpty()) {
        q.Open(QStringLiteral("select * from %1 where 1 = 0").arg(Table));
        return;
    }
    // Only the test above trims; the key is bound exactly as given.
    q.Open(QStringLiteral("select * from %1 where %2 = :key").arg(Table, KeyField),
           {{QStringLiteral("key"), KeyValue}});
}

void OpenPrintComp()
{
    TADOQuery &q = sharedQuery(&Tfm_data::QueryPrintComp);
    // No condition and no order: whatever rows wwl_comp holds are opened.
    q.Open(QStringLiteral("select * from wwl_comp"));
}

void GetNowText(QString &Text)
{
    Text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void GetConsumablesWarehouse(QString &Warehouse, QString &Second)
{
    Warehouse = ConsumablesWarehouse;
    Second.clear();
}
