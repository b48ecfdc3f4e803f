#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <chrono>

class QDBusMessage;

namespace ostrel {

/// The colour scheme the desktop prefers.
enum class DesktopColorScheme { noPreference, preferDark, preferLight };

/// The desktop's own appearance settings, from the freedesktop.org Settings portal
/// (`org.freedesktop.portal.Settings` of `org.freedesktop.portal.Desktop` on the session bus),
/// namespace `org.freedesktop.appearance`: `color-scheme` (0 no preference, 1 prefer dark, 2
/// prefer light) and `reduced-motion` (0 no preference, 1 reduced); any other value counts as 0.
///
/// Both are read when the object is made, with `ReadOne` or, where the portal lacks it, the older
/// `Read`, all within one bound: a portal that has not answered by then, no portal and no bus read
/// as no preference, so the start never waits longer; a portal that answers after the bound (one
/// the bus starts on first use) is asked again and its answer taken when it comes, unless it has
/// announced a change since. From then on the portal's `SettingChanged` is followed, also from a
/// portal that appears later. GUI thread.
class DesktopSettings final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultBound{250};

    /// Over the session bus.
    explicit DesktopSettings(QObject* parent = nullptr);
    /// Over a given connection (a test's own bus); one that is not connected reads as no bus.
    DesktopSettings(QDBusConnection connection, std::chrono::milliseconds bound, QObject* parent = nullptr);

    DesktopColorScheme colorScheme() const { return colorScheme_; }
    bool reducedMotion() const { return reducedMotion_; }

    /// The scheme of a `color-scheme` value: exactly the unsigned 32-bit 1 or 2; anything else
    /// is no preference.
    static DesktopColorScheme colorSchemeOf(const QVariant& value);
    /// Whether a `reduced-motion` value asks for reduced motion: exactly the unsigned 32-bit 1.
    static bool reducedMotionOf(const QVariant& value);

signals:
    void colorSchemeChanged(DesktopColorScheme scheme);
    void reducedMotionChanged(bool reduced);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void readAll(std::chrono::milliseconds bound);
    void readLate(const QString& key, const QString& method);
    void apply(const QString& key, const QVariant& value);

    QDBusConnection connection_;
    DesktopColorScheme colorScheme_ = DesktopColorScheme::noPreference;
    bool reducedMotion_ = false;
    QSet<QString> announced_; ///< the keys `SettingChanged` has named
};

} // namespace ostrel
