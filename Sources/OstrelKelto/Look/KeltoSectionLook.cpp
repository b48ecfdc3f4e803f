/*
 * Gives the section lists and their surroundings a common look: painting helpers for symbols,
 * surfaces and application icons, set-up for lists and tool buttons, and a few small widgets.
 * Symbols pass through one image cache, which the icon fallback and the symbol widget share by
 * drawing with the same helper. Colours are resolved against a palette while painting, so a change
 * of appearance needs only a repaint. Row mouse handling relies on the tracking that the list
 * set-up turns on.
 */
#include "Look/KeltoSectionLook.hpp"

#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/RowList.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QAbstractItemView>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace ostrel {

QColor keltoTintColor(KeltoTint tint, const QPalette& palette) {
    switch (tint) {
    case KeltoTint::accent:
        return KeltoPalette::accent().resolve(palette);
    case KeltoTint::warning:
        return KeltoPalette::warning().resolve(palette);
    // Leaves the switch so that the return below also covers a value outside the enumeration.
    case KeltoTint::secondary:
        break;
    }
    return secondaryText().resolve(palette);
}

QImage keltoSymbolImage(std::string_view symbol, int size, const QColor& color, double devicePixelRatio) {
    // Held as images, which outlive the application object safely; pixmaps do not.
    static QHash<QString, QImage> images;
    // Everything that changes the pixels is part of the key: "app" at size 24 in opaque 176B5A at
    // ratio 2 becomes "app|24|ff176b5a|2".
    const QString key = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())) +
                        QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') +
                        QString::number(devicePixelRatio);
    auto found = images.constFind(key);
    if (found == images.constEnd()) {
        // Bounds the cache, since new colours and ratios keep adding keys. It is emptied as a
        // whole and refills as symbols are drawn; images already returned share their data and
        // stay valid.
        if (images.size() > 512) {
            images.clear();
        }
        found = images.insert(key, symbolPixmap(symbol, size, color, devicePixelRatio).toImage());
    }
    return *found;
}

void keltoDrawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int size,
                     const QColor& color) {
    // Asks for an image at the device's pixel ratio, so that the symbol stays sharp on a scaled
    // screen.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = keltoSymbolImage(symbol, size, color, ratio);
    const QPointF corner(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    // Maps the whole image onto `size` by `size` logical units, whatever its pixel count. In a
    // 48-pixel square a symbol of 44 starts 2 pixels in from each edge.
    painter.drawImage(QRectF(corner, QSizeF(size, size)), image, QRectF(image.rect()));
}

void keltoFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    // Saved and restored so the caller's pen, brush and render hints survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void keltoDrawAppIcon(QPainter& painter, const QRectF& rect, const Url& bundle, const QPalette& palette,
                      QWidget* requester, KeltoIconCache& cache) {
    const QImage image = cache.cached(bundle);
    if (!image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(rect, image);
        painter.restore();
        return;
    }
    if (requester != nullptr) {
        // The icon may arrive after the widget is gone, so the callback holds a guarded pointer.
        // It ignores the image it gets, because the repaint looks in the cache again. Without a
        // requester nothing is asked for and only the symbol is drawn.
        QPointer<QWidget> target(requester);
        cache.icon(bundle, requester, [target](const QImage&) {
            if (target) {
                target->update();
            }
        });
    }
    // Leaves 5 pixels on each side, so a 40-pixel square gets a 30-pixel symbol.
    const QRectF inner = rect.adjusted(5, 5, -5, -5);
    keltoDrawSymbol(painter, inner, "app", static_cast<int>(inner.width()), secondaryText().resolve(palette));
}

const QMouseEvent* keltoRowRelease(QEvent* event, const QStyleOptionViewItem& option, bool& taken) {
    taken = false;
    if (event->type() == QEvent::MouseMove) {
        // The option carries a const widget, but asking for a repaint needs a mutable one. If it
        // is not an item view, the move is just passed on. The update goes to the viewport, where
        // the rows are drawn.
        if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget))) {
            view->viewport()->update(option.rect);
        }
        return nullptr;
    }
    if (event->type() != QEvent::MouseButtonRelease) {
        taken = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        return nullptr;
    }
    // `taken` is still false here: the caller decides after its hit test whether the release was
    // used.
    return static_cast<const QMouseEvent*>(event);
}

void keltoSetUpRowList(QListView* list) {
    // Without tracking, moves arrive only while a button is held, and keltoRowRelease could not
    // refresh the hover look.
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // A row list takes the keyboard focus while it has rows; any other list never does.
    if (qobject_cast<RowList*>(list) == nullptr) {
        list->setFocusPolicy(Qt::NoFocus);
    }
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setAutoFillBackground(false);
    // The viewport covers the list, so both must stay unfilled for the surface behind to show.
    list->viewport()->setAutoFillBackground(false);
}

// The parent owns the button; without one the caller does. An empty title makes it symbol only.
QToolButton* keltoToolButton(std::string symbol, const QString& title, QWidget* parent, bool selected) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    KeltoToolStyle::apply(button, selected, std::move(symbol));
    return button;
}

// MARK: - Labels

KeltoLabel::KeltoLabel(const QString& text, ThemeColor color, QWidget* parent)
    : QLabel(text, parent), color_(std::move(color)) {}

void KeltoLabel::setColor(ThemeColor color) {
    color_ = std::move(color);
    // A repaint is enough, since paintEvent carries the new colour into the palette.
    update();
}

void KeltoLabel::paintEvent(QPaintEvent* event) {
    // Resolved against the parent's palette: this label's own text colours are the result, and a
    // colour derived from the text colour would otherwise fade a little more on every paint.
    const QColor ink = parentWidget() != nullptr ? color_.resolve(parentWidget()) : color_.resolve();
    // Sets the palette only when a role differs. Setting it schedules another repaint, so doing it
    // on every paint would keep the label repainting without end.
    if (palette().color(QPalette::WindowText) != ink || palette().color(QPalette::Text) != ink) {
        QPalette tinted = palette();
        tinted.setColor(QPalette::WindowText, ink);
        tinted.setColor(QPalette::Text, ink);
        setPalette(tinted);
    }
    // Comes last, so the base class already draws this paint with the new colour.
    QLabel::paintEvent(event);
}

// MARK: - Unavailable view

KeltoSymbolView::KeltoSymbolView(std::string symbol, int size, ThemeColor color, int box, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
    // The box is the widget's fixed size and the symbol is centred in it, so a box larger than the
    // symbol leaves a margin.
    setFixedSize(box, box);
}

void KeltoSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Resolving against the widget itself works here, unlike in KeltoLabel, because this class
    // never writes the colour back into its palette.
    keltoDrawSymbol(painter, QRectF(rect()), symbol_, size_, color_.resolve(this));
}

KeltoUnavailableView::KeltoUnavailableView(std::string symbol, const QString& title,
                                           const QString& description, QWidget* parent)
    : QWidget(parent), title_(new KeltoLabel(title, primaryText(), this)),
      description_(new KeltoLabel(description, secondaryText(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    layout->addStretch(1);
    auto* mark = new KeltoSymbolView(std::move(symbol), 44, secondaryText(), 48, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    title_->setObjectName("unavailableTitle");
    title_->setFont(textFont(TextStyle::title2, QFont::Bold));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    // Added without an alignment, so the label spans the full width and wraps there; its own
    // alignment centres the lines. The description is laid out the same way.
    layout->addWidget(title_);
    description_->setObjectName("unavailableDescription");
    description_->setFont(textFont(TextStyle::body));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    layout->addWidget(description_);
    layout->addStretch(1);
}

// The labels hold the only copy of both texts, and the getters below read them back from there.
void KeltoUnavailableView::setTitle(const QString& title) {
    title_->setText(title);
}

QString KeltoUnavailableView::title() const {
    return title_->text();
}

QString KeltoUnavailableView::description() const {
    return description_->text();
}

} // namespace ostrel
