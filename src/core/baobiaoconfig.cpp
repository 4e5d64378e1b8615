/*
 * Keeps three texts per section in an ini file, reached through a TIniFile made anew for each
 * call.
 */
#include "core/baobiaoconfig.h"

#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

namespace {
TIniFile file()
{
    // The name is appended without a separator, so ProgramDir() has to end with one.
    return TIniFile(Shell::ProgramDir() + QStringLiteral("BaoBiaoConfig.Ini"));
}
} // namespace

void WriteBaoBiaoConfig(const QString &Value1, const QString &Value2, const QString &Value3, const QString &Section)
{
    file().WriteSectionValues(Section, {{QStringLiteral("ComName"), Value1},
                                        {QStringLiteral("ComName2"), Value2},
                                        {QStringLiteral("ComName3"), Value3}});
}

void ReadBaoBiaoConfig(QString &Value1, QString &Value2, QString &Value3, const QString &Section)
{
    const TIniFile f = file();
    // The caller's old texts are overwritten, so defaults must be applied after the call.
    Value1 = f.ReadString(Section, QStringLiteral("ComName"));
    Value2 = f.ReadString(Section, QStringLiteral("ComName2"));
    Value3 = f.ReadString(Section, QStringLiteral("ComName3"));
}
