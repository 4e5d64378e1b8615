#pragma once
// Qt's own file dialogs as the program opens them (导出PDF, 导出, 备份's 选择路径,
// 选择备份文件): the same dialogs, their 修改日期 column showing each date
// whole. The dialog sizes that column for a short English date and time
// («10/29/81 02:02PM»), where the locale's own form is cut («2026/1… 13:23»):
// the column shows the day in the program's form (2026/12/22), the moment to
// the second in its tip. Its 类型 column, as narrow, shows a file's kind by
// its suffix (DB, PDF, XLSX; «SQLite3 数据库» was cut to «SQ…据库»), the
// whole description in its tip. The dates and kinds come through
// QFileDialog::setProxyModel, the dialog's own way to change what its views show.

#include <QString>

class QFileDialog;
class QWidget;

namespace Shell {

// The columns of a file dialog's model that hold a file's kind and the
// moment it was last changed.
inline constexpr int FileTypeColumn = 2;
inline constexpr int FileChangedColumn = 3;
// A file's kind as the 类型 column shows it: its suffix in capitals, or 文件.
QString ShownFileType(const QString &suffix);
// The forms the dialogs show those moments in: in the column, and in its tip.
inline const QString FileChangedFormat = QStringLiteral("yyyy/MM/dd");
inline const QString FileChangedTipFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// Gives a dialog the program builds itself the shown dates.
void ShowWholeDates(QFileDialog &dialog);

// As QFileDialog's static functions of the same purpose, with the shown dates.
QString SaveFileName(QWidget *parent, const QString &caption, const QString &file, const QString &filter);
QString OpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
QString ExistingFolder(QWidget *parent, const QString &caption, const QString &folder);

} // namespace Shell
