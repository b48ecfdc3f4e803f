// The stored observation file as a document, and the invariants of its entries.
#include "Service/KeltoObservationStore.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Records/KeltoCoding.hpp"

#include <algorithm>

namespace ostrel {
namespace {

// Lowercased first, so "COM.Apple.Mail" matches too. The final dot of the prefix matters:
// "com.applet.tool" is not taken for an Apple identifier.
bool isAppleIdentifier(const std::string& identifier) {
    return platform::lowercased(identifier).starts_with("com.apple.");
}

} // namespace

bool KeltoObservationStore::accepts(const KeltoObservedApp& app, const KeltoScope& scope) {
    if (!KeltoInspect::validIdentifier(app.identifier) || app.signature.empty() ||
        app.groups.size() > maxGroups) {
        return false;
    }
    for (const std::string& group : app.groups) {
        if (!KeltoInspect::validIdentifier(group)) {
            return false;
        }
    }
    // The extension is compared without ASCII case, so "Tool.APP" passes.
    if (!app.url.isFile() || platform::asciiLowercased(app.url.pathExtension()) != "app") {
        return false;
    }
    // The folder test uses the standardized path, and the inequality below rules out an
    // application folder itself, so only something beneath it counts.
    const std::string path = app.url.standardized().path();
    const bool inside =
        std::any_of(scope.applications.begin(), scope.applications.end(),
                    [&](const Url& root) { return keltoContains(root.path(), path) && path != root.path(); });
    return inside && !isAppleIdentifier(app.identifier) && app.identifier != keltoBundleIdentifier;
}

std::vector<KeltoObservedApp> KeltoObservationStore::read(std::string_view bytes, const KeltoScope& scope) {
    KeltoObservations document;
    try {
        document = decodeObservations(keltoParseJson(bytes));
    } catch (const KeltoDecodingError&) {
        throw KeltoFailure(KeltoFailureKind::observationsDamaged);
    }
    // The version and the count are settled before any entry is examined.
    if (document.version != KeltoObservations::currentVersion || document.apps.size() > maxApps) {
        throw KeltoFailure(KeltoFailureKind::observationsDamaged);
    }
    for (const KeltoObservedApp& app : document.apps) {
        // Entries are judged against the scope passed in now, so a single one outside its
        // application folders refuses the whole file.
        if (!accepts(app, scope)) {
            throw KeltoFailure(KeltoFailureKind::observationsDamaged);
        }
    }
    // A member of a local is not moved implicitly on return; without `std::move` the list would be
    // copied.
    return std::move(document.apps);
}

} // namespace ostrel
