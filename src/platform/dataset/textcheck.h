#pragma once
// TextCheck: which texts a save may store. A text is stored exactly as it was
// typed, except one holding a character no database keeps the same on both
// kinds (SQLite, PostgreSQL): NUL, half of a surrogate pair without its other
// half, or one of the 66 noncharacters (U+FDD0..U+FDEF, and U+xFFFE, U+xFFFF
// of every plane). Such a text is refused whole, naming its field, before
// anything is written; every save path (the program's own and the
// application server's methods and change sets) asks here.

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

// The refusal of the first text within value that may not be stored (maps and
// lists are walked; a text is named by the key of the map that holds it, as
// caption gives it, else by where), or an empty text when all may be stored.
QString FirstRefusal(const QVariant &value, const QString &where = {}, const TCaption &caption = {});

} // namespace TextCheck
