#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;

namespace ostrel {

/// A usage event; its raw value is its name on the wire.
enum class OstrelEvent {
    appOpened,
    updateFound,
    updateDownloaded,
    updateInstalled,
    updateFailed,
    appUncleanExit
};

inline constexpr std::array<OstrelEvent, 6> allOstrelEvents = {
    OstrelEvent::appOpened,       OstrelEvent::updateFound,  OstrelEvent::updateDownloaded,
    OstrelEvent::updateInstalled, OstrelEvent::updateFailed, OstrelEvent::appUncleanExit};

/// The wire name ("app.opened").
std::string_view rawValue(OstrelEvent event);
/// The event of a wire name; nothing for any other text.
std::optional<OstrelEvent> ostrelEventFromRaw(std::string_view raw);

/// The usage-statistics service: an HTTPS endpoint and its bearer key, validated.
class TallixConfiguration {
public:
    /// A configuration only when the endpoint is an "https" URL with a host and without user,
    /// password, query or fragment, and the key is not empty and holds no control character
    /// (which would let the key change the request's headers). Nothing is trimmed.
    static std::optional<TallixConfiguration> make(std::string_view endpoint, std::string_view key);

    const QUrl& endpoint() const { return endpoint_; }
    const std::string& key() const { return key_; }
    /// The endpoint with a relative path appended to its own path, one slash between: for
    /// "https://h/base" and "https://h/base/" alike, "v1/events" gives "https://h/base/v1/events".
    QUrl url(std::string_view relativePath) const;

private:
    TallixConfiguration(QUrl endpoint, std::string key)
        : endpoint_(std::move(endpoint)), key_(std::move(key)) {}
    QUrl endpoint_;
    std::string key_;
};

/// The running application and machine as every body describes them; fixed for the process.
struct AppSignalContext {
    std::string app;
    std::string release;
    std::string os;
    std::string architecture;
    std::string memoryClass;

    /// The context of an application (its bundle identifier and versions, each possibly missing)
    /// on this machine: the kernel's major, minor and patch numbers, the processor architecture as
    /// Qt names it ("x86_64", "arm64"), and the installed memory's class.
    static AppSignalContext make(const std::optional<std::string>& bundleIdentifier,
                                 const std::optional<std::string>& shortVersion,
                                 const std::optional<std::string>& buildVersion);
    /// "1.4+27"; a missing half is "0".
    static std::string releaseOf(const std::optional<std::string>& shortVersion,
                                 const std::optional<std::string>& buildVersion);
    /// The class of a physical memory size: whole GiB below 9, to 16, to 32 and above.
    static std::string memoryClassOf(std::uint64_t bytes);
    /// "6.1.0" of a kernel release such as "6.1.0-18-amd64"; missing numbers are 0.
    static std::string versionOfRelease(std::string_view release);

    /// {"os", "architecture", "memory_class"}.
    std::map<std::string, std::string> metadata() const;

    friend bool operator==(const AppSignalContext&, const AppSignalContext&) = default;
};

/// How the client's requests travel.
struct TallixSessionOptions {
    /// A request ends when no data has moved for this long…
    std::chrono::milliseconds idleTimeout{10000};
    /// …and at the latest after this long in all.
    std::chrono::milliseconds totalTimeout{15000};
    /// The certificate authorities trusted for the service; the system's when absent.
    std::optional<QList<QSslCertificate>> caCertificates;
};

/// Delivers usage events and feedback reports to the usage-statistics service. It keeps the
/// consent it is told, queues at most 64 encoded events and sends them one at a time, in order,
/// from a single drain run; feedback reports are posted directly. Nothing is retried, logged or
/// shown; no cookie is sent or kept, nothing is cached and no redirect is followed, so the key
/// only ever reaches the configured endpoint. An answer's status is all the client reads: the
/// request ends when it arrives, whatever body follows.
///
/// The client lives on the thread that made it (the GUI thread); its requests run asynchronously
/// and never block that thread. Its operations are virtual so that tests can stand in for it.
class TallixClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t queueLimit = 64;
    static constexpr qsizetype feedbackLimit = 2000;
    /// The most of an answer's body the network layer reads ahead; the client itself reads none.
    static constexpr qint64 answerBufferBytes = 16 * 1024;

    TallixClient(std::optional<TallixConfiguration> configuration, AppSignalContext context,
                 TallixSessionOptions options = {}, QObject* parent = nullptr);
    ~TallixClient() override;

    const std::optional<TallixConfiguration>& configuration() const { return configuration_; }
    const AppSignalContext& context() const { return context_; }

    /// Records the user's choices. Withdrawn consent forgets the identifier, empties the queue,
    /// retires the drain run and begins a new generation.
    virtual void setConsent(bool consent, std::optional<std::string> installationId, bool location);
    /// Queues one usage event (only with consent, a configuration and an identifier), dropping the
    /// oldest when 64 wait, and starts a drain run in a later turn when none exists.
    virtual void event(OstrelEvent event);
    using QObject::event;
    virtual std::size_t pendingCount() const { return queue_.size(); }
    /// Posts one feedback report, whatever the consent; `done` is called later with whether the
    /// service accepted it (false at once for a message that is empty or longer than 2000 UTF-16
    /// code units after trimming, or without a configuration).
    virtual void feedback(const QString& message, bool bug, std::function<void(bool accepted)> done);

    bool consent() const { return consent_; }
    bool locationConsent() const { return locationConsent_; }
    const std::optional<std::string>& installation() const { return installation_; }
    std::int64_t generation() const { return generation_; }
    bool hasWorker() const { return worker_ != nullptr; }
    const std::deque<std::string>& queuedBodies() const { return queue_; }

protected:
    /// The part every body shares: source, release, timestamp and the machine's metadata.
    virtual nlohmann::ordered_json envelope() const;
    /// One POST of an encoded body to the endpoint's path followed by `path`; `done` is called
    /// later, as soon as the answer's status is in, with whether it was from 200 to 299.
    virtual void send(std::string body, std::string_view path, std::function<void(bool accepted)> done);

private:
    struct Worker {
        bool cancelled = false;
    };
    void drain(std::int64_t generation, const std::shared_ptr<Worker>& worker);
    void later(std::function<void()> job);

    std::optional<TallixConfiguration> configuration_;
    AppSignalContext context_;
    TallixSessionOptions options_;
    QNetworkAccessManager* network_;

    bool consent_ = false;
    bool locationConsent_ = false;
    std::optional<std::string> installation_;
    std::deque<std::string> queue_;
    std::shared_ptr<Worker> worker_;
    std::int64_t generation_ = 0;
};

} // namespace ostrel
