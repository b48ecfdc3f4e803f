#include "OstrelDesktop/UpdateTransfer.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace ostrel {

UpdateTransfer::UpdateTransfer(QNetworkAccessManager& network, UpdateTransferOptions options, QObject* parent)
    : QObject(parent), network_(network), options_(std::move(options)) {}

UpdateTransfer::~UpdateTransfer() {
    cancel();
}

void UpdateTransfer::get(const QUrl& url, qint64 maximumBytes, Sink sink, Done done) {
    cancel();
    ++generation_;
    maximumBytes_ = maximumBytes;
    receivedBytes_ = 0;
    redirects_ = 0;
    sink_ = std::move(sink);
    done_ = std::move(done);
    request(url);
}

void UpdateTransfer::cancel() {
    ++generation_;
    done_ = nullptr;
    sink_ = nullptr;
    abandonReply();
}

void UpdateTransfer::request(const QUrl& url) {
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        fail(QStringLiteral("The update server sent an address that is not secure."));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setSslConfiguration(options_.tls);
    request.setTransferTimeout(options_.stallTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, &UpdateTransfer::received);
    connect(reply, &QNetworkReply::finished, this, &UpdateTransfer::finished);
}

void UpdateTransfer::received() {
    if (!reply_) {
        return;
    }
    int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        return; // A redirect's or error's body is not the document; it is read in `finished`.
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
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 300 && status < 400) {
        QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        reply_ = nullptr;
        reply->deleteLater();
        if (!location.isValid() || ++redirects_ > options_.maximumRedirects) {
            fail(QStringLiteral("The update server redirected too often."));
            return;
        }
        request(reply->url().resolved(location));
        return;
    }
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        received();
        if (!reply_) {
            return; // `received` failed the transfer.
        }
    }
    reply_ = nullptr;
    reply->deleteLater();
    std::optional<QString> error;
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        error = QStringLiteral("The update server stopped responding.");
    } else if (reply->error() != QNetworkReply::NoError) {
        error = QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString());
    } else if (status != 200) {
        error = QStringLiteral("The update server answered with status %1.").arg(status);
    }
    deliver(error);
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
