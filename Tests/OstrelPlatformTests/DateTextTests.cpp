#include "OstrelPlatform/DateText.hpp"
#include "TestSupport/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// 5 January 2025, 15:04:30 UTC.
const Date sample = Date::since1970(1736089470);

} // namespace

TEST(DateText, AbbreviatedDateAndShortTimeOfTheLocale) {
    // ICU writes a narrow no-break space before the day period in English.
    EXPECT_EQ(platform::abbreviatedDateTime(sample, "en_US", "UTC"), "Jan 5, 2025, 3:04\u202FPM");
    EXPECT_EQ(platform::abbreviatedDateTime(sample, "de_DE", "UTC"), "05.01.2025, 15:04");
    EXPECT_EQ(platform::abbreviatedDateTime(sample, "en_GB", "Europe/Berlin"), "5 Jan 2025, 16:04");
}

TEST(DateText, TheEnvironmentsLocaleAndZoneByDefault) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "UTC", "05.01.2025, 15:04"},
        {"en_GB.UTF-8@euro", "Asia/Tokyo", "6 Jan 2025, 00:04"}, // the next day in Tokyo
        {"en_US.UTF-8", "America/New_York", "Jan 5, 2025, 10:04\u202FAM"},
        // C and POSIX write English, not the root locale's "2025 M01 5 15:04".
        {"C", "UTC", "Jan 5, 2025, 3:04\u202FPM"},
        {"C.UTF-8", "Europe/Berlin", "Jan 5, 2025, 4:04\u202FPM"},
        {"POSIX", "UTC", "Jan 5, 2025, 3:04\u202FPM"},
    };
    for (const Case& c : cases) {
        ostrel::testing::EnvironmentLocaleAndZone environment(c.locale, c.zone);
        EXPECT_EQ(platform::abbreviatedDateTime(sample), c.expected) << c.locale << " " << c.zone;
    }
}
