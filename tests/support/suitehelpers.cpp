#include "suitehelpers.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dialect.h"

#include <QAbstractButton>
#include <QFile>
#include <unistd.h>
#include <QSet>
#include <QDir>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

using namespace Qt::StringLiterals;

void GrantRights(TADOConnection &db, const QString &user, const QStringList &funcIds, const QString &flags)
{
    const QStringList names{u"ADP"_s, u"EDP"_s, u"ZFP"_s, u"DLP"_s, u"SHP"_s,
                            u"PRP"_s, u"JJ"_s,  u"JE"_s,  u"EXE"_s, u"DSP"_s};
    for (const QString &fid : funcIds) {
        QVariantMap p{{u"bm"_s, user}, {u"fid"_s, fid}};
        for (int i = 0; i < names.size(); ++i)
            p.insert(names[i], QString(flags.at(i)));
        db.Execute(u"delete from wwl_user1 where bm = :bm and F_ID = :fid"_s, {{u"bm"_s, user}, {u"fid"_s, fid}});
        db.Execute(u"insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) values "
                   "(:bm, :fid, :ADP, :EDP, :ZFP, :DLP, :SHP, :PRP, :JJ, :JE, :EXE, :DSP)"_s,
                   p);
    }
}

QVariantMap WithStoredMark(TADOConnection &db, const QString &table, const QString &keyColumn, const QString &no,
                           QVariantMap values)
{
    if (!no.isEmpty())
        values.insert(RowMark::Column, RowMark::Stored(db, table, keyColumn, no));
    return values;
}

QString DumpTable(TADOConnection &db, const QString &table, bool withMark)
{
    const TResultSet rs = TADOQuery::Fetch(db, u"select * from "_s + table, {});
    QStringList out;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i)
            if (withMark || !RowMark::IsMarkColumn(rs.fields.value(i)))
                cells << (r[i].isNull() ? u"<null>"_s : r[i].toString());
        out << cells.join(u'|');
    }
    out.sort();
    return out.join(u'\n');
}

namespace {

QString controlName(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (const auto *l = qobject_cast<const QLabel *>(w))
            name = u"\""_s + l->text() + u"\""_s;
        else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            name = u"\""_s + b->text() + u"\""_s;
        else
            name = QString::fromLatin1(w->metaObject()->className());
    }
    return name;
}

// The least size a layout keeps of w in each direction: its minimum size hint
// where it may shrink, its size hint where it may not (a fixed status bar at
// its hint is whole), none where its size is ignored; its own minimum and
// maximum size decide over both.
QSize leastSize(const QWidget *w)
{
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint().expandedTo(QSize(0, 0));
    const QSize minHint = w->minimumSizeHint().expandedTo(QSize(0, 0));
    auto least = [](QSizePolicy::Policy p, int hintLength, int minHintLength) {
        if (p == QSizePolicy::Ignored)
            return 0;
        return (p & QSizePolicy::ShrinkFlag) ? minHintLength : hintLength;
    };
    QSize s(least(policy.horizontalPolicy(), hint.width(), minHint.width()),
            least(policy.verticalPolicy(), hint.height(), minHint.height()));
    if (w->minimumWidth() > 0)
        s.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0)
        s.setHeight(w->minimumHeight());
    return s.boundedTo(w->maximumSize());
}

// Whether w belongs to a control that lays it out itself.
bool innerPart(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p)
            || qobject_cast<const QToolBar *>(p) || qobject_cast<const QTabBar *>(p)
            || qobject_cast<const QCalendarWidget *>(p) || qobject_cast<const QStatusBar *>(p))
            return true;
        // A scroll area's own form is laid out by layouts like any other; the
        // views lay out their cells (and editors) themselves.
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p)) {
            const auto *scroll = qobject_cast<const QScrollArea *>(area);
            if (!scroll || !scroll->widget() || !(scroll->widget() == w || scroll->widget()->isAncestorOf(w)))
                return true;
        }
    }
    return false;
}

} // namespace

QStringList SqueezedControls(QWidget *root)
{
    QStringList faults;
    const auto all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // (a status bar keeps the height of its line, a tab widget's bar shows
        // its tabs with scroll buttons, whatever their size hints say)
        if (!w->isVisibleTo(root) || w->isWindow() || innerPart(w, root) || qobject_cast<QStatusBar *>(w)
            || qobject_cast<QTabBar *>(w))
            continue;
        QWidget *parent = w->parentWidget();
        const QString where = parent ? controlName(parent) : QString();
        const QSize least = leastSize(w);
        if (w->width() + 1 < least.width() || w->height() + 1 < least.height())
            faults << u"%1: %2x%3 < %4x%5 in %6"_s.arg(controlName(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(least.width())
                          .arg(least.height())
                          .arg(where);
        // (a scroll area's form may be larger than the area: it scrolls)
        const bool scrolled = parent && parent->parentWidget()
                              && qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (parent && !scrolled && !qobject_cast<QAbstractScrollArea *>(parent)
            && !QRect(QPoint(), parent->size()).adjusted(-1, -1, 1, 1).contains(w->geometry()))
            faults << u"%1: out of %2 (%3,%4 %5x%6 in %7x%8)"_s.arg(controlName(w), where)
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(parent->width())
                          .arg(parent->height());
    }
    return faults;
}

void Shot(QWidget *w, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("ZUVO_SHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + u'/' + name + u".png"_s);
}

QStringList ReadmeSqlBlocks()
{
    QFile f(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/docs/administrator.md"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList blocks;
    QString block;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString text = line.trimmed();
        if (!inside && text.endsWith(u"<<'SQL'"_s)) {
            inside = true;
            block.clear();
        } else if (inside && text == u"SQL"_s) {
            inside = false;
            blocks << block;
        } else if (inside) {
            block += line.mid(4) + u'\n';   // (the guide indents its blocks by four)
        }
    }
    return blocks;
}

void CreateConsoleRole(TADOConnection &db, const QString &role, const QString &pw)
{
    const Dialect::TPgAddress a = Dialect::ParsePg(db.DatabaseFile());
    db.Execute(u"DROP ROLE IF EXISTS %1"_s.arg(role));
    // The guide's commands as they stand, for this database, role and application account.
    for (QString block : ReadmeSqlBlocks()) {
        block.replace(u"zuvo_console"_s, role);
        block.replace(u"'another password'"_s, u"'"_s + QString(pw).replace(u"'"_s, u"''"_s) + u"'"_s);
        block.replace(u"DATABASE zuvomd"_s, u"DATABASE "_s + a.database);
        block.replace(u" TO zuvo'"_s, u" TO "_s + a.user + u"'"_s);
        if (block.contains(u"DO $$"_s)) {
            db.Execute(block.trimmed());
            continue;
        }
        for (const QString &statement : block.split(u";\n"_s, Qt::SkipEmptyParts))
            if (!statement.trimmed().isEmpty())
                db.Execute(statement.trimmed());
    }
}

void DropConsoleRole(TADOConnection &db, const QString &role)
{
    db.Execute(u"DROP OWNED BY %1"_s.arg(role));
    db.Execute(u"DROP ROLE %1"_s.arg(role));
}

int ClientSocketsOf(qint64 pid, quint16 port)
{
    // The inodes of the TCP sockets on the port that are not listening (/proc/net/tcp and tcp6: local address
    // and port in hex, state 0A listening, the inode in the tenth column) ...
    QSet<QByteArray> onPort;
    const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cells = line.simplified().split(' ');
            if (cells.size() > 9 && cells[1].endsWith(':' + hexPort) && cells[3] != "0A")
                onPort.insert(cells[9]);
        }
    }
    // ... among the process's open files.
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int n = 0;
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1) <= 0)
            continue;
        const QByteArray link(target);
        if (link.startsWith("socket:[") && onPort.contains(link.mid(8, link.size() - 9)))
            ++n;
    }
    return n;
}
