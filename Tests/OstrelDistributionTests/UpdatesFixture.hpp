/*
 * Supplies the update tests with an AppUpdates over a fake framework. make() wires facts, tracking
 * and a controller factory to the fixture's fields; start() then calls the factory, which fills
 * framework. Facts and startError must therefore be set before the step that reads them.
 */
#pragma once

#include "FakeUpdateController.hpp"
#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelDistribution/AppUpdates.hpp"
#include "OstrelPlatform/Base64.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ostrel::testing {

// Gives the Base64 text of length equal bytes. Lengths 31, 32 and 33 all encode to 44 characters,
// so a check has to decode the key to tell them apart.
inline std::string keyOfLength(std::size_t length) {
    std::vector<std::uint8_t> bytes(length, 7);
    return platform::base64Encode(bytes);
}

/// The information property list of a build that publishes updates.
inline platform::PropertyDictionary publishingInfo() {
    platform::PropertyDictionary info;
    info.set("CFBundleIdentifier", "com.ostrel.kelto");
    info.set("CFBundleVersion", "5");
    info.set(std::string(AppUpdates::feedUrlKey), "https://updates.example.com/kelto/feed.json");
    info.set(std::string(AppUpdates::publicKeyKey), keyOfLength(32));
    return info;
}

/// A controller over a fake framework, with its tracked events and a busy flag the test sets.
class UpdatesFixture : public ::testing::Test {
protected:
    std::unique_ptr<AppFacts> facts = std::make_unique<AppFacts>(publishingInfo());
    std::vector<OstrelEvent> events;
    std::vector<std::string> recorded;
    int clears = 0;
    int controllersMade = 0;
    // Not owned: it points into the controller held by updates, and is stale once that is
    // replaced.
    FakeUpdateController* framework = nullptr;
    std::optional<std::string> startError;
    bool busy = false;
    // Declared last and so destroyed first, while facts and the fields its callbacks write to
    // still exist.
    std::unique_ptr<AppUpdates> updates;

    AppUpdates& make(int recheckMs = 10) {
        AppUpdates::Dependencies dependencies;
        dependencies.facts = facts.get();
        dependencies.tracking = {[this](OstrelEvent event) { events.push_back(event); },
                                 [this](const std::string& version) { recorded.push_back(version); },
                                 [this] { ++clears; }};
        dependencies.makeController = [this](const AppUpdates::FeedSettings&, UpdaterDelegate&) {
            ++controllersMade;
            auto controller = std::make_unique<FakeUpdateController>();
            controller->startError = startError;
            framework = controller.get();
            return controller;
        };
        dependencies.recheckIntervalMs = recheckMs;
        updates = std::make_unique<AppUpdates>(std::move(dependencies));
        return *updates;
    }

    AppUpdates& started() {
        make().start([this] { return busy; });
        return *updates;
    }

    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace ostrel::testing
