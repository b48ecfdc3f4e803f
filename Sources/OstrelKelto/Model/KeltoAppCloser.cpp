/*
 * Asks the running instances of one application to quit with SIGTERM and waits for them to end.
 * close() first confirms the bundle's real path and identifier, then gathers a pidfd for each
 * matching process, and from there on signals and polls those handles without going back to
 * process numbers. Paths, identifiers, the process list and the waiting come from
 * KeltoAppCloserSystem, while pidfds and signals go straight to the kernel.
 */
#include "Model/KeltoAppCloser.hpp"

#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/UniqueFd.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

/// A process handle that stays with the process it was opened for, even after its number is reused.
platform::UniqueFd openPidfd(pid_t pid) {
    // On failure the call returns -1, which close() detects through get() before it uses the
    // handle.
    return platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool hasExited(const platform::UniqueFd& pidfd) {
    pollfd ready{pidfd.get(), POLLIN, 0};
    // A pidfd becomes readable when its process ends. The zero timeout makes this a check without
    // waiting, and a poll error counts as still running.
    return ::poll(&ready, 1, 0) > 0;
}

/// 0 when the signal was sent, otherwise the error number.
int sendTerminate(const platform::UniqueFd& pidfd) {
    // With no signal information passed, the kernel fills it in as it does for kill().
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGTERM, nullptr, 0) == 0) {
        return 0;
    }
    return errno;
}

// True for an empty list, so close() rules that case out before asking.
bool allExited(const std::vector<platform::UniqueFd>& instances) {
    for (const platform::UniqueFd& instance : instances) {
        if (!hasExited(instance)) {
            return false;
        }
    }
    return true;
}

} // namespace

KeltoAppCloserSystem KeltoAppCloserSystem::live() {
    KeltoAppCloserSystem system;
    system.processes = platform::ProcessList::system();
    system.realPath = [](const std::string& path) -> std::optional<std::string> {
        // realpath needs room for PATH_MAX bytes when the caller supplies the buffer.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            return std::nullopt;
        }
        return std::string(resolved);
    };
    system.bundleIdentifier = [](const Url& bundle) -> std::optional<std::string> {
        try {
            return KeltoInspect::appMetadata(bundle).identifier();
        } catch (...) {
            // No identifier can never equal the non-empty one close() compares it with, so an
            // unreadable bundle ends as missing.
            return std::nullopt;
        }
    };
    system.wait = [](const StorageCancellation& cancellation) {
        // In short steps, so a cancellation ends the wait early (it still counts as a whole one).
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(KeltoAppCloser::waitSeconds * 1000));
        // One wait is 0.25 × 1000 = 250 ms, slept in steps of 10 ms, so a cancellation is noticed
        // within about one step.
        while (!cancellation.isCancelled() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    return system;
}

KeltoAppCloser::KeltoAppCloser(KeltoAppCloserSystem system) : system_(std::move(system)) {}

KeltoAppCloseResult KeltoAppCloser::closeLive(const KeltoApplication& app,
                                              const StorageCancellation& cancellation) {
    // Built on the first call and shared by later ones; C++ makes that first construction
    // thread-safe.
    static const KeltoAppCloser live;
    return live.close(app, cancellation);
}

KeltoAppCloseResult KeltoAppCloser::close(const KeltoApplication& app,
                                          const StorageCancellation& cancellation) const {
    if (cancellation.isCancelled()) {
        return KeltoAppCloseResult::cancelled;
    }
    std::vector<platform::UniqueFd> instances;
    try {
        const std::optional<std::string> bundle = system_.realPath(app.url.standardized().path());
        // The path is tested first because the next test dereferences it. An application without
        // an identifier is refused, as nothing could confirm that the bundle is still the same
        // one.
        if (!bundle || app.identifier.empty() ||
            system_.bundleIdentifier(Url::file(*bundle)) != app.identifier) {
            return KeltoAppCloseResult::missing;
        }
        // The closing slash keeps a sibling folder such as "MacOS-old" from matching as a prefix.
        // Executables in subfolders still match.
        const std::string executables = *bundle + "/Contents/MacOS/";
        const pid_t self = ::getpid();
        const uid_t user = ::getuid();
        auto belongs = [&](pid_t pid) {
            const std::optional<uid_t> owner = system_.processes.realUser(pid);
            const std::optional<std::string> executable = system_.processes.executable(pid);
            // A process whose owner or executable cannot be read is left alone.
            return owner && *owner == user && executable && executable->starts_with(executables);
        };
        for (pid_t pid : system_.processes.identifiers().value_or(std::vector<pid_t>{})) {
            if (pid <= 1 || pid == self || !belongs(pid)) {
                continue;
            }
            platform::UniqueFd pidfd = openPidfd(pid);
            // Checked again through the handle: a process still running after the check is the one
            // the handle holds, so its number cannot have gone to another process in between.
            if (pidfd.get() < 0 || !belongs(pid) || hasExited(pidfd)) {
                // The handle goes out of scope here and is closed with it.
                continue;
            }
            // The vector owns the handles until close() returns, whichever result ends it.
            instances.push_back(std::move(pidfd));
        }
    } catch (...) {
        // An unreadable process list finds nothing to ask.
        return KeltoAppCloseResult::missing;
    }
    if (instances.empty()) {
        return KeltoAppCloseResult::missing;
    }
    for (const platform::UniqueFd& instance : instances) {
        if (hasExited(instance)) {
            continue;
        }
        if (cancellation.isCancelled()) {
            // Instances already signalled are not called back; the result only says that the
            // request was broken off.
            return KeltoAppCloseResult::cancelled;
        }
        // ESRCH means the process ended after the check above, which is what was wanted. Any other
        // error ends the round, and the instances after this one are not asked.
        if (int error = sendTerminate(instance); error != 0 && error != ESRCH) {
            return KeltoAppCloseResult::declined;
        }
    }
    if (cancellation.isCancelled()) {
        return KeltoAppCloseResult::cancelled;
    }
    // Checked before the first wait, so instances that are gone at once cost no delay.
    if (allExited(instances)) {
        return KeltoAppCloseResult::closed;
    }
    // Up to 40 waits of 0.25 s, so an application has about 10 seconds to quit.
    for (int waits = 1;; ++waits) {
        system_.wait(cancellation);
        if (waits == waitLimit) {
            return KeltoAppCloseResult::declined;
        }
        if (cancellation.isCancelled()) {
            return KeltoAppCloseResult::cancelled;
        }
        if (allExited(instances)) {
            return KeltoAppCloseResult::closed;
        }
    }
}

} // namespace ostrel
