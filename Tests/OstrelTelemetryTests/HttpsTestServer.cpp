#include "HttpsTestServer.hpp"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <stdexcept>

namespace ostrel::testing {

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates) : certificates_(certificates) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates_.server);
    tls.setPrivateKey(certificates_.serverKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    server_.setSslConfiguration(tls);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            serve(static_cast<QSslSocket*>(socket));
        }
    });
    connect(&server_, &QSslServer::errorOccurred, this,
            [this](QSslSocket*, QAbstractSocket::SocketError) { ++failedConnections_; });
    connect(&server_, &QSslServer::peerVerifyError, this, [](QSslSocket*, const QSslError&) {});
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the test server cannot listen");
    }
}

QString HttpsTestServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpsTestServer::serve(QSslSocket* socket) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::disconnected, this, [this, buffer, answered] {
        if (buffer->isEmpty() && !*answered) {
            ++failedConnections_;
        }
    });
    auto readRequests = [this, socket, buffer, answered] {
        buffer->append(socket->readAll());
        while (true) {
            qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            ReceivedRequest request;
            QList<QByteArray> lines = buffer->left(end).split('\n');
            QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
            }
            qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length) {
                return;
            }
            request.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            requests_.push_back(request);
            *answered = true;
            if (silent) {
                continue;
            }
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\n" + extraHeaders +
                                "Content-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";
            socket->write(answer);
        }
    };
    connect(socket, &QSslSocket::readyRead, this, readRequests);
    if (socket->bytesAvailable() > 0) {
        readRequests();
    }
}

} // namespace ostrel::testing
