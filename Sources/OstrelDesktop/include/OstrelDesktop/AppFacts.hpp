#pragma once

#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

/// What the application knows about itself: the information property list of its own bundle
/// ("<name>.app/Contents/Info.plist", beside the "MacOS" folder that holds the program), read at
/// run time. The build writes the identifier, versions, names and the service settings into that
/// file; a fact that is missing there, or is not text, is absent here.
class AppFacts {
public:
    static constexpr std::string_view identifierKey = "CFBundleIdentifier";
    static constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
    static constexpr std::string_view buildVersionKey = "CFBundleVersion";
    static constexpr std::string_view displayNameKey = "CFBundleDisplayName";
    static constexpr std::string_view nameKey = "CFBundleName";
    static constexpr std::string_view statisticsEndpointKey = "OstrelTallixEndpoint";
    static constexpr std::string_view statisticsKeyKey = "OstrelTallixKey";
    static constexpr std::string_view privacyPolicyKey = "OstrelPrivacyPolicyURL";

    /// No bundle and an empty property list.
    AppFacts() = default;
    /// The facts of a given property list (tests, and bundles read by `readBundle`).
    AppFacts(platform::PropertyDictionary info, std::optional<Url> bundle = std::nullopt);

    /// Reads "Contents/Info.plist" of a bundle folder. A missing, unreadable or malformed file, or
    /// one whose top level is not a dictionary, gives facts with an empty list and `loadError`.
    static AppFacts readBundle(const Url& bundle);
    /// The bundle that holds a program at "<bundle>/Contents/MacOS/<program>"; nothing for a
    /// program laid out otherwise.
    static std::optional<Url> bundleOfExecutable(const Url& executable);

    /// The running application's facts, read once on first use from the bundle of the running
    /// program (none when it does not lie in a bundle), unless `setMain` installed others.
    static const AppFacts& main();
    /// Replaces the running application's facts; call before anything reads them.
    static void setMain(AppFacts facts);

    const std::optional<Url>& bundleUrl() const { return bundle_; }
    const platform::PropertyDictionary& info() const { return info_; }
    const std::optional<std::string>& loadError() const { return loadError_; }

    /// The text under a key; absent when the key is missing or its value is not text.
    std::optional<std::string> string(std::string_view key) const;
    /// Whether any key of the property list begins with `prefix`.
    bool hasKeyWithPrefix(std::string_view prefix) const;

    std::optional<std::string> bundleIdentifier() const { return string(identifierKey); }
    /// The bundle identifier, or "ostrel" when there is none.
    std::string appIdentifier() const;
    std::optional<std::string> shortVersion() const { return string(shortVersionKey); }
    std::optional<std::string> buildVersion() const { return string(buildVersionKey); }
    /// The display name, else the bundle name, else "Ostrel".
    std::string displayName() const;
    /// The service endpoint and key, and the privacy-policy address: empty when missing.
    std::string statisticsEndpoint() const { return string(statisticsEndpointKey).value_or(""); }
    std::string statisticsKey() const { return string(statisticsKeyKey).value_or(""); }
    std::string privacyPolicyUrl() const { return string(privacyPolicyKey).value_or(""); }

private:
    platform::PropertyDictionary info_;
    std::optional<Url> bundle_;
    std::optional<std::string> loadError_;
};

} // namespace ostrel
