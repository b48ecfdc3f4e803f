/*
 * Formats byte counts in steps of 1000, and integers with or without group separators.
 */
#include "OstrelUI/ByteCountText.hpp"

#include <QLocale>
#include <cmath>
#include <limits>

namespace ostrel {

QString byteCountText(std::uint64_t bytes) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Counts beyond the signed 64-bit range are shown as its maximum.
    if (bytes > largest) {
        bytes = largest;
    }
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes == 1) {
        return QStringLiteral("1 byte");
    }
    if (bytes < 1000) {
        return QString::number(bytes) + QStringLiteral(" bytes");
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Decimals by unit: none for KB, one for MB, two from GB up.
    static const int fractions[] = {0, 1, 2, 2, 2, 2};
    auto value = static_cast<long double>(bytes);
    int unit = 0;
    value /= 1000.0L;
    // Stops at EB, the last entry of both tables. 1,500,000 bytes go from 1500 KB to 1.5 MB.
    while (unit < 5) {
        // Round as the text will show it, so 999,999 bytes become "1 MB", not "1,000 KB".
        long double scale = std::pow(10.0L, fractions[unit]);
        if (std::round(value * scale) / scale < 1000.0L) {
            break;
        }
        value /= 1000.0L;
        ++unit;
    }
    QLocale locale;
    QString text = locale.toString(static_cast<double>(value), 'f', fractions[unit]);
    // Trims "2.00" to "2." and then "2". Without the test, "100" KB would shrink to "1".
    if (fractions[unit] > 0) {
        QString point = locale.decimalPoint();
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString groupedNumber(std::int64_t value) {
    QLocale locale;
    // Grouping is switched on even if the default locale omits it.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

QString plainNumber(std::int64_t value) {
    return QString::number(static_cast<qlonglong>(value));
}

} // namespace ostrel
