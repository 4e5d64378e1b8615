#pragma once
// A statement of the program's PostgreSQL driver (PgDriver) as it goes to the
// server: its values as libpq takes them, the key it is kept prepared under,
// and the answers a request of prepared statements reads in order.

#include "platform/dataset/batch.h"
#include "platform/dataset/pglib.h"
#include "platform/dataset/pgvalues.h"

#include <QByteArray>
#include <QSql>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

// A statement as it goes: its text, its values as libpq takes them, and the
// key it is kept prepared under (the text, and the types of its values where
// one is given: a text is prepared with its values' types).
struct TPgStatement {
    QByteArray text;
    std::vector<PgValues::TParam> params;
    std::vector<Oid> types;
    std::vector<const char *> data;
    std::vector<int> lengths, formats;
    QByteArray key;

    // Fills types, data, lengths, formats and key from text and params.
    void Arrange();
    int Count() const { return int(params.size()); }
};

// One answer a request reads, in the order they come: a kept name's drop, a
// text's preparation, a statement's run, the end of a part (its sync).
struct TPgStep {
    enum class Kind { Drop, Prepare, Run, Sync } kind;
    int statement = -1;     // Prepare, Run: the statement's index
    QByteArray name = {};   // Drop, Prepare
    QByteArray key = {};    // Prepare: the text as the kept set knows it
};

namespace PgStatement {

// The statement's values as parameters by its places (by name from values,
// a '?' by its position from inOrder); false with *refusal naming the value
// that cannot be sent.
bool ParamsOf(const PgValues::TNumbered &numbered, const QVariantMap &values, const QVariantList &inOrder,
              std::vector<PgValues::TParam> *params, QString *refusal);

// The answer of one statement read from its result.
TBatchAnswer AnswerOf(const PgLib::TFunctions &pq, PGresult *r, QSql::NumericalPrecisionPolicy precision);

} // namespace PgStatement
