/*
 * Answers two questions about the running process: where its user's home is, from HOME or else the
 * account's entry, and which executable it runs, by asking ProcessList for its own process id.
 */
#include "OstrelPlatform/UserAccount.hpp"

#include "OstrelPlatform/ProcessList.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace ostrel::platform {
namespace {

bool absolute(const char* text) {
    return text != nullptr && text[0] == '/';
}

} // namespace

std::optional<std::string> userHomeFolder() {
    // As everywhere on this platform, an absolute HOME names the home; the account's entry only
    // when it is not set.
    const char* home = std::getenv("HOME");
    if (absolute(home)) {
        return std::string(home);
    }
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit, hence the default size.
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    // Doubling is bounded: from 16384 bytes, the eighth try has 2 MiB.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (code == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (code == 0 && found != nullptr && absolute(found->pw_dir)) {
            // pw_dir points into buffer, so it is copied before that is released.
            return std::string(found->pw_dir);
        }
        break;
    }
    return std::nullopt;
}

std::optional<std::string> runningExecutable() {
    return ProcessList::system().executable(::getpid());
}

} // namespace ostrel::platform
