#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

class UserDefaults;

/// The user's two statistics choices as stored in the user defaults: an absent choice counts as
/// on, a stored value that is not a Boolean as off.
struct TelemetryPreferences {
    static constexpr std::string_view usageKey = "ostrel.usageConsent.v1";
    static constexpr std::string_view cityKey = "ostrel.cityConsent.v1";

    bool usage = true;
    bool city = true;

    TelemetryPreferences() = default;
    /// An absent value counts as true.
    TelemetryPreferences(std::optional<bool> usage, std::optional<bool> city)
        : usage(usage.value_or(true)), city(city.value_or(true)) {}

    static TelemetryPreferences load(const UserDefaults& defaults);

    /// The city is only ever included while usage statistics are on.
    bool effectiveCity() const { return usage && city; }

    friend bool operator==(const TelemetryPreferences&, const TelemetryPreferences&) = default;
};

} // namespace ostrel
