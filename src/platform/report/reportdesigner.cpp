/*
 * Edits a report template as text beside a print preview of its result. Typing starts a delay
 * timer; when it fires, the text is parsed and laid out with the caller's input, and the resulting
 * document is kept in m_doc, from which the preview paints. Saving first goes through the same
 * parse, so text that does not parse never reaches the file. The modified flag links editing,
 * saving and the question asked on closing.
 */
#include "platform/report/reportdesigner.h"

#include "platform/report/report.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QVBoxLayout>

namespace Report {

namespace {
const QString kCaption = QStringLiteral("系统提示");
}

DesignerDialog::DesignerDialog(const QString &templatePath, const QByteArray &text, const Input &input,
                               const QString &loadError, QWidget *parent)
    : QDialog(parent), m_path(templatePath), m_input(input), m_printer(QPrinter::HighResolution)
{
    setWindowTitle(QStringLiteral("打印报表设计 - %1").arg(QDir::toNativeSeparators(templatePath)));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_edit = new QPlainTextEdit(this);
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setTabStopDistance(m_edit->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);

    // Placed items are measured from the paper's corner and already include the margins, so the
    // printer must not add margins of its own.
    m_printer.setFullPage(true);
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &DesignerDialog::paintPreview);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_edit);
    splitter->addWidget(m_preview);
    splitter->setSizes({560, 640});

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *defaultButton = new QPushButton(QStringLiteral("默认布局 &D"), this);
    auto *refreshButton = new QPushButton(QStringLiteral("刷新预览 &R"), this);
    auto *saveButton = new QPushButton(QStringLiteral("保存 &S"), this);
    auto *closeButton = new QPushButton(QStringLiteral("关闭 &Q"), this);
    connect(defaultButton, &QPushButton::clicked, this, [this] {
        if (Shell::Message(this, QStringLiteral("用默认布局替换当前的模板内容吗？"), kCaption, QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            UseDefaultLayout();
    });
    // Buttons in a QDialog are auto-default, so Enter could otherwise press one of them, such as
    // the one that replaces the template.
    for (QPushButton *b : {defaultButton, refreshButton, saveButton, closeButton})
        b->setAutoDefault(false);
    connect(refreshButton, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { Save(); });
    connect(closeButton, &QPushButton::clicked, this, &DesignerDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(defaultButton);
    buttons->addWidget(refreshButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    // Its usual size, no larger than the free part of the desktop.
    resize(Shell::FitToDesktop(this, QSize(1200, 800)));

    // Restarting a running single-shot timer begins its interval again, so a burst of typing costs
    // one layout, 500 ms after the last change.
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });

    if (text.isEmpty())
        m_edit->setPlainText(QString::fromUtf8(TemplateToText(DefaultTemplate(m_input))));
    else
        m_edit->setPlainText(QString::fromUtf8(text));
    // Refresh writes the status label itself, so a load error has to be shown after it or it would
    // be overwritten.
    Refresh();
    if (!loadError.isEmpty())
        m_status->setText(loadError);
    m_modified = false;
    // Connected only after the first fill, so that loading the text neither counts as a change nor
    // starts the timer.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        m_modified = true;
        m_timer.start();
    });
}

QString DesignerDialog::Text() const
{
    return m_edit->toPlainText();
}

// Setting the text fires textChanged, which marks the template modified and starts the timer; the
// direct Refresh stops that timer, so the layout runs once.
void DesignerDialog::SetText(const QString &text)
{
    m_edit->setPlainText(text);
    Refresh();
}

QString DesignerDialog::StatusText() const
{
    return m_status->text();
}

// When parsing fails, m_doc and the page setup stay untouched: the preview keeps the last document
// that was laid out while the label shows the error in red.
bool DesignerDialog::Refresh()
{
    m_timer.stop();
    Template tpl;
    QString error;
    m_valid = ParseTemplate(m_edit->toPlainText().toUtf8(), tpl, &error);
    if (!m_valid) {
        m_status->setStyleSheet(QStringLiteral("color: #b00000;"));
        m_status->setText(kBrokenTemplateMsg.arg(QDir::toNativeSeparators(m_path)) + QLatin1Char('\n') + error);
        return false;
    }
    m_doc = Layout(tpl, m_input);
    m_status->setStyleSheet(QString());
    m_status->setText(QStringLiteral("共 %1 页").arg(m_doc.PageCount()));
    // The printer takes the new paper before updatePreview, because that call requests painting
    // and the pages are drawn on this printer.
    m_printer.setPageSize(m_doc.layout.pageSize());
    m_printer.setPageOrientation(m_doc.layout.orientation());
    m_preview->updatePreview();
    return true;
}

// Answers the preview widget's request by painting m_doc as it stands, without a new layout. A
// document without pages draws nothing.
void DesignerDialog::paintPreview(QPrinter *printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return;
    PaintDocument(m_doc, printer, painter);
    painter.end();
}

// Refresh acts as the gate and leaves its error in the status label, which the message box then
// repeats. On any failure the modified flag stays set, so closing still asks.
bool DesignerDialog::Save()
{
    if (!Refresh()) {
        Shell::Message(this, m_status->text(), kCaption, QMessageBox::Warning);
        return false;
    }
    // The result is not checked here: if the folder cannot be made, opening the file below fails
    // and reports it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or write leaves the previous template as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_edit->toPlainText().toUtf8()) < 0 || !file.commit()) {
        Shell::Message(this, kSaveTemplateFailedMsg.arg(QDir::toNativeSeparators(m_path)), kCaption,
                       QMessageBox::Warning);
        return false;
    }
    m_modified = false;
    m_status->setText(QStringLiteral("已保存：%1").arg(QDir::toNativeSeparators(m_path)));
    return true;
}

// Goes through SetText, so the new text counts as a change and the file stays as it is until Save.
void DesignerDialog::UseDefaultLayout()
{
    SetText(QString::fromUtf8(TemplateToText(DefaultTemplate(m_input))));
}

// True means the dialog may close. Yes passes on the result of Save, so a failed save keeps the
// dialog open; No drops the changes; Cancel returns false.
bool DesignerDialog::confirmClose()
{
    if (!m_modified)
        return true;
    const auto answer = Shell::Message(this, QStringLiteral("报表模板已修改，是否保存？"), kCaption,
                                       QMessageBox::Question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return Save();
    return answer == QMessageBox::No;
}

// QDialog routes Esc and the window frame's close button here too, so every one of these ways out
// passes the same question.
void DesignerDialog::reject()
{
    if (confirmClose())
        QDialog::done(QDialog::Rejected);
}

} // namespace Report
