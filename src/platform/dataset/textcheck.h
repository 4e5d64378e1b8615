#pragma once
// TextCheck: which texts a save may store. A text is stored exactly as it was
// typed, except one holding a character no database keeps the same on both
// kinds (SQLite, PostgreSQL): NUL, half of a surrogate pair without its other
// half, or one of the 66 noncharacters (U+FDD0..U+FDEF, and U+xFFFE, U+xFFFF
// of every plane), and one longer than its field takes. Such a text is
// refused whole, naming its field, before anything is written; every save
// path (the program's own and the application server's methods and change
// sets) asks here.

#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>

namespace TextCheck {

// Whether a character (a code point) is one of the 66 noncharacters.
bool IsNoncharacter(char32_t c);
// Whether the text may be stored as it stands.
bool Storable(QStringView text);
// The refusal of a text that may not be stored: "<caption>含有不能保存的字符。"
QString Refusal(const QString &caption);

// How a field is named in a refusal: its caption, or the field name itself.
using TCaption = std::function<QString(const QString &field)>;

// The longest text a column holds, what a one-line box of the windows takes
// (QLineEdit's own maximum): a longer one is refused whole, never cut. A memo
// (several lines: SchemaChecks::IsMemo) takes any length.
inline constexpr qsizetype MaxLength = 32767;
// Whether a text is at most MaxLength characters long, counted as a clerk
// counts them (Shell::Characters: a character of two UTF-16 units is one).
bool WithinMaxLength(QStringView text);
// The refusal of a text longer than its field takes:
// "<caption>的内容超过了<max>个字符，不能保存。"
QString LengthRefusal(const QString &caption, qsizetype max = MaxLength);

// The refusal of the first text within value that may not be stored (maps and
// lists are walked; a text is named by the key of the map that holds it, as
// caption gives it, else by where), or an empty text when all may be stored.
// A text held under a key (a field) is also refused when it is longer than
// MaxLength and the field is no memo of table (with no table given: no memo
// of every table that holds a text of that name).
QString FirstRefusal(const QVariant &value, const QString &where = {}, const TCaption &caption = {},
                     const QString &table = {});
// The same for the value of one field of table (column field), named caption.
QString FieldRefusal(const QVariant &value, const QString &caption, const QString &table, const QString &field);

} // namespace TextCheck
