/*
 * Checks that the home folder comes from HOME when that is an absolute path, and otherwise from
 * the current user's account entry. Each case sets HOME within its own scope, so the old value is
 * back before the next case.
 */
#include "OstrelPlatform/UserAccount.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace ostrel::platform {
namespace {

/// Sets HOME for one test and puts the old value back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) {
            // Copied, because the text getenv returns may change once setenv or unsetenv runs.
            saved_ = old;
        }
        if (value != nullptr) {
            ::setenv("HOME", value, 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

private:
    // Empty when HOME was not set, which the destructor must tell apart from HOME set to an empty
    // text.
    std::optional<std::string> saved_;
};

TEST(UserAccount, AnAbsoluteHomeWinsElseTheAccountEntry) {
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string account = entry->pw_dir;
    {
        HomeVariable home("/tmp/elsewhere-home");
        EXPECT_EQ(userHomeFolder(), "/tmp/elsewhere-home");
    }
    for (const char* ignored : {"relative/home", ""}) {
        HomeVariable home(ignored);
        EXPECT_EQ(userHomeFolder(), account) << ignored;
    }
    {
        HomeVariable home(nullptr);
        EXPECT_EQ(userHomeFolder(), account);
    }
}

} // namespace
} // namespace ostrel::platform
