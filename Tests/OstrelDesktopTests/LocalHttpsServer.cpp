/*
 * Listens on a loopback port, collects each request head, looks its path up in the route table and
 * writes the answer, cut short or stalled if the route says so. All of this happens in Qt slots,
 * so the event loop of the server's thread must turn before a client gets an answer.
 */
#include "LocalHttpsServer.hpp"

#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <stdexcept>

namespace ostrel::testing {

LocalHttpsServer::LocalHttpsServer(const TestCertificates& certificates) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.server);
    configuration.setPrivateKey(certificates.serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // QSslServer queues QSslSocket objects, which is what makes the static_cast valid. The
        // loop empties the queue, so no waiting connection is left over.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            serve(static_cast<QSslSocket*>(socket));
        }
    });
    // Port 0 lets the system choose a free port; url() asks the server which one it got.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the test server cannot listen");
    }
}

QString LocalHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LocalHttpsServer::serve(QSslSocket* socket) {
    // Owned by the readyRead lambda, so the buffer lasts across several reads and goes away with
    // the connection.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        *request += socket->readAll();
        qsizetype end = request->indexOf("\r\n\r\n");
        // The blank line has not come yet: keep what is there and wait for the next readyRead.
        if (end < 0) {
            return;
        }
        // "GET /feed HTTP/1.1" splits into three parts, the path being the second. A line with
        // fewer than two parts gives an empty path.
        QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
        request->clear();
        requests_.push_back(path);
        Response response = routes_.value(path, Response{404, "missing", {}, -1, false});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
        // Announces the whole body even when less is sent. With a body of 10 bytes and sendOnly 4
        // the client is told 10 and can notice that 6 are lacking.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!response.location.isEmpty()) {
            head += "Location: " + response.location + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (response.sendOnly < 0) {
            socket->write(response.body);
            // Closes only after the bytes already written have gone out.
            socket->disconnectFromHost();
            return;
        }
        socket->write(response.body.left(response.sendOnly));
        if (!response.stall) {
            socket->disconnectFromHost();
        }
    });
}

} // namespace ostrel::testing
