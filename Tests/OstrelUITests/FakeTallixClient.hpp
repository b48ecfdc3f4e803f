#pragma once

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelTelemetry/Telemetry.hpp"

#include <QString>
#include <string>
#include <vector>

namespace ostrel::testing {

/// A statistics client that sends nothing and writes down every call it gets, in order:
/// "consent on <id> city" / "consent on <id> -" / "consent off", "event <name>", "feedback <text>".
class FakeTallixClient final : public TallixClient {
public:
    FakeTallixClient() : TallixClient(std::nullopt, {}) {}

    void setConsent(bool consent, std::optional<std::string> id, bool location) override {
        calls.push_back(consent ? "consent on " + id.value_or("<none>") + (location ? " city" : " -")
                                : "consent off");
        TallixClient::setConsent(consent, id, location);
    }
    using TallixClient::event;
    void event(OstrelEvent event) override { calls.push_back("event " + std::string(rawValue(event))); }
    void feedback(const QString& message, bool bug, std::function<void(bool)> done) override {
        calls.push_back((bug ? "bug " : "feedback ") + message.toStdString());
        pending = std::move(done);
    }
    /// Answers the last feedback report.
    void answer(bool accepted) {
        auto done = std::move(pending);
        pending = nullptr;
        if (done) {
            done(accepted);
        }
    }

    std::vector<std::string> calls;
    std::function<void(bool)> pending;
};

/// The facts of a configured (or, without endpoint and key, unconfigured) application.
inline AppFacts testFacts(bool configured = true, const std::string& build = "27") {
    platform::PropertyDictionary info;
    info.set("CFBundleIdentifier", "com.example.kelto");
    info.set("CFBundleShortVersionString", "1.4");
    info.set("CFBundleVersion", build);
    info.set("CFBundleDisplayName", "Ostrel Kelto");
    if (configured) {
        info.set("OstrelTallixEndpoint", "https://stats.example.com/base");
        info.set("OstrelTallixKey", "key-123");
        info.set("OstrelPrivacyPolicyURL", "https://example.com/privacy");
    }
    return AppFacts(info);
}

} // namespace ostrel::testing
