#pragma once

#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <time.h>
#include <unicode/timezone.h>

namespace ostrel::testing {

/// Makes the environment name `locale` (LC_ALL) and the time zone `zone` (TZ) for the life of the
/// object, with ICU's default zone taken from it again, and puts everything back afterwards.
class EnvironmentLocaleAndZone {
public:
    EnvironmentLocaleAndZone(const char* locale, const char* zone)
        : locale_(value("LC_ALL")), zone_(value("TZ")), icuZone_(icu::TimeZone::createDefault()) {
        ::setenv("LC_ALL", locale, 1);
        ::setenv("TZ", zone, 1);
        ::tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    }
    EnvironmentLocaleAndZone(const EnvironmentLocaleAndZone&) = delete;
    EnvironmentLocaleAndZone& operator=(const EnvironmentLocaleAndZone&) = delete;
    ~EnvironmentLocaleAndZone() {
        restore("LC_ALL", locale_);
        restore("TZ", zone_);
        ::tzset();
        icu::TimeZone::adoptDefault(icuZone_.release());
    }

private:
    static std::optional<std::string> value(const char* name) {
        const char* current = ::getenv(name);
        return current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& previous) {
        if (previous) {
            ::setenv(name, previous->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::optional<std::string> locale_;
    std::optional<std::string> zone_;
    std::unique_ptr<icu::TimeZone> icuZone_;
};

} // namespace ostrel::testing
