#pragma once
// The providers of the application server and their named statements. A
// client names a provider and one of its statements and sends the values of
// its parameters; the server never runs SQL text that a client sends (the
// maintenance console's typed statements, for the supervisor only, aside).
//
// Adding a provider is one row in a provider table (providertables.h): its base table,
// key, the operations and columns its change sets may carry, the function ID
// whose rights decide, and the columns the server stamps from the session.
// Adding a statement is one row in a statement table: provider, name, function ID,
// the right it needs, and its SQL with named parameters. Parameters named
// :session_user, :session_name, :session_now and :session_today are filled
// from the session and cannot be sent. A statement may take one choice: a
// {name} in its SQL replaced by one of the listed expressions, picked by the
// value of the parameter of that name.

#include "servercontext.h"

#include "platform/dataset/provider.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TServerProvider {
    TProviderDef def;        // name, base table, key, the operations change sets may carry
    int funcId = 0;          // whose add, edit and delete rights decide about change sets
    QStringList columns;     // the columns a change set may write (none: change sets are refused)
    QString makerColumn;     // a new row's maker: the session's user code
    QString createdColumn;   // a new row's moment
    QString editedColumn;    // an edited row's moment
};

struct TStatementDef {
    QString provider;
    QString name;
    int funcId = 0;
    TNeed need = TNeed::View;
    QString sql;
    QString choiceParam;                       // empty: no choice
    QList<QPair<QString, QString>> choices;    // value (case ignored) -> expression
    bool typed = false;                        // the console: the text comes in the parameter "sql"

    // The SQL to run for these values (the choice resolved). Throws TDbError.
    QString SqlFor(const QVariantMap &params) const;
};

namespace ServerProviders {
const QList<TServerProvider> &All();
// A provider by name (case ignored); null when there is none.
const TServerProvider *Find(const QString &name);
// A statement of a provider by name (case ignored); null when there is none.
const TStatementDef *Statement(const QString &provider, const QString &name);
QList<const TStatementDef *> Statements(const QString &provider);

// The SQL of the document audit overview's pages (also the statements of
// DP_shenhe_n, DP_shenhe_y and DP_shenhe_zf): :d1 first day, :d2 the day after the last.
enum class TAuditPage { Unaudited, Audited, Void };
QString AuditPageSql(TAuditPage page);
} // namespace ServerProviders
