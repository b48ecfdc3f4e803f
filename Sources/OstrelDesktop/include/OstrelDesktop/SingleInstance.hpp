#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace ostrel {

/// One running instance per user and application. The first instance holds an exclusive lock on
/// a file in its private state folder, so two processes never write one journal, and listens on a
/// local socket; a later start asks it to show its window and exits.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    /// `folder` is the application's own private folder (created 0700 when missing); `name` names
    /// the lock file and the socket.
    SingleInstance(QString folder, QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { primary, secondary, failed };
    /// Takes the lock, or, when another process holds it, tells that process to show itself.
    Role claim();
    /// Why `claim` failed, as a sentence.
    const QString& failure() const { return failure_; }

signals:
    /// Another start asked this instance to show its main window.
    void showRequested();

private:
    QString folder_;
    QString name_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    QString failure_;
};

} // namespace ostrel
