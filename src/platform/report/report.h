#pragma once
// The report library: fills a print template from the Report/ folder with
// datasets and shows it in a preview, prints it, writes it as PDF or opens it
// in the template designer. A missing template prints with the default layout
// built from the datasets; a template that cannot be read says so in a
// message box and prints nothing. Everything runs modally on the caller's thread.

#include "platform/report/reportdata.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reportlayout.h"
#include "platform/report/reporttemplate.h"

#include <functional>

class QWidget;

namespace Report {

// Messages (caption "系统提示").
inline const QString kBrokenTemplateMsg = QStringLiteral("报表模板文件格式错误：%1");
inline const QString kUnreadableTemplateMsg = QStringLiteral("报表模板文件无法读取：%1");
inline const QString kSaveTemplateFailedMsg = QStringLiteral("报表模板保存失败：%1");
inline const QString kNoPrinterInfo = QStringLiteral("没有可用的打印机");
inline const QString kPrintCancelledInfo = QStringLiteral("已取消打印");
// A print with nothing to print says so (caption "系统提示") and makes no job:
// a document window with no document shown, a list or report with no rows.
inline const QString kNothingToPrintDocMsg = QStringLiteral("没有可打印的单据。");
inline const QString kNothingToPrintMsg = QStringLiteral("没有可打印的数据。");
// "导出PDF" names the file it wrote.
inline const QString kPdfSavedMsg = QStringLiteral("文件已保存：%1");

enum class JobKind { Preview, Print, Design };

// One print job, as the output hook sees it.
struct Job {
    JobKind kind = JobKind::Preview;
    QString templatePath;        // full path in Report/
    bool templateFound = false;  // false: the default layout
    bool showPrintDialog = false;
    QByteArray templateText;     // the file's text, or the default layout's
    Template tpl;
    Document document;           // laid out on the template's paper
};

// While a hook is set, preview, print and design hand their job to it instead
// of opening windows or printers (tests; batch output). Print answers what the
// hook returns. A broken template still gives its message and no job.
using OutputHook = std::function<bool(const Job &)>;
void SetOutputHook(OutputHook hook);
bool HasOutputHook();

// Reads the template (or builds the default layout) and lays it out. False
// with the message text when the template file exists but cannot be used.
bool PrepareJob(const QString &fileName, const Input &input, JobKind kind, Job &job, QString *error = nullptr);

// Preview in Qt's print preview (print and PDF export from there). False when
// the template could not be used (the user has been told).
bool Preview(QWidget *parent, const QString &fileName, const Input &input);
// Prints: through the print dialog when showPrintDialog, else on the default
// printer. True when the pages went to the printer; info says why not.
bool Print(QWidget *parent, const QString &fileName, const Input &input, bool showPrintDialog,
           QString *info = nullptr);
// The template designer on the file (Report/ + name); saving writes the file.
// A broken file opens with its text and the fault shown.
bool Design(QWidget *parent, const QString &fileName, const Input &input);

// A file name made from a print's title: characters a file name cannot hold
// (a "/" in "客户/厂商资料" is not a folder) become "_"; ".pdf" is added.
QString PdfFileName(const QString &title);
// Sizes a print preview to the screen it shows on: the usual size where the
// screen has room, else the screen's free area (the page foot stays in reach).
void FitPreviewToScreen(QWidget *preview);
// Adds "导出PDF" to a print preview's tool bar: asks for a file (proposing
// PdfFileName(title)) and calls write with it; write answers false with the
// fault, which is shown; a written file is named in kPdfSavedMsg.
void AddPdfExport(QWidget *preview, const QString &title,
                  std::function<bool(const QString &file, QString *error)> write);

// Without any window: lays out and writes a PDF file (no message boxes, the
// fault in error). doc receives what was placed on each page.
bool RenderToPdf(const QString &fileName, const Input &input, const QString &pdfFile, Document *doc = nullptr,
                 QString *error = nullptr);

} // namespace Report
