#include "platform/shell/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>
#include <stdexcept>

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
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    const QString text = QString::fromUtf8(f.readAll());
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

void TIniFile::save(const QVector<Section> &sections) const
{
    const QFileInfo info(m_fileName);
    QDir().mkpath(info.absolutePath());
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(m_fileName).toStdString());
    QByteArray out;
    for (const Section &s : sections) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const auto &kv : s.values)
            out += kv.first.toUtf8() + '=' + QString(kv.second).replace('\n', ' ').toUtf8() + '\n';
        out += '\n';
    }
    if (f.write(out) != out.size() || !f.commit())
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(m_fileName).toStdString());
}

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
    bool ok = false;
    const int v = ReadString(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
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
    auto sections = load();
    int idx = findSection(sections, section);
    if (idx < 0) {
        sections.append(Section{section, {}});
        idx = sections.size() - 1;
    }
    bool found = false;
    for (auto &kv : sections[idx].values)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            found = true;
        }
    if (!found)
        sections[idx].values.append({key, value});
    save(sections);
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
    auto sections = load();
    const int idx = findSection(sections, section);
    if (idx < 0)
        return;
    sections.removeAt(idx);
    save(sections);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    auto sections = load();
    const int idx = findSection(sections, section);
    if (idx < 0)
        return;
    auto &values = sections[idx].values;
    for (int i = values.size() - 1; i >= 0; --i)
        if (values[i].first.compare(key, Qt::CaseInsensitive) == 0)
            values.removeAt(i);
    save(sections);
}

void TIniFile::WriteSectionValues(const QString &section, const QVector<QPair<QString, QString>> &values)
{
    auto sections = load();
    const int idx = findSection(sections, section);
    if (idx < 0)
        sections.append(Section{section, values});
    else
        sections[idx].values = values;
    save(sections);
}
