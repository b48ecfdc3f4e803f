#pragma once

#include "TestSupport/TestCertificates.hpp"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <vector>

namespace ostrel::testing {

/// One request as the test server received it; header names in lower case.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

/// An HTTPS/1.1 server on 127.0.0.1 for one test, with a certificate of its own authority.
/// Every request gets the same answer: `status` with `extraHeaders`, or none at all while
/// `silent` is set.
class HttpsTestServer final : public QObject {
    Q_OBJECT
public:
    explicit HttpsTestServer(const TestCertificates& certificates = TestCertificates::make());

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = {}) const;
    const TestCertificates& certificates() const { return certificates_; }

    int status = 200;
    QByteArray extraHeaders;
    bool silent = false;

    const std::vector<ReceivedRequest>& requests() const { return requests_; }
    /// Connections that ended before a request arrived (a failed handshake among them).
    int failedConnections() const { return failedConnections_; }

private:
    void serve(class QSslSocket* socket);

    TestCertificates certificates_;
    QSslServer server_;
    std::vector<ReceivedRequest> requests_;
    int failedConnections_ = 0;
};

} // namespace ostrel::testing
