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

} // namespace Decimal
