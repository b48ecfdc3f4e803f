/*
 * Checks which locale formattingLocale picks from the locale variables of the environment and the
 * QLocale handed to it. Each case sets the variables through a scope guard, makes the call, and
 * then expects either English text or the same locale back. The environment is shared by the whole
 * process, so each case must restore it before the next one starts.
 */
#include "OstrelDesktop/FormattingLocale.hpp"

#include <QTime>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace ostrel {
namespace {

// Sets LC_ALL, LC_TIME and LANG for one case and puts the process's own back afterwards.
class LocaleVariables {
public:
    LocaleVariables(const char* all, const char* time, const char* lang) {
        const char* values[] = {all, time, lang};
        // values is listed in the order of names_, and one index serves both as well as saved_. A
        // null pointer means unset, which is not the same as set to an empty string.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (const char* value = std::getenv(names_[i])) {
                // Copied into a string at once, since the pointer from getenv may not survive the
                // setenv or unsetenv below.
                saved_[i] = value;
            }
            if (values[i] == nullptr) {
                ::unsetenv(names_[i]);
            } else {
                ::setenv(names_[i], values[i], 1);
            }
        }
    }
    // A copy would write the saved values back a second time, whenever it happened to be
    // destroyed.
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;
    ~LocaleVariables() {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // An empty optional records that the variable did not exist, so it is removed again
            // and not left behind as an empty string.
            if (saved_[i]) {
                ::setenv(names_[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names_[i]);
            }
        }
    }

private:
    std::array<const char*, 3> names_ = {"LC_ALL", "LC_TIME", "LANG"};
    std::array<std::optional<std::string>, 3> saved_;
};

TEST(FormattingLocale, CAndPosixWriteTimesAndNumbersAsEnglishRealLocalesStay) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        QLocale system; // what Qt made of the same environment
        bool english;
    };
    // LC_ALL outranks LC_TIME, which outranks LANG. In the last row LC_TIME=de_DE.UTF-8 therefore
    // beats LANG=C.UTF-8 for times, and the given locale comes back unchanged although it is Qt's
    // C locale.
    const Case cases[] = {
        {"C", nullptr, nullptr, QLocale::c(), true},
        {nullptr, nullptr, "C.UTF-8", QLocale::c(), true},
        {nullptr, nullptr, "POSIX", QLocale::c(), true},
        {nullptr, nullptr, nullptr, QLocale::c(), true},
        {nullptr, nullptr, "de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany), false},
        {"en_GB.UTF-8", nullptr, nullptr, QLocale(QLocale::English, QLocale::UnitedKingdom), false},
        // A real LC_TIME beside a C locale: Qt reads that one's dates itself.
        {nullptr, "de_DE.UTF-8", "C.UTF-8", QLocale::c(), false},
    };
    for (const Case& c : cases) {
        // Must stay a named local: it keeps the variables set until the end of this loop pass.
        LocaleVariables variables(c.all, c.time, c.lang);
        const QLocale locale = formattingLocale(c.system);
        // A std::string cannot be built from a null pointer, so unset variables show as a dash:
        // the third row reads "- - POSIX".
        const std::string label =
            std::string(c.all ? c.all : "-") + " " + (c.time ? c.time : "-") + " " + (c.lang ? c.lang : "-");
        if (c.english) {
            EXPECT_EQ(locale.toString(QTime(4, 11), QLocale::ShortFormat).toStdString(), "4:11 AM") << label;
            EXPECT_EQ(locale.toString(1234567.5, 'f', 1).toStdString(), "1,234,567.5") << label;
        } else {
            EXPECT_EQ(locale, c.system) << label;
        }
    }
    // What Qt's C locale writes instead.
    EXPECT_EQ(QLocale::c().toString(QTime(4, 11), QLocale::ShortFormat).toStdString(), "04:11:00");
}

} // namespace
} // namespace ostrel
