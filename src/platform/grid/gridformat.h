#pragma once
// Value formatting and reading shared by the grid, its filters and exporters.
// Display formats are written the way the program's settings give them:
// numbers as "0.00", "#,##0.###" (digits '0' forced, '#' optional, ',' groups
// thousands, optional "pos;neg;zero" sections) and dates as "yyyy-mm-dd hh:nn:ss"
// (m after h means minutes, n minutes, z milliseconds).

#include "platform/grid/gridtypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace GridFormat {

// The one form in which the program shows dates and moments on screen, on
// paper, in PDF files and in workbooks (the status bar's moment excepted).
inline const QString ShownDateFormat = QStringLiteral("yyyy/MM/dd");
inline const QString ShownMomentFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
// The form in which the database keeps dates and moments as texts (ISO).
inline const QString StoredDateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString StoredMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// An ISO date or moment text ("2026-12-19", "2026-12-19 08:30:00") in the
// shown form; any other text as it is.
QString ShownDateText(const QString &text);
// A date or moment text in the shown form ("2026/12/19", "2026/12/19 08:30:00",
// also with one-digit months and days or without seconds) in the stored form;
// any other text, an impossible date included, as it is.
QString StoredDateText(const QString &text);

QString FormatFloat(const QString &format, double value);
// The decimal places a number format shows at most (its first section); -1
// without a format (all places shown).
int FormatDecimals(const QString &format);
// A date or time format of the program in Qt's notation.
QString QtDateFormat(const QString &format);

// The text a cell shows: formatted by kind and format, empty for NULL.
QString DisplayText(const QVariant &value, TColumnKind kind, const QString &format);
// The value as plain text, as a field's text value reads (numbers unformatted,
// dates as ISO texts, NULL as empty).
QString PlainText(const QVariant &value);

bool IsEmptyValue(const QVariant &value);
// Reads a number from a value or text (TypedNumber: "1,234.5" and "１２" accepted); false when it is none.
bool ToNumber(const QVariant &value, double &number);
bool ParseNumber(const QString &text, double &number);

// Dates are compared as milliseconds counted from the Julian day 0.
// hasTime tells whether the text or value carried a time of day.
bool ToDateKey(const QVariant &value, qint64 &key, bool *hasTime = nullptr);
bool ParseDateKey(const QString &text, qint64 &key, bool *hasTime = nullptr);
inline qint64 DatePart(qint64 key) { return key - key % 86400000; }
QDateTime DateTimeFromKey(qint64 key);
// The key's day and time in a Qt date format, as they are (no time zone).
QString KeyText(qint64 key, const QString &format);

// The kind that suits a value (Auto when it says nothing, e.g. NULL).
TColumnKind KindOfValue(const QVariant &value);
// Whether a text looks like a date "yyyy-mm-dd" or a moment "yyyy-mm-dd hh:mm[:ss]".
TColumnKind DateKindOfText(const QString &text);

// Boolean texts as the custom filter reads them; a text that is none counts as true.
bool TruthOf(const QVariant &value);

} // namespace GridFormat
