#include "OstrelPlatform/EnvironmentLocale.hpp"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Sets the locale variables for one test (LC_COLLATE stays unset) and puts the process's own back
// afterwards.
class LocaleVariables {
public:
    LocaleVariables() {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (const char* value = std::getenv(names_[i])) {
                saved_[i] = value;
            }
            ::unsetenv(names_[i]);
        }
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (saved_[i]) {
                ::setenv(names_[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names_[i]);
            }
        }
    }
    void set(const char* all, const char* time, const char* lang) {
        const char* values[] = {all, time, lang, nullptr};
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (values[i] == nullptr) {
                ::unsetenv(names_[i]);
            } else {
                ::setenv(names_[i], values[i], 1);
            }
        }
    }

private:
    std::array<const char*, 4> names_ = {"LC_ALL", "LC_TIME", "LANG", "LC_COLLATE"};
    std::array<std::optional<std::string>, 4> saved_;
};

} // namespace

TEST(EnvironmentLocale, FirstSetVariableWithoutEncodingAndModifier) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        {nullptr, "fr_FR@euro", "de_DE.UTF-8", "fr_FR"},
        {"en_GB.UTF-8", "fr_FR", "de_DE", "en_GB"},
        {"", "", "sv_SE.ISO-8859-1@euro", "sv_SE"}, // empty values do not count
        {"C", "fr_FR", "de_DE", ""},                // C and POSIX stand for the root locale
        {nullptr, "POSIX", "de_DE", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
    };
    LocaleVariables variables;
    for (const auto& c : cases) {
        variables.set(c.all, c.time, c.lang);
        EXPECT_EQ(ostrel::platform::environmentLocale("LC_TIME"), c.expected)
            << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " " << (c.lang ? c.lang : "-");
    }
    // Another category's variable is not consulted.
    variables.set(nullptr, "fr_FR", nullptr);
    EXPECT_EQ(ostrel::platform::environmentLocale("LC_COLLATE"), "");
}

TEST(EnvironmentLocale, DatesAndNumbersUnderCAndPosixAreEnglish) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "en_US_POSIX"}, {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
        {"POSIX", nullptr, "de_DE", "en_US_POSIX"}, {nullptr, "C", "de_DE.UTF-8", "en_US_POSIX"},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"}, {nullptr, "en_GB.UTF-8", "C.UTF-8", "en_GB"},
    };
    LocaleVariables variables;
    for (const auto& c : cases) {
        variables.set(c.all, c.time, c.lang);
        EXPECT_EQ(ostrel::platform::formattingLocale("LC_TIME"), c.expected)
            << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " " << (c.lang ? c.lang : "-");
    }
}
