/*
 * Fixes the folders the service works with: home, application roots, state folder, its own bundle
 * and the Trash. The standard scope takes them from the user database, the running executable and
 * the platform's Trash lookup, and the constructor brings them into a uniform form so that later
 * comparisons can work on path text.
 */
#include "OstrelKeltoCore/KeltoScope.hpp"

#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/Trash.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace ostrel {
namespace {

Url resolved(const Url& url) {
    return platform::resolvingSymlinks(url.standardized()).standardized();
}

bool absolute(const char* text) {
    return text != nullptr && text[0] == '/';
}

/// The real user's home folder from the user database; `$HOME` only when the database has no
/// answer, and the root folder when neither has one.
Url userHome() {
    // sysconf gives -1 when it has no suggestion; the buffer then starts at 16384 bytes.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the record did not fit. Doubling from 16384 reaches 2097152 bytes on the
        // eighth and last attempt; after that $HOME is consulted.
        if (code == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (code == 0 && found != nullptr && absolute(found->pw_dir)) {
            return Url::file(found->pw_dir);
        }
        break;
    }
    const char* home = std::getenv("HOME");
    return Url::file(absolute(home) ? home : "/");
}

/// The ".app" folder holding the running executable, else the executable's folder.
Url runningBundle() {
    std::string target(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    // readlink does not report truncation, so a result that fills the buffer may be cut short and
    // is not used.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return Url::file("/");
    }
    target.resize(static_cast<std::size_t>(length));
    Url executable = Url::file(target).standardized();
    Url folder = executable.deletingLastPathComponent();
    // Climbs to the nearest ".app": "/opt/X.app/bin/tool" gives "/opt/X.app", while
    // "/opt/bin/tool" gives "/opt/bin".
    for (Url at = folder; at.path() != "/"; at = at.deletingLastPathComponent()) {
        if (platform::asciiLowercased(at.pathExtension()) == "app") {
            return at;
        }
    }
    return folder;
}

} // namespace

// The state folder is standardized but its links are not resolved: ensureState has to prove it
// unlinked, and a resolved path would hide a link.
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
