/*
 * Formats a date for display through ICU, with a medium date and a short time, and falls back to
 * UTC ISO text when ICU gives no formatter or an empty result.
 */
#include "OstrelPlatform/DateText.hpp"

#include "OstrelPlatform/EnvironmentLocale.hpp"

#include <cmath>
#include <ctime>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace ostrel::platform {
namespace {

std::string isoText(Date date) {
    // Rounds down, since a cast alone goes towards zero: -0.5 becomes -1 and prints
    // 1969-12-31T23:59:59Z, not 1970.
    const double seconds = std::floor(date.timeIntervalSince1970());
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (::gmtime_r(&time, &parts) == nullptr) {
        return {};
    }
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(buffer, length);
}

} // namespace

std::string abbreviatedDateTime(Date date, const std::string& locale, const std::string& timeZone) {
    const std::string name = locale.empty() ? formattingLocale("LC_TIME") : locale;
    const icu::Locale where = icu::Locale::createCanonical(name.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    if (!format) {
        return isoText(date);
    }
    if (!timeZone.empty()) {
        // The formatter takes ownership of the zone. With an empty name it keeps ICU's default
        // zone.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    icu::UnicodeString text;
    // UDate counts milliseconds.
    format->format(static_cast<UDate>(date.timeIntervalSince1970() * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out.empty() ? isoText(date) : out;
}

} // namespace ostrel::platform
