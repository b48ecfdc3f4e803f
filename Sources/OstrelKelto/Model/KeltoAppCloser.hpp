#pragma once

#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/ProcessList.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

/// What the closer reads and how it waits; each member may be replaced in tests.
struct KeltoAppCloserSystem {
    /// The running processes ("/proc").
    platform::ProcessList processes;
    /// The path with every link resolved; nothing when it cannot be resolved.
    std::function<std::optional<std::string>(const std::string& path)> realPath;
    /// The bundle identifier of a bundle's information property list; nothing when unreadable.
    std::function<std::optional<std::string>(const Url& bundle)> bundleIdentifier;
    /// One wait of `KeltoAppCloser::waitSeconds`; may end early once the token is set.
    std::function<void(const StorageCancellation& cancellation)> wait;

    /// The live system: "/proc", `realpath`, the bundle's Info.plist and a sleep on the monotonic
    /// clock.
    static KeltoAppCloserSystem live();
};

/// Asks one application to quit, politely and only that application: the user's own processes
/// (never process 1 or below, never this process) whose executable lies in the application's
/// "Contents/MacOS" folder, the bundle being the same real path and carrying the same identifier.
/// Each is sent SIGTERM through a pidfd opened and checked before the signal, so a reused process
/// number is never signalled; nothing is ever forced.
///
/// Blocks while it waits; the model calls it on its action worker.
class KeltoAppCloser {
public:
    static constexpr int waitLimit = 40;        ///< waits before an application counts as declined
    static constexpr double waitSeconds = 0.25; ///< length of one wait

    explicit KeltoAppCloser(KeltoAppCloserSystem system = KeltoAppCloserSystem::live());

    /// `closed` when every instance quit, `declined` when one refused the request or had not quit
    /// after 40 waits, `missing` when none runs, `cancelled` when the token was set (checked before
    /// the process query, before each request, after the requests and after every wait). Never throws.
    KeltoAppCloseResult close(const KeltoApplication& app, const StorageCancellation& cancellation) const;

    /// `close` on the live system.
    static KeltoAppCloseResult closeLive(const KeltoApplication& app,
                                         const StorageCancellation& cancellation);

private:
    KeltoAppCloserSystem system_;
};

} // namespace ostrel
