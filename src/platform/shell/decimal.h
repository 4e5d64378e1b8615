#pragma once
// Rounding of amounts, prices and quantities the way a spreadsheet and an
// accountant do it: on the decimal value the number stands for (768.895 is
// 768.895, not its binary neighbour 768.89499999...), halves away from zero.
// Every text the program shows, exports or prints a number with goes through here.

#include <QString>

namespace Decimal {

// The value with exactly `decimals` places ("768.90", "-0.13", "1235").
// A result that rounds to zero carries no minus sign. Values are read to the 15
// significant digits a double holds for sure; integral values from 10^15 on are
// written with all their digits.
QString Fixed(double value, int decimals);

// The value rounded to `decimals` places, as a number.
double Round(double value, int decimals);

// The places of decimals of a typed number: those of its shortest decimal text
// (0.1 -> 1, 2420 -> 0, 1.25e-7 -> 9). More than 15 reads as 16.
int Places(double value);

// A sum, difference or product of typed numbers as decimal arithmetic gives
// it, not as binary arithmetic leaves it: the double nearest the exact result
// (2420 - 1000 = 1420, 0.1 + 0.2 = 0.3, 0.1 x 3 = 0.3). The result has the
// places its operands carry (a sum the larger of the two, a product both
// together); where those do not fit in the 15 digits a double holds for sure,
// the binary result is kept.
double Sum(double a, double b);
double Difference(double a, double b);
double Product(double a, double b);
// value x percent / 100, the same way (a discount, a loss or tax rate).
double Percent(double value, double percent);

// The display format of a number of decimals as the settings keep it (a text,
// clamped to 0..4): "0", "0.0" ... "0.0000"; grouped in thousands ("#,##0.00")
// for unit prices and amounts. No number: the whole format.
QString DisplayFormat(const QString &decimals, bool grouped);

// Whether two stored numbers are the same decimal number: equal when read to
// the 15 significant digits a double holds for sure (a sum the database made
// of 0.1, 0.1 and 0.1 is the 0.3 typed). Not finite values equal nothing.
bool Equal(double a, double b);

} // namespace Decimal
