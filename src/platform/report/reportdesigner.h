#pragma once
// The template designer: the template's text on the left, a live preview with
// the caller's datasets on the right; saving writes the file in Report/.

#include "platform/report/reportdata.h"
#include "platform/report/reportdocument.h"

#include <QDialog>
#include <QPrinter>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;

namespace Report {

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    // text: the template file's text, or empty for the default layout.
    DesignerDialog(const QString &templatePath, const QByteArray &text, const Input &input,
                   const QString &loadError = QString(), QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    // Parses and lays out the text now; false when it is not a template (StatusText says why).
    bool Refresh();
    QString StatusText() const;
    // Writes the text to the template file; a text that is not a template is
    // refused with the format message. True when written.
    bool Save();
    // Replaces the text with the default layout of the datasets.
    void UseDefaultLayout();
    // Closing (the window frame, Esc, "关闭") asks to save a changed text.
    bool Modified() const { return m_modified; }
    const Document &CurrentDocument() const { return m_doc; }
    void reject() override;

private:
    bool confirmClose();
    void paintPreview(QPrinter *printer);

    QString m_path;
    Input m_input;
    Document m_doc;
    bool m_modified = false;
    bool m_valid = false;
    QPlainTextEdit *m_edit = nullptr;
    QPrintPreviewWidget *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QPrinter m_printer;
    QTimer m_timer;
};

} // namespace Report
