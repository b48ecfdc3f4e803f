#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <memory>

namespace ostrel::testing {

class SettingsPortalService;

/// A session bus of the test's own: a dbus-daemon started for the life of the object, without
/// service activation, in a temporary folder. The tests never reach the user's bus.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus();

    /// Whether dbus-daemon is installed at all; a test without it skips.
    bool daemonMissing() const { return missing_; }
    /// Why the bus is not running; empty while it runs.
    const QString& failure() const { return failure_; }
    const QString& address() const { return address_; }

    /// A new connection to the bus under a name of its own; it is closed with the bus.
    QDBusConnection connect();

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QString failure_;
    bool missing_ = false;
    QStringList connections_;
};

/// The desktop's Settings portal as a test plays it: `org.freedesktop.portal.Desktop` on a bus,
/// with the values of `org.freedesktop.appearance` that the test sets, announced with
/// `SettingChanged` on `change`. It answers from a thread of its own, since the client's first
/// read waits on the GUI thread.
class FakeSettingsPortal {
public:
    enum class Kind {
        current, ///< answers `ReadOne` and `Read`
        older,   ///< knows only `Read`
        silent,  ///< takes every call and never answers
        late,    ///< answers `ReadOne` only `lateBy` after each call, as one the bus is starting
    };
    static constexpr int lateBy = 400; ///< milliseconds

    FakeSettingsPortal(PrivateSessionBus& bus, Kind kind = Kind::current);
    FakeSettingsPortal(const FakeSettingsPortal&) = delete;
    FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;
    ~FakeSettingsPortal();

    /// Whether it owns the portal's name on the bus.
    bool running() const { return running_; }
    /// Sets a value quietly, as it stood before the client started; an invalid one removes it.
    void set(const QString& key, const QVariant& value, const QString& group = appearance);
    /// Sets a value and announces it with `SettingChanged`.
    void change(const QString& key, const QVariant& value, const QString& group = appearance);
    /// The read calls it has received.
    int reads() const;

    static inline const QString appearance = QStringLiteral("org.freedesktop.appearance");

private:
    QDBusConnection connection_;
    QThread thread_;
    std::unique_ptr<SettingsPortalService> service_;
    bool running_ = false;
};

} // namespace ostrel::testing
