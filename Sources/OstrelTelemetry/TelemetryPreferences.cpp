/*
 * Reads the usage and city choices from the stored defaults, each independently.
 */
#include "OstrelTelemetry/TelemetryPreferences.hpp"

#include "OstrelDesktop/UserDefaults.hpp"

namespace ostrel {
namespace {

bool choice(const UserDefaults& defaults, std::string_view key) {
    std::optional<DefaultsValue> stored = defaults.value(key);
    // A key never stored counts as yes; a stored value that asBool() cannot read counts as no.
    if (!stored) {
        return true;
    }
    return stored->asBool().value_or(false);
}

} // namespace

TelemetryPreferences TelemetryPreferences::load(const UserDefaults& defaults) {
    TelemetryPreferences preferences;
    preferences.usage = choice(defaults, usageKey);
    preferences.city = choice(defaults, cityKey);
    return preferences;
}

} // namespace ostrel
