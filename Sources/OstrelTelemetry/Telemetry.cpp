/*
 * Turns usage events and feedback messages into JSON bodies and posts them over HTTPS. An event
 * passes from event() through encode() into a queue; drain() hands one body at a time to send(),
 * whose callback calls drain() again until the queue is empty. Feedback skips the queue and goes
 * straight to send(). The generation counter and the worker token tie a drain run to the consent
 * it began under, and event() drops everything until setConsent() has granted consent with an
 * identifier.
 */
#include "OstrelTelemetry/Telemetry.hpp"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <sys/utsname.h>
#include <unistd.h>

namespace ostrel {
namespace {

// Indexed by the enum's numeric value in rawValue(), so the order here must match OstrelEvent.
constexpr std::array<std::string_view, 6> eventNames = {"app.opened",        "update.found",
                                                        "update.downloaded", "update.installed",
                                                        "update.failed",     "app.uncleanexit"};

// Keeps no cookie and offers none, whatever a server sets.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

bool holdsControlCharacter(std::string_view key) {
    QString text = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    // Bytes that are not UTF-8 could hide anything; they are refused too.
    return text.toUtf8() != QByteArray(key.data(), static_cast<qsizetype>(key.size()));
}

// Gives 0 when either figure is unavailable, which memoryClassOf() puts in its lowest class.
std::uint64_t physicalMemory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The fallback has the same three-number shape that versionOfRelease() returns.
std::string kernelVersion() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return "0.0.0";
    }
    return AppSignalContext::versionOfRelease(name.release);
}

std::optional<std::string> encode(const nlohmann::ordered_json& body) {
    try {
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

} // namespace

std::string_view rawValue(OstrelEvent event) {
    return eventNames.at(static_cast<std::size_t>(event));
}

std::optional<OstrelEvent> ostrelEventFromRaw(std::string_view raw) {
    for (OstrelEvent event : allOstrelEvents) {
        if (rawValue(event) == raw) {
            return event;
        }
    }
    return std::nullopt;
}

std::optional<TallixConfiguration> TallixConfiguration::make(std::string_view endpoint,
                                                             std::string_view key) {
    // Strict mode makes a malformed endpoint invalid instead of letting Qt repair it.
    QUrl url(QString::fromUtf8(endpoint.data(), static_cast<qsizetype>(endpoint.size())), QUrl::StrictMode);
    if (endpoint.empty() || !url.isValid()) {
        return std::nullopt;
    }
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    if (key.empty() || holdsControlCharacter(key)) {
        return std::nullopt;
    }
    return TallixConfiguration(std::move(url), std::string(key));
}

QUrl TallixConfiguration::url(std::string_view relativePath) const {
    QUrl result = endpoint_;
    // The encoded form keeps escapes such as %2F as they are; a decoded path would turn that one
    // into a separator.
    QString path = result.path(QUrl::FullyEncoded);
    // Removes every trailing slash: "/base//" becomes "/base", and a bare "/" becomes empty, so
    // the result is still "/v1/events".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    path += QLatin1Char('/') +
            QString::fromUtf8(relativePath.data(), static_cast<qsizetype>(relativePath.size()));
    result.setPath(path, QUrl::TolerantMode);
    return result;
}

AppSignalContext AppSignalContext::make(const std::optional<std::string>& bundleIdentifier,
                                        const std::optional<std::string>& shortVersion,
                                        const std::optional<std::string>& buildVersion) {
    AppSignalContext context;
    // An empty identifier counts as missing.
    context.app = bundleIdentifier && !bundleIdentifier->empty() ? *bundleIdentifier : std::string("ostrel");
    context.release = releaseOf(shortVersion, buildVersion);
    context.os = kernelVersion();
    context.architecture = QSysInfo::currentCpuArchitecture().toStdString();
    context.memoryClass = memoryClassOf(physicalMemory());
    return context;
}

std::string AppSignalContext::releaseOf(const std::optional<std::string>& shortVersion,
                                        const std::optional<std::string>& buildVersion) {
    return shortVersion.value_or("0") + "+" + buildVersion.value_or("0");
}

std::string AppSignalContext::memoryClassOf(std::uint64_t bytes) {
    // The shift drops the fraction and each limit sits one GiB above its label: 15.6 GiB becomes
    // 15 and 16.9 GiB becomes 16, both "up_to_16GB", while 17 GiB moves to the next class.
    std::uint64_t gib = bytes >> 30;
    if (gib < 9) {
        return "up_to_8GB";
    }
    if (gib < 17) {
        return "up_to_16GB";
    }
    if (gib < 33) {
        return "up_to_32GB";
    }
    return "over_32GB";
}

// Reads up to three dot-separated numbers from the front and stops at the first character that
// fits neither a digit nor a dot. "6.1.0-18-amd64" gives 6, 1 and 0 and ends at the hyphen;
// "6.8-rc1" gives "6.8.0".
std::string AppSignalContext::versionOfRelease(std::string_view release) {
    std::array<unsigned long long, 3> numbers{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < numbers.size(); ++part) {
        std::size_t start = at;
        unsigned long long value = 0;
        // Nine digits at most per number, so the value cannot overflow. A tenth digit is not a
        // dot, so it ends the parsing: "1234567890.5" gives "123456789.0.0".
        while (at < release.size() && release[at] >= '0' && release[at] <= '9' && at - start < 9) {
            value = value * 10 + static_cast<unsigned>(release[at] - '0');
            ++at;
        }
        if (at == start) {
            break;
        }
        numbers[part] = value;
        if (at >= release.size() || release[at] != '.') {
            break;
        }
        ++at;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::map<std::string, std::string> AppSignalContext::metadata() const {
    return {{"os", os}, {"architecture", architecture}, {"memory_class", memoryClass}};
}

TallixClient::TallixClient(std::optional<TallixConfiguration> configuration, AppSignalContext context,
                           TallixSessionOptions options, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), context_(std::move(context)),
      options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
    // The manager takes ownership of the jar.
    network_->setCookieJar(new NoCookieJar(network_));
    network_->setCache(nullptr);
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_->setStrictTransportSecurityEnabled(false);
}

TallixClient::~TallixClient() = default;

// Granting consent again only replaces the identifier and the location choice; queued events and a
// running drain carry on. Location counts only together with consent.
void TallixClient::setConsent(bool consent, std::optional<std::string> installationId, bool location) {
    consent_ = consent;
    locationConsent_ = consent && location;
    if (consent) {
        installation_ = std::move(installationId);
        return;
    }
    installation_.reset();
    // A request in flight still calls drain() when it ends; the old generation makes that call
    // return without sending, even if consent has been granted again by then.
    ++generation_;
    queue_.clear();
    if (worker_) {
        worker_->cancelled = true;
        worker_.reset();
    }
}

nlohmann::ordered_json TallixClient::envelope() const {
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
    metadata["os"] = context_.os;
    metadata["architecture"] = context_.architecture;
    metadata["memory_class"] = context_.memoryClass;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["source"] = context_.app;
    body["release"] = context_.release;
    // UTC to the second, with a trailing "Z".
    body["timestamp"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    body["metadata"] = std::move(metadata);
    return body;
}

void TallixClient::event(OstrelEvent event) {
    if (!consent_ || !configuration_ || !installation_) {
        return;
    }
    nlohmann::ordered_json body = envelope();
    // Replaces the shared metadata with one that also carries the identifier and the location
    // choice. These two belong to events only, so feedback bodies, built from envelope() alone, do
    // not contain them.
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
    metadata["os"] = context_.os;
    metadata["architecture"] = context_.architecture;
    metadata["memory_class"] = context_.memoryClass;
    metadata["installation_id"] = *installation_;
    metadata["location_opt_in"] = locationConsent_;
    body["metadata"] = std::move(metadata);
    body["name"] = std::string(rawValue(event));
    body["properties"] = nlohmann::ordered_json::object();
    // Encoded now, so the body keeps the identifier and timestamp of this moment however long it
    // waits.
    std::optional<std::string> encoded = encode(body);
    if (!encoded) {
        return;
    }
    // The body being sent has already left the queue and does not count towards the limit.
    if (queue_.size() >= queueLimit) {
        queue_.pop_front();
    }
    queue_.push_back(std::move(*encoded));
    // The token is stored before the queued call runs, so further events in the same turn join
    // this run instead of starting a second one.
    if (!worker_) {
        auto worker = std::make_shared<Worker>();
        worker_ = worker;
        std::int64_t generation = generation_;
        later([this, generation, worker] { drain(generation, worker); });
    }
}

// One step of a drain run: it sends the front body and returns, and the request's callback takes
// the next step. Events added meanwhile are picked up by the same run.
void TallixClient::drain(std::int64_t generation, const std::shared_ptr<Worker>& worker) {
    if (!consent_ || generation != generation_ || worker->cancelled || queue_.empty()) {
        // Only the current run may clear the token; a retired run must leave the token of a newer
        // one alone, or a second run could start beside it.
        if (generation == generation_ && worker_ == worker) {
            worker_.reset();
        }
        return;
    }
    std::string body = std::move(queue_.front());
    queue_.pop_front();
    // The answer does not matter: an event the service did not take is not queued again.
    send(std::move(body), "v1/events", [this, generation, worker](bool) { drain(generation, worker); });
}

void TallixClient::feedback(const QString& message, bool bug, std::function<void(bool)> done) {
    QString trimmed = message.trimmed();
    // A message of exactly 2000 code units still passes; 2001 is refused.
    if (trimmed.isEmpty() || trimmed.size() > feedbackLimit) {
        // Failures are reported through the event loop too, so the callback never runs inside the
        // caller's own call.
        later([done = std::move(done)] { done(false); });
        return;
    }
    nlohmann::ordered_json body = envelope();
    body["message"] = trimmed.toStdString();
    body["category"] = bug ? "bug" : "feedback";
    std::optional<std::string> encoded = encode(body);
    if (!encoded) {
        later([done = std::move(done)] { done(false); });
        return;
    }
    send(std::move(*encoded), "v1/feedback", std::move(done));
}

void TallixClient::send(std::string body, std::string_view path, std::function<void(bool)> done) {
    if (!configuration_ || !QSslSocket::supportsSsl()) {
        later([done = std::move(done)] { done(false); });
        return;
    }
    QNetworkRequest request(configuration_->url(path));
    request.setRawHeader("Authorization",
                         QByteArray("Bearer ") + QByteArray::fromStdString(configuration_->key()));
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // HTTP/1.1, whose replies honour the read buffer set below.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(static_cast<int>(options_.idleTimeout.count()));
    if (options_.caCertificates) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities for this request instead of adding to them.
        tls.setCaCertificates(*options_.caCertificates);
        request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body));
    reply->setReadBufferSize(answerBufferBytes);
    // The transfer timeout restarts whenever data moves, so a slow trickle could last
    // indefinitely; this timer limits the whole request. It is the reply's child and goes away
    // with it.
    auto* bound = new QTimer(reply);
    bound->setSingleShot(true);
    connect(bound, &QTimer::timeout, reply, &QNetworkReply::abort);
    bound->start(options_.totalTimeout);
    // The status is the whole answer. The request ends as soon as it is in, so the body, whatever
    // its size or pace, is never read; the read buffer bounds what arrives with the headers.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Reports the result exactly once. The callback is moved out and the signals are disconnected
    // before abort(), because abort() itself emits finished(). The reply is deleted later since
    // this runs inside one of its signals, and the callback comes last because it may start the
    // next request.
    auto settle = [this, reply, answer](bool accepted) {
        if (!*answer) {
            return;
        }
        std::function<void(bool)> done = std::move(*answer);
        *answer = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        done(accepted);
    };
    // 0 until a status line has arrived.
    auto status = [reply] {
        QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return code.isValid() ? code.toInt() : 0;
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [status, settle] {
        // Interim answers below 200 are passed over. A redirect such as 302 is final here and
        // counts as not accepted.
        if (int code = status(); code >= 200) {
            settle(code <= 299);
        }
    });
    // Covers requests that end without a usable status, such as a failed connection or either
    // timeout.
    connect(reply, &QNetworkReply::finished, this, [reply, status, settle] {
        int code = status();
        settle(reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299);
    });
}

// Runs the job in a later turn of the client's thread. Qt discards it if the client is destroyed
// first, so jobs may capture this.
void TallixClient::later(std::function<void()> job) {
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

} // namespace ostrel
