#include "purchasing/engine/postingengine.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"
#include "platform/dataset/textcheck.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "purchasing/engine/goodsprices.h"
#include "purchasing/engine/postingparts.h"
#include "purchasing/engine/sourcecheck.h"

#include <QSqlError>
#include <QHash>
#include <QPair>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

using namespace PostingParts;

namespace {

// A rule of the engine said no: its text is what the window shows. (Derived
// from TDbError so that every guard on the way out rolls back as for a
// failure; the engine's answer tells the two apart.)
class TPostRefusal : public TDbError {
public:
    using TDbError::TDbError;
};

// ---------------------------------------------------------------- values

enum class TValueKind {
    Text,     // as given; NULL stays NULL
    Id,       // as given; empty becomes NULL
    Number,   // empty becomes NULL; otherwise must be a number
    Date,     // ISO text; empty becomes NULL
};

struct TFieldRule {
    const char *name;
    TValueKind kind;
};

// Header fields taken from the change set, at insert and at edit. `ZRDH` is
// written from the source argument at insert and from the change set at edit;
// `DJID` only on orders.
constexpr TFieldRule HeaderFields[] = {
    {"rq", TValueKind::Date},      {"gy_bh", TValueKind::Text},  {"ygid", TValueKind::Id},
    {"user_name_bh", TValueKind::Text}, {"bz", TValueKind::Text}, {"yqdh", TValueKind::Text},
    {"HKPONO", TValueKind::Text},  {"bbid", TValueKind::Id},     {"sbid", TValueKind::Id},
    {"fkid", TValueKind::Id},      {"shid", TValueKind::Id},     {"DinJin", TValueKind::Number},
};

// Line fields written at insert and edit (besides the key, `bm` and `LDNo`,
// which only an insert writes). The line number and source number are trimmed.
constexpr TFieldRule LineFields[] = {
    {"DNo", TValueKind::Text},   {"shl", TValueKind::Number}, {"jj", TValueKind::Number},
    {"jj2", TValueKind::Number}, {"jj3", TValueKind::Number}, {"bz", TValueKind::Text},
    {"zk", TValueKind::Number},  {"lldNo", TValueKind::Text}, {"lldshl", TValueKind::Number},
};

// Stored amounts: quantity times each price, without the discount.
constexpr std::pair<const char *, const char *> Amounts[] = {{"je", "jj"}, {"je2", "jj2"}, {"je3", "jj3"}};
// The numbers of a stored line an edit's amounts are made from, in the order the edit reads them.
constexpr const char *StoredNumbers[] = {"shl", "jj", "jj2", "jj3", "zk"};

// Places in LineFields, for values kept in that order.
constexpr int lineFieldIndex(std::string_view name)
{
    for (int i = 0; i < int(std::size(LineFields)); ++i)
        if (name == LineFields[i].name)
            return i;
    return -1;
}
constexpr int LineFieldCount = int(std::size(LineFields));
constexpr int AmountCount = int(std::size(Amounts));
constexpr int ShlField = lineFieldIndex("shl");
constexpr int ZkField = lineFieldIndex("zk");
constexpr int LldNoField = lineFieldIndex("lldNo");
constexpr int AmountPriceField[] = {lineFieldIndex(Amounts[0].second), lineFieldIndex(Amounts[1].second),
                                    lineFieldIndex(Amounts[2].second)};
static_assert(ShlField >= 0 && ZkField >= 0 && LldNoField >= 0 && AmountCount == 3);
static_assert(AmountPriceField[0] >= 0 && AmountPriceField[1] >= 0 && AmountPriceField[2] >= 0);

// The line fields' names as texts, made once.
const QString &LineFieldName(int field)
{
    static const auto names = [] {
        std::array<QString, LineFieldCount> n;
        for (int i = 0; i < LineFieldCount; ++i)
            n[size_t(i)] = QString::fromLatin1(LineFields[i].name);
        return n;
    }();
    return names[size_t(field)];
}
const QString BmName = QStringLiteral("bm");

bool isEmptyValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty();
    return false;
}

// A field of a change-set row, whatever the letter case of its name.
QVariant fieldOf(const QVariantMap &row, const QString &name, bool *present = nullptr)
{
    // Most rows spell the field as the table does: found at once.
    if (const auto exact = row.constFind(name); exact != row.cend()) {
        if (present)
            *present = true;
        return exact.value();
    }
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            if (present)
                *present = true;
            return it.value();
        }
    }
    if (present)
        *present = false;
    return {};
}

QVariant fieldOf(const QVariantMap &row, const char *field, bool *present = nullptr)
{
    return fieldOf(row, QString::fromLatin1(field), present);
}

QString textValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    QString t = v.toString().trimmed();
    return t.isEmpty() ? QString() : t;   // a blank text is no text (bound as NULL)
}

QString textOf(const QVariantMap &row, const QString &field)
{
    return textValue(fieldOf(row, field));
}

QString textOf(const QVariantMap &row, const char *field)
{
    return textValue(fieldOf(row, field));
}

// A date as the program's one date reader reads it, stored in the form it
// came in: a day as 'yyyy-mm-dd', a moment (one at midnight handed over as a
// date and time alone excepted) as 'yyyy-mm-dd HH:MM:SS'; empty for nothing.
// A text that is no date is refused in words.
QString dateText(const QVariant &v)
{
    QDateTime m;
    bool timed = false;
    switch (TypedDate::Read(v, m, &timed)) {
    case TypedDate::TRead::Empty:
        return {};
    case TypedDate::TRead::Date:
        if (timed && v.typeId() == QMetaType::QDateTime && m.time() == QTime(0, 0))
            timed = false;
        return timed ? m.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : m.date().toString(Qt::ISODate);
    case TypedDate::TRead::NotADate:
        break;
    }
    throw TPostRefusal(TypedDate::BoxRefusal(FieldCaptions::Of({}, QStringLiteral("rq"))));
}

// A number, or nullopt for an empty value. Throws for a value that is no number.
std::optional<double> numberOf(const QVariant &v, const char *field)
{
    double d = 0;
    switch (TypedNumber::Read(v, d)) {
    case TypedNumber::TRead::Empty:
        return std::nullopt;
    case TypedNumber::TRead::Number:
        return d;
    case TypedNumber::TRead::NotANumber:
        break;
    }
    throw TPostRefusal(QStringLiteral("字段 %1 的值“%2”不是数字").arg(QLatin1String(field), v.toString()));
}

QVariant storeValue(const QVariant &v, TValueKind kind, const char *field)
{
    switch (kind) {
    case TValueKind::Text:
        if (!v.isValid() || v.isNull())
            return {};
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    case TValueKind::Id:
        return isEmptyValue(v) ? QVariant() : v;
    case TValueKind::Number: {
        const auto n = numberOf(v, field);
        return n ? QVariant(*n) : QVariant();
    }
    case TValueKind::Date: {
        const QString t = dateText(v);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    }
    return v;
}

// The goods codes of the lines a save adds, each once, in the order they come.
QStringList addedGoods(const TChangeSet &lines)
{
    QStringList codes;
    QSet<QString> seen;
    for (const TChange &c : lines.changes)
        if (c.kind == TChange::Insert) {
            const QString bm = textOf(c.values, BmName);
            if (!bm.isEmpty() && !seen.contains(bm)) {
                seen.insert(bm);
                codes << bm;
            }
        }
    return codes;
}

// With writes, kept for the document's one statement; alone, written now by
// the user given (byCode, byName: the mark the row takes).
void writeGoodsPrices(TStatements &st, const QString &goodsCode, const QVariant &price1, const QVariant &price2,
                      const QVariant &price3, TPriceWrites *writes = nullptr, const QString &byCode = {},
                      const QString &byName = {});

// The document as it is now, read inside the transaction.
struct TDocState {
    bool exists = false;
    bool audited = false;
    bool isVoid = false;
};

TBatchStatement stateRead(const TPurchaseDocDesc &d, const QString &docNo)
{
    return {QStringLiteral("SELECT zt, zf FROM %1 WHERE %2 = :no").arg(L(d.headerTable), L(d.key)),
            {{QStringLiteral("no"), docNo}}};
}

TDocState readState(TADOConnection &conn, const TPurchaseDocDesc &d, const QString &docNo)
{
    const TBatchStatement read = stateRead(d, docNo);
    const TResultSet rs = TADOQuery::FetchKept(conn, read.sql, read.params);
    TDocState s;
    if (rs.rows.isEmpty())
        return s;
    s.exists = true;
    s.audited = rs.rows[0].value(0).toString().trimmed() != QLatin1String("N");
    s.isVoid = rs.rows[0].value(1).toString().trimmed() == QLatin1String("Y");
    return s;
}

// The kinds whose non-void documents hold lines taken from the document.
QList<TPurchaseDocKind> takenOverBy(TADOConnection &conn, const TPurchaseDocDesc &source, const QString &docNo)
{
    QList<TPurchaseDocKind> kinds;
    for (const auto &k : EnginePurchaseKinds())
        for (const auto &l : k.Sources())
            if (l.source == source.kind) {
                const QVariant hit = conn.Scalar(
                    QStringLiteral("SELECT 1 FROM %1 d JOIN %2 c ON c.%3 = d.%3"
                                   " WHERE COALESCE(c.zf, '') <> 'Y' AND d.lldNo = :no LIMIT 1")
                        .arg(L(k.lineTable), L(k.headerTable), L(k.key)),
                    {{QStringLiteral("no"), docNo}});
                if (hit.isValid() && !hit.isNull())
                    kinds << k.kind;
            }
    return kinds;
}

QString takenOverRefusal(const TPurchaseDocDesc &source, const QString &docNo, const QString &verb,
                         const QList<TPurchaseDocKind> &by)
{
    QStringList titles;
    for (TPurchaseDocKind k : by)
        titles << QString::fromUtf8(PurchaseDoc(k).title);
    return QStringLiteral("%1 %2 已有%3转入，不能%4。")
        .arg(QString::fromUtf8(source.title), docNo, titles.join(QStringLiteral("、")), verb);
}

QString refusal(const char *what, const QString &docNo, const QString &verb)
{
    return QStringLiteral("%1, 单据编号为 %2 不能%3。").arg(QString::fromUtf8(what), docNo, verb);
}

// ---------------------------------------------------------------- saving

// The stored lines of a document an edit changes or removes lines of, in one
// read: what each line points at and its numbers as stored.
TBatchStatement storedLinesRead(const TPurchaseDocDesc &d, const QString &docNo)
{
    return {QStringLiteral("SELECT id, bm, DNo, lldNo, LDNo, shl, jj, jj2, jj3, zk FROM %1 WHERE %2 = :no ORDER BY id")
                .arg(L(d.lineTable), L(d.key)),
            {{QStringLiteral("no"), docNo}}};
}

// Whether an edit changes or removes a stored line (then it reads them).
bool changesStoredLines(const TEngineChanges &lines)
{
    if (lines)
        for (const TChange &c : lines->changes)
            if (c.kind != TChange::Insert)
                return true;
    return false;
}

// The lines a save adds, in statements of several rows: on a database server
// each statement is a round trip, and a document of ten lines takes two. The
// row counts are powers of two (few statement texts, each kept prepared), up
// to 32 rows of 15 values. On SQLite, where a statement is a call, one row each.
class TLineInserts {
public:
    TLineInserts(TStatements &st, const QString &lineTable, const char *key) : m_st(st), m_table(lineTable)
    {
        m_cols = QStringList{L(key), QStringLiteral("bm"), QStringLiteral("LDNo")};
        for (const TFieldRule &f : LineFields)
            m_cols << L(f.name);
        for (const auto &[amount, unitPrice] : Amounts)
            m_cols << L(amount);
        m_most = st.Connection().IsSqlite() ? 1 : 32;
    }

    void Add(QVariantList &&values) { m_rows.push_back(std::move(values)); }

    void Flush()
    {
        const int count = int(m_rows.size());
        for (int from = 0; from < count;) {
            int n = m_most;
            while (n > count - from)
                n /= 2;
            // Every statement of n rows at once (nothing else runs between them).
            const QString sql = statement(n);
            for (; count - from >= n; from += n) {
                if (n == 1) {
                    m_st.Later(sql, m_rows[size_t(from)]);
                    continue;
                }
                QVariantList values;
                values.reserve(n * m_cols.size());
                for (int i = from; i < from + n; ++i)
                    values << m_rows[size_t(i)];
                m_st.Later(sql, values);
            }
        }
        m_rows.clear();
    }

private:
    QString statement(int rows)
    {
        QString &sql = m_texts[rows];
        if (sql.isEmpty()) {
            QStringList marks;
            for (qsizetype i = 0; i < m_cols.size(); ++i)
                marks << QStringLiteral("?");
            const QString row = QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
            QStringList all;
            for (int i = 0; i < rows; ++i)
                all << row;
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                      .arg(m_table, m_cols.join(QStringLiteral(", ")), all.join(QStringLiteral(", ")));
        }
        return sql;
    }

    TStatements &m_st;
    QString m_table;
    QStringList m_cols;
    int m_most = 1;
    std::vector<QVariantList> m_rows;
    QHash<int, QString> m_texts;
};

// The claim of the document's change mark (platform/dataset/rowmark.h) by an
// action of a window: refused when another user changed it since the window
// read it. No mark given (the program's own work, read by no window):
// nothing to compare, but the document changes all the same, so its mark
// moves on from the one stored now (a window that shows it is refused its
// next action); a document that is gone is left to the action's refusal.
void claimMark(TADOConnection &conn, const TPurchaseDocDesc &kind, const QString &number, const TReadMark &readMark,
               const QString &byCode, const QString &byName)
{
    TReadMark read = readMark;
    if (!read) {
        read = RowMark::Stored(conn, L(kind.headerTable), L(kind.key), number);
        if (read->isEmpty())
            return;
    }
    const QString refusal = RowMark::Claim(conn, L(kind.headerTable), L(kind.key), number, read, byCode, byName);
    if (!refusal.isEmpty())
        throw TPostRefusal(refusal);
}

class TSaver {
public:
    // goods: the goods' prices and marks as the goods list holds them
    // (readStoredGoods of the added lines' codes, in this transaction).
    // now: the save's moment (the request's, or the clock's as the save began).
    // claimNext: the mark an edit's claim moves the document's on to (made
    // with the claim its transaction's start sent ahead).
    TSaver(TStatements &st, const TSaveRequest &r, const TStoredGoods &goods, const QDateTime &now,
           QString claimNext)
        : m_st(st), m_conn(st.Connection()), m_req(r), m_kind(PurchaseDoc(r.kind)), m_tracker(st, m_kind),
          m_storedPrices(goods.prices), m_storedMarks(goods.marks), m_claimNext(std::move(claimNext)), m_now(now)
    {
        const QString src = r.sourceDocNo.trimmed();
        m_source = src == QLatin1String("1") ? QString() : src;
    }

    // Runs inside the transaction; `number` is set as soon as it is known.
    // What the save reads comes first (the transaction's start read most of
    // it ahead: on a database server no round trip of its own), then the
    // claim of an edit, then the refusals in their order, then the writes.
    void Run(QString &number)
    {
        QString sourceRefusal;
        if (m_req.action == EngineAdd) {
            const QString prefix = m_req.prefix.isEmpty() ? L(m_kind.prefix) : m_req.prefix.trimmed();
            number = DocNumber::Draw(m_conn, L(m_kind.headerTable), L(m_kind.key), DocNumber::Head(prefix, m_now.date()));
            if (number.isEmpty())
                throw TPostRefusal(QStringLiteral("无法生成单据编号"));
            m_number = number;
            if (m_req.lines) {
                sourceRefusal = SourceCheck::Refusal(m_conn, m_kind, *m_req.lines, m_req.taken);
                m_stored = resolveLines(*m_req.lines);   // none: an add only inserts
            }
            SaveToken::Note(m_conn, L(m_kind.headerTable), number);   // the add's token, in this transaction
        } else {
            number = m_req.docNo.trimmed();
            m_number = number;
            const TDocState s = readState(m_conn, m_kind, number);
            if (m_req.lines) {
                if (s.exists)
                    m_stored = resolveLines(*m_req.lines);
                sourceRefusal = SourceCheck::Refusal(m_conn, m_kind, *m_req.lines, m_req.taken);
            }
            if (!s.exists) {
                // Read by the window and gone since: another user deleted it.
                if (m_req.readMark && !m_req.readMark->trimmed().isEmpty() && m_req.readMark->trimmed() != QLatin1String("-"))
                    throw TPostRefusal(RowMark::DocDeletedText());
                throw TPostRefusal(QStringLiteral("没有您要编辑的记录：%1").arg(number));
            }
            if (m_req.readMark) {
                // (Its answer came with the transaction's start: no write comes before it.)
                const QString changed = RowMark::ClaimAs(m_conn, L(m_kind.headerTable), L(m_kind.key), number,
                                                         RowMark::Of(*m_req.readMark), m_claimNext);
                if (!changed.isEmpty())
                    throw TPostRefusal(changed);
            } else {
                claimMark(m_conn, m_kind, number, m_req.readMark, m_req.byCode, m_req.byName);   // read by no window
            }
            if (s.audited)
                throw TPostRefusal(refusal("此单已审核", number, QStringLiteral("编辑")));
            if (s.isVoid)
                throw TPostRefusal(refusal("此单已作废", number, QStringLiteral("编辑")));
            if (m_kind.guardTakenOver) {
                const QList<TPurchaseDocKind> by = takenOverBy(m_conn, m_kind, number);
                if (!by.isEmpty())
                    throw TPostRefusal(takenOverRefusal(m_kind, number, QStringLiteral("编辑"), by));
            }
        }
        // The new lines taken from a source (purchasing/engine/sourcecheck.h):
        // checked before anything is written, under the write lock.
        if (!sourceRefusal.isEmpty())
            throw TPostRefusal(sourceRefusal);
        if (m_stored.lineMissing >= 0) {
            const TChange &c = m_req.lines->changes[m_stored.lineMissing];
            throw TPostRefusal(QStringLiteral("明细行已不存在：货品 %1，行号 %2").arg(textOf(c.original, "bm"), textOf(c.original, "DNo")));
        }
        m_newDocument = m_req.action == EngineAdd;
        if (m_req.lines)
            for (const TChange &c : m_req.lines->changes)
                m_newDocument = m_newDocument && c.kind == TChange::Insert;
        if (m_req.header)
            writeHeader(*m_req.header);
        if (m_req.lines)
            writeLines(*m_req.lines);
        m_tracker.TouchDocument(m_source);
        m_tracker.Recompute(m_number, stampDate(), m_newDocument);
    }

private:
    // The date the source lines taken from are stamped with. An older document's
    // date that is no date refuses only a save that would stamp it, by name.
    QString stampDate() const
    {
        try {
            return dateText(m_req.docDate);
        } catch (const TPostRefusal &) {
            if (m_tracker.Stamps())
                throw TPostRefusal(TypedDate::DocRefusal(m_number, FieldCaptions::Of({}, QStringLiteral("rq")),
                                                         textValue(m_req.docDate)));
            return {};
        }
    }

    // A header value as stored; one left as the document held it that is no
    // date or number (an older row's) is written back as it is stored.
    QVariant headerValue(const TChange &c, const QVariant &v, TValueKind kind, const char *field) const
    {
        try {
            return storeValue(v, kind, field);
        } catch (const TPostRefusal &) {
            bool had = false;
            const QVariant was = fieldOf(c.original, field, &had);
            if (c.kind == TChange::Modify && had && textValue(was) == textValue(v))
                return was;
            if (kind != TValueKind::Date)
                throw;
            throw TPostRefusal(
                TypedDate::DocRefusal(m_number, FieldCaptions::Of({}, QLatin1String(field)), textValue(v)));
        }
    }

    TStatements &m_st;
    TADOConnection &m_conn;
    const TSaveRequest &m_req;
    const TPurchaseDocDesc &m_kind;
    TSourceTracker m_tracker;
    QHash<QString, TGoodsPrices> m_storedPrices;
    QHash<QString, QString> m_storedMarks;
    QString m_claimNext;
    QDateTime m_now;
    QString m_source;
    QString m_number;
    bool m_newDocument = false;   // added now, every line with it
    QSet<QString> m_sourcesChecked;   // source documents found not void in this save
    // The stored line an edit or removal means (by its place among the
    // changes), and the first change whose line is gone (-1: none).
    struct TStoredLine {
        QVariant id;
        QString lldNo, bm, ldno;   // what the line points at, as stored
        QVariantMap numbers;       // its quantity, prices and discount as stored (an edit's amounts)
    };
    struct TStoredLines {
        QVector<TStoredLine> lines;
        int lineMissing = -1;
    } m_stored;

    QString table(const char *t) const { return L(t); }

    void writeHeader(const TChangeSet &cs)
    {
        for (const TChange &c : cs.changes) {
            if (c.kind == TChange::Delete)
                continue;   // a header is removed by the delete action only
            QStringList cols;
            QVariantMap p;
            auto take = [&](const char *field, TValueKind kind) {
                bool present = false;
                const QVariant v = fieldOf(c.values, field, &present);
                if (!present)
                    return;
                const QString param = QStringLiteral("h%1").arg(cols.size());
                cols << L(field);
                p.insert(param, headerValue(c, v, kind, field));
            };
            for (const TFieldRule &f : HeaderFields)
                take(f.name, f.kind);
            if (m_kind.hasDJID)
                take("DJID", TValueKind::Text);
            p.insert(QStringLiteral("no"), m_number);

            if (c.kind == TChange::Modify) {
                take("ZRDH", TValueKind::Text);
                if (cols.isEmpty())
                    continue;
                QStringList sets;
                for (int i = 0; i < cols.size(); ++i)
                    sets << QStringLiteral("%1 = :h%2").arg(cols[i]).arg(i);
                const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :no")
                                        .arg(table(m_kind.headerTable), sets.join(QStringLiteral(", ")), L(m_kind.key));
                // A header this transaction claimed is there (the claim holds its row):
                // the update goes with the save's next statement or its commit.
                if (m_req.readMark && m_req.action == EngineEdit) {
                    m_conn.ExecuteLater(sql, p);
                    continue;
                }
                if (exec(m_st, sql, p) == 0)
                    throw TPostRefusal(QStringLiteral("没有您要编辑的记录：%1").arg(m_number));
            } else {
                QStringList names{L(m_kind.key), QStringLiteral("ZRDH"), QStringLiteral("djlx"),
                                  QStringLiteral("JianDanRq")};
                QStringList values{QStringLiteral(":no"), QStringLiteral(":zrdh"), QStringLiteral(":djlx"),
                                   QStringLiteral(":jdrq")};
                p.insert(QStringLiteral("zrdh"), m_source.isNull() ? QStringLiteral("") : m_source);   // no source: '', not NULL
                p.insert(QStringLiteral("djlx"),
                         m_req.docType.trimmed().isEmpty() ? L(m_kind.funcId) : m_req.docType.trimmed());
                p.insert(QStringLiteral("jdrq"), m_now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                for (int i = 0; i < cols.size(); ++i) {
                    names << cols[i];
                    values << QStringLiteral(":h%1").arg(i);
                }
                // Sent with the lines (nothing reads its count).
                m_conn.ExecuteLater(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table(m_kind.headerTable), names.join(QStringLiteral(", ")),
                                             values.join(QStringLiteral(", "))),
                                    p);
            }
        }
    }

    // A price of a line: empty counts as 0, or fails the save for the kinds that say so.
    double price(const QVariant &value, const char *field) const
    {
        const auto n = numberOf(value, field);
        // Not a rule the clerk is told but a line the database cannot take:
        // the save fails, the field named under the box's details.
        if (!n && m_kind.emptyPriceFails)
            throw TDbError(QStringLiteral("明细行的单价 %1 为空").arg(QLatin1String(field)));
        return n.value_or(0.0);
    }

    // A line field as a statement parameter: the quantity counts 0 when empty,
    // prices follow the kind's rule, texts and other numbers are stored as given.
    QVariant lineParam(const QVariantMap &row, int field) const
    {
        const TFieldRule &f = LineFields[field];
        const QVariant v = fieldOf(row, LineFieldName(field));
        const QLatin1String name(f.name);
        if (name == QLatin1String("shl")) {
            const double q = numberOf(v, f.name).value_or(0.0);
            if (q < 0 && m_kind.negativeQtyFails)
                throw TPostRefusal(QStringLiteral("明细行的数量不能为负数"));
            return q;
        }
        if (name.startsWith(QLatin1String("jj")))
            return price(v, f.name);
        if (name == QLatin1String("DNo"))
            return textValue(v);
        if (name == QLatin1String("lldNo")) {
            const QString t = textValue(v);
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        return storeValue(v, f.kind, f.name);
    }

    // A line newly taken from a guarded source (a plan) needs that source not
    // void as the database holds it now: a plan voided at another workstation
    // after its lines were shown for taking over gives nothing.
    void refuseVoidSource(const QString &sourceNo)
    {
        // Each source document once a save (its lines name it again and again).
        if (sourceNo.isEmpty() || m_sourcesChecked.contains(sourceNo))
            return;
        m_sourcesChecked.insert(sourceNo);
        for (const auto &link : m_kind.Sources()) {
            const TPurchaseDocDesc &source = PurchaseDoc(link.source);
            if (!source.guardTakenOver)
                continue;
            const TDocState s = readState(m_conn, source, sourceNo);
            if (s.exists && s.isVoid)
                throw TPostRefusal(refusal("来源单据已作废", sourceNo, QStringLiteral("转入")));
        }
    }

    // The stored line each edit or removal means, found by the goods code and
    // line number it was read with, among the document's lines read at once
    // (the first of twins not meant by an earlier change), before anything is
    // written: lines that swap their numbers in one save are told apart.
    TStoredLines resolveLines(const TChangeSet &cs)
    {
        TStoredLines found;
        found.lines.resize(cs.changes.size());
        bool any = false;
        for (const TChange &c : cs.changes)
            any = any || c.kind != TChange::Insert;
        if (!any)
            return found;
        const TBatchStatement read = storedLinesRead(m_kind, m_number);
        const TResultSet rs = TADOQuery::FetchKept(m_conn, read.sql, read.params);
        QSet<qlonglong> claimed;
        for (int i = 0; i < cs.changes.size(); ++i) {
            const TChange &c = cs.changes[i];
            if (c.kind == TChange::Insert)
                continue;
            const QString bm = textOf(c.original, "bm");
            const QString dno = textOf(c.original, "DNo");
            for (const TRow &r : rs.rows) {
                const qlonglong id = r.value(0).toLongLong();
                if (r.value(1).isNull() || r.value(2).isNull() || r.value(1).toString() != bm
                    || r.value(2).toString() != dno || claimed.contains(id))
                    continue;
                claimed.insert(id);
                TStoredLine &l = found.lines[i];
                l = {id, r.value(3).toString().trimmed(), bm, r.value(4).toString().trimmed(), {}};
                for (int n = 0; n < 5; ++n)
                    l.numbers.insert(QString::fromLatin1(StoredNumbers[n]), r.value(5 + n));
                break;
            }
            if (!found.lines[i].id.isValid() && found.lineMissing < 0)
                found.lineMissing = i;
        }
        return found;
    }

    // A stored amount: quantity times price, and the discount where the kind
    // keeps it in its amounts, as decimal arithmetic gives them (0.1 x 3 is 0.3).
    double lineAmount(double qty, double unitPrice, const QVariant &zk) const
    {
        const double gross = Decimal::Product(qty, unitPrice);
        const double discount = zk.isNull() ? 0.0 : TypedNumber::OfStored(zk);
        return m_kind.discountInAmounts && discount != 0 ? Decimal::Percent(gross, discount) : gross;
    }

    void writeLines(const TChangeSet &cs)
    {
        const QVector<TStoredLine> &stored = m_stored.lines;
        const QString lineTable = table(m_kind.lineTable);
        // The added lines, written together after the loop (nothing the loop
        // writes reads them): key, bm, LDNo, the line fields, the amounts.
        TLineInserts inserts(m_st, lineTable, m_kind.key);
        // The prices the added lines give their goods, written after the lines;
        // the goods' prices as stored now (this transaction holds the write
        // lock: nobody changes them meanwhile), so that only changes are written.
        TPriceWrites prices;
        prices.stored = m_storedPrices;
        prices.marks = m_storedMarks;
        prices.byCode = m_req.byCode;
        prices.byName = m_req.byName;
        prices.now = m_now;
        for (int i = 0; i < cs.changes.size(); ++i) {
            const TChange &c = cs.changes[i];
            const TStoredLine &old = stored[i];
            switch (c.kind) {
            case TChange::Delete:
                // Sent with the save's next statement or its commit (nothing reads its count).
                m_conn.ExecuteLater(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(lineTable),
                                    {{QStringLiteral("id"), old.id}});
                m_tracker.Touch(old.lldNo, old.bm, old.ldno, false);
                break;
            case TChange::Modify: {
                // Every field the dataset holds is written with its value now, an
                // emptied one too; the goods code and source line are not rewritten.
                QStringList sets;
                QVariantMap p{{QStringLiteral("id"), old.id}};
                // A number as the line holds it after the edit: given now, or as stored.
                auto now = [&](int field) {
                    bool present = false;
                    fieldOf(c.values, LineFieldName(field), &present);
                    return present ? lineParam(c.values, field) : old.numbers.value(LineFieldName(field));
                };
                for (int k = 0; k < LineFieldCount; ++k) {
                    const TFieldRule &f = LineFields[k];
                    bool present = false;
                    fieldOf(c.values, LineFieldName(k), &present);
                    if (!present)
                        continue;
                    sets << QStringLiteral("%1 = :%1").arg(L(f.name));
                    p.insert(L(f.name), lineParam(c.values, k));
                }
                for (int a = 0; a < AmountCount; ++a) {
                    const QString amount = L(Amounts[a].first);
                    sets << QStringLiteral("%1 = :%1").arg(amount);
                    p.insert(amount, lineAmount(TypedNumber::OfStored(now(ShlField)), TypedNumber::OfStored(now(AmountPriceField[a])), now(ZkField)));
                }
                m_conn.ExecuteLater(
                    QStringLiteral("UPDATE %1 SET %2 WHERE id = :id").arg(lineTable, sets.join(QStringLiteral(", "))), p);
                bool hasSource = false;
                const QVariant newSource = fieldOf(c.values, "lldNo", &hasSource);
                m_tracker.Touch(old.lldNo, old.bm, old.ldno, false);
                m_tracker.Touch(hasSource ? (isEmptyValue(newSource) ? QString() : newSource.toString().trimmed())
                                          : old.lldNo,
                                old.bm, old.ldno, true);
                break;
            }
            case TChange::Insert: {
                const QString bm = textOf(c.values, BmName);
                const QString ldno = textOf(c.values, QStringLiteral("LDNo"));
                // Values in the order of insertSql's columns: key, bm, LDNo, the line fields, the amounts.
                QVariantList v;
                v.reserve(3 + LineFieldCount + AmountCount);
                v << m_number << bm << (ldno.isEmpty() ? QVariant() : QVariant(ldno));
                for (int f = 0; f < LineFieldCount; ++f)
                    v << lineParam(c.values, f);
                const double qty = TypedNumber::OfStored(v[3 + ShlField]);
                for (int a = 0; a < AmountCount; ++a)
                    v << lineAmount(qty, TypedNumber::OfStored(v[3 + AmountPriceField[a]]), v[3 + ZkField]);
                writeGoodsPrices(m_st, bm, v[3 + AmountPriceField[0]], v[3 + AmountPriceField[1]],
                                 v[3 + AmountPriceField[2]], &prices);
                const QString source = v[3 + LldNoField].toString();
                refuseVoidSource(source);
                if (m_newDocument)
                    m_tracker.Added(source, bm, ldno, v[3 + ShlField]);
                else
                    m_tracker.Touch(source, bm, ldno, true);
                inserts.Add(std::move(v));
                break;
            }
            }
        }
        inserts.Flush();
        flushGoodsPrices(m_st, prices);
    }
};

void writeGoodsPrices(TStatements &st, const QString &goodsCode, const QVariant &price1, const QVariant &price2,
                      const QVariant &price3, TPriceWrites *writes, const QString &byCode, const QString &byName)
{
    auto num = [](const QVariant &v, const char *field) {
        const auto n = numberOf(v, field);
        if (!n)
            throw TPostRefusal(QStringLiteral("货品价格为空"));
        return *n;
    };
    const double p1 = num(price1, "InPrice"), p2 = num(price2, "OutPrice"), p3 = num(price3, "Price");
    if (writes) {
        // Kept for the document's one statement; a later line of the same goods wins.
        auto it = writes->prices.find(goodsCode);
        if (it == writes->prices.end())
            writes->codes << goodsCode;
        writes->prices.insert(goodsCode, TGoodsPrices{p1, p2, p3});
        return;
    }
    // A goods row that holds these prices already is left as it is (nothing
    // to write, its mark stays); otherwise it is claimed from the mark it holds.
    const QVariant held = st.Connection().Scalar(QStringLiteral("SELECT RowVer FROM wwl_main WHERE bm = :bm"),
                                                 {{QStringLiteral("bm"), goodsCode}});
    const QString read = RowMark::Of(held);
    st.ExecValues(QStringLiteral("UPDATE wwl_main SET InPrice = ?, OutPrice = ?, Price = ?, RowVer = ? WHERE bm = ?"
                                 " AND " ZUVO_ROWMARK_CLAIM_WHERE_IN_ORDER
                                 " AND (InPrice IS NULL OR OutPrice IS NULL OR Price IS NULL"
                                 " OR InPrice <> ? OR OutPrice <> ? OR Price <> ?)"),
                  {p1, p2, p3, RowMark::Next(read, byCode, byName), goodsCode, read, p1, p2, p3});
}

} // namespace

// ---------------------------------------------------------------- public

TEngineChanges EngineChanges(const TClientDataSet *dataSet)
{
    if (!dataSet || dataSet->ChangeCount() == 0)
        return std::nullopt;
    return dataSet->Delta();
}

static const LineRules::TRules &PurchaseLineRules()
{
    using LineRules::TSign;
    static constexpr LineRules::TNumber numbers[] = {
        {"shl", "数量", TSign::Positive}, {"jj", "单价1"},  {"jj2", "单价2"},      {"jj3", "单价3"},
        {"zk", "折扣"},                   {"lldshl", "来源数量"},
    };
    static const LineRules::TRules rules{"bm", numbers, "DNo"};
    return rules;
}

TSaveResult PostSave(TADOConnection &conn, const TSaveRequest &request)
{
    if (request.action != EngineAdd && request.action != EngineEdit)
        return TSaveResult::Refuse(QStringLiteral("保存只能是新增或编辑"));
    // What needs no database read is checked before the write lock is asked
    // for: the line count, the lines' numbers and signs, and every text written.
    // (The lines checked here are checked again under the lock for their goods alone.)
    const QVector<LineRules::TLine> changedLines =
        request.lines ? LineRules::ChangedLines(*request.lines, PurchaseLineRules()) : QVector<LineRules::TLine>();
    if (request.lines) {
        const QString bad = LineRules::CheckForm(PurchaseLineRules(), changedLines);
        if (!bad.isEmpty())
            return {TSaveResult::Refused, bad, request.action == EngineEdit ? request.docNo.trimmed() : QString()};
    }
    for (const TEngineChanges *set : {&request.header, &request.lines}) {
        if (!*set)
            continue;
        for (qsizetype i = 0; i < (*set)->changes.size(); ++i) {
            const TChange &c = (*set)->changes[i];
            for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
                const QVariant &v = it.value();
                const int type = v.typeId();
                if (type != QMetaType::QString && type != QMetaType::QVariantMap && type != QMetaType::QVariantList)
                    continue;   // numbers, dates and empty values hold no text
                if (type == QMetaType::QString && TextCheck::Storable(*static_cast<const QString *>(v.constData()))
                    && TextCheck::WithinMaxLength(*static_cast<const QString *>(v.constData())))
                    continue;   // the usual case: no name is made for a text that may be stored
                if (c.kind == TChange::Modify && !c.changed.contains(it.key(), Qt::CaseInsensitive))
                    continue;
                // Named as the window captions the field.
                const bool line = set == &request.lines;
                const QString where = line ? QStringLiteral("第%1行").arg(i + 1) : QString();
                const QString table = QLatin1String(line ? PurchaseDoc(request.kind).lineTable
                                                         : PurchaseDoc(request.kind).headerTable);
                const QString caption = FieldCaptions::Of(table, it.key());
                const QString text =
                    TextCheck::FieldRefusal(v, where + (caption.isEmpty() ? it.key() : caption), table, it.key());
                if (!text.isEmpty())
                    return {TSaveResult::Refused, text,
                            request.action == EngineEdit ? request.docNo.trimmed() : QString()};
            }
        }
    }
    QString number;
    std::optional<QString> refusal;
    std::optional<TSaveResult> failure;   // with what could not be reached, and whether the result is known
    try {
        TStatements st(conn);
        // The clock is read once a save (the number's month and the header's moment).
        const QDateTime now = request.now.isValid() ? request.now : QDateTime::currentDateTime();
        // The reads every save of the kind makes first go with the transaction's
        // start and the write lock (one round trip on a database server): the
        // added lines' goods, a new document's number and its save token, an
        // edited document's state and the stored lines it changes, and the
        // sources the new lines take from.
        // (On SQLite nothing is sent ahead: the list is not made.)
        const QStringList added = request.lines ? addedGoods(*request.lines) : QStringList();
        const bool readsAhead = !conn.IsSqlite();
        // On PostgreSQL the reads by a document's number or the goods' codes run
        // on the plan kept for their text: planned for their values (a number
        // the statistics have not seen yet looks like one row), the source
        // lines' read was planned afresh at every save, longer than it ran. The
        // numbering read goes back to the usual choice: its range needs its values.
        // Every statement of a save goes by a key, on an index, to the
        // transaction's end: none scans a table whole (the plans a connection
        // keeps, made while the tables were small, scanned them at every save).
        QList<TBatchStatement> ahead;
        if (readsAhead)
            ahead << TBatchStatement{QStringLiteral("SET LOCAL plan_cache_mode = force_generic_plan"), {}, {}}
                  << TBatchStatement{QStringLiteral("SET LOCAL enable_seqscan = off"), {}, {}} << storedGoodsReads(added);
        const TPurchaseDocDesc &kind = PurchaseDoc(request.kind);
        if (request.lines && readsAhead)
            ahead << SourceCheck::Reads(kind, *request.lines);
        QString claimNext;
        if (request.action == EngineEdit) {
            if (readsAhead) {
                ahead << stateRead(kind, request.docNo.trimmed());
                if (changesStoredLines(request.lines))
                    ahead << storedLinesRead(kind, request.docNo.trimmed());
            }
            // The claim of the document's mark goes with them: refused, nothing
            // after it is sent (and the commit never).
            if (request.readMark) {
                const QString was = RowMark::Of(*request.readMark);
                claimNext = RowMark::Next(was, request.byCode, request.byName);
                if (readsAhead)
                    ahead << RowMark::ClaimStatement(L(kind.headerTable), L(kind.key), request.docNo.trimmed(), was,
                                                     claimNext);
            }
        }
        if (readsAhead)
            ahead << TBatchStatement{QStringLiteral("SET LOCAL plan_cache_mode TO DEFAULT"), {}, {}};
        if (request.action != EngineEdit && readsAhead) {
            const QString prefix = request.prefix.isEmpty() ? L(kind.prefix) : request.prefix.trimmed();
            ahead << DocNumber::HighestReads(conn, L(kind.headerTable), L(kind.key), DocNumber::Head(prefix, now.date()));
            if (const auto token = SaveToken::NoteReadAhead(conn))
                ahead << *token;
        }
        TTransaction tx(conn, ahead);
        // The goods of the added lines, read once: whether they stand in the
        // goods list, and the prices they hold.
        const TStoredGoods goods = request.lines ? readStoredGoods(st, added) : TStoredGoods();
        // The lines the save adds or changes are checked first, under the write lock.
        const QString badLine =
            request.lines ? LineRules::CheckGoods(conn, PurchaseLineRules(), changedLines, goods.codes) : QString();
        if (!badLine.isEmpty())
            return {TSaveResult::Refused, badLine,
                    request.action == EngineEdit ? request.docNo.trimmed() : QString()};
        TSaver saver(st, request, goods, now, claimNext);
        saver.Run(number);
        TEngineReadBack::Committing(conn, number);
        tx.Commit();
    } catch (const TPostRefusal &e) {
        refusal = e.Message();
    } catch (const SaveToken::TStoredAlready &stored) {
        return TSaveResult::Ok(stored.Number());   // an earlier save stored this add: as saved
    } catch (const TDbError &e) {
        failure = TSaveResult::Failure(docFailure(e, request, number));
    } catch (const std::exception &e) {
        failure = TSaveResult::Failure(QString::fromLocal8Bit(e.what()));
    }
    // A refused first save names the number it drew (not used up: the next save draws it again).
    const QString docNo = number.isEmpty() && request.action == EngineEdit ? request.docNo.trimmed() : number;
    if (refusal)
        return {TSaveResult::Refused, *refusal, docNo};
    if (failure) {
        failure->docNo = docNo;
        return *failure;
    }
    return TSaveResult::Ok(docNo);
}

TSaveResult PostVoidDelete(TADOConnection &conn, const TVoidDeleteRequest &request)
{
    const TPurchaseDocDesc &d = PurchaseDoc(request.kind);
    const QString number = request.docNo.trimmed();
    const QVariantMap byNumber{{QStringLiteral("no"), number}};
    try {
        TStatements st(conn);
        TTransaction tx(conn);
        if (request.action == EngineDelete) {
            // Only a void document is deleted: its lines count nowhere any more.
            const TDocState s = readState(conn, d, number);
            if (s.exists)
                claimMark(conn, d, number, request.readMark, request.byCode, request.byName);
            if (s.exists && !s.isVoid)
                throw TPostRefusal(QStringLiteral("请先作废，后删除。谢谢！"));
            exec(st, QStringLiteral("DELETE FROM %1 WHERE %2 = :no").arg(L(d.lineTable), L(d.key)), byNumber);
            if (s.exists)   // (read under this lock: otherwise there is no header to remove)
                exec(st, QStringLiteral("DELETE FROM %1 WHERE %2 = :no").arg(L(d.headerTable), L(d.key)), byNumber);
            if (request.deleteExtra)
                exec(st,
                     QStringLiteral("DELETE FROM %1 WHERE %2 = :no").arg(L(ExtraDeleteTable), L(ExtraDeleteKey)),
                     byNumber);
        } else if (request.action == EngineVoid) {
            const TDocState s = readState(conn, d, number);
            if (!s.exists)
                throw TPostRefusal(QStringLiteral("没有您要作废的记录：%1").arg(number));
            claimMark(conn, d, number, request.readMark, request.byCode, request.byName);
            if (s.audited)
                throw TPostRefusal(refusal("此单已审核", number, QStringLiteral("作废")));
            if (s.isVoid)
                throw TPostRefusal(refusal("此单已作废", number, QStringLiteral("作废")));
            if (d.guardTakenOver) {
                const QList<TPurchaseDocKind> by = takenOverBy(conn, d, number);
                if (!by.isEmpty())
                    throw TPostRefusal(takenOverRefusal(d, number, QStringLiteral("作废"), by));
            }
            exec(st, QStringLiteral("UPDATE %1 SET zf = 'Y' WHERE %2 = :no").arg(L(d.headerTable), L(d.key)),
                 byNumber);
            // Every line gives its quantity back to the source line it names.
            TSourceTracker tracker(st, d);
            if (d.sourceCount > 0) {
                const TResultSet lines = TADOQuery::Fetch(
                    conn,
                    QStringLiteral("SELECT DISTINCT lldNo, bm, LDNo FROM %1 WHERE %2 = :no")
                        .arg(L(d.lineTable), L(d.key)),
                    byNumber);
                for (const TRow &row : lines.rows)
                    tracker.Touch(row.value(0).toString().trimmed(), row.value(1).toString().trimmed(),
                                  row.value(2).toString().trimmed(), false);
                const QString src = request.sourceDocNo.trimmed();
                if (src != QLatin1String("1"))
                    tracker.TouchDocument(src);
            }
            tracker.Recompute(number, QString(), false);
        }
        tx.Commit();
    } catch (const TPostRefusal &e) {
        return TSaveResult::Refuse(e.Message());
    } catch (const SaveToken::TStoredAlready &) {
        return TSaveResult::Ok();   // an earlier send of this very void was done (its token is stored)
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    } catch (const std::exception &e) {
        return TSaveResult::Failure(QString::fromLocal8Bit(e.what()));
    }
    return TSaveResult::Ok();
}

QList<TPurchaseDocKind> TakenOverBy(TADOConnection &conn, TPurchaseDocKind kind, const QString &docNo)
{
    return takenOverBy(conn, PurchaseDoc(kind), docNo.trimmed());
}

void UpdateGoodsPrices(TADOConnection &conn, const QString &goodsCode, const QVariant &price1, const QVariant &price2,
                       const QVariant &price3, const QString &byCode, const QString &byName)
{
    TStatements st(conn);
    writeGoodsPrices(st, goodsCode, price1, price2, price3, nullptr, byCode, byName);
}

void UpdateGoodsPrices(const QString &goodsCode, const QVariant &price1, const QVariant &price2,
                       const QVariant &price3)
{
    QString error;
    TADOConnection *conn = mainConnection(error);
    if (!conn)
        throw TDbError(error);
    const TLoginState &login = LoginState();
    UpdateGoodsPrices(*conn, goodsCode, price1, price2, price3, login.LoginUserCode, login.LoginUserName);
}
