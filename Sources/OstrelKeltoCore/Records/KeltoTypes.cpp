/*
 * Converts the Kelto enumerations to text and back, and answers small questions about
 * applications, catalogs, candidates, reviews and records. Reading text back has no table of its
 * own: each fromRawValue tries the listed cases and compares what rawValue returns, so both
 * directions share one set of strings. The title functions give separate display wording that is
 * not parsed here. A candidate's matchesSelection relies on the application comparison for its
 * owner, and its group is derived from ownership and consent on each call rather than stored. The
 * methods are const and leave their objects unchanged.
 */
#include "OstrelKeltoCore/KeltoTypes.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelPlatform/Text.hpp"

namespace ostrel {
namespace {

// The match is exact, letter case included: "webData" finds its case, while "webdata" or an empty
// string gives nullopt. An enumerator missing from the array passed in could still be written by
// rawValue but would not be read back, so a new case belongs in both places.
template <class Enumeration, std::size_t N>
std::optional<Enumeration> lookUp(const std::array<Enumeration, N>& cases, std::string_view raw) {
    for (Enumeration value : cases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(KeltoCategory category) {
    switch (category) {
    case KeltoCategory::application:
        return "application";
    case KeltoCategory::cache:
        return "cache";
    case KeltoCategory::log:
        return "log";
    case KeltoCategory::preferences:
        return "preferences";
    case KeltoCategory::savedState:
        return "savedState";
    case KeltoCategory::developer:
        return "developer";
    case KeltoCategory::retained:
        return "retained";
    case KeltoCategory::support:
        return "support";
    case KeltoCategory::container:
        return "container";
    case KeltoCategory::groupContainer:
        return "groupContainer";
    case KeltoCategory::webData:
        return "webData";
    case KeltoCategory::cookie:
        return "cookie";
    case KeltoCategory::scripts:
        return "scripts";
    case KeltoCategory::launchAgent:
        return "launchAgent";
    }
    // Reached only when the value is none of the enumerators, for example after a bad cast.
    // Leaving out a default label lets the compiler warn when a new enumerator has no string.
    return {};
}

// Display text, not a key: retained is shown as "Data kept" but read back only from "retained".
std::string_view title(KeltoCategory category) {
    switch (category) {
    case KeltoCategory::application:
        return "Application";
    case KeltoCategory::cache:
        return "Cache";
    case KeltoCategory::log:
        return "Logs";
    case KeltoCategory::preferences:
        return "Preferences";
    case KeltoCategory::savedState:
        return "Saved state";
    case KeltoCategory::developer:
        return "Developer files";
    case KeltoCategory::retained:
        return "Data kept";
    case KeltoCategory::support:
        return "App data";
    case KeltoCategory::container:
        return "Sandbox container";
    case KeltoCategory::groupContainer:
        return "Group container";
    case KeltoCategory::webData:
        return "Web data";
    case KeltoCategory::cookie:
        return "Cookies";
    case KeltoCategory::scripts:
        return "App scripts";
    case KeltoCategory::launchAgent:
        return "Background agent";
    }
    return {};
}

std::string_view rawValue(KeltoOwnership ownership) {
    switch (ownership) {
    case KeltoOwnership::exclusive:
        return "exclusive";
    case KeltoOwnership::shared:
        return "shared";
    case KeltoOwnership::uncertain:
        return "uncertain";
    }
    return {};
}

std::string_view rawValue(KeltoDataKind kind) {
    switch (kind) {
    case KeltoDataKind::generated:
        return "generated";
    case KeltoDataKind::application:
        return "application";
    case KeltoDataKind::settings:
        return "settings";
    case KeltoDataKind::personal:
        return "personal";
    }
    return {};
}

// These raw values are capitalized and may hold a space, unlike the other enumerations, so
// "Personal Data" parses and "personalData" does not.
std::string_view rawValue(KeltoReviewGroup group) {
    switch (group) {
    case KeltoReviewGroup::exclusive:
        return "Exclusive";
    case KeltoReviewGroup::personalData:
        return "Personal Data";
    case KeltoReviewGroup::shared:
        return "Shared";
    case KeltoReviewGroup::uncertain:
        return "Uncertain";
    }
    return {};
}

std::string_view rawValue(KeltoRecordState state) {
    switch (state) {
    case KeltoRecordState::prepared:
        return "prepared";
    case KeltoRecordState::staged:
        return "staged";
    case KeltoRecordState::trashed:
        return "trashed";
    case KeltoRecordState::restored:
        return "restored";
    case KeltoRecordState::failed:
        return "failed";
    case KeltoRecordState::needsAttention:
        return "needsAttention";
    }
    return {};
}

// The wording can differ widely from the raw value: staged reads "Recovery available" and failed
// reads "Skipped".
std::string_view title(KeltoRecordState state) {
    switch (state) {
    case KeltoRecordState::prepared:
        return "Preparing";
    case KeltoRecordState::staged:
        return "Recovery available";
    case KeltoRecordState::trashed:
        return "In Trash";
    case KeltoRecordState::restored:
        return "Restored";
    case KeltoRecordState::failed:
        return "Skipped";
    case KeltoRecordState::needsAttention:
        return "Needs attention";
    }
    return {};
}

template <> std::optional<KeltoCategory> fromRawValue<KeltoCategory>(std::string_view raw) {
    return lookUp(allKeltoCategories, raw);
}
template <> std::optional<KeltoOwnership> fromRawValue<KeltoOwnership>(std::string_view raw) {
    return lookUp(allKeltoOwnerships, raw);
}
template <> std::optional<KeltoDataKind> fromRawValue<KeltoDataKind>(std::string_view raw) {
    return lookUp(allKeltoDataKinds, raw);
}
template <> std::optional<KeltoReviewGroup> fromRawValue<KeltoReviewGroup>(std::string_view raw) {
    return lookUp(allKeltoReviewGroups, raw);
}
template <> std::optional<KeltoRecordState> fromRawValue<KeltoRecordState>(std::string_view raw) {
    return lookUp(allKeltoRecordStates, raw);
}

// Any one of the three tests is enough. The prefix is compared in lower case, so "Com.Apple.Mail"
// matches, and its final dot keeps "com.applesauce" out.
bool KeltoApplication::isProtected() const {
    return platform::lowercased(identifier).starts_with("com.apple.") ||
           identifier == keltoBundleIdentifier || keltoContains("/Applications/Utilities", url.path());
}

// Holds only if both describe the same bundle in the same state. The bundle's stamp needs just the
// same identity, but infoStamp must be equal in full, so a bundle updated in place can fail here
// although its path is unchanged.
bool KeltoApplication::matchesSelection(const KeltoApplication& other) const {
    return url.standardized().path() == other.url.standardized().path() && stamp.sameIdentity(other.stamp) &&
           infoStamp == other.infoStamp && identifier == other.identifier && signature == other.signature;
}

// Applications come first, then references, with duplicates kept. Callers count entries per
// identifier, so removing repeats here would change their ownership decisions.
std::vector<KeltoAppReference> KeltoCatalog::identities() const {
    std::vector<KeltoAppReference> out;
    out.reserve(applications.size() + references.size());
    for (const KeltoApplication& app : applications) {
        out.push_back(KeltoAppReference{app.name, app.identifier, app.groups});
    }
    out.insert(out.end(), references.begin(), references.end());
    return out;
}

// Shared and uncertain ownership decide the group alone; personal consent matters only for
// exclusive items.
KeltoReviewGroup KeltoCandidate::group() const {
    switch (ownership) {
    case KeltoOwnership::shared:
        return KeltoReviewGroup::shared;
    case KeltoOwnership::uncertain:
        return KeltoReviewGroup::uncertain;
    case KeltoOwnership::exclusive:
        break;
    }
    return needsPersonalConsent() ? KeltoReviewGroup::personalData : KeltoReviewGroup::exclusive;
}

// Any doubt gives false. Items that are not selectable never match, not even themselves.
bool KeltoCandidate::matchesSelection(const KeltoCandidate& other) const {
    if (!selectable || !other.selectable || category != other.category || ownership != other.ownership ||
        dataKind != other.dataKind || url.standardized().path() != other.url.standardized().path()) {
        return false;
    }
    // The digest covers a change of content and the root stamp a replaced entry; without a tree on
    // both sides there is nothing to compare.
    if (!tree || !other.tree || tree->root != other.tree->root || tree->digest != other.tree->digest) {
        return false;
    }
    // The parent folder needs only the same identity, so the comparison does not demand fully
    // equal stamps for it.
    if (!parent || !other.parent || !parent->sameIdentity(*other.parent)) {
        return false;
    }
    // One owner present and the other absent is a mismatch. Two absent owners agree, which the
    // last line lets through.
    if (owner.has_value() != other.owner.has_value()) {
        return false;
    }
    return !owner || owner->matchesSelection(*other.owner);
}

// The first application item decides: if it has no owner the result is empty, even when a later
// item has one.
std::optional<KeltoApplication> KeltoReview::application() const {
    for (const KeltoCandidate& item : items) {
        if (item.category == KeltoCategory::application) {
            return item.owner;
        }
    }
    return std::nullopt;
}

// For staged and needsAttention the Trash location wins and the staged one is the fallback. In
// other states the staged location is not offered, so the result may be empty.
std::optional<Url> KeltoRecord::recoveryURL() const {
    if (state == KeltoRecordState::staged || state == KeltoRecordState::needsAttention) {
        return trashURL ? trashURL : std::optional<Url>(stagedURL);
    }
    return trashURL;
}

} // namespace ostrel
