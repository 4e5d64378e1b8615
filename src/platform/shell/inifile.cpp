#include "platform/shell/inifile.h"

#include "platform/shell/ownfiles.h"
#include "platform/shell/typednumber.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>
#include <QHash>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A settings file is read whole without waiting: a pipe, a device or a
// folder in its place (a shared program folder) reads as no file, never as
// a wait (Shell::ReadSmallFile).
bool readWhole(const QString &file, QByteArray *data)
{
    constexpr qsizetype kCap = 64 * 1024 * 1024;
    return Shell::ReadSmallFile(file, kCap, data) == Shell::TSmallFile::Read;
}

// What says that a file changed: a write in place changes its size or its
// times, a write by rename (QSaveFile, most editors) its inode as well.
struct TFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{}, ctime{};
    bool operator==(const TFileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The stamp of a regular file; false for anything else (no file, a pipe, a folder).
bool stampOf(const QString &file, TFileStamp *stamp)
{
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// Whether a file's stamp can say it changed: a file modified within the last
// moments may be written again within the same tick of the file system's
// clock, its size the same, and nothing of the stamp would move (kept no
// longer than that: read again until it is older).
bool stampSettled(const TFileStamp &stamp)
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const qint64 ageNs = (qint64(now.tv_sec) - stamp.mtime.tv_sec) * 1000000000LL + (now.tv_nsec - stamp.mtime.tv_nsec);
    const qint64 ctimeAgeNs =
        (qint64(now.tv_sec) - stamp.ctime.tv_sec) * 1000000000LL + (now.tv_nsec - stamp.ctime.tv_nsec);
    constexpr qint64 kSettledNs = 100 * 1000000LL;
    return ageNs > kSettledNs && ctimeAgeNs > kSettledNs;
}

} // namespace

// The files read, parsed once per change: a reader of many keys (the start
// reads ServerConfig.ini's settings one by one) looks at the file's stamp
// for each and opens it only when the stamp moved. The stamp is taken before
// the file is read, so a change while it is read only costs one more read; a
// file changed in the last moments is not kept (stampSettled).
struct TIniFile::TParsedFiles {
    struct Entry {
        TFileStamp stamp;
        QVector<Section> sections;
    };
    std::mutex lock;
    QHash<QString, Entry> files;
};

TIniFile::TParsedFiles &TIniFile::parsedFiles()
{
    static TParsedFiles parsed;
    return parsed;
}

void TIniFile::forgetParsed() const
{
    TParsedFiles &p = parsedFiles();
    const std::lock_guard<std::mutex> hold(p.lock);
    p.files.remove(m_fileName);
}

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

int TIniFile::findSection(const QVector<Section> &s, const QString &name)
{
    for (int i = 0; i < s.size(); ++i)
        if (s[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVector<TIniFile::Section> TIniFile::load() const
{
    TFileStamp stamp;
    if (!stampOf(m_fileName, &stamp))
        return {};
    TParsedFiles &p = parsedFiles();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        const auto it = p.files.constFind(m_fileName);
        if (it != p.files.cend() && it->stamp == stamp)
            return it->sections;
    }
    QByteArray data;
    if (!readWhole(m_fileName, &data))
        return {};
    QVector<Section> sections = parse(data);
    if (!stampSettled(stamp))
        return sections;
    const std::lock_guard<std::mutex> hold(p.lock);
    if (p.files.size() > 64)
        p.files.clear();   // a folder's few settings files; never a growing list
    p.files.insert(m_fileName, {stamp, sections});
    return sections;
}

QVector<TIniFile::Section> TIniFile::parse(const QByteArray &data)
{
    QVector<Section> sections;
    const QString text = QString::fromUtf8(data);
    Section *current = nullptr;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            int idx = findSection(sections, name);
            if (idx < 0) {
                sections.append(Section{name, {}});
                idx = sections.size() - 1;
            }
            current = &sections[idx];
            continue;
        }
        if (!current)
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        bool replaced = false;
        for (auto &kv : current->values)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
                kv.second = value;
                replaced = true;
            }
        if (!replaced)
            current->values.append({key, value});
    }
    return sections;
}

QStringList TIniFile::lines() const
{
    QByteArray data;
    if (!readWhole(m_fileName, &data))
        return {};
    QStringList out = QString::fromUtf8(data).split('\n');
    for (QString &line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();   // the final line break
    return out;
}

void TIniFile::saveLines(const QStringList &lines) const
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + '\n';
    // A file that already says this is left alone: a save is flushed to the
    // disk, which a login (writing the name it remembers) would wait for.
    if (QByteArray current; readWhole(m_fileName, &current) && current == out)
        return;
    const QFileInfo info(m_fileName);
    QDir().mkpath(info.absolutePath());
    QSaveFile f(m_fileName);   // keeps an existing file's permissions
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(m_fileName).toStdString());
    const bool written = f.write(out) == out.size() && f.commit();
    forgetParsed();   // read again at the next look, whatever the stamp says
    if (!written)
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(m_fileName).toStdString());
}

static bool isHeader(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith('[') && t.endsWith(']');
}

int TIniFile::headerLine(const QStringList &lines, const QString &section)
{
    for (int i = 0; i < lines.size(); ++i)
        if (isHeader(lines[i])) {
            const QString t = lines[i].trimmed();
            if (t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
                return i;
        }
    return -1;
}

int TIniFile::sectionEnd(const QStringList &lines, int header)
{
    int i = header + 1;
    while (i < lines.size() && !isHeader(lines[i]))
        ++i;
    return i;
}

QString TIniFile::keyOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || isHeader(line))
        return QString();
    const int eq = line.indexOf('=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

namespace {
QString iniLine(const QString &key, const QString &value)
{
    return key + '=' + QString(value).replace('\n', ' ');
}

// After the section's last key line (or its header): comments and blank lines
// that follow the keys stay in front of the next section.
int insertPoint(const QStringList &lines, int header, int end)
{
    int at = header + 1;
    for (int i = header + 1; i < end; ++i) {
        const QString t = lines[i].trimmed();
        if (!t.isEmpty() && !t.startsWith(';'))
            at = i + 1;
    }
    return at;
}
} // namespace

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const auto sections = load();
    const int idx = findSection(sections, section);
    if (idx < 0)
        return def;
    for (const auto &kv : sections[idx].values)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return kv.second;
    return def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const std::optional<qint64> v = TypedNumber::Whole(ReadString(section, key));
    return v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max() ? int(*v) : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString v = ReadString(section, key).trimmed();
    if (v.isEmpty())
        return def;
    return v != QLatin1String("0") && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return findSection(load(), section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return ReadSection(section).contains(key, Qt::CaseInsensitive);
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const auto sections = load();
    const int idx = findSection(sections, section);
    if (idx >= 0)
        for (const auto &kv : sections[idx].values)
            keys << kv.first;
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section &s : load())
        names << s.name;
    return names;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    QStringList l = lines();
    const int header = headerLine(l, section);
    if (header < 0) {
        if (!l.isEmpty() && !l.last().trimmed().isEmpty())
            l << QString();
        l << '[' + section + ']' << iniLine(key, value);
        saveLines(l);
        return;
    }
    const int end = sectionEnd(l, header);
    bool found = false;
    for (int i = header + 1; i < end; ++i)
        if (keyOf(l[i]).compare(key, Qt::CaseInsensitive) == 0) {
            l[i] = iniLine(keyOf(l[i]), value);
            found = true;
        }
    if (!found)
        l.insert(insertPoint(l, header, end), iniLine(key, value));
    saveLines(l);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString &section)
{
    QStringList l = lines();
    const int header = headerLine(l, section);
    if (header < 0)
        return;
    const int end = sectionEnd(l, header);
    l.erase(l.begin() + header, l.begin() + end);
    saveLines(l);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    QStringList l = lines();
    const int header = headerLine(l, section);
    if (header < 0)
        return;
    for (int i = sectionEnd(l, header) - 1; i > header; --i)
        if (keyOf(l[i]).compare(key, Qt::CaseInsensitive) == 0)
            l.removeAt(i);
    saveLines(l);
}

void TIniFile::WriteSectionValues(const QString &section, const QVector<QPair<QString, QString>> &values)
{
    QStringList l = lines();
    int header = headerLine(l, section);
    if (header < 0) {
        if (!l.isEmpty() && !l.last().trimmed().isEmpty())
            l << QString();
        l << '[' + section + ']';
        header = l.size() - 1;
    } else {
        for (int i = sectionEnd(l, header) - 1; i > header; --i)
            if (!keyOf(l[i]).isEmpty())
                l.removeAt(i);
    }
    int at = insertPoint(l, header, sectionEnd(l, header));
    for (const auto &kv : values)
        l.insert(at++, iniLine(kv.first, kv.second));
    saveLines(l);
}
