// Against a real PulseAudio server that the test starts itself, on a private socket, with a null
// source as its only input: nothing of the machine's own sound setup is touched.
#include "OstrelDesktop/AudioInput.hpp"
#include "OstrelDesktop/Delays.hpp"
#include "OstrelUI/MicrophoneController.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::waitUntil;

/// A PulseAudio server of the test's own, ended with the test.
class PulseServer {
public:
    /// Starts the server with the given modules besides its socket; the reason it could not when
    /// it did not.
    std::optional<std::string> start(const QStringList& modules) {
        // Each reason returned from here on becomes a skipped test, not a failed one, on a machine
        // without a usable server.
        QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            return "pulseaudio is not installed";
        }
        std::filesystem::create_directories(home.path() + "/run");
        // owner_all is 0700, the mode that the XDG convention asks of a runtime folder.
        std::filesystem::permissions(home.path() + "/run", std::filesystem::perms::owner_all);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home, runtime and configuration folders all lie in the temporary home, which keeps the
        // server away from the user's own PulseAudio files.
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.path() + "/run"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString(home.path() + "/config"));
        // Without the inherited address the server's modules do not get the desktop's session bus
        // from the environment.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -n skips the default startup script, so just the modules named with -L are loaded.
        // Staying in the foreground keeps the server a direct child that QProcess can watch and
        // end, and an idle time of -1 stops it from leaving while no client is connected.
        QStringList arguments = {QStringLiteral("-n"),
                                 QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("--log-level=error"),
                                 QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                                     QString::fromStdString(socket())};
        for (const QString& module : modules) {
            arguments << QStringLiteral("-L") << module;
        }
        process.start(program, arguments);
        if (!process.waitForStarted(5000)) {
            return "pulseaudio did not start";
        }
        // The wait ends when the socket appears or when the process dies. The second look at the
        // state tells the two apart, so a server that made its socket and then ended does not
        // count as started.
        if (!waitUntil(
                [this] { return std::filesystem::exists(socket()) || process.state() != QProcess::Running; },
                10000) ||
            process.state() != QProcess::Running) {
            return "pulseaudio ended before it listened";
        }
        return std::nullopt;
    }
    // Runs before the members are destroyed, so the server has ended by the time its home folder
    // is removed.
    ~PulseServer() { stop(); }
    void stop() {
        // A test may call stop() itself; the later call from the destructor then finds nothing
        // running and does nothing.
        if (process.state() != QProcess::NotRunning) {
            // Asks the server to end and gives it 5 seconds, then kills it. The second wait lets
            // QProcess collect the killed child before it is destroyed.
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
    std::string socket() const { return home.path() + "/native"; }
    std::string address() const { return "unix:" + socket(); }

    testing::TempDir home;
    QProcess process;
};

/// Points the test process's own sound-server client at a temporary home, so libpulse reads and
/// creates its cookie and configuration there instead of in the real home.
class PulseAudioInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves the values before the first change. A variable changed below but absent from names
        // would not be put back by TearDown.
        for (const char* name : names) {
            const char* value = ::getenv(name);
            // The name pointers refer to string literals and can be kept; the values are copied,
            // as setenv may invalidate what getenv returned.
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", clientHome.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (clientHome / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (clientHome / "run").c_str(), 1);
        ::setenv("PULSE_COOKIE", (clientHome / "cookie").c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", (clientHome / "client.conf").c_str(), 1);
        ::unsetenv("PULSE_SERVER");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

    static constexpr const char* names[] = {"HOME",         "XDG_CONFIG_HOME",    "XDG_RUNTIME_DIR",
                                            "PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_SERVER"};
    // Apart from the server's own home, so client and server do not share files by accident.
    testing::TempDir clientHome;
    // googletest builds a new fixture object for each test, so this starts out empty every time.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// The single quotes are for the server's own parser of module arguments, because the description
// contains a space. QProcess starts no shell, and the whole text arrives as one argument.
const QString nullSource =
    QStringLiteral("module-null-source source_name=ostrel_test_mic description='Test Microphone'");

TEST_F(PulseAudioInput, DefaultSourceMuteAndDescriptionOnARealServer) {
    PulseServer server;
    // A value here is the reason for not starting; an empty optional means the server is up.
    if (auto reason = server.start({nullSource})) {
        GTEST_SKIP() << "no PulseAudio server could start: " << *reason;
    }
    std::shared_ptr<AudioInputBackend> audio = pulseAudioInput(server.address());
    // The socket exists by now, but the client still has to connect and learn the default source,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return audio->defaultInputDevice().has_value(); }, 10000));
    AudioDeviceId device = *audio->defaultInputDevice();
    EXPECT_EQ(audio->deviceName(device), "Test Microphone");
    EXPECT_TRUE(audio->hasInputMute(device));
    EXPECT_EQ(audio->isMuteSettable(device), true);
    EXPECT_EQ(audio->readMute(device), 0U);
    ASSERT_TRUE(audio->writeMute(device, true));
    EXPECT_EQ(audio->readMute(device), 1U);
    // A second connection sees what the server keeps.
    EXPECT_EQ(pulseAudioInput(server.address())->readMute(device), 1U);
    ASSERT_TRUE(audio->writeMute(device, false));
    EXPECT_EQ(audio->readMute(device), 0U);

    // The server has loaded a single source, so an id 1000 higher belongs to no device.
    const AudioDeviceId absent = device + 1000;
    EXPECT_EQ(audio->deviceName(absent), std::nullopt);
    // An unknown device gives nullopt and not 0, which would read as unmuted.
    EXPECT_EQ(audio->readMute(absent), std::nullopt);
    EXPECT_FALSE(audio->hasInputMute(absent));
    EXPECT_FALSE(audio->writeMute(absent, true));

    // The controller over it, its confirmation in virtual time.
    auto delays = std::make_shared<ManualDelays>();
    MicrophoneController mic({audio, delays, [](const std::string&) { return false; }});
    mic.start();
    EXPECT_EQ(mic.deviceName(), QStringLiteral("Test Microphone"));
    EXPECT_EQ(mic.status(), QStringLiteral("Default microphone unmuted"));
    // toggle() returning true is not yet the confirmed result: the status is read only after 1.6
    // virtual seconds, which pass without sleeping.
    ASSERT_TRUE(mic.toggle());
    delays->advance(1.6);
    EXPECT_EQ(mic.status(), QStringLiteral("Default microphone muted"));
    EXPECT_EQ(mic.lastActionError(), std::nullopt);
    // Asks the backend directly, so the mute is confirmed by more than the controller's own status
    // text.
    EXPECT_EQ(audio->readMute(device), 1U);

    // The server goes away: no device, and a toggle says why.
    server.stop();
    // Nobody tells the controller that the server has ended; it has to find out within this
    // virtual second.
    delays->advance(1.0);
    EXPECT_EQ(mic.deviceName(), QStringLiteral("No default microphone"));
    EXPECT_EQ(mic.status(), QStringLiteral("Default microphone unavailable"));
    EXPECT_FALSE(mic.toggle());
    mic.stop();
}

TEST_F(PulseAudioInput, AMonitorOfAnOutputIsNoMicrophone) {
    PulseServer server;
    // Loads an output and no input. PulseAudio gives every sink a monitor source, which is then
    // the only source there is.
    if (auto reason = server.start({QStringLiteral("module-null-sink sink_name=ostrel_test_out")})) {
        GTEST_SKIP() << "no PulseAudio server could start: " << *reason;
    }
    std::shared_ptr<AudioInputBackend> audio = pulseAudioInput(server.address());
    // The server answers (its default source is the output's monitor), yet there is no input.
    ASSERT_TRUE(
        waitUntil([&] { return audio->readMute(0).has_value() || audio->readMute(1).has_value(); }, 10000));
    // Has meaning only after readMute has answered above: a client that is not connected yet would
    // give nullopt as well.
    EXPECT_EQ(audio->defaultInputDevice(), std::nullopt);
}

// The folder is empty, so nothing listens at the address. The calls must still return, with
// nullopt or false, and must not throw.
TEST_F(PulseAudioInput, NoServerAnswersNothing) {
    testing::TempDir empty;
    std::shared_ptr<AudioInputBackend> audio = pulseAudioInput("unix:" + empty.path() + "/native");
    EXPECT_EQ(audio->defaultInputDevice(), std::nullopt);
    EXPECT_EQ(audio->readMute(0), std::nullopt);
    EXPECT_FALSE(audio->writeMute(0, true));
}

} // namespace
} // namespace ostrel
