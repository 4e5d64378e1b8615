#pragma once
// TypedDate: the one way a typed or received value becomes a date, beside
// TypedNumber (typednumber.h), for the windows (boxes, grid cells, a grid's
// paste), the master-data dialogs and the application server alike.
//
// A text is a date when, trimmed, it reads as year, month and day in one of
// the forms the date boxes show and take, "2027/02/05", "2027-02-05" (month
// and day may have one digit), with an optional time "HH:MM" or "HH:MM:SS"
// after a blank or a "T" (what a client sends as an ISO moment; a fraction of
// a second is dropped). What a Chinese input method gives in full-width mode
// (the digits, the slash, the minus sign, the colon) is read as its ASCII
// form. A day that no calendar has (2026/02/30, 25:00) is no date; nor is a
// number, a truth value or any other text: nothing is ever read as another
// date. Stored, a date is 'yyyy-mm-dd' and a moment 'yyyy-mm-dd HH:MM:SS'.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace TypedDate {

enum class TRead {
    Empty,     // nothing: an invalid or NULL value, or a text of blanks
    Date,      // a date (with a time when one was given)
    NotADate,  // anything else
};

// What the value holds; for Date, value is set and *hasTime says whether a
// time was given (a QDateTime value always has one).
TRead Read(QStringView text, QDateTime &value, bool *hasTime = nullptr);
TRead Read(const QVariant &value, QDateTime &out, bool *hasTime = nullptr);
inline TRead Read(const QString &text, QDateTime &value, bool *hasTime = nullptr)
{
    return Read(QStringView(text), value, hasTime);
}

// Whether a value is a date or empty (nothing typed yet).
bool IsDateOrEmpty(const QVariant &value);

// The day a value holds (an invalid QDate for Empty and NotADate).
QDate DayOf(const QVariant &value);

// How a column stores it: as a day 'yyyy-mm-dd', or as a moment
// 'yyyy-mm-dd HH:MM:SS' (a day alone at 00:00:00).
enum class TStore { Day, Moment };

// The stored form of a value: an empty QString for Empty, nullopt for NotADate
// (the caller refuses it).
std::optional<QString> Stored(const QVariant &value, TStore store);

// A value read back from a date column, or from a stored form the program
// wrote itself: 'yyyy-mm-dd' or 'yyyy-mm-dd HH:MM:SS' exactly (or a QDate or
// QDateTime, as a driver may hand it); *hasTime says whether it held a
// time. An invalid QDateTime for NULL, '' and anything else (an older row's
// text that is no date: such a value is shown marked, never read as a date).
// The one reader of stored dates: what is typed or sent goes through Read.
QDateTime OfStored(const QVariant &value, bool *hasTime = nullptr);
// Its day (an invalid QDate when it holds none).
QDate DayOfStored(const QVariant &value);

// The words a box refuses a text with: "<caption> 不是有效的日期，请重新输入。"
QString BoxRefusal(const QString &caption);
// The words a save is refused with for a value that is no date, where the
// clerk may not see the box: "单据 <no> 的<caption>“<value>”不是有效的日期，请改正后再保存。"
// (without a number: "<caption>“<value>”…").
QString DocRefusal(const QString &docNo, const QString &caption, const QString &value);
// The same for a cell of a lines grid: "第 <row> 行的 <caption> 不是有效的日期，请重新输入。"
QString CellRefusal(int row, const QString &caption);

} // namespace TypedDate
