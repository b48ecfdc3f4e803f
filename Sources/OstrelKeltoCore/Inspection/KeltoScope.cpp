/*
 * Settles the folders that the other code compares paths with and works in. The constructor
 * resolves links in each of them except the state folder, which is only standardized, and
 * `standard` supplies the values for the real user's account.
 */
#include "OstrelKeltoCore/KeltoScope.hpp"

#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "OstrelPlatform/UserAccount.hpp"

#include <string>

namespace ostrel {
namespace {

Url resolved(const Url& url) {
    return platform::resolvingSymlinks(url.standardized()).standardized();
}

/// The real user's home folder, the root folder when the system knows none.
Url userHome() {
    return Url::file(platform::userHomeFolder().value_or("/"));
}

/// The ".app" folder holding the running executable, else the executable's folder.
Url runningBundle() {
    auto executable = platform::runningExecutable();
    if (!executable) {
        return Url::file("/");
    }
    Url folder = Url::file(*executable).standardized().deletingLastPathComponent();
    // Climbs from the executable's folder, so the innermost bundle wins:
    // /Applications/A.app/Contents/MacOS/x gives /Applications/A.app. The root ends the climb and
    // is itself not tested.
    for (Url at = folder; at.path() != "/"; at = at.deletingLastPathComponent()) {
        if (platform::asciiLowercased(at.pathExtension()) == "app") {
            return at;
        }
    }
    return folder;
}

} // namespace

// In the initializers `home` is the parameter, not the member, so the default trash location is
// derived from the path as given and resolved afterwards.
KeltoScope::KeltoScope(const Url& home, const std::vector<Url>& applications, const Url& state,
                       const Url& selfApp, const std::optional<Url>& trash)
    : home(resolved(home)), state(state.standardized()), selfApp(resolved(selfApp)),
      trash(resolved(trash ? *trash : platform::homeTrashLocation(home, std::nullopt))) {
    this->applications.reserve(applications.size());
    for (const Url& root : applications) {
        this->applications.push_back(resolved(root));
    }
}

KeltoScope KeltoScope::standard() {
    Url home = userHome();
    return KeltoScope(home, {Url::file("/Applications"), home.appending("Applications")},
                      home.appendingPath("Library/Application Support/OstrelKelto"), runningBundle(),
                      platform::standardHomeTrash(home));
}

} // namespace ostrel
