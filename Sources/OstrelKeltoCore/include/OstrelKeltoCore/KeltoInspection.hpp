#pragma once

#include "OstrelKeltoCore/KeltoActivity.hpp"
#include "OstrelKeltoCore/KeltoProbe.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/CodeSigningRoots.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/ProcessList.hpp"
#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The information property list of a bundle as `KeltoInspect::appMetadata` read it.
struct KeltoMetadata {
    /// "Contents/Info.plist", or "Info.plist" for a flat bundle without a "Contents" entry.
    std::string relative;
    /// The property list's stamp, read before the file was read.
    KeltoStamp stamp;
    /// The parsed top level, always a dictionary.
    platform::PropertyList values;

    const platform::PropertyDictionary& dictionary() const { return *values.asDictionary(); }
    /// The text of a top-level key, when it is present and is text.
    std::optional<std::string> text(std::string_view key) const { return values.string(key); }
    /// The bundle identifier, when the dictionary is not empty and holds it as text.
    std::optional<std::string> identifier() const {
        return dictionary().empty() ? std::nullopt : text("CFBundleIdentifier");
    }
};

/// Whether a bounded read of a stamped file failed because something else is at the name now.
inline bool replacedSinceStamp(platform::FileStep step) {
    return step == platform::FileStep::changed || step == platform::FileStep::link ||
           step == platform::FileStep::notRegular;
}

/// The file-system reads of an inspection: the stamp reader and the table through which files are
/// opened and read. The defaults read the real file system; tests substitute them to reach states
/// that Linux cannot produce (cloud-only entries) and changes between two reads.
struct KeltoInspectReads {
    KeltoStampReader readStamp = &KeltoStamp::read;
    std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::system();
};

/// The read-only inspection of application bundles, running processes, project folders and game
/// launcher shortcuts. Nothing here creates, changes or moves anything, and no link is followed on
/// the way to a file that is read. Every operation is synchronous, keeps no state and may be called
/// from any thread.
struct KeltoInspect {
    KeltoInspect() = delete;

    /// (bundle URL, expected identifier) → the signature text, absent when unsigned or unverified.
    using SignatureOperation = std::function<std::optional<std::string>(const Url&, const std::string&)>;
    /// (bundle URL, expected identifier) → the application groups the signature grants.
    using GroupsOperation = std::function<std::vector<std::string>(const Url&, const std::string&)>;

    /// The size bounds of the property lists read here.
    static constexpr std::int64_t metadataLimit = 1'048'576;
    static constexpr std::size_t groupLimit = 64;
    static constexpr std::size_t identifierLimit = 180;

    // ---- identifiers and bundles ----

    /// A valid bundle or app-group identifier: at most 180 characters; split at every "." at least
    /// two pieces, none empty; an ASCII letter or digit first, then only ASCII letters, digits, "_",
    /// "." and "-".
    static bool validIdentifier(std::string_view text);

    /// The valid identifiers of a list, without duplicates, in ascending code-point order, at most
    /// the first 64.
    static std::vector<std::string> filteredGroups(const std::vector<std::string>& groups);

    /// The parse step of `appMetadata`: the top-level dictionary of an XML or binary property list
    /// of at most `metadataLimit` bytes; nothing for anything else.
    static std::optional<platform::PropertyList> metadataValues(std::string_view bytes);

    /// Reads a bundle's information property list ("Contents/Info.plist", or "Info.plist" at the top
    /// of a bundle without a "Contents" entry). The file must be free of links, a regular file of 1
    /// to 1,048,576 bytes, the same file as its stamp while it is read, a property list whose top
    /// level is a dictionary, and unchanged afterwards. Throws `KeltoFailure`, or the stamp reader's
    /// failure.
    static KeltoMetadata appMetadata(const Url& bundle, const KeltoInspectReads& reads = {});

    /// The Base64 text of the code directory hash of the bundle's main executable, when its
    /// embedded signature is valid (a CMS signature with a certificate chain up to one of the
    /// vendor's roots, or ad hoc) and its identifier equals `identifier`. Never throws.
    static std::optional<std::string> signature(const Url& bundle, const std::string& identifier);
    /// The same with the chain of a CMS signature ending in one of `roots`.
    static std::optional<std::string> signatureUnder(const Url& bundle, const std::string& identifier,
                                                     const platform::CodeSigningRoots& roots);

    /// The application groups of the same signature's entitlements, filtered; empty on any failure.
    /// Never throws.
    static std::vector<std::string> groups(const Url& bundle, const std::string& identifier);
    /// The same with the chain of a CMS signature ending in one of `roots`.
    static std::vector<std::string> groupsUnder(const Url& bundle, const std::string& identifier,
                                                const platform::CodeSigningRoots& roots);

    /// Inspects one candidate application bundle below the scope's application roots: location,
    /// folder, property list, identifier, signature, groups (only when signed) and an unchanged
    /// bundle and property list at the end. Throws `KeltoFailure` with the first failing check's
    /// sentence, or the stamp reader's failure.
    static KeltoApplication application(const Url& candidate, const KeltoScope& scope,
                                        const KeltoActivity& activity, const SignatureOperation& signatureOf,
                                        const GroupsOperation& groupsOf, const KeltoInspectReads& reads = {});

    /// The name, identifier and groups of a signed application reached through a link whose name
    /// ends in ".app". Throws `KeltoFailure`, or the stamp reader's failure.
    static KeltoAppReference appReference(const Url& link, const SignatureOperation& signatureOf,
                                          const GroupsOperation& groupsOf,
                                          const KeltoInspectReads& reads = {});

    // ---- processes and projects ----

    /// A snapshot of the current user's running processes: their executables, their working folders
    /// and the bundle identifiers of the applications they run from. Never throws; a process list
    /// that cannot be read gives the unavailable snapshot, which blocks everything.
    static KeltoActivity liveActivity();
    static KeltoActivity liveActivity(const platform::ProcessList& processes,
                                      const KeltoInspectReads& reads = {});

    /// Whether a folder may be reviewed as a developer project: not the root or the home folder, not
    /// in system folders, the application roots or the home's Library, not in a bundle and not
    /// hidden. Tests the path exactly as given.
    static bool allowedProject(const Url& folder, const KeltoScope& scope);

    // ---- game-launcher shortcuts ----

    /// Recognises a folder that is exactly the minimal Steam shortcut: six entries, a fixed
    /// property list and a three-line launcher script. Throws `KeltoFailure`, the stamp reader's
    /// failure or a read error.
    static KeltoAppShortcut steamShortcut(const Url& folder, const KeltoInspectReads& reads = {});

    /// The property-list check of a Steam shortcut, on the file's bytes.
    static bool steamShortcutPlist(std::string_view bytes);
    /// The launcher-script check of a Steam shortcut, on the bytes of "run.sh".
    static bool minimalSteamLauncher(std::string_view script);
};

} // namespace ostrel
