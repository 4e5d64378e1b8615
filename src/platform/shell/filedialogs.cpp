/*
 * Builds each file dialog, sets its mode, puts a proxy over its file model and runs it until the
 * user closes it, giving back one path or an empty string. The proxy rewrites the text and tips of
 * two columns and passes other data through unchanged.
 */
#include "platform/shell/filedialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace Shell {

namespace {

// The dialog's file model as it is, each file's last change in the program's form.
class TWholeDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == FileChangedColumn)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                // The index belongs to the proxy; the file model can only answer for its own, so
                // it is mapped first.
                const QDateTime changed = files->lastModified(mapToSource(index));
                if (!changed.isValid())
                    return QString();
                return changed.toString(role == Qt::DisplayRole ? FileChangedFormat : FileChangedTipFormat);
            }
        // A file's kind by its suffix (DB, PDF, XLSX), its whole description in the tip.
        if (index.column() == FileTypeColumn)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QModelIndex file = mapToSource(index);
                if (role == Qt::ToolTipRole)
                    return files->type(file);
                // Folders fall through to the model's own description. The suffix is what follows
                // the last dot, so "a.tar.gz" shows GZ.
                if (role == Qt::DisplayRole && !files->isDir(file))
                    return ShownFileType(files->fileInfo(file).suffix());
            }
        return QIdentityProxyModel::data(index, role);
    }
};

QString chosen(QFileDialog &dialog)
{
    // Cancelling gives an empty string, and so does an empty selection, on which first() must not
    // be called.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString ShownFileType(const QString &suffix)
{
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper();
}

void ShowWholeDates(QFileDialog &dialog)
{
    // This comes before the proxy is set, because a native dialog does not show its files through
    // Qt's models. The proxy, a child of the dialog, is deleted with it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TWholeDates(&dialog));
}

QString SaveFileName(QWidget *parent, const QString &caption, const QString &file, const QString &filter)
{
    QFileDialog dialog(parent, caption, file, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name that does not exist yet can be entered, as saving a new file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    ShowWholeDates(dialog);
    return chosen(dialog);
}

QString OpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ShowWholeDates(dialog);
    return chosen(dialog);
}

QString ExistingFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    QFileDialog dialog(parent, caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ShowWholeDates(dialog);
    return chosen(dialog);
}

} // namespace Shell
