#pragma once

#include "TestSupport/TestCertificates.hpp"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslServer>
#include <QString>

namespace ostrel::testing {

/// A small HTTPS server on 127.0.0.1 that answers each path from a table.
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

        static Response ok(QByteArray body) { return Response{200, std::move(body), {}, -1, false}; }
        static Response redirect(QByteArray location) {
            return Response{302, {}, std::move(location), -1, false};
        }
        /// The full length announced, only `sent` bytes sent; then closed, or kept open stalled.
        static Response partial(QByteArray body, qsizetype sent, bool stall) {
            return Response{200, std::move(body), {}, sent, stall};
        }
    };

    explicit LocalHttpsServer(const TestCertificates& certificates);

    void route(const QString& path, Response response) { routes_[path] = std::move(response); }
    /// "https://127.0.0.1:<port><path>".
    QString url(const QString& path) const;
    /// Paths requested so far, in order.
    const QList<QString>& requests() const { return requests_; }

private:
    void serve(QSslSocket* socket);

    QSslServer server_;
    QMap<QString, Response> routes_;
    QList<QString> requests_;
};

} // namespace ostrel::testing
