#pragma once
// Providers feed client datasets and take their change sets back. A local
// provider works on a TADOConnection in this process; a remote one (in
// platform/remote) sends the same requests to the application server.

#include "platform/dataset/changeset.h"
#include "platform/dataset/dataset.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QVariantMap>
#include <utility>

class TADOConnection;

// Who writes a change set: the change mark a written row takes names them.
struct TApplyWho {
    QString code;
    QString name;
};

namespace ProviderInput {
// The words a value for a number column captioned caption is refused with,
// as every writer says them (the application server's statements, a
// change set): «“<caption>”只能填写数字: <value>» for what is no number,
// else TypedNumber::ForColumn's; empty (stored set) when it may be stored.
QString NumberRefusal(const QVariant &value, const QString &caption, QVariant &stored, bool whole, bool notNegative);
// A failure of a document's save as its writer tells it: a value the
// database's own checks refused names the document docNo, the field by its
// caption and the value (the first row of the refused table, among the
// change sets written to each table, that was given a value the checks
// refuse; SchemaChecks::RowRefusal), the database's text its cause. Any
// other failure, and one whose row is not found, as it came.
TDbError DocFailure(const TDbError &e, const QString &docNo, const QList<std::pair<QString, const TChangeSet *>> &written);
// Tests only: a change set's values written as they came, without the
// program's reading of them, so that a test meets the database's own checks behind it.
void SetUncheckedForTests(bool unchecked);
} // namespace ProviderInput

// What a provider may do and where its rows are written.
struct TProviderDef {
    QString name;          // e.g. "DP4003T"
    QString tableName;     // base table that change sets are written to
    QStringList keyFields; // fields that find a row again (empty: the table's primary key,
                           // or every original value when the table has none)
    QString sql;           // the provider's own statement, used when no command text is given
    bool allowCommandText = true;
    bool allowInsert = true;
    bool allowModify = true;
    bool allowDelete = true;
};

class TProvider {
public:
    virtual ~TProvider() = default;
    virtual QString Name() const = 0;
    // Runs command text (a SELECT) and answers its rows. Throws TDbError.
    virtual TResultSet Open(const QString &commandText, const QVariantMap &params) = 0;
    // Runs command text that returns no rows; the rows affected. Throws TDbError.
    virtual int Execute(const QString &commandText, const QVariantMap &params) = 0;
    // Writes a change set in one transaction (or inside the one open on the
    // connection). More errors than maxErrors (-1: any number) roll every
    // change back. Throws TDbError only when the provider cannot be reached.
    virtual TApplyResult ApplyUpdates(const TChangeSet &delta, int maxErrors) = 0;
};

class TLocalProvider : public TProvider {
public:
    TLocalProvider(TADOConnection *connection, TProviderDef def);
    QString Name() const override { return m_def.name; }
    const TProviderDef &Def() const { return m_def; }
    TResultSet Open(const QString &commandText, const QVariantMap &params) override;
    int Execute(const QString &commandText, const QVariantMap &params) override;
    TApplyResult ApplyUpdates(const TChangeSet &delta, int maxErrors) override;

    // The work of ApplyUpdates on any connection (the application server uses it too).
    // A change set is checked whole before anything is written: at most
    // maxLines changes (0: the program's MaxDocumentLines setting), every
    // change or removal of a row of a table that keeps a change mark sent
    // with the mark the row was read with (platform/dataset/rowmark.h; it is
    // claimed by the write, which gives the row the next one), every text
    // storable (platform/dataset/textcheck.h), every value of a number
    // column a number its column may store, refused in the words every
    // writer uses with the field's caption (ProviderInput::NumberRefusal).
    // A written row that keeps a change mark takes the next one, made by
    // who (the session's user on the server, the login's here).
    static TApplyResult ApplyOn(TADOConnection &conn, const TProviderDef &def, const TChangeSet &delta,
                                int maxErrors, int maxLines = 0, const TApplyWho &who = {});
    // Who this provider's change sets are written by.
    void SetWho(const TApplyWho &who) { m_who = who; }

private:
    TADOConnection *m_conn;
    TProviderDef m_def;
    TApplyWho m_who;
};
