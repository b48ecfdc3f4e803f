#include "OstrelDesktop/UpdateTransfer.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

constexpr std::chrono::milliseconds longestWait{std::numeric_limits<int>::max()};

} // namespace

std::chrono::milliseconds UpdateTransferPace::limitFor(qint64 bytes) const {
    if (minimumBytesPerSecond <= 0) {
        return grace;
    }
    // In floating point so that no listed length overflows; the wait is capped far beyond any use.
    double ms =
        static_cast<double>(std::max<qint64>(bytes, 0)) * 1000.0 / static_cast<double>(minimumBytesPerSecond);
    double limit = static_cast<double>(grace.count()) + ms;
    constexpr double cap = 1e15;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(limit, cap)));
}

UpdateTransfer::UpdateTransfer(QNetworkAccessManager& network, UpdateTransferOptions options, QObject* parent)
    : QObject(parent), network_(network), options_(std::move(options)) {
    paceTimer_.setSingleShot(true);
    connect(&paceTimer_, &QTimer::timeout, this, &UpdateTransfer::keepPace);
}

UpdateTransfer::~UpdateTransfer() {
    cancel();
}

void UpdateTransfer::get(const QUrl& url, qint64 maximumBytes, UpdateTransferPace pace, Sink sink,
                         Done done) {
    cancel();
    ++generation_;
    maximumBytes_ = maximumBytes;
    receivedBytes_ = 0;
    redirects_ = 0;
    pace_ = pace;
    sink_ = std::move(sink);
    done_ = std::move(done);
    clock_.start();
    request(url);
    keepPace();
}

void UpdateTransfer::cancel() {
    ++generation_;
    done_ = nullptr;
    sink_ = nullptr;
    paceTimer_.stop();
    abandonReply();
}

void UpdateTransfer::request(const QUrl& url) {
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        fail(QStringLiteral("The update server sent an address that is not secure."));
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        fail(QStringLiteral("This system cannot make secure connections."));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // HTTP/1.1, whose replies honour the read buffer below, so a body the transfer does not take
    // stays on the server's side of the connection.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(options_.tls);
    request.setTransferTimeout(options_.stallTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    reply->setReadBufferSize(bufferBytes);
    reply_ = reply;
    status_.reset();
    connect(reply, &QNetworkReply::metaDataChanged, this, &UpdateTransfer::headersArrived);
    connect(reply, &QNetworkReply::readyRead, this, &UpdateTransfer::received);
    connect(reply, &QNetworkReply::finished, this, &UpdateTransfer::finished);
}

void UpdateTransfer::headersArrived() {
    if (!reply_ || status_) {
        return;
    }
    QNetworkReply* reply = reply_;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return;
    }
    status_ = status.toInt();
    if (*status_ >= 300 && *status_ < 400) {
        redirect(reply, *status_);
        return;
    }
    if (*status_ != 200) {
        // The body of a failure is not the document, and the status says all the caller needs.
        fail(QStringLiteral("The update server answered with status %1.").arg(*status_));
        return;
    }
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maximumBytes_) {
        fail(QStringLiteral("The update server sent more data than expected."));
    }
}

void UpdateTransfer::redirect(QNetworkReply* reply, int status) {
    QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!location.isValid() || location.isEmpty()) {
        location = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
    }
    QUrl from = reply->url();
    // A redirect's body is never read: the reply goes before any of it is taken.
    abandonReply();
    if (!location.isValid() || location.isEmpty()) {
        fail(QStringLiteral("The update server answered with status %1.").arg(status));
        return;
    }
    if (++redirects_ > options_.maximumRedirects) {
        fail(QStringLiteral("The update server redirected too often."));
        return;
    }
    request(from.resolved(location));
}

void UpdateTransfer::received() {
    if (!reply_) {
        return;
    }
    if (!status_) {
        headersArrived();
        if (!reply_ || !status_) {
            return; // Ended, redirected, or nothing to judge yet; the buffer bounds what waits.
        }
    }
    QByteArray chunk = reply_->readAll();
    receivedBytes_ += chunk.size();
    if (receivedBytes_ > maximumBytes_) {
        fail(QStringLiteral("The update server sent more data than expected."));
        return;
    }
    if (sink_ && !chunk.isEmpty() && !sink_(chunk)) {
        fail(QStringLiteral("The update could not be saved."));
    }
}

void UpdateTransfer::finished() {
    if (!reply_) {
        return;
    }
    QNetworkReply* reply = reply_;
    if (!status_) {
        headersArrived();
    }
    if (reply_ == reply && reply->error() == QNetworkReply::NoError) {
        received(); // whatever is left of the body
    }
    if (reply_ != reply) {
        return; // The status or the body ended the transfer, or a redirect was followed.
    }
    reply_ = nullptr;
    reply->deleteLater();
    std::optional<QString> error;
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        error = QStringLiteral("The update server stopped responding.");
    } else if (reply->error() != QNetworkReply::NoError && status_) {
        error = QStringLiteral("The update transfer was interrupted: %1.").arg(reply->errorString());
    } else if (reply->error() != QNetworkReply::NoError) {
        error = QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString());
    } else if (status_ != 200) {
        error = QStringLiteral("The update server sent no answer.");
    }
    deliver(error);
}

void UpdateTransfer::keepPace() {
    if (!reply_) {
        return;
    }
    auto elapsed = std::chrono::milliseconds(clock_.elapsed());
    auto limit = pace_.limitFor(receivedBytes_);
    if (elapsed >= limit) {
        fail(QStringLiteral("The update server took too long to send it."));
        return;
    }
    // The limit only grows as data arrives, so looking again when it would pass is enough.
    paceTimer_.start(std::min(limit - elapsed, longestWait));
}

void UpdateTransfer::abandonReply() {
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateTransfer::fail(const QString& sentence) {
    abandonReply();
    deliver(sentence);
}

void UpdateTransfer::deliver(std::optional<QString> error) {
    paceTimer_.stop();
    Done done = std::move(done_);
    done_ = nullptr;
    sink_ = nullptr;
    if (!done) {
        return;
    }
    // The outcome arrives in a later turn, never inside `get` or a network signal, so what the
    // caller does next (often another transfer) starts from a settled state. A transfer that was
    // cancelled or replaced in between reports nothing.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), error = std::move(error), generation = generation_] {
            if (generation == generation_) {
                done(error);
            }
        },
        Qt::QueuedConnection);
}

} // namespace ostrel
