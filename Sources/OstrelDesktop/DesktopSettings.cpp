#include "OstrelDesktop/DesktopSettings.hpp"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace ostrel {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString reducedMotionKey = QStringLiteral("reduced-motion");

/// The value inside its variants: `Read` answers a variant in a variant, `ReadOne` and the
/// signal one variant.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

bool isUnsigned(const QVariant& value, uint expected) {
    return value.metaType() == QMetaType::fromType<uint>() && value.toUInt() == expected;
}

} // namespace

DesktopSettings::DesktopSettings(QObject* parent)
    : DesktopSettings(QDBusConnection::sessionBus(), defaultBound, parent) {}

DesktopSettings::DesktopSettings(QDBusConnection connection, std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    if (!connection_.isConnected()) {
        return;
    }
    // Followed before the first read, so no change falls between the two: a change that arrives
    // while reading is delivered afterwards and wins. The slot takes the whole message, since
    // QtDBus refuses a slot with a D-Bus type among its parameters until it has registered its
    // own types, which the first connection of a process can come before.
    connection_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QDBusMessage)));
    readAll(bound);
}

DesktopColorScheme DesktopSettings::colorSchemeOf(const QVariant& value) {
    if (isUnsigned(value, 1)) {
        return DesktopColorScheme::preferDark;
    }
    if (isUnsigned(value, 2)) {
        return DesktopColorScheme::preferLight;
    }
    return DesktopColorScheme::noPreference;
}

bool DesktopSettings::reducedMotionOf(const QVariant& value) {
    return isUnsigned(value, 1);
}

void DesktopSettings::readAll(std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    auto send = [&](const QString& method, const QString& key) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
        message << appearanceGroup << key;
        const auto remaining = static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
        return connection_.asyncCall(message, remaining);
    };
    // Both keys are asked at once; a portal without `ReadOne` is asked again with `Read`, within
    // what is left of the same bound.
    const QStringList keys = {colorSchemeKey, reducedMotionKey};
    std::vector<QDBusPendingCall> calls;
    for (const QString& key : keys) {
        calls.push_back(send(QStringLiteral("ReadOne"), key));
    }
    for (qsizetype index = 0; index < keys.size(); ++index) {
        QDBusPendingCall& call = calls[static_cast<std::size_t>(index)];
        call.waitForFinished();
        if (call.isError() && call.error().type() == QDBusError::UnknownMethod && !deadline.hasExpired()) {
            call = send(QStringLiteral("Read"), keys[index]);
        }
    }
    for (qsizetype index = 0; index < keys.size(); ++index) {
        QDBusPendingCall& call = calls[static_cast<std::size_t>(index)];
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            apply(keys[index], unwrapped(reply.arguments().constFirst()));
        } else if (call.isError() && (call.error().type() == QDBusError::NoReply ||
                                      call.error().type() == QDBusError::Timeout ||
                                      call.error().type() == QDBusError::TimedOut)) {
            // A portal the bus is still starting answers late: the start goes on without it,
            // and its answer is taken when it comes.
            readLate(keys[index], QStringLiteral("ReadOne"));
        }
    }
}

void DesktopSettings::readLate(const QString& key, const QString& method) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    message << appearanceGroup << key;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, method](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (call->isError() && call->error().type() == QDBusError::UnknownMethod &&
                    method == QStringLiteral("ReadOne")) {
                    readLate(key, QStringLiteral("Read"));
                    return;
                }
                const QDBusMessage reply = call->reply();
                // A change the portal announced meanwhile is newer than this answer.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    !announced_.contains(key)) {
                    apply(key, unwrapped(reply.arguments().constFirst()));
                }
            });
}

void DesktopSettings::settingChanged(const QDBusMessage& message) {
    // SettingChanged(s namespace, s key, v value)
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() == 3 && arguments[0].toString() == appearanceGroup) {
        announced_.insert(arguments[1].toString());
        apply(arguments[1].toString(), unwrapped(arguments[2]));
    }
}

void DesktopSettings::apply(const QString& key, const QVariant& value) {
    if (key == colorSchemeKey) {
        const DesktopColorScheme scheme = colorSchemeOf(value);
        if (scheme != colorScheme_) {
            colorScheme_ = scheme;
            emit colorSchemeChanged(scheme);
        }
    } else if (key == reducedMotionKey) {
        const bool reduced = reducedMotionOf(value);
        if (reduced != reducedMotion_) {
            reducedMotion_ = reduced;
            emit reducedMotionChanged(reduced);
        }
    }
}

} // namespace ostrel
