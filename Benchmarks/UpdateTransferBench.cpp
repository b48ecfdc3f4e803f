// What one update cycle against a hostile server costs the process: a local HTTPS server (on
// 127.0.0.1, in this process, writing a body only as the client takes it) answers the feed or a
// release's download with a body of the given size, and the standard update controller runs one
// cycle against it. Prints the outcome, the time and the process's resident memory before and at
// its peak.
//
//   update-transfer-bench [feed-503|download-404|download-302|download-200] [MIB]
#include "OstrelDesktop/Updater.hpp"
#include "TestSupport/LocalHttpsServer.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace ostrel;
using testing::LocalHttpsServer;

/// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon must come right after the name, so a longer field that starts the same way
        // does not match.
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':') {
            // The kernel writes the value in kB after padding, and strtod skips the blanks and
            // stops at the unit: "VmRSS:   20480 kB" gives 20480 / 1024 = 20 MiB.
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Keeps the two facts main needs from the cycle: whether it finished, and the last error it
// aborted with. The remaining callbacks do nothing or give a neutral answer, so nothing here
// delays a relaunch.
class Delegate final : public UpdaterDelegate {
public:
    std::optional<UpdateError> error;
    bool finished = false;
    void updaterDidFindValidUpdate(const UpdateRelease&) override {}
    void updaterDidDownloadUpdate(const UpdateRelease&) override {}
    void updaterWillInstallUpdate(const UpdateRelease&) override {}
    void updaterDidAbort(const UpdateError& e) override { error = e; }
    void updaterDidFinishUpdateCycle(const std::optional<UpdateError>&) override { finished = true; }
    bool updaterShouldPostponeRelaunch(const UpdateRelease&, std::function<void()>) override { return false; }
    std::vector<std::string> allowedSystemProfileKeys() override { return {}; }
};

int usage() {
    std::fprintf(stderr,
                 "usage: update-transfer-bench [feed-503|download-404|download-302|download-200] [MIB]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string scenario = argc > 1 ? argv[1] : "feed-503";
    long mib = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 256;
    // strtol gives 0 for text that is no number, so such a size ends in the usage message along
    // with zero and negative ones.
    if (mib <= 0 || (scenario != "feed-503" && scenario != "download-404" && scenario != "download-302" &&
                     scenario != "download-200")) {
        return usage();
    }
    // Widened before multiplying, so the product is computed in 64 bits.
    const qint64 bytes = static_cast<qint64>(mib) * 1024 * 1024;

    // An installed build 1 in a temporary install location.
    std::string root = std::filesystem::temp_directory_path().string() + "/ostrel-update-bench-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) {
        return 1;
    }
    std::filesystem::create_directories(root + "/versions/1");
    // The link's target is relative, so it resolves against `root`, the folder that holds the
    // link.
    std::filesystem::create_directory_symlink("versions/1", root + "/current");

    auto key = platform::Ed25519PrivateKey::generate();
    testing::TestCertificates certificates = testing::TestCertificates::make();
    LocalHttpsServer server(certificates);
    std::string archive = "not an archive";
    UpdateRelease release =
        signRelease("2", "2.0", server.url("/2.tar").toStdString(),
                    {reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()}, key);
    // Set before signFeed runs below, so the signed feed carries this length and not that of the
    // short text.
    release.length = static_cast<std::uint64_t>(bytes); // the download's limit; its signature fails
    server.route("/feed.json", LocalHttpsServer::Response::ok(
                                   QByteArray::fromStdString(signFeed(feedPayload({release}), key))));
    if (scenario == "feed-503") {
        server.route("/feed.json", LocalHttpsServer::Response::huge(503, bytes));
    } else if (scenario == "download-404") {
        server.route("/2.tar", LocalHttpsServer::Response::huge(404, bytes));
    } else if (scenario == "download-302") {
        server.route("/2.tar", LocalHttpsServer::Response::huge(302, bytes, "/gone.tar"));
    } else {
        server.route("/2.tar", LocalHttpsServer::Response::huge(200, bytes));
    }

    UpdaterConfiguration configuration;
    configuration.feed = QUrl(server.url("/feed.json"));
    configuration.publicKey = key.publicKey();
    configuration.currentBuild = std::string("1");
    configuration.location = UpdateInstallLocation(root);
    configuration.transfer.tls = certificates.clientConfiguration();
    configuration.relaunch = [](const UpdateInstallLocation&) {};
    // Answers yes at once, so the cycle needs nobody at the screen.
    configuration.confirm = [](const UpdateRelease&, bool, std::function<void(bool)> reply) { reply(true); };
    Delegate delegate;
    StandardUpdateController updater(std::move(configuration), delegate);
    if (auto error = updater.startUpdater()) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }

    // Both baselines are taken once the server and the updater exist, so their setup is not
    // counted as the cycle's cost. VmHWM is a lifetime peak, which is why its earlier value is
    // printed beside the final one.
    double rssBefore = statusMiB("VmRSS");
    double peakBefore = statusMiB("VmHWM");
    QElapsedTimer clock;
    clock.start();
    updater.checkForUpdates();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // A flag is polled instead of quitting from the callback, so a cycle that finishes before
        // exec starts is still noticed at the first tick. After 600,000 ms, ten minutes, the wait
        // is given up and the outcome reads "unfinished".
        if (delegate.finished || clock.elapsed() > 600000) {
            app.quit();
        }
    });
    poll.start(1);
    app.exec();
    qint64 elapsed = clock.elapsed();

    std::printf("scenario=%s body_mib=%ld elapsed_ms=%lld served_mib=%.1f rss_before_mib=%.1f "
                "peak_before_mib=%.1f peak_after_mib=%.1f outcome=\"%s\"\n",
                scenario.c_str(), mib, static_cast<long long>(elapsed),
                static_cast<double>(server.bodyBytesWritten()) / (1024.0 * 1024.0), rssBefore, peakBefore,
                statusMiB("VmHWM"),
                delegate.error ? delegate.error->description.c_str()
                               : (delegate.finished ? "" : "unfinished"));
    std::filesystem::remove_all(root);
    // An aborted update still exits with 0, because the cycle came to its end; only a cycle that
    // never finished is a failure.
    return delegate.finished ? 0 : 1;
}
