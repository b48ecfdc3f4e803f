/*
 * Supplies the look's colours, two process-wide accessibility switches, the painted window
 * background and the text of a size. Colours are resolved when they are used, so they suit the
 * current appearance. For palette roles, a follower object owned by the widget registers a
 * callback with a single event filter on the application, which runs the callbacks after each
 * palette change. The background glow is kept in one shared image that is redrawn when its size or
 * colours change.
 */
#include "Look/KeltoPalette.hpp"

#include "OstrelUI/ByteCountText.hpp"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace ostrel {
namespace {

// Atomic, so either switch can be read or set from any thread. Setting one notifies nobody: it
// counts from the next read, and an easing already running goes on to its end.
std::atomic<bool> reduceMotionOn{false};
std::atomic<bool> reduceTransparencyOn{false};

/// Tells its followers when the application's palette changed. One for the process: a widget with
/// a palette of its own is not told of the change, the application object is, and one filter on it
/// is cheaper than one for each follower.
class PaletteWatch final : public QObject {
public:
    // The application object must exist at the first call, since the watch becomes its child and
    // filters its events.
    static PaletteWatch& shared() {
        static PaletteWatch* watch = [] {
            auto* made = new PaletteWatch();
            made->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *watch;
    }

    // Points at callbacks that the followers own, so each must stay at its address until it is
    // taken out of the list.
    std::vector<std::function<void()>*> followers;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            // Loops over a copy, because a callback that adds a follower could reallocate the list
            // under the loop.
            for (std::function<void()>* follower : std::vector<std::function<void()>*>(followers)) {
                (*follower)();
            }
        }
        return false;
    }
};

/// Sets the roles again after each change of the application's palette.
class ColorFollower final : public QObject {
public:
    // Being a child of the widget, the follower is deleted with it and the widget pointer needs no
    // guard. The colour is set at once, not only at the next change.
    ColorFollower(QWidget* widget, std::vector<QPalette::ColorRole> roles, ThemeColor color)
        : QObject(widget), widget_(widget), roles_(std::move(roles)), color_(std::move(color)),
          follow_([this] { apply(); }) {
        PaletteWatch::shared().followers.push_back(&follow_);
        apply();
    }
    // Runs before the members are destroyed, so the watch loses the pointer while the callback
    // still exists.
    ~ColorFollower() override {
        std::vector<std::function<void()>*>& followers = PaletteWatch::shared().followers;
        followers.erase(std::remove(followers.begin(), followers.end(), &follow_), followers.end());
    }

private:
    void apply() {
        // Only these roles are set; every other one still follows the parent.
        QPalette palette;
        // Reads the application's palette, not the widget's, which already carries the colours set
        // here.
        const QColor color = color_.resolve(appearanceOf(QApplication::palette()));
        for (QPalette::ColorRole role : roles_) {
            palette.setColor(QPalette::All, role, color);
        }
        // Replaces the whole palette set on this widget before, including roles set by another
        // follower, so a widget's roles belong in one call.
        widget_->setPalette(palette);
    }

    QWidget* widget_;
    std::vector<QPalette::ColorRole> roles_;
    ThemeColor color_;
    std::function<void()> follow_;
};

} // namespace

void keltoFollowColor(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles,
                      const ThemeColor& color) {
    new ColorFollower(widget, std::vector<QPalette::ColorRole>(roles), color);
}

const ThemeColor& KeltoPalette::canvas() {
    // Built at the first call and kept for the rest of the process, so callers may hold the
    // reference. The other colours work the same way.
    static const ThemeColor color = ThemeColor::rgb(0xF2F8F7, 0x071110);
    return color;
}

const ThemeColor& KeltoPalette::surface() {
    static const ThemeColor color = ThemeColor::rgb(0xFFFFFF, 0x102320);
    return color;
}

const ThemeColor& KeltoPalette::raised() {
    static const ThemeColor color = ThemeColor::rgb(0xE0EFEB, 0x1B3832);
    return color;
}

const ThemeColor& KeltoPalette::accent() {
    static const ThemeColor color = ThemeColor::rgb(0x176B5A, 0x64DFC5);
    return color;
}

const ThemeColor& KeltoPalette::warning() {
    static const ThemeColor color = ThemeColor::rgb(0x895008, 0xFFC179);
    return color;
}

const ThemeColor& KeltoPalette::destructive() {
    static const ThemeColor color = ThemeColor::fixed(QColor::fromRgbF(0.7f, 0.16f, 0.24f, 1.0f));
    return color;
}

bool KeltoAccessibility::reduceMotion() {
    return reduceMotionOn.load();
}

void KeltoAccessibility::setReduceMotion(bool reduce) {
    reduceMotionOn.store(reduce);
}

bool KeltoAccessibility::reduceTransparency() {
    return reduceTransparencyOn.load();
}

void KeltoAccessibility::setReduceTransparency(bool reduce) {
    reduceTransparencyOn.store(reduce);
}

// `rect` has to be the whole background, not just the exposed part: the glow starts at its top
// left corner, and its size decides whether the kept image still fits.
void keltoPaintCanvas(QPainter& painter, const QRect& rect, const QWidget& widget) {
    const QColor canvas = KeltoPalette::canvas().resolve(&widget);
    if (KeltoAccessibility::reduceTransparency()) {
        painter.fillRect(rect, canvas);
        return;
    }
    // The glow is drawn once per size and colours and kept, so a repaint of any part of the
    // window only copies it.
    static QImage cached;
    // There is one image for all windows, so two of different sizes that repaint in turn each draw
    // it again.
    static QColor cachedCanvas;
    static QColor cachedAccent;
    const QColor accent = KeltoPalette::accent().resolve(&widget);
    const QSize size = rect.size();
    if (cached.size() != size || cachedCanvas != canvas || cachedAccent != accent) {
        cached = QImage(size, QImage::Format_RGB32);
        cached.fill(canvas);
        QPainter glowPainter(&cached);
        // The accent's opacity falls from 0.075 at the corner to 0 at 580 pixels, so it is about
        // 0.0375 at 290. Beyond the radius the last, clear stop continues and the plain canvas
        // shows.
        QRadialGradient glow(QPointF(0, 0), 580);
        QColor start = accent;
        start.setAlphaF(0.075f);
        QColor clear = accent;
        clear.setAlphaF(0);
        glow.setColorAt(0, start);
        glow.setColorAt(1, clear);
        glowPainter.fillRect(QRect(QPoint(0, 0), size), glow);
        cachedCanvas = canvas;
        cachedAccent = accent;
    }
    painter.drawImage(rect.topLeft(), cached);
}

QString keltoSizeText(const KeltoSizeEstimate& size) {
    // A missing count and a count of zero differ: the first has no number to show, whether or not
    // the estimate is complete.
    if (!size.bytes()) {
        return QStringLiteral("Size unavailable");
    }
    // An incomplete estimate of zero bytes gives "≥ 0 B".
    const QString count = *size.bytes() == 0 ? QStringLiteral("0 B") : byteCountText(*size.bytes());
    return size.complete() ? count : QStringLiteral("≥ ") + count;
}

} // namespace ostrel
