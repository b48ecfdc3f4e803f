#pragma once

#include <QObject>
#include <QPointer>

class QApplication;
class QFocusFrame;
class QWidget;

namespace ostrel {

/// Shows the focus ring around the focused control while its window shows keyboard focus. Qt marks
/// a window when the keyboard moves its focus and never unmarks it; this follower unmarks it at
/// each click in it and marks it at each key that moves the focus or acts on a control (an arrow
/// in a list, Space on a row), so that the mark (and the style's State_KeyboardFocusChange) means "the
/// keyboard is in use here". One for the application, made by the style.
class KeyboardFocus final : public QObject {
    Q_OBJECT
public:
    static void install(QApplication& app);
    static KeyboardFocus* instance();

    QWidget* ringControl() const;
    /// Whether the ring goes around `control` when it has the focus.
    static bool wantsRing(const QWidget* control);

    /// Puts the ring around `focused`, or takes it away, as its window shows keyboard focus.
    void follow(QWidget* focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardFocus(QApplication& app);

    QPointer<QFocusFrame> frame_;
};

} // namespace ostrel
