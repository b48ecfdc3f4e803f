#pragma once

#include <string>
#include <string_view>

namespace ostrel {

class UserDefaults;

/// One application's session bookkeeping in the user defaults: a marker that is set while a
/// session runs (so that one left set reveals an unclean exit at the next start) and the build
/// number of an update about to be installed (so that the next start can tell it arrived).
class TelemetrySession final {
public:
    static constexpr std::string_view markerPrefix = "ostrel.session.active.v1.";
    static constexpr std::string_view updatePrefix = "ostrel.update.pending.v1.";
    static constexpr std::size_t versionLimit = 64;

    TelemetrySession(UserDefaults& defaults, const std::string& app);

    const std::string& markerKey() const { return markerKey_; }
    const std::string& updateKey() const { return updateKey_; }
    bool started() const { return started_; }
    bool enabled() const { return enabled_; }

    /// Once per process: whether the previous session did not finish. A disabled start removes
    /// the marker and the pending record.
    bool start(bool enabled);
    void setEnabled(bool enabled);
    /// Removes the marker, enabled or not.
    void finish();
    /// Records a version of decimal numbers joined by single dots (at most 64 bytes), only while
    /// enabled.
    void recordUpdateInstallation(const std::string& version);
    /// Whether the recorded update is the running build; the record is removed in every case.
    bool consumeUpdateInstallation(const std::string& currentVersion);
    void clearUpdateInstallation();

    /// One or more decimal numbers separated by single dots, at most 64 bytes.
    static bool isValidVersion(std::string_view version);

private:
    UserDefaults& defaults_;
    std::string markerKey_;
    std::string updateKey_;
    bool started_ = false;
    bool enabled_ = false;
};

} // namespace ostrel
