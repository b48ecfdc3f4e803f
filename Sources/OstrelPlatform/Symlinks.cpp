/*
 * Resolves the symbolic links in a file URL one path component at a time. A queue holds the
 * components still to walk, and a resolved prefix grows from "/" as they are taken off the front.
 * A link's target is split and put back at the front of the queue, so links and ".." inside a
 * target are handled like the rest. Components that don't exist are appended as plain text, and a
 * walk that can't be finished returns the URL's standardized form.
 */
#include "OstrelPlatform/Symlinks.hpp"

#include "OstrelPlatform/FileStatus.hpp"

#include <deque>
#include <string>
#include <unistd.h>

namespace ostrel::platform {
namespace {

// The limit covers the whole walk, not one component, so a loop such as a -> b -> a stops at the
// 41st link.
constexpr int maxLinkHops = 40;

// Leading, doubled and trailing slashes add nothing: "/a//b/" yields "a", "b". The parts keep
// their order at either end of the queue.
void pushComponents(std::deque<std::string>& pending, const std::string& path, bool front) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    if (front) {
        pending.insert(pending.begin(), parts.begin(), parts.end());
    } else {
        pending.insert(pending.end(), parts.begin(), parts.end());
    }
}

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

} // namespace

Url resolvingSymlinks(const Url& url) {
    if (!url.isFile()) {
        return url;
    }
    std::string base = url.path();
    if (base.empty() || base.front() != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return url.standardized();
        }
        base = std::string(cwd) + "/" + base;
    }
    std::deque<std::string> pending;
    pushComponents(pending, base, false);
    std::string resolved = "/";
    int hops = 0;
    bool missing = false; // once a component is missing, nothing below it can be a link
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            resolved = parentOf(resolved);
            continue;
        }
        std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
        if (!missing) {
            FileStatus status;
            if (lstatPath(candidate, status) != 0) {
                missing = true;
            } else if (status.isLink()) {
                if (++hops > maxLinkHops) {
                    return url.standardized();
                }
                // One byte more than the reported size, so a completely filled buffer shows that
                // the target may have been cut. A reported size of 0 gets 257 bytes.
                std::string target(static_cast<std::size_t>(status.size > 0 ? status.size : 256) + 1, '\0');
                ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
                if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
                    return url.standardized();
                }
                target.resize(static_cast<std::size_t>(n));
                // A relative target continues from the folder holding the link, because `resolved`
                // doesn't include the link's own name yet. With /a/l -> ../b, `resolved` is "/a",
                // ".." takes it to "/", and the result is /b.
                if (!target.empty() && target.front() == '/') {
                    resolved.assign(1, '/');
                }
                pushComponents(pending, target, true);
                continue;
            }
        }
        resolved = std::move(candidate);
    }
    return Url::file(resolved);
}

} // namespace ostrel::platform
