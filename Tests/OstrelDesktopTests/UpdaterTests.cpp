/*
 * Takes StandardUpdateController through whole update cycles against a local HTTPS server and a
 * temporary install tree, then checks the order of delegate calls, the error code and the build
 * that `current` selects. A test usually publishes a signed feed, routes an archive and calls
 * runCycle(), which starts the updater, asks for a check and waits until the delegate hears that
 * the cycle is finished. The delegate and the fixture's counters keep what happened on the way.
 * The failure suite runs one test body over a table of faults and requires that build 1 stays as
 * it was.
 */
#include "OstrelDesktop/Updater.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "TarWriter.hpp"
#include "TestSupport/LocalHttpsServer.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace ostrel {
namespace {

using testing::LocalHttpsServer;
using testing::TarEntry;
using testing::TempDir;

// Returns a view and not a copy, so the text must outlive every use of the span.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// A file that cannot be opened reads as empty text, so a comparison with real contents fails
// instead of throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

/// Records every delegate call in order; postpones the relaunch when asked to.
class RecordingDelegate final : public UpdaterDelegate {
public:
    // Each entry carries the build or the error code, so comparing one vector checks both the
    // order and the content of the calls.
    std::vector<std::string> calls;
    std::optional<UpdateError> abortError;
    bool finished = false;
    bool postpone = false;
    // The continuation handed over with the relaunch question. It is kept whether or not the
    // relaunch is postponed; after a postponement, calling it lets the install go on.
    std::function<void()> install;

    void updaterDidFindValidUpdate(const UpdateRelease& release) override {
        calls.push_back("found " + release.buildVersion);
    }
    void updaterDidDownloadUpdate(const UpdateRelease& release) override {
        calls.push_back("downloaded " + release.buildVersion);
    }
    void updaterWillInstallUpdate(const UpdateRelease& release) override {
        calls.push_back("will install " + release.buildVersion);
    }
    void updaterDidAbort(const UpdateError& error) override {
        calls.push_back("aborted " + std::to_string(error.code));
        abortError = error;
    }
    void updaterDidFinishUpdateCycle(const std::optional<UpdateError>&) override {
        calls.push_back("finished");
        // Waits end on this flag and nothing sets it back, so a test that ran a second cycle on
        // the same delegate would have to clear it first.
        finished = true;
    }
    bool updaterShouldPostponeRelaunch(const UpdateRelease&, std::function<void()> proceed) override {
        calls.push_back("postpone?");
        // Stored before the answer is returned, so a test can wait for install to be set as the
        // sign that the question was asked.
        install = std::move(proceed);
        return postpone;
    }
    std::vector<std::string> allowedSystemProfileKeys() override { return {}; }
};

/// An installed build 1 in a temporary install location, a signing key, and the local server.
class UpdaterTest : public ::testing::Test {
public:
    // Declared first because root and defaults are folders made inside it; members are destroyed
    // in reverse order, so it also goes last.
    TempDir temp;
    std::string root = temp.mkdir("Ostrel");
    platform::Ed25519PrivateKey key = platform::Ed25519PrivateKey::generate();
    testing::TestCertificates certificates = testing::TestCertificates::make();
    LocalHttpsServer server{certificates};
    // Belongs to the fixture and not to a controller, so settings stored by one controller can be
    // read by the next.
    UserDefaults defaults{temp.mkdir("config"), "test.updates"};
    RecordingDelegate delegate;
    // Counts calls to the injected relaunch callback, which stands in for a real restart.
    int relaunches = 0;
    /// The user's answers to the framework's questions, and the questions asked.
    bool acceptOffers = true;
    // One entry for each question: false when it came before the download, true when the archive
    // was already there and only the install was left to decide.
    std::vector<bool> questions;

    // The text "build 2" tells the new program from the installed "build 1", and mode 0755 lets a
    // test check that the executable bit survives unpacking. The archive names no build itself, so
    // tests list it under several build numbers.
    std::string newArchive = testing::tarArchive({testing::tarFolder("Ostrel.app"),
                                                  testing::tarFile("Ostrel.app/program", "build 2", 0755),
                                                  testing::tarFile("Ostrel.app/readme", "notes")});

    void SetUp() override {
        temp.write("Ostrel/versions/1/Ostrel.app/program", "build 1");
        // The link target is relative and resolves from the folder that holds the link, so
        // root/current leads to root/versions/1.
        ASSERT_EQ(::symlink("versions/1", (root + "/current").c_str()), 0);
    }

    // Gives a correctly signed release. Tests that need a bad one change its fields afterwards,
    // which leaves the signature as it was made for the old values.
    UpdateRelease release(const std::string& build, const std::string& archive, const QString& path) {
        return signRelease(build, build + ".0", server.url(path).toStdString(), bytesOf(archive), key);
    }

    // Signs the feed as it stands at this call, so changes to a release must be made before
    // publishing or the feed will not contain them.
    void publish(const std::vector<UpdateRelease>& releases) {
        server.route("/feed.json",
                     LocalHttpsServer::Response::ok(bytes(signFeed(feedPayload(releases), key))));
    }

    std::unique_ptr<StandardUpdateController> controller() {
        UpdaterConfiguration configuration;
        configuration.feed = QUrl(server.url("/feed.json"));
        configuration.publicKey = key.publicKey();
        configuration.currentBuild = "1";
        configuration.location = UpdateInstallLocation(root);
        configuration.transfer.tls = certificates.clientConfiguration();
        // These limits are short so that the failing transfers end well within the 10 s that
        // runCycle() waits: 400 ms of silence is a stall, a feed has 2 s in all, and a download
        // has 1 s plus its length at 4096 B/s. A 4 KiB archive would thus have 2 s.
        configuration.transfer.stallTimeoutMs = 400;
        configuration.transfer.feedPace = {std::chrono::seconds(2)};
        configuration.transfer.downloadPace = {std::chrono::seconds(1), 4096};
        // Only the address is passed on, so the defaults must outlive the controller; the
        // fixture's member outlives the controllers that tests hold as locals.
        configuration.defaults = &defaults;
        configuration.relaunch = [this](const UpdateInstallLocation&) { ++relaunches; };
        configuration.confirm = [this](const UpdateRelease&, bool downloaded,
                                       std::function<void(bool)> reply) {
            questions.push_back(downloaded);
            // The answer is given before confirm returns, so the controller has to cope with a
            // reply that arrives inside its own call.
            reply(acceptOffers);
        };
        return std::make_unique<StandardUpdateController>(std::move(configuration), delegate);
    }

    // The ASSERT macros return from this helper only, so after a failure here the calling test
    // still goes on to its own checks.
    void runCycle(StandardUpdateController& updater) {
        ASSERT_EQ(updater.startUpdater(), std::nullopt);
        updater.checkForUpdates();
        ASSERT_TRUE(testing::waitUntil([&] { return delegate.finished; }, 10000))
            << server.requests().join(",").toStdString();
    }

    /// Build 1 still selected and whole, nothing unpacked beside it, no staging left.
    void expectOldVersionIntact() {
        EXPECT_EQ(UpdateInstallLocation(root).currentBuild(), "1");
        EXPECT_EQ(readFile(root + "/current/Ostrel.app/program"), "build 1");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root + "/versions")) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, but with a single expected name it cannot matter, and
        // any extra folder makes the comparison fail.
        EXPECT_EQ(names, std::vector<std::string>{"1"});
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            // A name starting with a dot directly under root counts as leftover staging.
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
        EXPECT_EQ(relaunches, 0);
    }
};

TEST_F(UpdaterTest, NothingNewerEndsTheCycleAsUpToDate) {
    // The same build as the installed one is not newer. The archive has no route, because the
    // cycle must end before asking for it.
    publish({release("1", newArchive, "/1.tar")});
    auto updater = controller();
    runCycle(*updater);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"aborted 1001", "finished"}));
    EXPECT_EQ(delegate.abortError->domain, updateErrorDomain);
    EXPECT_TRUE(updater->canCheckForUpdates());
    expectOldVersionIntact();
}

TEST_F(UpdaterTest, NewerReleaseIsFoundDownloadedAndInstalledBesideTheOld) {
    // The newest build stands in the middle, so taking the first or the last entry would pick
    // wrongly. Only /2.tar has a route, so any other choice would also fail to download.
    publish({release("1", newArchive, "/1.tar"), release("2", newArchive, "/2.tar"),
             release("1.9", newArchive, "/19.tar")});
    server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(newArchive)));
    auto updater = controller();
    runCycle(*updater);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"found 2", "downloaded 2", "postpone?",
                                                        "will install 2", "finished"}));
    EXPECT_EQ(UpdateInstallLocation(root).currentBuild(), "2");
    EXPECT_EQ(readFile(root + "/current/Ostrel.app/program"), "build 2");
    // Installing adds a folder and moves the link; the old build stays whole beside it.
    EXPECT_EQ(readFile(root + "/versions/1/Ostrel.app/program"), "build 1");
    EXPECT_EQ(std::filesystem::status(root + "/current/Ostrel.app/program").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdaterTest, DeclinedOfferDownloadsNothing) {
    publish({release("2", newArchive, "/2.tar")});
    server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(newArchive)));
    acceptOffers = false;
    auto updater = controller();
    runCycle(*updater);
    // A single false: the user was asked before the download and not again.
    EXPECT_EQ(questions, std::vector<bool>{false});
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"found 2", "aborted 4007", "finished"}));
    // The archive is served, so its absence from the requests shows that it was never asked for.
    EXPECT_EQ(server.requests(), QList<QString>{"/feed.json"});
    expectOldVersionIntact();
}

TEST_F(UpdaterTest, BackgroundCheckDownloadsOnlyWhenAllowedAndAsksBeforeInstalling) {
    publish({release("2", newArchive, "/2.tar")});
    server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(newArchive)));
    auto updater = controller();
    ASSERT_EQ(updater->startUpdater(), std::nullopt);
    // With this on, the background check fetches the archive without a question, and the one
    // question comes before the install. Declining there gives 4008, where declining the download
    // gives 4007.
    updater->setAutomaticallyDownloadsUpdates(true);
    acceptOffers = false;
    updater->checkInBackground();
    ASSERT_TRUE(testing::waitUntil([&] { return delegate.finished; }, 10000));
    EXPECT_EQ(questions, std::vector<bool>{true});
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"found 2", "downloaded 2", "aborted 4008", "finished"}));
    // The archive was already fetched by now, so this also checks that declining leaves none of it
    // behind in the install location.
    expectOldVersionIntact();
}

TEST_F(UpdaterTest, PostponedRelaunchSwitchesOnlyWhenTheApplicationProceeds) {
    publish({release("2", newArchive, "/2.tar")});
    server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(newArchive)));
    delegate.postpone = true;
    auto updater = controller();
    ASSERT_EQ(updater->startUpdater(), std::nullopt);
    updater->checkForUpdates();
    // Waits for the continuation and not for the end of the cycle, which stays open until the
    // application proceeds.
    ASSERT_TRUE(testing::waitUntil([&] { return delegate.install != nullptr; }, 10000));
    EXPECT_EQ(UpdateInstallLocation(root).currentBuild(), "1");
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_FALSE(delegate.finished);

    delegate.install();
    // Checked without another wait: the switch, the relaunch and the end of the cycle all happen
    // inside install().
    EXPECT_EQ(UpdateInstallLocation(root).currentBuild(), "2");
    EXPECT_EQ(delegate.calls.back(), "finished");
    EXPECT_EQ(relaunches, 1);
}

struct FailureCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int expectedCode;
    /// Part of the sentence the cycle ends with.
    const char* reason;
    // Runs after SetUp() and before the controller is made, so it can set routes and publish a
    // feed on the finished fixture.
    std::function<void(UpdaterTest&)> arrange;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterFailureTest : public UpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdaterFailureTest, EndsWithNothingInstalled) {
    GetParam().arrange(*this);
    auto updater = controller();
    runCycle(*updater);
    // Fatal, because the lines below read through the optional.
    ASSERT_TRUE(delegate.abortError.has_value()) << ::testing::PrintToString(delegate.calls);
    EXPECT_EQ(delegate.abortError->code, GetParam().expectedCode) << delegate.abortError->description;
    EXPECT_NE(delegate.abortError->description.find(GetParam().reason), std::string::npos)
        << delegate.abortError->description;
    EXPECT_EQ(delegate.calls.back(), "finished");
    // The abort must come before the install step is announced, not merely before it completes.
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "will install 2"), 0);
    expectOldVersionIntact();
}

// The expected codes follow the stage that fails: 2001 for the feed and its contents, 2002 for the
// download, 3001 for a release's signature and 4001 for unpacking.
const FailureCase failureCases[] = {
    {"FlippedSignatureByte", 3001, "signature is not valid",
     [](UpdaterTest& s) {
         UpdateRelease r = s.release("2", s.newArchive, "/2.tar");
         // Changes one bit before the feed is signed, so the feed itself is valid and only the
         // release's signature is wrong.
         r.signature[10] ^= 0x01;
         s.publish({r});
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(s.newArchive)));
     }},
    {"WrongLength", 2002, "more data than expected",
     [](UpdaterTest& s) {
         UpdateRelease r = s.release("2", s.newArchive, "/2.tar");
         // The feed now allows one byte less than the server sends. The download refuses the
         // excess, so the error is 2002 and not a signature error.
         r.length -= 1;
         s.publish({r});
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(s.newArchive)));
     }},
    {"TruncatedBody", 2002, "transfer was interrupted",
     [](UpdaterTest& s) {
         s.publish({s.release("2", s.newArchive, "/2.tar")});
         // Sends 700 bytes and then breaks off. StalledServer differs in the last argument, and
         // there the connection goes silent instead.
         s.server.route("/2.tar", LocalHttpsServer::Response::partial(bytes(s.newArchive), 700, false));
     }},
    {"HttpDownload", 2001, "does not describe completely",
     [](UpdaterTest& s) {
         UpdateRelease r = s.release("2", s.newArchive, "/2.tar");
         r.url = "http" + r.url.substr(5);
         s.publish({r});
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(s.newArchive)));
     }},
    {"RedirectToHttp", 2002, "not secure",
     [](UpdaterTest& s) {
         s.publish({s.release("2", s.newArchive, "/2.tar")});
         // The release's own address stays https and passes the feed's check, so the refusal has
         // to come when the redirect is met.
         QByteArray plain = s.server.url("/real.tar").replace("https:", "http:").toUtf8();
         s.server.route("/2.tar", LocalHttpsServer::Response::redirect(plain));
         s.server.route("/real.tar", LocalHttpsServer::Response::ok(bytes(s.newArchive)));
     }},
    {"ReplayedOlderRelease", 3001, "signature is not valid",
     [](UpdaterTest& s) {
         // Build 1's own signed archive listed as build 2.
         std::string old =
             testing::tarArchive({testing::tarFile("Ostrel.app/program", "build 1 again", 0755)});
         UpdateRelease r = s.release("1", old, "/2.tar");
         // Archive, length and signature still belong together; only the build differs from the
         // one signed, so the signature has to cover the build number.
         r.buildVersion = "2";
         s.publish({r});
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(old)));
     }},
    {"FeedSignedByAnotherKey", 2001, "feed’s signature is not valid",
     [](UpdaterTest& s) {
         auto other = platform::Ed25519PrivateKey::generate();
         // The release inside is signed with the right key. Only the signature around the feed is
         // foreign, and that alone ends the cycle before the archive matters.
         s.server.route("/feed.json", LocalHttpsServer::Response::ok(bytes(signFeed(
                                          feedPayload({s.release("2", s.newArchive, "/2.tar")}), other))));
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(s.newArchive)));
     }},
    {"StalledServer", 2002, "stopped responding",
     [](UpdaterTest& s) {
         s.publish({s.release("2", s.newArchive, "/2.tar")});
         // After 600 bytes nothing more comes, so the 400 ms stall limit ends it before the 1 s
         // download grace is over.
         s.server.route("/2.tar", LocalHttpsServer::Response::partial(bytes(s.newArchive), 600, true));
     }},
    {"FeedAnswers503WithAHugeBody", 2001,
     "feed could not be loaded. The update server answered with status 503.",
     [](UpdaterTest& s) {
         s.server.route("/feed.json", LocalHttpsServer::Response::huge(503, 256LL << 20));
     }},
    {"DownloadAnswers404WithAHugeBody", 2002,
     "could not be downloaded. The update server answered with status 404.",
     [](UpdaterTest& s) {
         s.publish({s.release("2", s.newArchive, "/2.tar")});
         s.server.route("/2.tar", LocalHttpsServer::Response::huge(404, 256LL << 20));
     }},
    {"FeedTrickles", 2001, "feed could not be loaded. The update server took too long",
     [](UpdaterTest& s) {
         QByteArray feed = bytes(signFeed(feedPayload({s.release("2", s.newArchive, "/2.tar")}), s.key));
         // A piece every 50 ms never reaches the 400 ms stall limit, so only the feed's flat 2 s
         // can end this.
         s.server.route("/feed.json",
                        LocalHttpsServer::Response::trickle(feed, std::chrono::milliseconds(50)));
     }},
    {"DownloadTrickles", 2002, "could not be downloaded. The update server took too long",
     [](UpdaterTest& s) {
         s.publish({s.release("2", s.newArchive, "/2.tar")});
         // 16 bytes every 50 ms is 320 B/s, far below the 4096 B/s floor, yet too regular to count
         // as a stall.
         s.server.route("/2.tar", LocalHttpsServer::Response::trickle(bytes(s.newArchive),
                                                                      std::chrono::milliseconds(50), 16));
     }},
    {"ArchiveEscapingItsFolder", 4001, "outside its own folder",
     [](UpdaterTest& s) {
         std::string bad = testing::tarArchive(
             {testing::tarFile("Ostrel.app/program", "x", 0755), testing::tarFile("../escaped", "x")});
         // Signed properly and with its true length, so it passes the download and the signature
         // check and is refused only when unpacked.
         s.publish({s.release("2", bad, "/2.tar")});
         s.server.route("/2.tar", LocalHttpsServer::Response::ok(bytes(bad)));
     }},
};

// Gives names such as Framework/UpdaterFailureTest.EndsWithNothingInstalled/WrongLength, by which
// one case can be run alone.
INSTANTIATE_TEST_SUITE_P(Framework, UpdaterFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, LocationTheUserCannotWriteRefusesToStart) {
    if (::geteuid() == 0) {
        // Root may write whatever the mode bits say, so a chmod would change nothing for it. The
        // folder goes to another owner instead, and the refusal then has to rest on ownership.
        ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
    }
    auto updater = controller();
    auto error = updater->startUpdater();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("package manager"), std::string::npos) << *error;
    EXPECT_FALSE(updater->canCheckForUpdates());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
    }
}

TEST_F(UpdaterTest, AutomaticChecksRunOnTheirOwnOnceTurnedOn) {
    publish({release("1", newArchive, "/1.tar")});
    // Built by hand because controller() leaves the first automatic delay at its default; 5 ms
    // keeps the test short. No confirm or relaunch callback is set, as a feed without a newer
    // build raises no question.
    UpdaterConfiguration configuration;
    configuration.feed = QUrl(server.url("/feed.json"));
    configuration.publicKey = key.publicKey();
    configuration.currentBuild = "1";
    configuration.location = UpdateInstallLocation(root);
    configuration.transfer.tls = certificates.clientConfiguration();
    configuration.firstAutomaticCheckDelayMs = 5;
    StandardUpdateController updater(std::move(configuration), delegate);
    ASSERT_EQ(updater.startUpdater(), std::nullopt);
    // Starting alone sends no request while automatic checks are off.
    EXPECT_TRUE(server.requests().isEmpty());

    updater.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(testing::waitUntil([&] { return delegate.finished; }));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"aborted 1001", "finished"}));
}

TEST_F(UpdaterTest, AutomaticSettingsAreKeptInTheDefaults) {
    auto updater = controller();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    int changes = 0;
    QObject::connect(updater.get(), &UpdateController::automaticallyChecksForUpdatesChanged,
                     [&](bool) { ++changes; });
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    // Only the change to automatic checks raises this signal; the download setting does not.
    EXPECT_EQ(changes, 1);
    // The first controller is still alive, so the values must have reached the shared defaults
    // when they were set and not when it was destroyed.
    EXPECT_TRUE(controller()->automaticallyChecksForUpdates());
    EXPECT_TRUE(controller()->automaticallyDownloadsUpdates());
}

} // namespace
} // namespace ostrel
