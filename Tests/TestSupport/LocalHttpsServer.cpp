/*
 * Accepts TLS connections on a free loopback port, gathers each request up to its blank line, logs
 * its path and answers from the route table, or with a 404. The body then goes out either on a
 * timer or as the socket's buffers drain. Everything runs on signals, so the owning thread's event
 * loop must turn. State for one connection lives in shared pointers its lambdas hold.
 */
#include "TestSupport/LocalHttpsServer.hpp"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace ostrel::testing {
namespace {

/// Bytes queued on a connection before the server waits for the client to take some.
constexpr qint64 writeWindow = 256 * 1024;
constexpr qint64 writeChunk = 64 * 1024;

} // namespace

LocalHttpsServer::LocalHttpsServer(const TestCertificates& certificates) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.server);
    configuration.setPrivateKey(certificates.serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // QSslServer queues QSslSocket objects, so the downcast holds.
            serve(static_cast<QSslSocket*>(socket));
        }
    });
    // Port 0 lets the system pick a free port, which url() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the test server cannot listen");
    }
}

QString LocalHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LocalHttpsServer::serve(QSslSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request, answered] {
        *request += socket->readAll();
        // Headers may arrive over several reads, so nothing is answered until the blank line is in
        // the buffer.
        qsizetype end = request->indexOf("\r\n\r\n");
        if (*answered || end < 0) {
            return; // A request's body, if any, is read and dropped.
        }
        *answered = true;
        // "GET /a?b=1 HTTP/1.1" yields "/a?b=1": a query is part of the route key.
        QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
        request->clear();
        requests_.push_back(path);
        Response missing;
        missing.status = 404;
        missing.body = "missing";
        answer(socket, routes_.value(path, missing));
    });
}

void LocalHttpsServer::answer(QSslSocket* socket, const Response& response) {
    qint64 announced = std::max<qint64>(response.length, response.body.size());
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (!response.location.isEmpty()) {
        head += "Location: " + response.location + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    struct Body {
        QByteArray bytes;
        qint64 total = 0;
        qint64 sent = 0;
        bool close = true;
        bool closing = false;
    };
    // The response ends with the caller's statement, while later signals still need the body.
    auto body = std::make_shared<Body>();
    body->bytes = response.body;
    // With a 10-byte body and sendOnly 3, the header announces 10 but total is 3, so closing then
    // cuts the body short.
    body->total = response.sendOnly >= 0 ? std::min<qint64>(response.sendOnly, announced) : announced;
    body->close = response.sendOnly < 0 || !response.stall;
    // Writes up to `limit` more bytes: the body's own, then filler.
    auto write = [this, socket, body](qint64 limit) {
        qint64 count = std::min(limit, body->total - body->sent);
        if (count <= 0) {
            return;
        }
        // Past the body's end mid() is empty and resize() supplies the filler: "abc" with 5 bytes
        // due goes out as "abcxx".
        QByteArray piece = body->bytes.mid(body->sent, count);
        piece.resize(count, 'x');
        socket->write(piece);
        body->sent += count;
        bodyBytesWritten_ += count;
    };
    auto finishIfDone = [socket, body] {
        // The pump can run again after the last byte, and `closing` keeps the disconnect to one
        // call.
        if (body->sent >= body->total && body->close && !body->closing) {
            body->closing = true;
            socket->disconnectFromHost();
        }
    };

    if (response.interval.count() > 0) {
        // As the socket's child, the timer dies with it. The first piece leaves after one
        // interval, not at once.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [timer, write, finishIfDone, body, step = response.step] {
            write(step);
            if (body->sent >= body->total) {
                timer->stop();
                finishIfDone();
            }
        });
        timer->start(response.interval);
        return;
    }
    auto pump = [socket, body, write, finishIfDone] {
        // Bytes wait first as plain text, then encrypted, so both buffers count towards the
        // window.
        while (body->sent < body->total &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < writeWindow) {
            write(writeChunk);
        }
        finishIfDone();
    };
    // Each drained write refills the window; the direct call below sends the first chunks.
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
    pump();
}

} // namespace ostrel::testing
