/*
 * Tests the microphone mute controller against a fake sound server, with time moved by hand. A
 * toggle refreshes the state, writes the opposite mute value and then re-checks every 200 ms
 * whether the device kept it. A separate poll each second picks up changes made elsewhere. Rig
 * joins the fake server, the manual delays and the controller: a test alters the fake's devices or
 * installs a hook, advances the delays, and reads the published status, mute state and last error.
 */
#include "OstrelUI/MicrophoneController.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace ostrel {
namespace {

using Outcome = MicrophoneMuteVerification::Outcome;

/// A sound server of devices with a mute value each; the default can be switched, and each
/// question can be failed or made to change the server first.
class FakeAudio final : public AudioInputBackend {
public:
    // The defaults describe a healthy, unmuted device. An empty optional means that the question
    // about it fails, which differs from hasMute being false: then the device answers that it has
    // no mute at all.
    struct Device {
        std::optional<std::string> name;
        bool hasMute = true;
        std::optional<std::uint32_t> mute = 0;
        std::optional<bool> settable = true;
    };

    std::optional<AudioDeviceId> defaultInputDevice() override {
        // Counted before the hook runs, so the hook gets the number of the current read, starting
        // at 1. A switch it makes is already seen by that same read.
        ++defaultReads;
        if (beforeDefaultRead) {
            beforeDefaultRead(defaultReads);
        }
        return defaultDevice;
    }
    // The map's operator[] adds a default Device for an unknown id, so asking about one yields an
    // unnamed, unmuted device and not an error.
    std::optional<std::string> deviceName(AudioDeviceId device) override { return devices[device].name; }
    bool hasInputMute(AudioDeviceId device) override { return devices[device].hasMute; }
    std::optional<std::uint32_t> readMute(AudioDeviceId device) override { return devices[device].mute; }
    std::optional<bool> isMuteSettable(AudioDeviceId device) override { return devices[device].settable; }
    bool writeMute(AudioDeviceId device, bool muted) override {
        // Refused writes count too, so a count of 0 proves that the controller never tried.
        ++writes;
        if (refuseWrites) {
            return false;
        }
        devices[device].mute = muted ? 1 : 0;
        // Runs once the value is stored but before success is reported. A hook can thus undo the
        // change, and the controller sees a write that worked and a state that did not last.
        if (afterWrite) {
            afterWrite(device);
        }
        return true;
    }

    std::map<AudioDeviceId, Device> devices;
    std::optional<AudioDeviceId> defaultDevice;
    std::function<void(int)> beforeDefaultRead;
    std::function<void(AudioDeviceId)> afterWrite;
    bool refuseWrites = false;
    int defaultReads = 0;
    int writes = 0;
};

// The lambda given to the controller holds this, so a Rig must stay where it was built. made is
// the last member and is destroyed first, while the fake and the delays still exist.
struct Rig {
    Rig() {
        audio->devices[0] = {std::string("Built-in Microphone")}; // index 0 is a real device
        audio->defaultDevice = 0;
    }
    MicrophoneController& controller() {
        // Built on first use, so a test can arrange the server either before or after the
        // controller exists. Later calls return the same controller.
        if (!made) {
            made = std::make_unique<MicrophoneController>(
                MicrophoneController::Dependencies{audio, delays, [this](const std::string& id) {
                                                       // Read at each question, so a test may change
                                                       // micDropRunning after the controller is built.
                                                       return micDropRunning && id == micDropBundleIdentifier;
                                                   }});
        }
        return *made;
    }

    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<ManualDelays> delays = std::make_shared<ManualDelays>();
    bool micDropRunning = false;
    std::unique_ptr<MicrophoneController> made;
};

TEST(MicrophoneMuteVerification, Table) {
    // Device 7 was asked to be muted at time 0, so elapsed in the table is also the time since the
    // request.
    const MicrophoneMuteVerification verification{7, true, 0.0};
    struct Case {
        std::optional<AudioDeviceId> device;
        std::optional<bool> muted;
        double elapsed;
        Outcome outcome;
        const char* message;
    };
    const char* changed = "Default microphone changed. Check its mute state.";
    const char* unknown = "Could not verify microphone mute. Use your call app’s mute control.";
    const char* reverted =
        "The microphone did not keep the requested mute state. Use your call app’s mute control.";
    // The rows fix the order of the rules. The device comes first: no device fails at 2.0 s
    // although the mute value fits. Next comes an unreadable value, which fails at any time. Only
    // then does time count: a wrong value is tolerated below 0.3 s, and a right one is confirmed
    // from 1.5 s, not at 1.49 s.
    const Case cases[] = {
        {std::nullopt, true, 2.0, Outcome::failed, changed},
        {8, true, 0.0, Outcome::failed, changed}, // another device fails even before 0.3 s
        {7, std::nullopt, 0.1, Outcome::failed, unknown},
        {7, false, 0.0, Outcome::pending, ""},
        {7, false, 0.29, Outcome::pending, ""}, // a revert is not judged before 0.3 s
        {7, false, 0.3, Outcome::failed, reverted},
        {7, true, 0.3, Outcome::pending, ""},
        {7, true, 1.49, Outcome::pending, ""},
        {7, true, 1.5, Outcome::confirmed, ""},
        {7, true, 30.0, Outcome::confirmed, ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.elapsed);
        auto result = verification.evaluate(entry.device, entry.muted, entry.elapsed);
        EXPECT_EQ(result.outcome, entry.outcome);
        EXPECT_EQ(result.message, QString::fromUtf8(entry.message));
    }
}

TEST(MicrophoneController, StartsCheckingAndPublishesEachSituation) {
    struct Case {
        const char* name;
        std::function<void(FakeAudio&)> arrange;
        QString deviceName;
        QString status;
        std::optional<bool> muted;
        bool canToggle;
    };
    // Toggling needs a default device, a mute control, a value of exactly 0 or 1 and a clear yes
    // to settable. A missing name only changes the name shown. A device that can't be set still
    // publishes its mute state, so muted is false there and not empty.
    const Case cases[] = {
        {"ready, unmuted", [](FakeAudio&) {}, "Built-in Microphone", "Default microphone unmuted", false,
         true},
        {"ready, muted", [](FakeAudio& a) { a.devices[0].mute = 1; }, "Built-in Microphone",
         "Default microphone muted", true, true},
        {"no device", [](FakeAudio& a) { a.defaultDevice.reset(); }, "No default microphone",
         "Default microphone unavailable", std::nullopt, false},
        {"no name", [](FakeAudio& a) { a.devices[0].name.reset(); }, "Default microphone",
         "Default microphone unmuted", false, true},
        {"no mute", [](FakeAudio& a) { a.devices[0].hasMute = false; }, "Built-in Microphone",
         "This microphone does not support device mute", std::nullopt, false},
        {"unreadable mute", [](FakeAudio& a) { a.devices[0].mute.reset(); }, "Built-in Microphone",
         "Could not read microphone mute state", std::nullopt, false},
        {"mute value 2", [](FakeAudio& a) { a.devices[0].mute = 2; }, "Built-in Microphone",
         "Could not read microphone mute state", std::nullopt, false},
        {"not settable", [](FakeAudio& a) { a.devices[0].settable = false; }, "Built-in Microphone",
         "Microphone mute cannot be controlled on this device", false, false},
        {"settable unknown", [](FakeAudio& a) { a.devices[0].settable.reset(); }, "Built-in Microphone",
         "Microphone mute cannot be controlled on this device", false, false},
        {"default changed while reading",
         [](FakeAudio& a) {
             a.devices[3] = {std::string("Headset")};
             a.beforeDefaultRead = [&a](int read) {
                 // One refresh reads the default twice, at its start and its end. Read 1 gives
                 // device 0 and read 2 gives device 3, so what was learned about device 0 is
                 // dropped and no mute state is published.
                 if (read == 2) {
                     a.defaultDevice = 3;
                 }
             };
         },
         "Default microphone changed", "Checking the new microphone…", std::nullopt, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Rig rig;
        // This first call builds the controller before the case is arranged, so these are the
        // texts it has before start() asks the server anything.
        EXPECT_EQ(rig.controller().status(), QStringLiteral("Checking default microphone…"));
        EXPECT_EQ(rig.controller().deviceName(), QStringLiteral("Default microphone"));
        entry.arrange(*rig.audio);
        rig.controller().start();
        EXPECT_EQ(rig.controller().deviceName(), entry.deviceName);
        EXPECT_EQ(rig.controller().status(), entry.status);
        EXPECT_EQ(rig.controller().isMuted(), entry.muted);
        EXPECT_EQ(rig.controller().canToggle(), entry.canToggle);
        // (A changed default is ready again at the toggle's own refresh.)
        if (!entry.canToggle && rig.audio->defaultDevice == 0U) {
            // Reached only while device 0 is the default, which leaves out the case without a
            // device too. A refused toggle repeats the status as its error and writes nothing.
            EXPECT_FALSE(rig.controller().toggle());
            EXPECT_EQ(rig.controller().lastActionError(), entry.status);
            EXPECT_EQ(rig.audio->writes, 0);
        }
    }
}

TEST(MicrophoneController, AKeptChangeIsConfirmedAtTheFirstCheckFromOneAndAHalfSeconds) {
    Rig rig;
    MicrophoneController& mic = rig.controller();
    mic.start();
    ASSERT_TRUE(mic.toggle());
    EXPECT_EQ(rig.audio->devices[0].mute, 1U);
    EXPECT_EQ(mic.status(), QStringLiteral("Confirming microphone change…"));
    // Until the change is confirmed the state counts as unknown, even though the server already
    // reports 1.
    EXPECT_EQ(mic.isMuted(), std::nullopt);
    EXPECT_FALSE(mic.canToggle());

    EXPECT_FALSE(mic.toggle()) << "a second toggle while confirming";
    EXPECT_EQ(rig.audio->writes, 1);
    EXPECT_EQ(mic.lastActionError(), std::nullopt) << "and the first confirmation goes on";

    rig.delays->advance(1.4); // seven re-checks
    EXPECT_TRUE(mic.isConfirming());
    EXPECT_EQ(mic.status(), QStringLiteral("Confirming microphone change…"));
    // Checks fall on multiples of 0.2 s. The one at 1.4 s is too early and none comes at 1.5 s, so
    // the check at 1.6 s confirms.
    rig.delays->advance(0.2);
    EXPECT_FALSE(mic.isConfirming());
    EXPECT_EQ(mic.status(), QStringLiteral("Default microphone muted"));
    EXPECT_EQ(mic.isMuted(), true);
    EXPECT_TRUE(mic.canToggle());
    EXPECT_EQ(mic.lastActionError(), std::nullopt);

    // The next toggle goes the other way, which shows that it starts from the confirmed state.
    ASSERT_TRUE(mic.toggle());
    EXPECT_EQ(rig.audio->devices[0].mute, 0U);
}

TEST(MicrophoneController, FailedConfirmations) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        double failsAt; ///< seconds after the toggle at which the 200 ms checks first see it failed
        const char* message;
    };
    // A reverted value is still pending at the 0.2 s check, being below 0.3 s, and fails at the
    // next one, 0.4 s. A changed default or an unreadable value has no such grace and fails at 0.2
    // s.
    const Case cases[] = {
        {"reverted at once",
         [](Rig& rig) {
             rig.audio->afterWrite = [&rig](AudioDeviceId d) { rig.audio->devices[d].mute = 0; };
         },
         0.4, "The microphone did not keep the requested mute state. Use your call app’s mute control."},
        {"reverted with Mic Drop running",
         [](Rig& rig) {
             rig.micDropRunning = true;
             rig.audio->afterWrite = [&rig](AudioDeviceId d) { rig.audio->devices[d].mute = 0; };
         },
         0.4,
         "The microphone change did not stay applied. Mic Drop is running and may override it. Quit Mic Drop "
         "to "
         "let Ostrel control mute, or use Mic Drop instead."},
        {"default switched",
         [](Rig& rig) {
             rig.audio->devices[5] = {std::string("Headset")};
             // The write itself still reaches device 0; the default moves only afterwards, so the
             // re-check meets another device.
             rig.audio->afterWrite = [&rig](AudioDeviceId) { rig.audio->defaultDevice = 5; };
         },
         0.2, "Default microphone changed. Check its mute state."},
        {"mute unreadable",
         [](Rig& rig) {
             // 9 is neither 0 nor 1, so it counts as unreadable and not as muted.
             rig.audio->afterWrite = [&rig](AudioDeviceId d) { rig.audio->devices[d].mute = 9; };
         },
         0.2, "Could not verify microphone mute. Use your call app’s mute control."},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Rig rig;
        entry.arrange(rig);
        MicrophoneController& mic = rig.controller();
        // start() was not called, so the toggle relies on its own refresh. No polling task exists
        // either, and the count of waiting delays can drop to 0 below.
        ASSERT_TRUE(mic.toggle());
        // Stops one check short of the failure: 0.2 s for the reverted cases, 0 s for the others.
        rig.delays->advance(entry.failsAt - 0.2);
        EXPECT_TRUE(mic.isConfirming());
        rig.delays->advance(0.2);
        EXPECT_FALSE(mic.isConfirming());
        EXPECT_EQ(mic.lastActionError(), QString::fromUtf8(entry.message));
        EXPECT_NE(mic.status(), QStringLiteral("Confirming microphone change…")) << "the state is read again";
        EXPECT_EQ(rig.delays->waiting(), 0U) << "the re-checks end with the confirmation";
    }
}

TEST(MicrophoneController, RefusedToggles) {
    {
        Rig rig;
        rig.audio->refuseWrites = true;
        rig.controller().start();
        EXPECT_FALSE(rig.controller().toggle());
        EXPECT_EQ(rig.controller().status(), QStringLiteral("Could not change microphone mute"));
        EXPECT_EQ(rig.controller().lastActionError(), QStringLiteral("Could not change microphone mute"));
        EXPECT_FALSE(rig.controller().isConfirming());
    }
    {
        // The default moves between the toggle's own refresh and its write.
        Rig rig;
        rig.audio->devices[4] = {std::string("Headset")};
        rig.controller().start();
        int readsSoFar = rig.audio->defaultReads;
        rig.audio->beforeDefaultRead = [&](int read) {
            // Counted from the end of start(): reads 1 and 2 belong to the toggle's refresh, and
            // read 3 is the last look at the default before the write. Moving the default there
            // must stop the write.
            if (read == readsSoFar + 3) {
                rig.audio->defaultDevice = 4;
            }
        };
        EXPECT_FALSE(rig.controller().toggle());
        EXPECT_EQ(rig.audio->writes, 0);
        EXPECT_EQ(rig.controller().status(), QStringLiteral("Default microphone changed. Try again."));
        EXPECT_EQ(rig.controller().lastActionError(),
                  QStringLiteral("Default microphone changed. Try again."));
        // The refusal is followed by a fresh read, so the name is already that of the new default.
        EXPECT_EQ(rig.controller().deviceName(), QStringLiteral("Headset"));
    }
}

TEST(MicrophoneController, PollsEverySecondUntilStopped) {
    Rig rig;
    MicrophoneController& mic = rig.controller();
    int notices = 0;
    QObject::connect(&mic, &MicrophoneController::changed, [&notices] { ++notices; });
    mic.start();
    mic.start();
    EXPECT_EQ(rig.delays->waiting(), 1U) << "one polling task";
    // Changed behind the controller's back; it can learn of this only by polling, at 1.0 s and not
    // yet at 0.9 s.
    rig.audio->devices[0].mute = 1;
    rig.delays->advance(0.9);
    EXPECT_EQ(mic.isMuted(), false);
    rig.delays->advance(0.1);
    EXPECT_EQ(mic.isMuted(), true);

    // The device is muted by now, so this toggle unmutes it, and stop() then publishes the state
    // it reads and not the confirming text.
    ASSERT_TRUE(mic.toggle());
    mic.stop();
    EXPECT_FALSE(mic.isConfirming()) << "stop drops the confirmation";
    EXPECT_EQ(mic.status(), QStringLiteral("Default microphone unmuted"));
    rig.audio->devices[0].mute = 1;
    rig.delays->advance(5);
    EXPECT_EQ(mic.isMuted(), false) << "no polling after stop";

    // Lets queued notices arrive. Only a lower bound is checked, so several changes may share one
    // notice.
    QCoreApplication::processEvents();
    EXPECT_GE(notices, 1);
}

} // namespace
} // namespace ostrel
