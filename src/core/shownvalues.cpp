#include "core/shownvalues.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridshow.h"
#include "platform/shell/typednumber.h"

#include <QLineEdit>

namespace ShownValues {

namespace {
// What a box was shown with: the stored text, the text shown, the kind.
const char *const StoredProperty = "shownStoredText";
const char *const ShownProperty = "shownText";
const char *const KindProperty = "shownKind";
} // namespace

QString ShownText(const QVariant &stored, TKind kind, const QString &format)
{
    const QString text = GridFormat::PlainText(stored);
    switch (kind) {
    case TKind::Date:
        return GridFormat::ShownDateText(text);
    case TKind::Number: {
        double number = 0;
        if (format.isEmpty() || text.trimmed().isEmpty() || !GridFormat::ToNumber(stored, number))
            return text;
        return GridFormat::FormatFloat(format, number);
    }
    case TKind::Text:
        break;
    }
    return text;
}

void Show(QLineEdit *box, const QVariant &stored, TKind kind, const QString &format)
{
    const QString shown = ShownText(stored, kind, format);
    box->setProperty(StoredProperty, GridFormat::PlainText(stored));
    box->setProperty(ShownProperty, shown);
    box->setProperty(KindProperty, int(kind));
    box->setText(shown);
}

QString StoredText(const QLineEdit *box)
{
    const QString text = box->text();
    const QVariant shown = box->property(ShownProperty);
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
    const int col = grid ? grid->ColumnByField(field) : -1;
    if (col >= 0)
        return GridShow::EffectiveDisplayFormat(*grid, col);
    return GridShow::FieldNumberFormat(field).Format;
}

} // namespace ShownValues
