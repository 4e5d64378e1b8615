#include "platform/shell/inifile.h"

#include "platform/shell/ownfiles.h"
#include "platform/shell/typednumber.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>
#include <limits>
#include <stdexcept>

namespace {

// A settings file is read whole without waiting: a pipe, a device or a
// folder in its place (a shared program folder) reads as no file, never as
// a wait (Shell::ReadSmallFile).
bool readWhole(const QString &file, QByteArray *data)
{
    constexpr qsizetype kCap = 64 * 1024 * 1024;
    return Shell::ReadSmallFile(file, kCap, data) == Shell::TSmallFile::Read;
}

} // namespace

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
    QVector<Section> sections;
    QByteArray data;
    if (!readWhole(m_fileName, &data))
        return sections;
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
    if (f.write(out) != out.size() || !f.commit())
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
