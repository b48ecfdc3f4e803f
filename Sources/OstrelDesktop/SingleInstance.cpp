/*
 * Makes one process the primary instance for a folder and lets later ones ask it to show itself.
 * An flock on a file in the folder decides the role, and a local socket beside it carries the
 * request. The folder must be made and checked before the lock is opened, and the lock taken
 * before a socket is created. The lock descriptor stays open for the object's life, since closing
 * it gives up the role.
 */
#include "OstrelDesktop/SingleInstance.hpp"

#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {
constexpr const char* showMessage = "show\n";
}

SingleInstance::SingleInstance(QString folder, QString name, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

SingleInstance::Role SingleInstance::claim() {
    QByteArray folder = QFile::encodeName(folder_);
    // Made as the engine makes its own folder: every new level private to the user, no link
    // followed on the way.
    if (platform::createPrivateFolders(
            *platform::SystemCalls::system(),
            Url::file(std::string(folder.constData(), static_cast<std::size_t>(folder.size())))) != 0) {
        failure_ = QStringLiteral("The application’s folder could not be created.");
        return Role::failed;
    }
    struct stat status {};
    // lstat describes a link itself rather than its target, so a link in the folder's place fails
    // the directory test.
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        failure_ = QStringLiteral("The application’s folder is not a private folder of this user.");
        return Role::failed;
    }
    QByteArray lockPath = QFile::encodeName(folder_ + QStringLiteral("/.") + name_ + QStringLiteral(".lock"));
    // An flock belongs to the open file, not the process; O_CLOEXEC keeps a launched program from
    // inheriting it and holding the lock after this process ends.
    int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure_ = QStringLiteral("The application’s lock could not be opened.");
        return Role::failed;
    }
    // The socket lives in the private folder too, so only this user can reach it.
    QString socketPath = folder_ + QStringLiteral("/.") + name_ + QStringLiteral(".socket");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // Connecting and writing may each take up to 2000 ms. The role is secondary even if nobody
        // answers, because the lock alone decides it.
        if (socket.waitForConnected(2000)) {
            socket.write(showMessage);
            socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
        }
        return Role::secondary;
    }
    lockFd_ = fd;
    // Holding the lock, any socket file left here belongs to a process that ended.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(socketPath)) {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting peers, so the queue is
            // drained.
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                    if (peer->readAll().contains("show")) {
                        emit showRequested();
                    }
                });
                // Without this, finished peers would stay alive as children of the server until it
                // is destroyed.
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    return Role::primary;
}

} // namespace ostrel
