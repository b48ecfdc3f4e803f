#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace ostrel {

/// How the update framework talks to its server.
struct UpdateTransferOptions {
    /// The TLS settings of every request: the system's trusted authorities unless a caller (a
    /// test) installs its own.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    /// A transfer that receives nothing for this long ends with an error.
    int stallTimeoutMs = 30000;
    int maximumRedirects = 5;
};

/// One GET over HTTPS: redirects are followed by hand and only to other HTTPS addresses, the
/// body is handed to `sink` as it arrives and may not pass `maximumBytes`, and a stalled transfer
/// ends after the options' timeout. `done` is called once, in a later turn of the event loop,
/// with the sentence of a failure or nothing; it is not called when the transfer is dropped with
/// `cancel` or replaced by another `get`, or when the object goes.
class UpdateTransfer final : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<bool(const QByteArray&)>;
    using Done = std::function<void(std::optional<QString> error)>;

    UpdateTransfer(QNetworkAccessManager& network, UpdateTransferOptions options, QObject* parent = nullptr);
    ~UpdateTransfer() override;

    void get(const QUrl& url, qint64 maximumBytes, Sink sink, Done done);
    void cancel();
    bool running() const { return reply_ != nullptr; }

private:
    void request(const QUrl& url);
    void received();
    void finished();
    void fail(const QString& sentence);
    /// Aborts the reply in flight, if any, without hearing from it again.
    void abandonReply();
    void deliver(std::optional<QString> error);

    QNetworkAccessManager& network_;
    UpdateTransferOptions options_;
    QPointer<QNetworkReply> reply_;
    qint64 maximumBytes_ = 0;
    qint64 receivedBytes_ = 0;
    int redirects_ = 0;
    std::uint64_t generation_ = 0;
    Sink sink_;
    Done done_;
};

} // namespace ostrel
