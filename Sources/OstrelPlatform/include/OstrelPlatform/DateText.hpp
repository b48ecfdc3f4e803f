#pragma once

#include "OstrelPlatform/Date.hpp"

#include <string>

namespace ostrel::platform {

/// The date in the abbreviated (medium) date style and the short time style of a locale, as in
/// "Jan 5, 2025, 3:04 PM" for "en_US". An empty `locale` takes the locale of the environment
/// (LC_ALL, LC_TIME, LANG), English ("en_US_POSIX") under C and POSIX; an empty `timeZone` the
/// system's time zone (TZ, else the local time). Never fails: a formatter that cannot be made
/// gives the date as an ISO 8601 text in UTC.
std::string abbreviatedDateTime(Date date, const std::string& locale = {}, const std::string& timeZone = {});

} // namespace ostrel::platform
