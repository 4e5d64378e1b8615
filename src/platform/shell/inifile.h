#pragma once
// A profile file of sections and "key=value" lines (UTF-8), as the program keeps
// next to its executable: ServerConfig.ini, BaoBiaoConfig.Ini, config.Ini.
// Every value is text; a missing file, section or key reads as the default.
// Writes go to disk at once and atomically (a failed write leaves the old file)
// and change only the lines they concern: comments (";" lines), blank lines and
// the order of the other lines stay as they were, and so do the file's permissions.
// Reads look at the file's stamp (inode, size, times) and parse it again only
// when it changed, so reading many keys opens it once.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QPair>

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const;   // the keys of a section
    QStringList ReadSections() const;

    // Each write throws std::runtime_error when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // Replaces a whole section with the given pairs in one write.
    void WriteSectionValues(const QString &section, const QVector<QPair<QString, QString>> &values);

private:
    struct Section {
        QString name;
        QVector<QPair<QString, QString>> values;
    };
    // The file's sections, parsed once per change of the file (inifile.cpp).
    QVector<Section> load() const;
    static QVector<Section> parse(const QByteArray &data);
    struct TParsedFiles;
    static TParsedFiles &parsedFiles();
    void forgetParsed() const;
    static int findSection(const QVector<Section> &s, const QString &name);

    // The file's lines as they stand, and the file written back from them.
    QStringList lines() const;
    void saveLines(const QStringList &lines) const;
    // Where a section's header is (-1 when missing) and where its lines end
    // (the next header, or the end of the file).
    static int headerLine(const QStringList &lines, const QString &section);
    static int sectionEnd(const QStringList &lines, int header);
    // The key of a "key=value" line; empty for headers, comments and other lines.
    static QString keyOf(const QString &line);

    QString m_fileName;
};
