/*
 * Turns the text of the schema files into a model the rest of the program can ask. Current() hands
 * each embedded .sql file to TModel::add, which cuts it into statements, sorts them by regular
 * expression and has columnOf read a table's body line by line. Lookups go from a lower-case name
 * to a position in the lists, so they ignore case. It is no full SQL parser: the layout of the
 * files, with a statement's semicolon at the end of a line and one column a line, is part of what
 * it reads.
 */
#include "platform/dataset/schemamodel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace SchemaModel {

// Whole-line comments are dropped even in the middle of a statement, while a comment behind code
// stays in it: columnOf finds the @date, @moment and @memo marks there.
QStringList Statements(const QString &text)
{
    QStringList out;
    QString current;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || (trimmed.isEmpty() && current.isEmpty()))
            continue;
        current += line + '\n';
        // A semicolon ends a statement only as the last character of its line, so one inside a
        // line, as in 'a;b', cuts nothing. It is taken off, and a lone ";" adds no statement.
        if (trimmed.endsWith(';')) {
            QString stmt = current.trimmed();
            stmt.chop(1);
            if (!stmt.trimmed().isEmpty())
                out << stmt;
            current.clear();
        }
    }
    // The last statement of a text counts even without its semicolon.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

namespace {

constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;

// Where a line's comment begins ("--" outside a quoted text), or -1.
qsizetype commentAt(const QString &line)
{
    // A doubled quote ('') flips this twice and so leaves it as it was. In "DEFAULT 'a--b' --
    // @memo" the first dashes are passed over and the second pair is found.
    bool quoted = false;
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && line[i] == QLatin1Char('-') && line[i + 1] == QLatin1Char('-'))
            return i;
    }
    return -1;
}

// One line of a CREATE TABLE's body as a column; false for a table's
// constraint (PRIMARY KEY (...), UNIQUE (...)) or a line that is none.
bool columnOf(const QString &line, TColumn *column)
{
    // The trailing comma stays out of the definition: "price numeric(12,2) DEFAULT 0," gives the
    // name price, the definition "numeric(12,2) DEFAULT 0" and the type NUMERIC(12,2).
    static const QRegularExpression columnLine(QStringLiteral("^\\s*(\\w+)\\s+(.+?)\\s*,?\\s*$"));
    static const QRegularExpression constraintWord(QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)$"), kNoCase);
    static const QRegularExpression primaryKey(QStringLiteral("\\bPRIMARY\\s+KEY\\b"), kNoCase);
    static const QRegularExpression unsafe(QStringLiteral("\\b(PRIMARY\\s+KEY|UNIQUE|REFERENCES)\\b"), kNoCase);
    static const QRegularExpression notNull(QStringLiteral("\\bNOT\\s+NULL\\b"), kNoCase);
    static const QRegularExpression hasDefault(QStringLiteral("\\bDEFAULT\\b"), kNoCase);
    static const QRegularExpression mark(QStringLiteral("@(date|moment|memo)\\b"));
    const qsizetype at = commentAt(line);
    const QString body = at < 0 ? line : line.left(at);
    const QString comment = at < 0 ? QString() : line.mid(at + 2);
    const QRegularExpressionMatch c = columnLine.match(body);
    if (!c.hasMatch() || constraintWord.match(c.captured(1)).hasMatch())
        return false;
    column->name = c.captured(1);
    column->definition = c.captured(2);
    column->type = column->definition.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
    column->primaryKey = primaryKey.match(column->definition).hasMatch();
    const QString &def = column->definition;
    // Whether ALTER TABLE ADD COLUMN can take the definition as it stands: rows already there need
    // a value for NOT NULL, so "TEXT NOT NULL" is not addable and "TEXT NOT NULL DEFAULT ''" is.
    // Uneven parentheses mean that the definition runs on past this line.
    column->addable = def.count(QLatin1Char('(')) == def.count(QLatin1Char(')')) && !unsafe.match(def).hasMatch()
        && (!notNull.match(def).hasMatch() || hasDefault.match(def).hasMatch());
    column->mark = TMark::None;
    if (const QRegularExpressionMatch m = mark.match(comment); m.hasMatch())
        column->mark = m.captured(1) == QLatin1String("date")     ? TMark::Date
                     : m.captured(1) == QLatin1String("moment") ? TMark::Moment
                                                                  : TMark::Memo;
    return true;
}

} // namespace

void TModel::add(const QString &file, const QString &text)
{
    // The greedy body reaches to the last parenthesis, so the inner ones of NUMERIC(12,2) stay
    // within it. Nothing but white space may follow that last one.
    static const QRegularExpression createTable(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s*\\((.*)\\)\\s*$"),
        kNoCase | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createIndex(
        QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s+ON\\s+(\\w+)"), kNoCase);
    static const QRegularExpression createView(QStringLiteral("^\\s*CREATE\\s+VIEW\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
                                               kNoCase);
    static const QRegularExpression dropped(QStringLiteral("^\\s*DROP\\s+(TABLE|INDEX)\\s+IF\\s+EXISTS\\s+(\\w+)\\s*$"),
                                            kNoCase);
    static const QRegularExpression setting(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+SET\\s*\\(\\s*(\\w+)\\s*=\\s*(\\w+)\\s*\\)\\s*$"), kNoCase);
    m_text += text;
    // Keeps the last line of one file from running into the first of the next, where a closing
    // comment would swallow it.
    if (!m_text.endsWith(QLatin1Char('\n')))
        m_text += QLatin1Char('\n');
    TFile f{file, SchemaModel::Statements(text)};
    for (const QString &s : std::as_const(f.statements)) {
        // A statement that fits none of these forms, such as an INSERT, is kept in the file's list
        // alone and still comes out of Statements().
        if (const QRegularExpressionMatch m = createTable.match(s); m.hasMatch()) {
            TTable t{m.captured(1), file, s, {}};
            for (const QString &line : m.captured(2).split(QLatin1Char('\n'))) {
                TColumn c;
                if (columnOf(line, &c))
                    t.columns << c;
            }
            // The size before the append is the position the table is about to take, so this must
            // come before the append below.
            m_tables.insert(t.name.toLower(), tables.size());
            tables << t;
        } else if (const QRegularExpressionMatch i = createIndex.match(s); i.hasMatch()) {
            m_indexes.insert(i.captured(2).toLower(), indexes.size());
            indexes << TIndex{i.captured(2), i.captured(3), s, !i.captured(1).isEmpty()};
        } else if (const QRegularExpressionMatch v = createView.match(s); v.hasMatch()) {
            views << TView{v.captured(1), s};
        } else if (const QRegularExpressionMatch d = dropped.match(s); d.hasMatch()) {
            (d.captured(1).compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0 ? retiredTables : retiredIndexes)
                << d.captured(2);
        } else if (const QRegularExpressionMatch a = setting.match(s); a.hasMatch()) {
            // Kept in one spelling for comparing: "SET (FillFactor = 90)" becomes "fillfactor=90".
            storage << TStorage{a.captured(1), (a.captured(2) + QLatin1Char('=') + a.captured(3)).toLower(), s};
        }
    }
    files << f;
}

TModel TModel::Of(const QString &text, const QString &file)
{
    TModel m;
    m.add(file, text);
    return m;
}

// The pointer leads into the list, so a later add() may leave it dangling. Null for an unknown
// name.
const TTable *TModel::Table(const QString &name) const
{
    const auto it = m_tables.constFind(name.toLower());
    return it == m_tables.constEnd() ? nullptr : &tables[*it];
}

const TIndex *TModel::Index(const QString &name) const
{
    const auto it = m_indexes.constFind(name.toLower());
    return it == m_indexes.constEnd() ? nullptr : &indexes[*it];
}

QStringList TModel::Statements() const
{
    QStringList out;
    for (const TFile &f : files)
        out << f.statements;
    return out;
}

// What the schema's stamp is made from: rows put in by INSERT do not count, nor does a change of
// indentation or line breaks. A trailing comment does count, so a changed mark changes the stamp.
// The text is for comparing, not for running: on a single line, a "--" would hide all that follows
// it.
QStringList TModel::Shape() const
{
    static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\b"), kNoCase);
    QStringList out;
    for (const QString &s : Statements())
        if (!insert.match(s).hasMatch())
            out << s.simplified();
    return out;
}

const TColumn *TTable::Column(const QString &name) const
{
    for (const TColumn &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString TTable::NamingColumn() const
{
    for (const TColumn &c : columns)
        if (c.name.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
            return c.name;
    return {};
}

// On SQLite a column declared exactly INTEGER PRIMARY KEY is the row's own number, hence the test
// of the type as well as the key. Empty when no column is declared so.
QString TTable::RowNumberColumn() const
{
    for (const TColumn &c : columns)
        if (c.primaryKey && c.type == QLatin1String("INTEGER"))
            return c.name;
    return {};
}

const TModel &Current()
{
    static const TModel model = [] {
        TModel m;
        const QDir dir(QStringLiteral(":/db"));
        // Sorted by name, so that the statements, and with them the stamp, come in the same order
        // at each start.
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                m.add(name, QString::fromUtf8(f.readAll()));
        }
        return m;
    }();
    return model;
}

} // namespace SchemaModel
