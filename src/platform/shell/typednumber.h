#pragma once
// TypedNumber: the one way a typed or received value becomes a number, for
// the windows (boxes, grid cells), the line rules, the posting engine and the
// application server alike.
//
// A text is a number when, trimmed, it reads as a decimal number in the C
// form: an optional sign ("+5" is 5), digits with at most one decimal point,
// and thousands separators only where they group three digits ("1,234.5" is
// 1234.5; "1,2" is no number). No clerk types an exponent: "1e3" is no number
// (a number a client sends as a JSON number stays a number). What a Chinese input
// method gives in full-width mode is read as its ASCII form first: the digits
// ０–９, the point ．, the signs － ＋ and the comma ，(and in a date the
// slash ／). The ideographic full stop 。 is no decimal point: a text holding
// it is no number. A number that is not finite, a truth value (true converts
// to 1, but is none) and any other text are no numbers; nothing is ever read
// as 0 in their place.
//
// What a column may store (ForColumn) is read here too, for every write:
// at most MaxMagnitude either way, whole in an INTEGER column, not negative
// where the column says so (prices, stock limits), NULL for an empty value.
//
// Equality of two stored quantities is Decimal::Equal's (platform/shell/decimal.h).

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace TypedNumber {

// The largest magnitude a stored number may have, so that quantity times
// price and the sums of a document stay finite and exact enough.
inline constexpr double MaxMagnitude = 1e12;

// The text with the full-width digits, point, minus sign and comma (in a
// date also the slash) as their ASCII forms; every other character as it is.
QString Ascii(QStringView text, bool inDate = false);

enum class TRead {
    Empty,        // nothing: an invalid or NULL value, or a text of blanks
    Number,       // a finite number
    NotANumber,   // anything else
};

// What the value holds; number is set for Number (0 otherwise).
TRead Read(const QVariant &value, double &number);
TRead Read(QStringView text, double &number);
inline TRead Read(const QString &text, double &number) { return Read(QStringView(text), number); }

// The number of a value that holds one; nullopt for Empty and NotANumber.
std::optional<double> Of(const QVariant &value);

// The whole number a value holds (an id, a count, a setting, an action):
// "1,000", "１０００" and "2.0" are 1000, 1000 and 2; nullopt for Empty, for
// what is no number, and for a number with a fraction or beyond MaxMagnitude.
// An integer value is taken as it is.
std::optional<qint64> Whole(const QVariant &value);
std::optional<qint64> Whole(QStringView text);
inline std::optional<qint64> Whole(const QString &text) { return Whole(QStringView(text)); }

// The number a value holds, 0 when it holds nothing; nullopt when it holds
// something that is no number (the caller refuses it).
std::optional<double> OrZero(const QVariant &value);

// A value read back from a number column (or a number the program put
// into a dataset itself): the number it holds; 0 for NULL and for a value
// that holds no finite number (an older row's text, marked where it is
// shown: SchemaChecks::StoredMark). The one reader of stored numbers: what
// is typed or sent goes through Read, Of and ForColumn.
double OfStored(const QVariant &value);

// Whether a text is a number or empty (nothing typed yet).
bool IsNumberOrEmpty(QStringView text);

// The words a cell of a lines grid is refused with:
// "第 <row> 行的 <caption> 不是有效的数字，请重新输入。" (row 1-based, as shown).
QString CellRefusal(int row, const QString &caption);
// The same for a box: "<caption> 不是有效的数字，请重新输入。"
QString BoxRefusal(const QString &caption);
// The words a save is refused with for a value that is no number, where the
// clerk may not see the box: "单据 <no> 的<caption>“<value>”不是有效的数字，请改正后再保存。"
// (without a number: "<caption>“<value>”…"), as TypedDate::DocRefusal says a date.
QString DocRefusal(const QString &docNo, const QString &caption, const QString &value);

// What a number column takes.
struct TColumnRule {
    bool whole = false;         // an INTEGER column: whole numbers only
    bool notNegative = false;   // prices, stock limits
};

// The value a number column captioned caption stores for value: NULL for an
// empty value, the number (a whole one as an integer) otherwise; the refusal
// in the program's words when it may not be stored (stored is left NULL):
//   "<caption> 不是有效的数字，请重新输入。"    no number
//   "<caption> 超出了可以保存的范围。"          above MaxMagnitude
//   "<caption> 不能为负数。"                    negative where it may not be
//   "<caption> 只能填写整数。"                  a fraction in an INTEGER column
QString ForColumn(const QVariant &value, const QString &caption, QVariant &stored, TColumnRule rule = {});

} // namespace TypedNumber
