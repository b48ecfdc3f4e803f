#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace ostrel {

/// How long one transfer may take in all, redirects included: `grace` whatever arrives, and from
/// then on only while the body keeps up an average of `minimumBytesPerSecond` counted from the end
/// of the grace. Without a rate the transfer ends when the grace does. A body of N bytes therefore
/// has at most `limitFor(N)`, however slowly the server sends it.
struct UpdateTransferPace {
    std::chrono::milliseconds grace{0};
    qint64 minimumBytesPerSecond = 0;

    /// The time a transfer may have run once `bytes` of its body have arrived.
    std::chrono::milliseconds limitFor(qint64 bytes) const;
};

/// How the update framework talks to its server.
struct UpdateTransferOptions {
    /// The TLS settings of every request: the system's trusted authorities unless a caller (a
    /// test) installs its own.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    /// A transfer that receives nothing for this long ends with an error.
    int stallTimeoutMs = 30000;
    int maximumRedirects = 5;
    /// The feed is small: it has two minutes in all.
    UpdateTransferPace feedPace{std::chrono::minutes(2)};
    /// A release has a minute, then must average 16 KiB/s: 100 MiB may take about 1 h 48 min.
    UpdateTransferPace downloadPace{std::chrono::minutes(1), 16 * 1024};
};

/// One GET over HTTPS (HTTP/1.1). Redirects are followed by hand, only to other HTTPS addresses,
/// without reading their bodies. A success (200) hands its body to `sink` as it arrives and may
/// not pass `maximumBytes`, neither as announced nor as sent; any other status ends the transfer
/// as soon as it arrives, its body unread. No transfer starts without a TLS backend. The network layer never
/// holds more than `bufferBytes` of a body that the transfer has not taken. A transfer ends with an error
/// when it stalls for the options' timeout or falls behind its pace. `done` is called once, in a later turn
/// of the event loop, with the sentence of a failure or nothing; it is not called when the transfer is
/// dropped with `cancel` or replaced by another `get`, or when the object goes.
class UpdateTransfer final : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<bool(const QByteArray&)>;
    using Done = std::function<void(std::optional<QString> error)>;

    /// The most body bytes the network layer reads ahead of the transfer for one reply.
    static constexpr qint64 bufferBytes = 64 * 1024;

    UpdateTransfer(QNetworkAccessManager& network, UpdateTransferOptions options, QObject* parent = nullptr);
    ~UpdateTransfer() override;

    void get(const QUrl& url, qint64 maximumBytes, UpdateTransferPace pace, Sink sink, Done done);
    void cancel();
    bool running() const { return reply_ != nullptr; }

private:
    void request(const QUrl& url);
    /// The reply's status and headers are in: a success goes on, a redirect is followed, anything
    /// else ends the transfer.
    void headersArrived();
    void redirect(QNetworkReply* reply, int status);
    void received();
    void finished();
    /// Ends the transfer once it has fallen behind its pace; else looks again when it would.
    void keepPace();
    void fail(const QString& sentence);
    /// Aborts the reply in flight, if any, without hearing from it again.
    void abandonReply();
    void deliver(std::optional<QString> error);

    QNetworkAccessManager& network_;
    UpdateTransferOptions options_;
    QPointer<QNetworkReply> reply_;
    /// The current reply's status: none until its headers arrive.
    std::optional<int> status_;
    qint64 maximumBytes_ = 0;
    qint64 receivedBytes_ = 0;
    int redirects_ = 0;
    UpdateTransferPace pace_;
    QElapsedTimer clock_;
    QTimer paceTimer_;
    std::uint64_t generation_ = 0;
    Sink sink_;
    Done done_;
};

} // namespace ostrel
