#include "OstrelPlatform/DateText.hpp"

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
    // Whatever the environment says, a text comes back and it names the year.
    EXPECT_NE(platform::abbreviatedDateTime(sample).find("2025"), std::string::npos);
}
