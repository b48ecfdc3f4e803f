/*
 * Derives the Library paths of a bundle identifier from one fixed table and decides which of them
 * may be removed. The list is built only after the identifier is validated, and the removal check
 * rebuilds it and accepts a URL only when category, removability and full path all agree with one
 * entry.
 */
#include "Inspection/KeltoLocation.hpp"

#include "OstrelKeltoCore/KeltoInspection.hpp"

#include <array>

namespace ostrel {
namespace {

struct Place {
    std::string_view prefix;
    std::string_view suffix;
    KeltoCategory category;
};

// Each path is prefix, identifier, suffix: com.example.app in the preferences row gives
// Library/Preferences/com.example.app.plist. The row order is the order of the returned list.
constexpr std::array<Place, 10> exactPlaces = {{
    {"Library/Caches/", "", KeltoCategory::cache},
    {"Library/Logs/", "", KeltoCategory::log},
    {"Library/Preferences/", ".plist", KeltoCategory::preferences},
    {"Library/Saved Application State/", ".savedState", KeltoCategory::savedState},
    {"Library/Application Support/", "", KeltoCategory::support},
    {"Library/Containers/", "", KeltoCategory::container},
    {"Library/HTTPStorages/", "", KeltoCategory::webData},
    {"Library/WebKit/", "", KeltoCategory::webData},
    {"Library/Cookies/", ".binarycookies", KeltoCategory::cookie},
    {"Library/Application Scripts/", "", KeltoCategory::scripts},
}};

} // namespace

// Categories not named here count as removable, so a new one that must be kept needs its own case.
bool KeltoLocation::removable() const {
    switch (category) {
    case KeltoCategory::container:
    case KeltoCategory::groupContainer:
    case KeltoCategory::scripts:
    case KeltoCategory::launchAgent:
    case KeltoCategory::retained:
        return false;
    default:
        return true;
    }
}

std::vector<KeltoLocation> KeltoLocation::exact(std::string_view identifier) {
    // The identifier rule (no "/", no empty or dot-only label) keeps every path in its folder.
    if (!KeltoInspect::validIdentifier(identifier)) {
        return {};
    }
    std::vector<KeltoLocation> locations;
    locations.reserve(exactPlaces.size());
    for (const Place& place : exactPlaces) {
        std::string relative;
        relative.reserve(place.prefix.size() + identifier.size() + place.suffix.size());
        relative.append(place.prefix).append(identifier).append(place.suffix);
        locations.push_back({std::move(relative), place.category});
    }
    return locations;
}

bool KeltoLocation::removableAt(std::string_view identifier, KeltoCategory category, const Url& home,
                                const Url& url) {
    for (const KeltoLocation& location : exact(identifier)) {
        // Web data has two rows, so a path mismatch on the first must not end the search. An
        // invalid identifier gives no rows and therefore false.
        if (location.category == category && location.removable() &&
            home.appendingPath(location.relative).path() == url.path()) {
            return true;
        }
    }
    return false;
}

} // namespace ostrel
