/*
 * Answers questions about running processes by reading a procfs-style folder: which identifiers
 * exist, and the real user, executable and working directory of one of them. The answers come from
 * four callables that share the folder's path and the system-call table, and each call reads the
 * folder anew, so a process seen in one answer may be gone by the next. A failed lookup comes back
 * as an empty optional, not as an exception for a file that could not be read.
 */
#include "OstrelPlatform/ProcessList.hpp"

#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/SystemCalls.hpp"

#include <charconv>
#include <fcntl.h>
#include <memory>
#include <string_view>

namespace ostrel::platform {
namespace {

// A status file is a few kilobytes; anything far larger is not one.
constexpr std::size_t statusLimit = 64 * 1024;
constexpr std::string_view deletedSuffix = " (deleted)";

// Accepts plain decimal names without a leading zero, so "1" and "4321" pass while "self", "007"
// and "12a" do not.
bool isProcessName(std::string_view name, pid_t& pid) {
    if (name.empty() || name.size() > 10 || name.front() < '1' || name.front() > '9') {
        return false;
    }
    // Ten digits can still exceed the type: with a 32-bit pid_t, 9999999999 makes from_chars
    // report an out-of-range error. The end check refuses names with trailing characters.
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc() && end == name.data() + name.size() && pid > 0;
}

// The real user identifier from the "Uid:" line: real, effective, saved and file-system user.
std::optional<uid_t> realUserIn(std::string_view status) {
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view line = status.substr(at, end - at);
        // Set before the prefix test, because the continue below would otherwise look at the same
        // line for ever.
        at = end + 1;
        if (!line.starts_with("Uid:")) {
            continue;
        }
        line.remove_prefix(4);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(start);
        uid_t uid = 0;
        auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), uid);
        // The number has to end at a blank or at the end of the line: "1000\t1000" gives 1000,
        // while "1000x" gives nothing.
        if (error != std::errc() || (stop != line.data() + line.size() && *stop != ' ' && *stop != '\t')) {
            return std::nullopt;
        }
        return uid;
    }
    return std::nullopt;
}

// Reads one link of a process folder and accepts only an absolute target.
std::optional<std::string> linkOf(const SystemCalls& calls, const std::string& root, pid_t pid,
                                  const char* name, bool stripDeleted) {
    std::string target;
    std::string path = root + "/" + std::to_string(pid) + "/" + name;
    if (calls.readlinkat(AT_FDCWD, path.c_str(), target) != 0 || target.empty() || target.front() != '/') {
        return std::nullopt; // a kernel thread, a process of another user, or "pipe:[…]"-like targets
    }
    // The kernel appends this suffix when the file behind the link has been removed, so
    // "/usr/bin/tool (deleted)" becomes "/usr/bin/tool". A file whose real name ends that way is
    // shortened as well.
    if (stripDeleted && target.size() > deletedSuffix.size() && target.ends_with(deletedSuffix)) {
        target.resize(target.size() - deletedSuffix.size());
    }
    return target;
}

} // namespace

ProcessList ProcessList::procfs(std::string root) {
    auto calls = SystemCalls::system();
    // The callables hold their own copies of these handles, so they stay usable after this
    // function returns.
    auto shared = std::make_shared<const std::string>(std::move(root));
    ProcessList list;
    list.identifiers = [calls, shared]() -> std::optional<std::vector<pid_t>> {
        Descriptor folder;
        if (openAt(*calls, AT_FDCWD, *shared, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, folder) != 0) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        if (calls->listFolder(folder.get(), names) != 0) {
            // An empty optional means that the listing failed, which callers can tell from a
            // listing without processes.
            return std::nullopt;
        }
        std::vector<pid_t> pids;
        for (const std::string& name : names) {
            pid_t pid = 0;
            if (isProcessName(name, pid)) {
                pids.push_back(pid);
            }
        }
        return pids;
    };
    list.realUser = [calls, shared](pid_t pid) -> std::optional<uid_t> {
        // A process can end between the listing and this read, so a read error counts as an
        // unknown user.
        try {
            std::string path = *shared + "/" + std::to_string(pid) + "/status";
            return realUserIn(readFileBounded(*calls, Url::file(path), statusLimit).data);
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    list.executable = [calls, shared](pid_t pid) { return linkOf(*calls, *shared, pid, "exe", true); };
    list.workingDirectory = [calls, shared](pid_t pid) { return linkOf(*calls, *shared, pid, "cwd", false); };
    return list;
}

ProcessList ProcessList::system() {
    return procfs("/proc");
}

} // namespace ostrel::platform
