#include "platform/report/report.h"

#include "platform/report/printtext.h"
#include "platform/report/reportdesigner.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

namespace Report {

namespace {

OutputHook &outputHook()
{
    static OutputHook hook;
    return hook;
}

const QString kCaption = QStringLiteral("系统提示");

QString faultMessage(const TemplateFile &f)
{
    if (f.status == TemplateFile::Unreadable)
        return kUnreadableTemplateMsg.arg(QDir::toNativeSeparators(f.path));
    QString text = kBrokenTemplateMsg.arg(QDir::toNativeSeparators(f.path));
    if (!f.error.isEmpty())
        text += QLatin1Char('\n') + f.error;
    return text;
}

bool samePaper(const QPageLayout &a, const QPageLayout &b)
{
    return a.orientation() == b.orientation() &&
           a.pageSize().size(QPageSize::Millimeter).toSize() == b.pageSize().size(QPageSize::Millimeter).toSize();
}

// Paints the job on a printer, laid out again when the user chose other paper.
bool paintOnPrinter(const Job &job, const Input &input, QPrinter *printer)
{
    Document doc = job.document;
    const QPageLayout chosen = printer->pageLayout();
    if (!samePaper(chosen, doc.layout))
        doc = Layout(job.tpl, input, chosen);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    int from = 0, to = 0;
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    }
    PaintDocument(doc, printer, painter, from, to);
    if (!painter.end())
        return false;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        return MendPdfTextMap(printer->outputFileName());
    return true;
}

void preparePrinter(QPrinter &printer, const Job &job)
{
    printer.setFullPage(true);
    // Page size and orientation only: the printer keeps its own least margins,
    // and printing on the full page leaves the margins to the layout.
    printer.setPageSize(job.document.layout.pageSize());
    printer.setPageOrientation(job.document.layout.orientation());
    printer.setDocName(job.document.title.isEmpty() ? QFileInfo(job.templatePath).completeBaseName()
                                                    : job.document.title);
    printer.setFromTo(0, 0);
}

} // namespace

void SetOutputHook(OutputHook hook) { outputHook() = std::move(hook); }
bool HasOutputHook() { return static_cast<bool>(outputHook()); }

bool PrepareJob(const QString &fileName, const Input &input, JobKind kind, Job &job, QString *error)
{
    job = Job();
    job.kind = kind;
    job.templatePath = ResolveTemplatePath(fileName);
    const TemplateFile f = LoadTemplateFile(job.templatePath);
    if (f.status == TemplateFile::Unreadable || f.status == TemplateFile::Broken) {
        job.templateText = f.text;
        if (error)
            *error = faultMessage(f);
        return false;
    }
    job.templateFound = f.status == TemplateFile::Ok;
    job.tpl = job.templateFound ? f.tpl : DefaultTemplate(input);
    job.templateText = job.templateFound ? f.text : TemplateToText(job.tpl);
    job.document = Layout(job.tpl, input);
    return true;
}

bool Preview(QWidget *parent, const QString &fileName, const Input &input)
{
    Job job;
    QString error;
    if (!PrepareJob(fileName, input, JobKind::Preview, job, &error)) {
        Shell::Message(parent, error, kCaption, QMessageBox::Warning);
        return false;
    }
    if (const OutputHook &hook = outputHook()) {
        hook(job);
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, job);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("打印预览 - %1").arg(printer.docName()));
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter *p) { paintOnPrinter(job, input, p); });
    if (QToolBar *bar = dlg.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *pdf = bar->addAction(QStringLiteral("导出PDF"));
        QObject::connect(pdf, &QAction::triggered, &dlg, [&] {
            const QString file = QFileDialog::getSaveFileName(&dlg, QStringLiteral("导出PDF"),
                                                              printer.docName() + QStringLiteral(".pdf"),
                                                              QStringLiteral("PDF 文件 (*.pdf)"));
            if (file.isEmpty())
                return;
            Document doc = job.document;
            if (!samePaper(printer.pageLayout(), doc.layout))
                doc = Layout(job.tpl, input, printer.pageLayout());
            QString err;
            if (!WritePdf(doc, file, &err))
                Shell::Message(&dlg, err, kCaption, QMessageBox::Warning);
        });
    }
    dlg.resize(1000, 760);
    dlg.exec();
    return true;
}

bool Print(QWidget *parent, const QString &fileName, const Input &input, bool showPrintDialog, QString *info)
{
    Job job;
    QString error;
    if (!PrepareJob(fileName, input, JobKind::Print, job, &error)) {
        Shell::Message(parent, error, kCaption, QMessageBox::Warning);
        if (info)
            *info = error;
        return false;
    }
    job.showPrintDialog = showPrintDialog;
    if (const OutputHook &hook = outputHook())
        return hook(job);

    if (QPrinterInfo::availablePrinterNames().isEmpty() && !showPrintDialog) {
        if (info)
            *info = kNoPrinterInfo;
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, job);
    if (showPrintDialog) {
        QPrintDialog dlg(&printer, parent);
        dlg.setMinMax(1, job.document.PageCount());
        if (dlg.exec() != QDialog::Accepted) {
            if (info)
                *info = kPrintCancelledInfo;
            return false;
        }
    } else if (!printer.isValid()) {
        if (info)
            *info = kNoPrinterInfo;
        return false;
    }
    if (!paintOnPrinter(job, input, &printer) || printer.printerState() == QPrinter::Error) {
        if (info)
            *info = kNoPrinterInfo;
        return false;
    }
    if (info)
        info->clear();
    return true;
}

bool Design(QWidget *parent, const QString &fileName, const Input &input)
{
    Job job;
    QString error;
    const bool usable = PrepareJob(fileName, input, JobKind::Design, job, &error);
    if (const OutputHook &hook = outputHook()) {
        if (!usable) {
            Shell::Message(parent, error, kCaption, QMessageBox::Warning);
            return false;
        }
        return hook(job);
    }
    DesignerDialog dlg(job.templatePath, job.templateFound || !usable ? job.templateText : QByteArray(), input,
                       usable ? QString() : error, parent);
    dlg.exec();
    return true;
}

bool RenderToPdf(const QString &fileName, const Input &input, const QString &pdfFile, Document *doc, QString *error)
{
    Job job;
    if (!PrepareJob(fileName, input, JobKind::Print, job, error))
        return false;
    if (doc)
        *doc = job.document;
    return WritePdf(job.document, pdfFile, error);
}

} // namespace Report
