/*
 * Keeps two stored keys per application: a marker that is set while a session runs and the version
 * of an update just installed. start() reports a marker left by a session that never reached
 * finish(); the version is recorded before a restart and consumed once afterwards.
 */
#include "OstrelTelemetry/TelemetrySession.hpp"

#include "OstrelDesktop/UserDefaults.hpp"

namespace ostrel {

TelemetrySession::TelemetrySession(UserDefaults& defaults, const std::string& app)
    : defaults_(defaults), markerKey_(std::string(markerPrefix) + app),
      updateKey_(std::string(updatePrefix) + app) {}

bool TelemetrySession::start(bool enabled) {
    // Only the first call counts; a later one would find this session's own marker.
    if (started_) {
        return false;
    }
    started_ = true;
    enabled_ = enabled;
    if (!enabled) {
        defaults_.remove(markerKey_);
        defaults_.remove(updateKey_);
        return false;
    }
    std::optional<DefaultsValue> marker = defaults_.value(markerKey_);
    // Read before the marker is set again below.
    bool previous = marker && marker->asBool() == true;
    defaults_.set(markerKey_, true);
    return previous;
}

void TelemetrySession::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) {
        // Before start() the marker must stay untouched, or start() would mistake it for a
        // leftover.
        if (started_) {
            defaults_.set(markerKey_, true);
        }
        return;
    }
    defaults_.remove(markerKey_);
    defaults_.remove(updateKey_);
}

void TelemetrySession::finish() {
    defaults_.remove(markerKey_);
}

bool TelemetrySession::isValidVersion(std::string_view version) {
    if (version.empty() || version.size() > versionLimit) {
        return false;
    }
    // True just after a digit, so "1.4.2" passes while ".1", "1..2" and "1." fail.
    bool digitBefore = false;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

void TelemetrySession::recordUpdateInstallation(const std::string& version) {
    if (!enabled_ || !isValidVersion(version)) {
        return;
    }
    defaults_.set(updateKey_, version);
}

bool TelemetrySession::consumeUpdateInstallation(const std::string& currentVersion) {
    std::optional<std::string> stored = defaults_.stringValue(updateKey_);
    // Removed before the checks, so a record is used up even when it does not match.
    defaults_.remove(updateKey_);
    if (!enabled_ || !isValidVersion(currentVersion) || !stored) {
        return false;
    }
    return *stored == currentVersion;
}

void TelemetrySession::clearUpdateInstallation() {
    defaults_.remove(updateKey_);
}

} // namespace ostrel
