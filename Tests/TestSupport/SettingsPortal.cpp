/*
 * Starts a throwaway D-Bus session bus and puts a scripted settings portal on it, so that portal
 * clients can be tested without the desktop's own bus. PrivateSessionBus launches the daemon and
 * hands out connections to the address it prints; FakeSettingsPortal takes one of these and
 * exports a SettingsPortalService through it. Bus calls are answered on the portal's thread while
 * tests change values from theirs, so the stored values and the read count share one mutex. The
 * bus has to be up before a portal is built on it.
 */
#include "TestSupport/SettingsPortal.hpp"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTimer>
#include <map>
#include <optional>

namespace ostrel::testing {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Must stay equal to the "D-Bus Interface" class info of SettingsPortalService: change signals
// carry this text, while method calls are matched against the class info.
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

// Errors do not throw: each failing step leaves its reason in failure_ and returns with address_
// still empty. missing_ is set only when the program is not found, which keeps that case apart
// from a daemon that fails.
PrivateSessionBus::PrivateSessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        missing_ = true;
        failure_ = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
        return;
    }
    if (!folder_.isValid()) {
        failure_ = QStringLiteral("no temporary folder for the bus");
        return;
    }
    // A session bus that activates no services: a portal installed on the machine never starts on it.
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        failure_ = QStringLiteral("the bus configuration could not be written");
        return;
    }
    // Plain literals: the meta-object compiler reads this file and does not take raw strings.
    const QString text =
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");
    file.write(text.arg(folder_.path()).toUtf8());
    // Closing flushes the text to disk before the daemon opens the file.
    file.close();
    // Keeps error output away from the address line on standard output, and lets it be quoted
    // below if no address comes.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // Without --nofork the daemon could detach, and its state and termination could no longer be
    // followed through daemon_.
    daemon_.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(10000)) {
        failure_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    QDeadlineTimer deadline(10000);
    // One wake-up may bring only part of a line, so this waits again until a whole line, the
    // deadline or the daemon's exit. The time left can reach 0 after the check, hence the minimum
    // of 1 ms.
    while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() == QProcess::Running) {
        daemon_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        failure_ = QStringLiteral("dbus-daemon gave no address: ") +
                   QString::fromUtf8(daemon_.readAllStandardError());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // Qt keeps named connections in a process-wide table until they are disconnected by name.
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect() {
    // Shared by all buses in the process, because connecting under a name already in use would
    // return the existing connection instead of a new one.
    static int serial = 0;
    const QString name = QStringLiteral("ostrel-test-bus-%1").arg(++serial);
    connections_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
}

/// The exported object; its slots run on the portal's own thread.
class SettingsPortalService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit SettingsPortalService(FakeSettingsPortal::Kind kind) : kind_(kind) {}

    void set(const QString& group, const QString& key, const QVariant& value) {
        QMutexLocker lock(&mutex_);
        // An invalid QVariant removes the setting, so later reads answer NotFound.
        if (value.isValid()) {
            values_[{group, key}] = value;
        } else {
            values_.erase({group, key});
        }
    }

    int reads() const {
        QMutexLocker lock(&mutex_);
        return reads_;
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        // Refused before read(), so this call does not count in reads_.
        if (kind_ == FakeSettingsPortal::Kind::older) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method \u201cReadOne\u201d"));
            return {};
        }
        std::optional<QVariant> value = read(group, key);
        // An empty result means read() has already sent an error or taken over the reply, so the
        // value returned here is not sent.
        return value ? QDBusVariant(*value) : QDBusVariant();
    }

    /// The older method wraps the value in a second variant.
    QDBusVariant Read(const QString& group, const QString& key) {
        std::optional<QVariant> value = read(group, key);
        return value ? QDBusVariant(QVariant::fromValue(QDBusVariant(*value))) : QDBusVariant();
    }

private:
    std::optional<QVariant> read(const QString& group, const QString& key) {
        QMutexLocker lock(&mutex_);
        // Counted before the outcome is known: silent, late and not-found requests all add one.
        ++reads_;
        if (kind_ == FakeSettingsPortal::Kind::silent) {
            setDelayedReply(true); // and no reply ever follows
            return std::nullopt;
        }
        auto found = values_.find({group, key});
        // Only settings that exist are answered late; an unknown key gets its error at once.
        if (kind_ == FakeSettingsPortal::Kind::late && found != values_.end()) {
            setDelayedReply(true);
            QDBusMessage reply = message().createReply(QVariant::fromValue(QDBusVariant(found->second)));
            // The message and connection belong to the call in progress, so both are captured now.
            // The reply already holds the value, and a set() during the delay does not alter it.
            QTimer::singleShot(FakeSettingsPortal::lateBy, this,
                               [connection = connection(), reply] { connection.send(reply); });
            return std::nullopt;
        }
        if (found == values_.end()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return std::nullopt;
        }
        return found->second;
    }

    // Never changes after construction, so the slots read it without the mutex.
    const FakeSettingsPortal::Kind kind_;
    mutable QMutex mutex_;
    std::map<std::pair<QString, QString>, QVariant> values_;
    int reads_ = 0;
};

FakeSettingsPortal::FakeSettingsPortal(PrivateSessionBus& bus, Kind kind)
    : connection_(bus.connect()), service_(std::make_unique<SettingsPortalService>(kind)) {
    // Moved before it is registered, so that slots run in this thread's event loop and a test
    // blocking on a call can still be answered.
    service_->moveToThread(&thread_);
    thread_.start();
    // The name is claimed last: a client that sees it finds the object already exported. Any
    // failed step leaves running_ false.
    running_ = connection_.isConnected() &&
               connection_.registerObject(portalPath, service_.get(), QDBusConnection::ExportAllSlots) &&
               connection_.registerService(portalService);
}

FakeSettingsPortal::~FakeSettingsPortal() {
    connection_.unregisterService(portalService);
    connection_.unregisterObject(portalPath);
    thread_.quit();
    // Waiting here means no slot or timer is still running when service_ is destroyed after this
    // body.
    thread_.wait();
}

void FakeSettingsPortal::set(const QString& key, const QVariant& value, const QString& group) {
    // Stores silently, without a signal; note that the service takes the group first.
    service_->set(group, key, value);
}

void FakeSettingsPortal::change(const QString& key, const QVariant& value, const QString& group) {
    set(key, value, group);
    // Sent after the value is stored, so a listener that reads again on the signal gets the new
    // one.
    QDBusMessage signal =
        QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    connection_.send(signal);
}

int FakeSettingsPortal::reads() const {
    return service_->reads();
}

} // namespace ostrel::testing

#include "SettingsPortal.moc"
