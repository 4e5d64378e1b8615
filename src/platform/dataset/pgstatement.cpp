/*
 * Turns a statement's values into the arrays libpq takes, and a result back into rows of QVariant.
 * ParamsOf matches values to places and converts them; Arrange then lays the converted params out
 * as parallel arrays. Those arrays point into params, so params must stay unchanged until the
 * statement is sent. AnswerOf only reads its result: clearing it stays with the caller.
 */
#include "platform/dataset/pgstatement.h"

#include <QVector>

void TPgStatement::Arrange()
{
    key = text;
    bool typed = false;
    for (const PgValues::TParam &p : params) {
        types.push_back(p.type);
        // A null pointer is how libpq is told of an SQL NULL; an empty text still has a pointer,
        // with length 0.
        data.push_back(p.isNull ? nullptr : p.data.constData());
        lengths.push_back(int(p.data.size()));
        formats.push_back(p.format);
        typed = typed || p.type != 0;
    }
    // One text sent with a string and then with a byte string needs two prepared statements: types
    // {0} leave the key as the text alone, {17} add a NUL and the bytes of that number.
    if (typed)
        key += '\0' + QByteArray(reinterpret_cast<const char *>(types.data()), qsizetype(types.size() * sizeof(Oid)));
}

namespace PgStatement {

bool ParamsOf(const PgValues::TNumbered &numbered, const QVariantMap &values, const QVariantList &inOrder,
              std::vector<PgValues::TParam> *params, QString *refusal)
{
    auto bare = [](const QString &name) { return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name; };
    QVariantMap byName;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byName.insert(bare(it.key()), it.value());
    params->assign(size_t(numbered.places.size()), {});
    for (qsizetype i = 0; i < numbered.places.size(); ++i) {
        const PgValues::TPlace &place = numbered.places[i];
        // A name or position without a value gives an invalid QVariant, which ToParam turns into
        // NULL, not into a refusal.
        const QVariant value = place.name.isEmpty() ? inOrder.value(place.position) : byName.value(bare(place.name));
        QString why;
        if (!PgValues::ToParam(value, &(*params)[size_t(i)], &why)) {
            *refusal = QStringLiteral("第 %1 个值：%2").arg(i + 1).arg(why);
            return false;
        }
    }
    return true;
}

TBatchAnswer AnswerOf(const PgLib::TFunctions &pq, PGresult *r, QSql::NumericalPrecisionPolicy precision)
{
    TBatchAnswer a;
    const int fields = pq.nfields(r);
    std::vector<Oid> types;
    for (int c = 0; c < fields; ++c) {
        a.fields << QString::fromUtf8(pq.fname(r, c));
        types.push_back(pq.ftype(r, c));
    }
    const int rows = pq.ntuples(r);
    a.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVector<QVariant> values;
        values.reserve(fields);
        for (int c = 0; c < fields; ++c)
            values << (pq.getisnull(r, row, c) ? QVariant(PgValues::TypeOf(types[size_t(c)]))
                                               : PgValues::FromText(types[size_t(c)], pq.getvalue(r, row, c),
                                                                    pq.getlength(r, row, c), precision));
        a.rows << values;
    }
    const QByteArray affected(pq.cmdTuples(r));
    // The count is empty for commands that touch no rows, such as CREATE TABLE: -1 tells them from
    // a true 0.
    a.affected = affected.isEmpty() ? -1 : affected.toInt();
    return a;
}

} // namespace PgStatement
