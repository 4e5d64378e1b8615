#include "platform/grid/numberbox.h"

#include "platform/shell/typednumber.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

namespace {

// Which texts a number box takes: numbers and nothing. Every other text is
// kept as it stands (never Invalid: no key is thrown away) and never made
// into another one.
class TNumberValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        return TypedNumber::IsNumberOrEmpty(input) ? Acceptable : Intermediate;
    }
    void fixup(QString &) const override {}
};

} // namespace

TNumberEdit::TNumberEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new TNumberValidator(this));
    // The mark goes as soon as the text is mended.
    connect(this, &QLineEdit::textChanged, this, &TNumberEdit::textEntered);
}

void TNumberEdit::SetCaption(const QString &caption, int row)
{
    m_caption = caption;
    m_row = row;
}

QString TNumberEdit::Refusal() const
{
    if (isReadOnly() || TypedNumber::IsNumberOrEmpty(text()))
        return {};
    const QString caption = m_caption.isEmpty() ? placeholderText() : m_caption;
    return m_row > 0 ? TypedNumber::CellRefusal(m_row, caption) : TypedNumber::BoxRefusal(caption);
}

bool TNumberEdit::Settle()
{
    const QString why = Refusal();
    if (why.isEmpty()) {
        m_mark.Clear(this, this);
        accept();
        return true;
    }
    m_mark.Set(this, this, why);
    return false;
}

void TNumberEdit::textEntered()
{
    // A text the program set (setText leaves the box unmodified) is the box's value.
    if (!isModified())
        m_accepted = text();
    if (m_mark.IsSet() && Refusal().isEmpty())
        m_mark.Clear(this, this);
}

void TNumberEdit::accept()
{
    m_accepted = text();
}

bool TNumberEdit::Revert()
{
    if (text() == m_accepted && !m_mark.IsSet())
        return false;
    const QString accepted = m_accepted;
    setText(accepted);
    m_mark.Clear(this, this);
    return true;
}

void TNumberEdit::focusInEvent(QFocusEvent *event)
{
    // The text the box holds as the clerk comes in, unless it is one refused.
    if (Refusal().isEmpty())
        accept();
    QLineEdit::focusInEvent(event);
}

void TNumberEdit::focusOutEvent(QFocusEvent *event)
{
    Settle();
    QLineEdit::focusOutEvent(event);
}

void TNumberEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc gives up the entry; with none it goes on (a dialog closes).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !isReadOnly() && Revert()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Settle();
    QLineEdit::keyPressEvent(event);
}

bool TNumberEdit::Enter(const QString &text)
{
    if (isReadOnly())
        return Settle();
    selectAll();
    insert(text);
    return Settle();
}

void TNumberEdit::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !event->mimeData() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    selectAll();
    insert(event->mimeData()->text());
    Settle();
}
