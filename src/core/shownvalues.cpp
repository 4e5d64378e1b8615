/*
 * Puts stored values into line edits in their display form and gets the stored form back from
 * them. Show() leaves the stored text, the shown text and the kind on the box as dynamic
 * properties; StoredText() compares the box's present text with the shown one to decide between
 * the kept value and a conversion of what was typed. All state thus lives with the box, including
 * the mark object, which is its child. A box that never went through Show() is read as plain text,
 * since a missing kind converts to 0, TKind::Text.
 */
#include "core/shownvalues.h"

#include "core/dialogparts.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridshow.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/typednumber.h"

#include <QLineEdit>

namespace ShownValues {

namespace {
// What a box was shown with: the stored text, the text shown, the kind.
const char *const StoredProperty = "shownStoredText";
const char *const ShownProperty = "shownText";
const char *const KindProperty = "shownKind";
// Holds a TStoredMark as a QObject pointer. markOf() casts it back unchecked, so no other object
// may be put here.
const char *const MarkProperty = "shownStoredMark";

// The mark of a box shown with a value its column does not hold; it goes when
// the box's text changes.
class TStoredMark : public QObject {
public:
    explicit TStoredMark(QLineEdit *box) : QObject(box), m_box(box)
    {
        // Once the text differs, the mark is gone for good: typing the old text again does not
        // bring it back.
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (text != m_text)
                Clear();
        });
    }
    void Set(const QString &why)
    {
        // Taken from the box, so Show() must set the text before it calls Set().
        m_text = m_box->text();
        m_why = why;
        m_mark.Set(m_box, m_box, why);
    }
    void Clear()
    {
        m_why.clear();
        m_mark.Clear(m_box, m_box);
    }
    const QString &Why() const { return m_why; }

private:
    QLineEdit *m_box;
    QString m_text;
    QString m_why;
    TypedInput::TMark m_mark;
};

TStoredMark *markOf(const QLineEdit *box)
{
    return static_cast<TStoredMark *>(box->property(MarkProperty).value<QObject *>());
}
} // namespace

QString ShownText(const QVariant &stored, TKind kind, const QString &format)
{
    const QString text = GridFormat::PlainText(stored);
    switch (kind) {
    case TKind::Date:
        return GridFormat::ShownDateText(text);
    case TKind::Number: {
        double number = 0;
        // Without a format, or when the value is blank or no number, the text stays as stored.
        if (format.isEmpty() || text.trimmed().isEmpty() || !GridFormat::ToNumber(stored, number))
            return text;
        return GridFormat::FormatFloat(format, number);
    }
    case TKind::Text:
        break;
    }
    return text;
}

void Show(QLineEdit *box, const QVariant &stored, TKind kind, const QString &format, const QString &field)
{
    const QString shown = ShownText(stored, kind, format);
    // The properties are set before setText(), so a textChanged handler that calls StoredText()
    // already finds the new values.
    box->setProperty(StoredProperty, GridFormat::PlainText(stored));
    box->setProperty(ShownProperty, shown);
    box->setProperty(KindProperty, int(kind));
    // A date, a moment or a number shows whole: the box keeps room for it.
    if (kind != TKind::Text && !shown.isEmpty())
        box->setMinimumWidth(qMax(box->minimumWidth(), BoxWidthForText(box, shown)));
    // Must come before the marking below: a changed text makes the handler in TStoredMark clear
    // the old mark.
    box->setText(shown);
    TStoredMark *mark = markOf(box);
    const QString why = GridShow::StoredValueMark(field, stored);
    if (why.isEmpty()) {
        if (mark)
            mark->Clear();
        return;
    }
    // Created at the first refused value only, then kept for reuse; Clear() empties it but does
    // not delete it.
    if (!mark) {
        mark = new TStoredMark(box);
        box->setProperty(MarkProperty, QVariant::fromValue<QObject *>(mark));
    }
    mark->Set(why);
}

QString StoredMark(const QLineEdit *box)
{
    const TStoredMark *mark = box ? markOf(box) : nullptr;
    return mark ? mark->Why() : QString();
}

QString StoredText(const QLineEdit *box)
{
    const QString text = box->text();
    const QVariant shown = box->property(ShownProperty);
    // Typing the shown text anew counts as unchanged: 0.1235 typed over a stored 0.12345 gives
    // back 0.12345.
    if (shown.isValid() && text == shown.toString())
        return box->property(StoredProperty).toString();
    if (box->isReadOnly())
        return text;
    switch (TKind(box->property(KindProperty).toInt())) {
    case TKind::Date:
        return GridFormat::StoredDateText(text);
    case TKind::Number: {
        // A number typed is stored in its plain ASCII form ("1,234.5", "１２").
        double number = 0;
        // Parsing only checks the text. The typed digits are what is returned, so "1,234.50" gives
        // "1234.50" with its last zero; text that does not parse goes back as typed.
        if (GridFormat::ParseNumber(text, number))
            return TypedNumber::Ascii(text.trimmed()).remove(u',');
        return text;
    }
    case TKind::Text:
        break;
    }
    return text;
}

QString ListFormat(const TDBGridEh *grid, const QString &field)
{
    // No grid, or a grid without the field, gives -1 and so the general rule for the field.
    const int col = grid ? grid->ColumnByField(field) : -1;
    if (col >= 0)
        return GridShow::EffectiveDisplayFormat(*grid, col);
    return GridShow::FieldNumberFormat(field).Format;
}

} // namespace ShownValues
