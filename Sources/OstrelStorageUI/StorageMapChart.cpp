/*
 * Draws a folder's projection as rings of wedges around a centre panel and turns pointer events
 * into calls of navigate, select and up. setState swaps in the shared inventory and projection;
 * the setters just invalidate caches and request an update, and paintEvent rebuilds the geometry
 * and the wedge layer when they are stale. hoverAt and clickAt both ask StorageMapGeometry::hit,
 * which works from the projection and the current size, not from painted paths. Node ids index
 * inventory_->nodes and wedges run parallel to projection_->sectors, so the inventory and
 * projection handed in have to belong together.
 */
#include "StorageMapChart.hpp"

#include "OstrelUI/ByteCountText.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageMapColors.hpp"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

std::string_view centreSymbol(const StorageNode& node) {
    switch (node.kind) {
    case StorageKind::directory:
        return "folder";
    case StorageKind::package:
        return "app";
    default:
        return "doc";
    }
}

/// A screen reader meets the chart as one element, named by what it shows as a whole; its wedges
/// are not elements of their own (the list beside it names every item).
QAccessibleInterface* chartAccessibleFactory(const QString& className, QObject* object) {
    // Qt offers widgets of other classes to an installed factory too, so the class name is checked
    // first; null leaves the object to the remaining factories.
    if (className == QLatin1String(StorageMapChart::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    }
    return nullptr;
}

} // namespace

QString storageNodeName(const StorageNode& node) {
    std::string name = node.name();
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

QString storageSizeText(const StorageNode& node, StorageMetric metric) {
    QString text = byteCountText(node.bytes(metric));
    return node.complete ? text : QStringLiteral("≥ ") + text;
}

StorageMapChart::StorageMapChart(QWidget* parent)
    : QWidget(parent), centre_(new QWidget(this)), symbol_(new QLabel(centre_)),
      name_(new ElidedLabel(centre_)), size_(new QLabel(centre_)), back_(new QToolButton(centre_)) {
    // The factory list is global to the application, so a static initialiser installs the entry
    // once, however many charts are built.
    static const bool accessible = [] {
        QAccessible::installFactory(chartAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("storageMapChart"));
    setMouseTracking(true);
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(centre_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setObjectName(QStringLiteral("chartCentreSymbol"));
    name_->setObjectName(QStringLiteral("chartCentreName"));
    name_->setFont(textFont(TextStyle::headline));
    name_->setMaxLines(2);
    name_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    size_->setObjectName(QStringLiteral("chartCentreSize"));
    size_->setAlignment(Qt::AlignCenter);
    size_->setFont(monospacedDigits(textFont(TextStyle::title2, QFont::DemiBold)));
    back_->setObjectName(QStringLiteral("chartBack"));
    back_->setText(QStringLiteral("Back"));
    back_->setIcon(symbolIcon("arrow.up"));
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setAutoRaise(true);
    back_->setToolTip(QStringLiteral("Parent folder"));
    // The callback is read at click time, so the owner can assign it after construction; while it
    // is unset the button does nothing.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (up) {
            up();
        }
    });
    layout->addWidget(symbol_);
    layout->addWidget(name_);
    layout->addWidget(size_);
    layout->addWidget(back_, 0, Qt::AlignHCenter);
    // The centre only shows; clicks on it other than on Back belong to the canvas.
    centre_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Presses on the labels fall through to centre_, which does not handle them, so Qt passes them
    // on to the chart. back_ keeps its own clicks.
    symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    size_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // From here on colors_ holds at least one entry, because StorageMapColors::color takes a
    // remainder by the palette's size.
    colors_.push_back(primaryText());
    refreshCentre();
}

void StorageMapChart::setColors(std::vector<ThemeColor> colors) {
    // An empty list leaves the previous palette in place, which keeps that size above zero.
    if (!colors.empty()) {
        colors_ = std::move(colors);
    }
    // The cached layer has the old colours painted in, so it has to go even when the geometry
    // still fits.
    wedgeLayer_ = QPixmap();
    update();
}

void StorageMapChart::setState(std::shared_ptr<const StorageInventory> inventory,
                               std::shared_ptr<const StorageProjection> projection, StorageMetric metric,
                               std::optional<std::int64_t> selectedID) {
    // Compared before the members are overwritten below. Both projections must exist for a change
    // of focus, so another page of the same folder keeps its hover.
    bool focusChanged = projection_ && projection && projection_->nodeID != projection->nodeID;
    bool metricChanged = metric_ != metric;
    if (focusChanged || metricChanged) {
        hovered_.reset();
    }
    // This compares pointers: another projection object counts as new even if its contents are
    // equal.
    bool newProjection = projection_ != projection;
    inventory_ = std::move(inventory);
    projection_ = std::move(projection);
    metric_ = metric;
    selectedID_ = selectedID;
    if (newProjection) {
        // An invalid QSize never equals the widget's size, so the next paintEvent rebuilds
        // geometry_ before it indexes the wedges by the new sectors. A change of selection alone
        // keeps both caches.
        geometrySize_ = QSize();
        wedgeLayer_ = QPixmap();
    }
    refreshCentre();
    update();
}

// Ids double as positions in the node list: with 10 nodes, 9 is found, while 10, -1 and an empty
// id give null. The pointer points into inventory_ and must not be kept across setState.
const StorageNode* StorageMapChart::nodeAt(std::optional<std::int64_t> id) const {
    if (!inventory_ || !id || *id < 0 || *id >= static_cast<std::int64_t>(inventory_->nodes.size())) {
        return nullptr;
    }
    return &inventory_->nodes[static_cast<std::size_t>(*id)];
}

// Searches the current projection on each call, so a hovered id that it no longer contains yields
// nothing rather than an outdated sector.
std::optional<StorageSector> StorageMapChart::hoveredSector() const {
    if (!projection_ || !hovered_) {
        return std::nullopt;
    }
    for (const StorageSector& sector : projection_->sectors) {
        if (sector.id == *hovered_) {
            return sector;
        }
    }
    return std::nullopt;
}

const StorageNode* StorageMapChart::displayed() const {
    // An aggregate wedge has no node and falls through to the selection here; refreshCentre
    // therefore handles that wedge before it calls displayed.
    if (std::optional<StorageSector> sector = hoveredSector(); sector && sector->nodeID) {
        if (const StorageNode* node = nodeAt(sector->nodeID)) {
            return node;
        }
    }
    if (const StorageNode* node = nodeAt(selectedID_)) {
        return node;
    }
    return projection_ ? nodeAt(projection_->nodeID) : nullptr;
}

void StorageMapChart::refreshCentre() {
    QColor secondary = secondaryText().resolve(this);
    std::optional<StorageSector> sector = hoveredSector();
    // A wedge without a node stands for several items folded together, so it gets a fixed name,
    // its own byte sum and no symbol.
    if (sector && !sector->nodeID) {
        symbol_->setVisible(false);
        name_->setText(QStringLiteral("Other items"));
        size_->setText(byteCountText(sector->bytes));
    } else if (const StorageNode* node = displayed()) {
        symbol_->setVisible(true);
        symbol_->setPixmap(symbolPixmap(centreSymbol(*node), 22, secondary, devicePixelRatioF()));
        name_->setText(storageNodeName(*node));
        size_->setText(storageSizeText(*node, metric_));
    } else {
        symbol_->setVisible(false);
        name_->setText(QString());
        size_->setText(QString());
    }
    // Back and the accessible name follow the focused folder, not the hovered or selected item.
    // The root of a scan has no parent, which hides Back.
    const StorageNode* focus = projection_ ? nodeAt(projection_->nodeID) : nullptr;
    back_->setVisible(focus != nullptr && focus->parentID.has_value());
    if (focus != nullptr) {
        setAccessibleName(
            QStringLiteral("Disk map for %1. %2 known. Use the adjacent list to navigate individual items.")
                .arg(storageNodeName(*focus), storageSizeText(*focus, metric_)));
    }
    // New text and the visibility of the symbol and Back change the panel's height, so it is
    // centred again each time.
    layoutCentre();
}

void StorageMapChart::layoutCentre() {
    double radius = StorageMapGeometry::radiusFor(size());
    // The width follows the radius but stays at 90 or more: a 400 by 400 chart has radius 188 and
    // gives 135, a 200 by 200 chart has radius 88 and gives 90 instead of 63.
    int width = static_cast<int>(std::max(0.72 * radius, 90.0));
    centre_->setFixedWidth(width);
    centre_->adjustSize();
    QSize hint = centre_->sizeHint();
    centre_->setGeometry((this->width() - width) / 2, (height() - hint.height()) / 2, width, hint.height());
}

void StorageMapChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCentre();
}

void StorageMapChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!projection_) {
        return;
    }
    // Catches both a resize and the invalid size left by setState. The layer is dropped with the
    // geometry because it was painted from the old paths.
    if (geometrySize_ != size()) {
        geometry_ = StorageMapGeometry(*projection_, size());
        geometrySize_ = size();
        wedgeLayer_ = QPixmap();
    }
    // A projection without sectors gets a faint plain ring, and the return skips the layer and the
    // outlines.
    if (projection_->sectors.empty()) {
        painter.setPen(QPen(secondaryText().opacity(0.2).resolve(this), 12));
        painter.setBrush(Qt::NoBrush);
        double r = geometry_.radius() * 0.7;
        painter.drawEllipse(geometry_.centre(), r, r);
        return;
    }
    // The wedges change only with the projection, the size and the palette: draw them once into a
    // layer and put only the outlines of hovered and selected wedges on top of it.
    const Appearance appearance = appearanceOf(palette());
    if (wedgeLayer_.isNull() || wedgeAppearance_ != appearance ||
        wedgeLayer_.devicePixelRatioF() != devicePixelRatioF()) {
        const double ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels but drawn in widget coordinates: a 300 by 300 chart
        // at ratio 2 gets 600 by 600 pixels. Moving to a screen with another ratio triggers a new
        // layer through the check above.
        wedgeLayer_ = QPixmap(size() * ratio);
        wedgeLayer_.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined until filled, and the hole and gaps must let the
        // background through.
        wedgeLayer_.fill(Qt::transparent);
        wedgeAppearance_ = appearance;
        QPainter layer(&wedgeLayer_);
        layer.setRenderHint(QPainter::Antialiasing);
        const std::vector<QPainterPath>& wedges = geometry_.wedges();
        for (std::size_t index = 0; index < projection_->sectors.size(); ++index) {
            const StorageSector& sector = projection_->sectors[index];
            // Aggregates are the faintest in either ring; among real nodes the outer ring is paler
            // than the inner one.
            double opacity = !sector.nodeID ? 0.45 : (sector.depth == 1 ? 0.68 : 0.94);
            QColor fill = StorageMapColors::color(colors_, sector.colorIndex).opacity(opacity).resolve(this);
            layer.fillPath(wedges[index], fill);
        }
    }
    painter.drawPixmap(0, 0, wedgeLayer_);
    const QColor outline = primaryText().resolve(this);
    const std::vector<QPainterPath>& wedges = geometry_.wedges();
    for (std::size_t index = 0; index < projection_->sectors.size(); ++index) {
        const StorageSector& sector = projection_->sectors[index];
        // An empty hovered_ equals no id. The selection is compared by node, not by sector id, so
        // an aggregate wedge can be outlined by hover but not by selection.
        bool highlighted =
            hovered_ == sector.id || (selectedID_ && sector.nodeID && *sector.nodeID == *selectedID_);
        if (highlighted) {
            painter.strokePath(wedges[index], QPen(outline, 2));
        }
    }
}

// No point, or a point outside the rings, clears the hover.
void StorageMapChart::hoverAt(std::optional<QPointF> point) {
    std::optional<std::int64_t> next;
    if (point && projection_) {
        if (std::optional<StorageSector> sector = StorageMapGeometry::hit(*projection_, *point, size())) {
            next = sector->id;
        }
    }
    // Mouse moves within one wedge end here, which spares a centre refresh and a repaint for each
    // of them.
    if (next != hovered_) {
        hovered_ = next;
        refreshCentre();
        update();
    }
}

void StorageMapChart::clickAt(QPointF point) {
    if (!projection_ || !inventory_) {
        return;
    }
    std::optional<StorageSector> sector = StorageMapGeometry::hit(*projection_, point, size());
    if (!sector) {
        return;
    }
    // Folded items cannot be opened one by one, so the click asks for the folder they belong to.
    if (!sector->nodeID) {
        if (navigate) {
            navigate(sector->parentID);
        }
        return;
    }
    const StorageNode* node = nodeAt(sector->nodeID);
    // Directories are opened; packages, files and other kinds are just selected.
    if (node != nullptr && node->kind == StorageKind::directory) {
        if (navigate) {
            navigate(node->id);
        }
    } else if (select) {
        select(*sector->nodeID);
    }
}

void StorageMapChart::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void StorageMapChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press position is kept for the release, where it tells a click from a drag.
        pressedAt_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void StorageMapChart::mouseReleaseEvent(QMouseEvent* event) {
    // The limit is on the sum of both offsets: a move of 3 across and 2 down gives 5 and is a
    // click, 3 and 3 gives 6 and is not.
    if (event->button() == Qt::LeftButton && pressedAt_ &&
        (event->position().toPoint() - *pressedAt_).manhattanLength() < 6) {
        clickAt(event->position());
    }
    // Cleared on release of any button, so a later release cannot pair with an old press.
    pressedAt_.reset();
    QWidget::mouseReleaseEvent(event);
}

void StorageMapChart::leaveEvent(QEvent* event) {
    hoverAt(std::nullopt);
    QWidget::leaveEvent(event);
}

void StorageMapChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol is a pixmap in a resolved colour and has to be rendered again. The wedges need
    // nothing here, since paintEvent compares the appearance itself.
    if (event->type() == QEvent::PaletteChange) {
        refreshCentre();
    }
}

} // namespace ostrel
