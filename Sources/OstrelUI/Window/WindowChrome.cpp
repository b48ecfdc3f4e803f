/*
 * Marks titled top-level windows with four dynamic properties and clears their layout margins, and
 * supplies a canvas widget that paints a background behind one content widget. The canvas applies
 * this chrome to whatever window currently holds it, on show, on polish requests and after a
 * parent change. Repeated calls are harmless because the margin step runs once per window.
 */
#include "OstrelUI/WindowChrome.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel {
namespace {
constexpr const char* fullSizeContent = "ostrelFullSizeContent";
constexpr const char* transparentTitlebar = "ostrelTitlebarTransparent";
constexpr const char* titleHidden = "ostrelTitleHidden";
constexpr const char* separatorNone = "ostrelTitlebarSeparatorNone";

bool hasTitleBar(const QWidget* window) {
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint)) {
        return false;
    }
    // Customised flags count as untitled only without the title hint; the type test below then
    // rejects kinds such as Qt::Tool and Qt::Popup.
    if (flags.testFlag(Qt::CustomizeWindowHint) && !flags.testFlag(Qt::WindowTitleHint)) {
        return false;
    }
    Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}
} // namespace

namespace OstrelWindowChrome {

void apply(QWidget* window) {
    if (window == nullptr || !window->isWindow() || !hasTitleBar(window)) {
        return;
    }
    // The property doubles as a run-once guard, so margins set on the layout after the first call
    // are kept.
    if (!window->property(fullSizeContent).toBool()) {
        QRect frame = window->geometry();
        window->setProperty(fullSizeContent, true);
        if (QLayout* layout = window->layout()) {
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // Puts back the geometry read before the margins changed, if it moved.
        if (window->geometry() != frame) {
            window->setGeometry(frame);
        }
    }
    window->setProperty(transparentTitlebar, true);
    window->setProperty(titleHidden, true);
    window->setProperty(separatorNone, true);
}

bool isApplied(const QWidget* window) {
    return window != nullptr && window->property(fullSizeContent).toBool() &&
           window->property(transparentTitlebar).toBool() && window->property(titleHidden).toBool() &&
           window->property(separatorNone).toBool();
}

} // namespace OstrelWindowChrome

// A null content gives an empty canvas; otherwise the layout reparents the content, so the canvas
// deletes it.
WindowCanvas::WindowCanvas(QWidget* content, Background background, QWidget* parent)
    : QWidget(parent), content_(content), background_(std::move(background)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_ != nullptr) {
        layout->addWidget(content_);
    }
    // Qt must keep filling behind the canvas, since paintEvent draws nothing when the background
    // function is empty.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WindowCanvas::paintEvent(QPaintEvent*) {
    if (background_) {
        QPainter painter(this);
        background_(painter, rect(), *this);
    }
}

void WindowCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OstrelWindowChrome::apply(window());
}

bool WindowCanvas::event(QEvent* event) {
    bool handled = QWidget::event(event);
    // Reparenting can put the canvas in a different window, which has not been marked yet.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PolishRequest) {
        if (window() != this || isWindow()) {
            OstrelWindowChrome::apply(window());
        }
    }
    return handled;
}

// The canvas has no parent, so the caller owns it until it is given one.
WindowCanvas* ostrelWindowCanvas(QWidget* content, WindowCanvas::Background background) {
    return new WindowCanvas(content, std::move(background));
}

} // namespace ostrel
