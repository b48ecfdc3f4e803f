#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace ostrel {

/// The chrome every window of the application shares. On this platform the window manager draws
/// the title bar, so what can be set is set: the content fills the whole client area and the
/// window draws no title or separator of its own. A window without a title bar is left exactly as
/// it was; applying the chrome keeps the window's frame, and applying it again changes nothing.
namespace OstrelWindowChrome {

void apply(QWidget* window);

/// Whether `apply` styled this window (it records the three title-bar settings on it).
bool isApplied(const QWidget* window);

} // namespace OstrelWindowChrome

/// Puts a painted background behind a window's root view and makes sure the window hosting it has
/// the chrome, whenever it is shown or moved into a window. Neither the background nor the canvas
/// take part in hit testing: clicks reach the views in front, or the window itself.
class WindowCanvas final : public QWidget {
    Q_OBJECT
public:
    using Background = std::function<void(QPainter&, const QRect&, const QWidget&)>;

    WindowCanvas(QWidget* content, Background background, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* content_;
    Background background_;
};

/// Wraps `content` in a `WindowCanvas` with the given background.
WindowCanvas* ostrelWindowCanvas(QWidget* content, WindowCanvas::Background background);

} // namespace ostrel
