/*
 * Takes a template name and datasets through to paper, a PDF file, a preview or the designer.
 * Preview, Print, Design and RenderToPdf start with PrepareJob, which loads the template or builds
 * the default one and lays the data out into a Job. The first three then offer the job to the
 * process-wide output hook before they open a window or touch a printer; RenderToPdf does not ask
 * the hook. The job's document is laid out for the template's paper, so printing and exporting lay
 * it out again when the printer is set to other paper.
 */
#include "platform/report/report.h"

#include "platform/report/printtext.h"
#include "platform/report/reportdesigner.h"
#include "platform/shell/filedialogs.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QGuiApplication>
#include <QToolBar>

namespace Report {

namespace {

// The hook lives in a function-local static, built on the first call, so it can be set during the
// start-up of other statics too. An empty function means no hook.
OutputHook &outputHook()
{
    static OutputHook hook;
    return hook;
}

const QString kCaption = QStringLiteral("系统提示");

QString faultMessage(const TemplateFile &f)
{
    // Only a broken template carries f.error, on a line of its own; an unreadable one is reported
    // by its path alone.
    if (f.status == TemplateFile::Unreadable)
        return kUnreadableTemplateMsg.arg(QDir::toNativeSeparators(f.path));
    QString text = kBrokenTemplateMsg.arg(QDir::toNativeSeparators(f.path));
    if (!f.error.isEmpty())
        text += QLatin1Char('\n') + f.error;
    return text;
}

// Compares orientation and the size in whole millimetres, so 209.9 x 297.1 counts as 210 x 297 and
// rounding in a printer driver causes no new layout. Margins are not compared. Orientation needs
// its own test because pageSize() is the same for upright and landscape sheets.
bool samePaper(const QPageLayout &a, const QPageLayout &b)
{
    return a.orientation() == b.orientation() &&
           a.pageSize().size(QPageSize::Millimeter).toSize() == b.pageSize().size(QPageSize::Millimeter).toSize();
}

// Paints the job on a printer, laid out again when the user chose other paper.
bool paintOnPrinter(const Job &job, const Input &input, QPrinter *printer)
{
    // Works on a copy: the preview paints the same job many times, and each time the paper must be
    // compared with the template's own layout.
    Document doc = job.document;
    const QPageLayout chosen = printer->pageLayout();
    if (!samePaper(chosen, doc.layout))
        doc = Layout(job.tpl, input, chosen);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // Both stay 0 unless the user chose a page range.
    int from = 0, to = 0;
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    }
    PaintDocument(doc, printer, painter, from, to);
    // The painter must end before the next step, since the PDF is complete on disk only then and
    // MendPdfTextMap reads it back.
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
    // Preview reads this name back for its window title and for the proposed PDF name. Without a
    // title, a template "a.b.txt" gives "a.b".
    printer.setDocName(job.document.title.isEmpty() ? QFileInfo(job.templatePath).completeBaseName()
                                                    : job.document.title);
    printer.setFromTo(0, 0);
}

} // namespace

// Trims, replaces, then strips leading dots: " a:b " gives "a_b.pdf", while a title that is blank
// or only dots falls back to "打印.pdf".
QString PdfFileName(const QString &title)
{
    QString name = title.trimmed();
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(unfit, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("打印");
    return name + QStringLiteral(".pdf");
}

void FitPreviewToScreen(QWidget *preview)
{
    // The preview is not shown yet, so the parent's window tells which screen it will open on.
    const QWidget *anchor = preview->parentWidget() ? preview->parentWidget()->window() : nullptr;
    QScreen *screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QSize usual(1000, 760);
    if (!screen) {
        preview->resize(usual);
        return;
    }
    const QRect free = screen->availableGeometry();
    // The frame the window manager adds around the dialog.
    const QSize frame(16, 40);
    // On a free area of 1366 x 728 the room is 1350 x 688, so the preview becomes 1000 x 688. The
    // floor of 320 x 240 keeps the size usable and positive on a tiny screen.
    const QSize room = (free.size() - frame).expandedTo(QSize(320, 240));
    const QSize size = usual.boundedTo(room);
    // A minimum size above the new size would win over resize(), so it is lowered first.
    preview->setMinimumSize(preview->minimumSize().boundedTo(size));
    preview->resize(size);
    // Centres the window with its frame; qMax keeps the title bar from going above the free area
    // when the floor size is taller than the screen.
    const QRect want(free.topLeft() + QPoint((free.width() - size.width() - frame.width()) / 2,
                                             qMax(0, (free.height() - size.height() - frame.height()) / 2)),
                     size);
    preview->move(want.topLeft());
}

void AddPdfExport(QWidget *preview, const QString &title,
                  std::function<bool(const QString &file, QString *error)> write)
{
    QToolBar *bar = preview->findChild<QToolBar *>();
    if (!bar)
        return;
    bar->addSeparator();
    QAction *pdf = bar->addAction(QStringLiteral("导出PDF"));
    pdf->setObjectName(QStringLiteral("actionExportPdf"));
    // Title and write are captured by value because the action outlives this call; with preview as
    // context, the connection ends when the dialog is destroyed.
    QObject::connect(pdf, &QAction::triggered, preview, [preview, title, write] {
        QString file = Shell::SaveFileName(preview, QStringLiteral("导出PDF"), PdfFileName(title),
                                           QStringLiteral("PDF 文件 (*.pdf)"));
        if (file.isEmpty())
            return;
        if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            file += QLatin1String(".pdf");
        QString err;
        if (!write(file, &err))
            Shell::Message(preview, err, kCaption, QMessageBox::Warning);
        else
            Shell::Message(preview, kPdfSavedMsg.arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())),
                           kCaption, QMessageBox::Information);
    });
}

void SetOutputHook(OutputHook hook) { outputHook() = std::move(hook); }
bool HasOutputHook() { return static_cast<bool>(outputHook()); }

bool PrepareJob(const QString &fileName, const Input &input, JobKind kind, Job &job, QString *error)
{
    // Clears whatever the caller's job held, showPrintDialog included, so Print sets that flag
    // only after this call.
    job = Job();
    job.kind = kind;
    job.templatePath = ResolveTemplatePath(fileName);
    const TemplateFile f = LoadTemplateFile(job.templatePath);
    if (f.status == TemplateFile::Unreadable || f.status == TemplateFile::Broken) {
        // The text is kept on failure too, because Design opens a broken file with it.
        job.templateText = f.text;
        if (error)
            *error = faultMessage(f);
        return false;
    }
    // Any status left other than Ok leads to the default layout, whose text is generated so that
    // the hook gets a template text in both cases.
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
    // The hook's answer is not used here: a preview handed over counts as shown.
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
    // The lambda refers to locals of this function, which holds because exec() below blocks until
    // the dialog closes. It checks the printer's layout at the time of export, as the user may
    // have changed the paper in the preview.
    AddPdfExport(&dlg, printer.docName(), [&](const QString &file, QString *err) {
        Document doc = job.document;
        if (!samePaper(printer.pageLayout(), doc.layout))
            doc = Layout(job.tpl, input, printer.pageLayout());
        return WritePdf(doc, file, err);
    });
    FitPreviewToScreen(&dlg);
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

    // Without a dialog nobody can choose another target, so an empty printer list ends the print
    // here.
    if (QPrinterInfo::availablePrinterNames().isEmpty() && !showPrintDialog) {
        if (info)
            *info = kNoPrinterInfo;
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, job);
    if (showPrintDialog) {
        QPrintDialog dlg(&printer, parent);
        // The page range offered follows the template's paper, before any new layout for other
        // paper.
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
    // Clears a text left from an earlier call, so an empty info goes with success.
    if (info)
        info->clear();
    return true;
}

bool Design(QWidget *parent, const QString &fileName, const Input &input)
{
    Job job;
    QString error;
    // A failure does not end the call as in Preview and Print: without a hook, the designer still
    // opens so the file can be mended.
    const bool usable = PrepareJob(fileName, input, JobKind::Design, job, &error);
    if (const OutputHook &hook = outputHook()) {
        if (!usable) {
            Shell::Message(parent, error, kCaption, QMessageBox::Warning);
            return false;
        }
        return hook(job);
    }
    // A missing template passes an empty text, not the generated default; a broken one passes its
    // own text together with the fault.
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
    // Filled before writing, so the caller has the layout even when the PDF cannot be written.
    if (doc)
        *doc = job.document;
    return WritePdf(job.document, pdfFile, error);
}

} // namespace Report
