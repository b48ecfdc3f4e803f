/*
 * Imitates the update framework for the tests: setters store a value and signal it, starting
 * returns a preset result, and a requested check is merely counted.
 */
#pragma once

#include "OstrelDesktop/Updater.hpp"

namespace ostrel::testing {

/// A framework controller whose settings and start result the test sets.
class FakeUpdateController final : public UpdateController {
    Q_OBJECT
public:
    std::optional<std::string> startError;
    bool started = false;
    bool canCheck = true;
    bool automaticChecks = false;
    bool automaticDownloads = false;
    // Starts true, so a test that finds false knows the code under test turned it off.
    bool sendsSystemProfile = true;
    int checks = 0;

    std::optional<std::string> startUpdater() override {
        started = !startError;
        return startError;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    void setAutomaticallyChecksForUpdates(bool value) override {
        automaticChecks = value;
        emit automaticallyChecksForUpdatesChanged(value);
    }
    void setAutomaticallyDownloadsUpdates(bool value) override {
        automaticDownloads = value;
        emit automaticallyDownloadsUpdatesChanged(value);
    }
    void setSendsSystemProfile(bool value) override { sendsSystemProfile = value; }
    void checkForUpdates() override { ++checks; }

    // Changes the answer as the framework would. The value is stored before the signal, so a slot
    // that asks canCheckForUpdates() gets the new one.
    void reportCanCheck(bool value) {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
};

} // namespace ostrel::testing
