#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel::platform {

/// The running processes as the kernel lists them, read one fact at a time so that a caller asks
/// about a process's executable and working folder only after it decided the process concerns it.
/// Every member may be called from any thread; a process that ended between two calls simply has
/// no answer. Tests build a table of their own, or read a folder laid out like `/proc`.
struct ProcessList {
    /// The identifiers of all processes (not of their threads), in the kernel's order; nothing
    /// when the list cannot be read.
    std::function<std::optional<std::vector<pid_t>>()> identifiers;
    /// The real user identifier of a process (the first value of its "Uid:" status line).
    std::function<std::optional<uid_t>(pid_t)> realUser;
    /// The absolute path of the executable a process runs; a " (deleted)" the kernel appends for
    /// an executable removed since it started is taken off.
    std::function<std::optional<std::string>(pid_t)> executable;
    /// The absolute path of a process's working folder.
    std::function<std::optional<std::string>(pid_t)> workingDirectory;

    /// The list of the running system, read from "/proc".
    static ProcessList system();
    /// The same reader over a folder laid out like "/proc": numeric folders holding a "status"
    /// file and the links "exe" and "cwd".
    static ProcessList procfs(std::string root);
};

} // namespace ostrel::platform
