#pragma once

#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The bundle identifier of this application.
inline constexpr std::string_view keltoBundleIdentifier = "com.ostrel.kelto";

enum class KeltoCategory {
    application,
    cache,
    log,
    preferences,
    savedState,
    developer,
    retained,
    support,
    container,
    groupContainer,
    webData,
    cookie,
    scripts,
    launchAgent
};
enum class KeltoOwnership { exclusive, shared, uncertain };
enum class KeltoDataKind { generated, application, settings, personal };
enum class KeltoReviewGroup { exclusive, personalData, shared, uncertain };
enum class KeltoRecordState { prepared, staged, trashed, restored, failed, needsAttention };
/// The three buckets of the review views; defined with its operations in KeltoPresentation.hpp.
enum class KeltoDisposition;

inline constexpr std::array<KeltoCategory, 14> allKeltoCategories = {
    KeltoCategory::application,    KeltoCategory::cache,      KeltoCategory::log,
    KeltoCategory::preferences,    KeltoCategory::savedState, KeltoCategory::developer,
    KeltoCategory::retained,       KeltoCategory::support,    KeltoCategory::container,
    KeltoCategory::groupContainer, KeltoCategory::webData,    KeltoCategory::cookie,
    KeltoCategory::scripts,        KeltoCategory::launchAgent};
inline constexpr std::array<KeltoOwnership, 3> allKeltoOwnerships = {
    KeltoOwnership::exclusive, KeltoOwnership::shared, KeltoOwnership::uncertain};
inline constexpr std::array<KeltoDataKind, 4> allKeltoDataKinds = {
    KeltoDataKind::generated, KeltoDataKind::application, KeltoDataKind::settings, KeltoDataKind::personal};
inline constexpr std::array<KeltoReviewGroup, 4> allKeltoReviewGroups = {
    KeltoReviewGroup::exclusive, KeltoReviewGroup::personalData, KeltoReviewGroup::shared,
    KeltoReviewGroup::uncertain};
inline constexpr std::array<KeltoRecordState, 6> allKeltoRecordStates = {
    KeltoRecordState::prepared, KeltoRecordState::staged, KeltoRecordState::trashed,
    KeltoRecordState::restored, KeltoRecordState::failed, KeltoRecordState::needsAttention};

/// Stored raw values ("savedState", "Personal Data", "needsAttention", …).
std::string_view rawValue(KeltoCategory category);
std::string_view rawValue(KeltoOwnership ownership);
std::string_view rawValue(KeltoDataKind kind);
std::string_view rawValue(KeltoReviewGroup group);
std::string_view rawValue(KeltoRecordState state);

/// The case whose raw value equals the text exactly; nothing for any other text.
template <class Enumeration> std::optional<Enumeration> fromRawValue(std::string_view raw);
template <> std::optional<KeltoCategory> fromRawValue<KeltoCategory>(std::string_view raw);
template <> std::optional<KeltoOwnership> fromRawValue<KeltoOwnership>(std::string_view raw);
template <> std::optional<KeltoDataKind> fromRawValue<KeltoDataKind>(std::string_view raw);
template <> std::optional<KeltoReviewGroup> fromRawValue<KeltoReviewGroup>(std::string_view raw);
template <> std::optional<KeltoRecordState> fromRawValue<KeltoRecordState>(std::string_view raw);

/// Display texts ("Saved state", "Recovery available", …).
std::string_view title(KeltoCategory category);
std::string_view title(KeltoRecordState state);
/// The display identifier of a review group: its raw value.
inline std::string_view displayIdentifier(KeltoReviewGroup group) {
    return rawValue(group);
}

/// One inspected application bundle.
struct KeltoApplication {
    Url url;
    std::string name;
    std::string identifier;
    std::string version;
    bool running = false;
    KeltoStamp stamp;     // the bundle
    KeltoStamp infoStamp; // its information property list
    std::optional<std::string> signature;
    std::vector<std::string> groups;
    std::string infoRelativePath = "Contents/Info.plist";

    /// Identifier for lists: the URL's path.
    const std::string& id() const { return url.path(); }

    /// `protected`: an Apple application (identifier beginning with "com.apple." in any letter
    /// case), this application itself (exact identifier), or anything in "/Applications/Utilities".
    /// Such an application can be reviewed but never selected.
    bool isProtected() const;

    /// Still the application the user selected: equal standardized paths, the same identity of the
    /// bundle, an unchanged property list (all nine stamp fields), the same identifier and the same
    /// signature (both absent or equal).
    bool matchesSelection(const KeltoApplication& other) const;
};

/// One entry the inventory walk could not inspect.
struct KeltoInventoryIssue {
    Url url;
    std::string reason;

    const std::string& id() const { return url.path(); }
};

/// A game-launcher shortcut found among the applications.
struct KeltoAppShortcut {
    Url url;
    std::string provider;

    const std::string& id() const { return url.path(); }
    /// The last path component without its extension.
    std::string name() const { return url.deletingPathExtension().lastPathComponent(); }
};

/// The name, identifier and groups of an application, also one reached only through a link.
struct KeltoAppReference {
    std::string name;
    std::string identifier;
    std::vector<std::string> groups;
};

/// The result of the inventory walk.
struct KeltoCatalog {
    std::vector<KeltoApplication> applications;
    bool incomplete = false;
    std::vector<KeltoInventoryIssue> issues;
    std::vector<KeltoAppShortcut> shortcuts;
    std::vector<KeltoAppReference> references;

    /// One reference per application, in order, followed by `references`.
    std::vector<KeltoAppReference> identities() const;
};

/// One review item.
struct KeltoCandidate {
    Uuid id;
    Url url;
    std::string appName;
    KeltoCategory category = KeltoCategory::cache;
    std::uint64_t bytes = 0;
    bool selectable = false;
    std::string reason;
    std::optional<KeltoApplication> owner;
    std::optional<Url> project;
    std::optional<KeltoTree> tree;
    std::optional<KeltoStamp> parent;
    std::optional<KeltoStamp> projectManifest;
    KeltoOwnership ownership = KeltoOwnership::uncertain;
    KeltoDataKind dataKind = KeltoDataKind::generated;
    std::vector<std::string> evidence;
    std::vector<std::string> relatedApps;
    bool sizeKnown = false;
    bool sizeComplete = false;
    std::optional<KeltoObservedApp> orphan; // the remembered application of a leftover

    /// Settings and personal data move only when the user includes them explicitly.
    bool needsPersonalConsent() const {
        return dataKind == KeltoDataKind::settings || dataKind == KeltoDataKind::personal;
    }
    /// Shared and uncertain ownership give their groups; exclusive items that need personal
    /// consent are Personal Data, the others Exclusive.
    KeltoReviewGroup group() const;
    /// Kept when not selectable, else personal when it needs consent, else removable.
    KeltoDisposition disposition() const; // in KeltoPresentation.cpp

    /// Still the item the user selected: both selectable; the same category, ownership and data
    /// kind; equal standardized paths; both trees present with equal root stamps and digests; both
    /// parents present with the same identity; owners both absent or both present and matching.
    bool matchesSelection(const KeltoCandidate& other) const;
};

/// One analysis result.
struct KeltoReview {
    Uuid id;
    std::string title;
    Date created;
    std::vector<KeltoCandidate> items;
    bool incomplete = false;

    /// The owner of the first application item; nothing when there is none.
    std::optional<KeltoApplication> application() const;
};

/// One entry of the recovery journal.
struct KeltoRecord {
    Uuid id;
    Uuid operationID;
    Url originalURL;
    std::string appName;
    KeltoCategory category = KeltoCategory::cache;
    std::uint64_t bytes = 0;
    Date created;
    KeltoRecordState state = KeltoRecordState::prepared;
    std::string message;
    std::optional<Url> trashURL;
    Url stagedURL;
    KeltoStamp originalParent;
    KeltoTree tree;

    /// Staged or trashed.
    bool canRestore() const {
        return state == KeltoRecordState::staged || state == KeltoRecordState::trashed;
    }
    /// Staged and needs-attention records: the Trash location when known, else the staging
    /// location. Every other state: the Trash location, which may be absent.
    std::optional<Url> recoveryURL() const;

    friend bool operator==(const KeltoRecord&, const KeltoRecord&) = default;
};

} // namespace ostrel
