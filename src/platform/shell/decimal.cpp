#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Decimal {

namespace {

constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The magnitude in units of the last place kept, rounded, when the binary value
// is clearly off a half: then reading it to 15 digits first cannot change the
// result. False near a half (and for huge values): the digits decide.
bool roundedUnits(double magnitude, int decimals, qint64 &units)
{
    const double scaled = magnitude * kPowers[decimals];
    if (!(scaled < 1e15))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // How far 15 significant digits may lie from the binary value, in units.
    const double slack = std::max(1e-7, scaled * 1e-14);
    if (std::fabs(fraction - 0.5) <= slack)
        return false;
    units = qint64(whole) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// The result r of an operation on numbers of `places` places, at those places.
double atPlaces(double r, int places)
{
    if (!std::isfinite(r) || places > 15 || !(std::fabs(r) * kPowers[places] < 1e15))
        return r;
    return Round(r, places);
}

} // namespace

QString Fixed(double value, int decimals)
{
    decimals = qBound(0, decimals, 15);
    if (!std::isfinite(value))
        return QString();
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (qint64 units; roundedUnits(magnitude, decimals, units)) {
        QString out = QString::number(units);
        if (decimals > 0) {
            if (out.size() <= decimals)
                out.prepend(QString(decimals + 1 - out.size(), u'0'));
            out.insert(out.size() - decimals, u'.');
        }
        return negative && units != 0 ? u'-' + out : out;
    }
    if (magnitude >= 1e15 && magnitude == std::floor(magnitude)) {
        // Beyond the 15 sure digits only integers occur: write the double as it is.
        QString s = QString::number(magnitude, 'f', decimals);
        return negative ? u'-' + s : s;
    }

    // The 15 significant digits and the decimal exponent of the first one.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", magnitude);
    QByteArray digits;
    int i = 0;
    for (; buf[i] && buf[i] != 'e'; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9')
            digits += buf[i];
    }
    int exponent = buf[i] == 'e' ? std::atoi(buf + i + 1) : 0;
    if (magnitude == 0)
        exponent = 0;

    // Digits kept: those before the point plus the decimals.
    const int keep = exponent + 1 + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.truncate(keep);
        if (up) {
            int k = keep - 1;
            while (k >= 0 && digits[k] == '9') {
                digits[k] = '0';
                --k;
            }
            if (k >= 0) {
                digits[k] = char(digits[k] + 1);
            } else {
                digits.prepend('1');
                ++exponent;
            }
        }
    }

    // Place the point: the first digit stands for 10^exponent.
    const int intDigits = exponent + 1;
    QByteArray intPart, fracPart;
    if (intDigits <= 0) {
        intPart = "0";
        fracPart = QByteArray(-intDigits, '0') + digits;
    } else {
        intPart = digits.left(intDigits);
        while (intPart.size() < intDigits)
            intPart += '0';
        fracPart = digits.mid(intDigits);
    }
    if (fracPart.size() > decimals)
        fracPart.truncate(decimals);
    while (fracPart.size() < decimals)
        fracPart += '0';

    bool zero = true;
    for (char c : intPart + fracPart)
        zero = zero && c == '0';
    QString out = QString::fromLatin1(intPart);
    if (decimals > 0)
        out += u'.' + QString::fromLatin1(fracPart);
    return negative && !zero ? u'-' + out : out;
}

double Round(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = qBound(0, decimals, 15);
    if (qint64 units; roundedUnits(std::fabs(value), decimals, units)) {
        // An integer over a power of ten: the double nearest the decimal result.
        const double r = double(units) / kPowers[decimals];
        return std::signbit(value) && units != 0 ? -r : r;
    }
    return TypedNumber::Of(Fixed(value, decimals)).value_or(value);
}

int Places(double value)
{
    if (!std::isfinite(value) || value == std::trunc(value))
        return 0;
    // The shortest text that reads back as the same double: "0.1", "1.25e-07".
    const QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(u'e');
    const QStringView mantissa = e < 0 ? QStringView(text) : QStringView(text).left(e);
    const int exponent = e < 0 ? 0 : QStringView(text).mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(u'.');
    const int fraction = point < 0 ? 0 : int(mantissa.size() - point - 1);
    return std::clamp(fraction - exponent, 0, 16);
}

double Sum(double a, double b)
{
    return atPlaces(a + b, std::max(Places(a), Places(b)));
}

double Difference(double a, double b)
{
    return atPlaces(a - b, std::max(Places(a), Places(b)));
}

double Product(double a, double b)
{
    return atPlaces(a * b, std::min(Places(a) + Places(b), 16));
}

double Percent(double value, double percent)
{
    // percent / 100 has the places of percent and two more: 5 -> 0.05
    return Product(value, atPlaces(percent / 100.0, std::min(Places(percent) + 2, 16)));
}

QString DisplayFormat(const QString &decimals, bool grouped)
{
    // The one reader: "2.0" is 2; what is no whole number shows no decimals.
    const int n = int(std::clamp<qint64>(TypedNumber::Whole(decimals).value_or(0), 0, 4));
    const QString whole = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    return n > 0 ? whole + QLatin1Char('.') + QString(n, QLatin1Char('0')) : whole;
}

bool Equal(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    if (a == b)
        return true;
    char x[40], y[40];
    std::snprintf(x, sizeof x, "%.14e", a == 0 ? 0.0 : a);
    std::snprintf(y, sizeof y, "%.14e", b == 0 ? 0.0 : b);
    return std::strcmp(x, y) == 0;
}

} // namespace Decimal
