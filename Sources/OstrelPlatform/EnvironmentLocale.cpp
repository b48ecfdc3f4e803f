/*
 * Picks a locale name from the process environment; formattingLocale puts a fixed fallback in
 * place of the empty result.
 */
#include "OstrelPlatform/EnvironmentLocale.hpp"

#include <cstdlib>

namespace ostrel::platform {

std::string environmentLocale(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            std::string locale(value);
            // Without either mark find_first_of gives npos and the whole value stays; "C.UTF-8"
            // becomes "C" and so ends up empty.
            locale = locale.substr(0, locale.find_first_of(".@"));
            return locale == "C" || locale == "POSIX" ? std::string() : locale;
        }
    }
    return {};
}

std::string formattingLocale(const char* category) {
    std::string locale = environmentLocale(category);
    return locale.empty() ? std::string(posixFormattingLocale) : locale;
}

} // namespace ostrel::platform
