#pragma once
// The schema of the database as the schema files (db/*.sql) give it, read
// once into what a database of it holds: its tables with their columns
// (declared type, marks, keys), indexes, views, storage settings, and what
// it retires (tables and indexes an earlier schema had). The database's
// checks, the upgrade, the stamp, the restore and the document tables take
// it from here; no other code reads the schema files' text.
//
// The files' form: each statement ends with ';' at the end of a line;
// comments stand on lines of their own or after a column's definition; a
// column's definition stands on one line of its table's CREATE TABLE.
//   -- @date / -- @moment / -- @memo   after a TEXT column: a day, a moment,
//                                      a text of several lines
//   DROP TABLE IF EXISTS t;            a table an earlier schema had
//   DROP INDEX IF EXISTS i;            an index an earlier schema had
//   ALTER TABLE t SET (name = value);  a storage setting (PostgreSQL's alone)

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace SchemaModel {

enum class TMark { None, Date, Moment, Memo };

struct TColumn {
    QString name;         // as the schema spells it
    QString type;         // the declared type's word, upper case (TEXT, NUMERIC, INTEGER, ...)
    QString definition;   // all after the name, comment left out ("TEXT DEFAULT 'N'")
    TMark mark = TMark::None;
    bool primaryKey = false;
    // Whether an ALTER TABLE ... ADD COLUMN can add it to a table that has
    // rows: no key, no unique or reference, NOT NULL only with a default.
    bool addable = false;
};

struct TTable {
    QString name;        // as the schema spells it
    QString file;        // the schema file that makes it ("03_purchasing.sql")
    QString statement;   // its CREATE TABLE
    QList<TColumn> columns;

    const TColumn *Column(const QString &name) const;   // names compared without regard to case
    // The column that names a row: the first other than a surrogate id.
    QString NamingColumn() const;
    // The column of its INTEGER PRIMARY KEY (the row's own number), or empty.
    QString RowNumberColumn() const;
};

struct TIndex {
    QString name;
    QString table;
    QString statement;
    bool unique = false;
};

struct TView {
    QString name;
    QString statement;
};

struct TStorage {
    QString table;
    QString setting;     // "fillfactor=50", lower case, as the database lists it
    QString statement;
};

struct TFile {
    QString name;             // "01_system.sql"
    QStringList statements;   // in order, rows (INSERT) included
};

class TModel {
public:
    // A schema text (one or more files' text, a fixture); file names the
    // tables it makes.
    static TModel Of(const QString &text, const QString &file = QString());

    QList<TFile> files;
    QList<TTable> tables;   // in the files' order
    QList<TIndex> indexes;
    QList<TView> views;
    QList<TStorage> storage;
    QStringList retiredTables;
    QStringList retiredIndexes;

    const TTable *Table(const QString &name) const;   // names compared without regard to case
    const TIndex *Index(const QString &name) const;
    // Every file's statements, in order.
    QStringList Statements() const;
    // What the schema makes of a database, rows left out: its statements but
    // the INSERTs, spaces made one (the stamp's text).
    QStringList Shape() const;
    // The text of the files as they were read.
    const QString &Text() const { return m_text; }

private:
    friend const TModel &Current();
    void add(const QString &file, const QString &text);
    QString m_text;
    QHash<QString, qsizetype> m_tables;    // lower case name → index
    QHash<QString, qsizetype> m_indexes;
};

// The schema files compiled into the program (":/db/*.sql", by name), read once.
const TModel &Current();

// The statements of one schema text (split at ';' ending a line; comment
// lines left out).
QStringList Statements(const QString &text);

} // namespace SchemaModel
