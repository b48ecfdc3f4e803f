#pragma once

#include "TestSupport/TestCertificates.hpp"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <chrono>

namespace ostrel::testing {

/// A small HTTPS server on 127.0.0.1 that answers each path from a table, whatever the method,
/// without reading a request's body. Bodies are written as the client takes them, so one that
/// announces hundreds of MiB costs the server only what the client actually reads.
class LocalHttpsServer final : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        /// Sent as the "Location" header when not empty.
        QByteArray location;
        /// Sends only this many bytes of the body, then closes (a truncated body) or, with
        /// `stall`, sends nothing more and keeps the connection open.
        qsizetype sendOnly = -1;
        bool stall = false;
        /// The length announced and sent when it passes the body's size: filler bytes follow
        /// the body up to it.
        qint64 length = -1;
        /// When set, the body goes out `step` bytes every `interval` instead of as fast as the
        /// client reads it.
        std::chrono::milliseconds interval{0};
        qint64 step = 1;

        static Response ok(QByteArray body) {
            Response response;
            response.body = std::move(body);
            return response;
        }
        static Response redirect(QByteArray location) { return huge(302, 0, std::move(location)); }
        /// The full length announced, only `sent` bytes sent; then closed, or kept open stalled.
        static Response partial(QByteArray body, qsizetype sent, bool stall) {
            Response response = ok(std::move(body));
            response.sendOnly = sent;
            response.stall = stall;
            return response;
        }
        /// `status` with a body of `length` filler bytes, and `location` as its "Location".
        static Response huge(int status, qint64 length, QByteArray location = {}) {
            Response response;
            response.status = status;
            response.location = std::move(location);
            response.length = length;
            return response;
        }
        /// A success whose body trickles, `step` bytes every `interval`.
        static Response trickle(QByteArray body, std::chrono::milliseconds interval, qint64 step = 1) {
            Response response = ok(std::move(body));
            response.interval = interval;
            response.step = step;
            return response;
        }
    };

    explicit LocalHttpsServer(const TestCertificates& certificates);

    void route(const QString& path, Response response) { routes_[path] = std::move(response); }
    /// "https://127.0.0.1:<port><path>".
    QString url(const QString& path) const;
    /// Paths requested so far, in order.
    const QList<QString>& requests() const { return requests_; }
    /// Body bytes handed to the connections so far, all requests together.
    qint64 bodyBytesWritten() const { return bodyBytesWritten_; }

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const Response& response);

    QSslServer server_;
    QMap<QString, Response> routes_;
    QList<QString> requests_;
    qint64 bodyBytesWritten_ = 0;
};

} // namespace ostrel::testing
