/*
 * Finds, draws and caches application icons, and shows them in a widget. A KeltoAppIcon asks its
 * cache when it is first shown; a miss is drawn on the executor and posted back to the main
 * thread, where the image is stored and handed to the waiting callbacks. The cache and its waiting
 * list have no lock, because just the drawing step runs off that thread. A null image means "no
 * icon of its own" until the cache replaces it with the generic one.
 */
#include "Look/KeltoAppIcon.hpp"

#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/MainThread.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QPainter>

namespace ostrel {
namespace {

constexpr std::size_t infoLimit = 1u << 20;
constexpr std::size_t iconLimit = 16u << 20;
constexpr int iconPixels = 96;

QImage drawn(const QImage& source) {
    QImage image(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the borders around a non-square icon must be cleared
    // first.
    image.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage scaled =
            source.scaled(iconPixels, iconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres the scaled icon: a 128 by 64 source becomes 96 by 48 and is drawn at (0, 24).
        painter.drawImage(QPoint((iconPixels - scaled.width()) / 2, (iconPixels - scaled.height()) / 2),
                          scaled);
    }
    // Set after painting. Set earlier, it would make the painter work in 48-point coordinates and
    // the pixel offsets above would be wrong.
    image.setDevicePixelRatio(2.0);
    return image;
}

/// The largest image an icon file holds.
QImage readIconFile(const Url& file) {
    std::string bytes;
    try {
        bytes = platform::readFileBounded(*platform::SystemCalls::system(), file, iconLimit).data;
    } catch (...) {
        return {};
    }
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The ".icns" extension names the format outright; for other files the empty format lets Qt
    // detect it.
    QImageReader reader(&buffer, file.pathExtension() == "icns" ? QByteArray("icns") : QByteArray());
    // Qt counts this limit in megabytes and refuses to decode an image that needs more.
    reader.setAllocationLimit(256);
    QImage best;
    do {
        QImage image = reader.read();
        // An icon file may hold several sizes. The largest area wins, the first one on a tie, and
        // an entry that fails to decode is skipped.
        if (!image.isNull() && image.width() * image.height() > best.width() * best.height()) {
            best = image;
        }
    } while (reader.jumpToNextImage());
    return best;
}

/// The desktop's generic application icon. Drawn through the icon theme, so only on the GUI
/// thread; once.
const QImage& genericIcon() {
    static const QImage image = [] {
        const QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        return drawn(icon.pixmap(QSize(iconPixels, iconPixels)).toImage());
    }();
    return image;
}

} // namespace

std::optional<Url> keltoBundleIconFile(const Url& bundle) {
    std::string bytes;
    try {
        bytes = platform::readFileBounded(*platform::SystemCalls::system(),
                                          bundle.appendingPath("Contents/Info.plist"), infoLimit)
                    .data;
    } catch (...) {
        return std::nullopt;
    }
    auto list = platform::PropertyList::parse(bytes);
    if (!list) {
        return std::nullopt;
    }
    auto name = list->string("CFBundleIconFile");
    // The name must be one plain component, so that the result stays directly inside
    // "Contents/Resources".
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    Url file = bundle.appendingPath("Contents/Resources").appending(*name);
    // "AppIcon" becomes "AppIcon.icns", while "AppIcon.png" is kept. Whether the file exists shows
    // only when it is read.
    if (file.pathExtension().empty()) {
        file = bundle.appendingPath("Contents/Resources").appending(*name + ".icns");
    }
    return file;
}

QImage keltoDrawBundleIcon(const Url& bundle) {
    QImage source;
    if (auto file = keltoBundleIconFile(bundle)) {
        source = readIconFile(*file);
    }
    // drawn() would turn a null source into a transparent but non-null square, and the cache would
    // then not use the generic icon.
    return source.isNull() ? QImage() : drawn(source);
}

// MARK: Cache

KeltoIconCache::KeltoIconCache(std::shared_ptr<Executor> executor, Draw draw)
    : executor_(executor ? std::move(executor) : std::make_shared<SerialWorker>()),
      draw_(draw ? std::move(draw) : Draw(keltoDrawBundleIcon)), cache_(capacity) {}

// A drawing may still be running or its result posted. Those closures share the flag and check it
// before they touch the cache.
KeltoIconCache::~KeltoIconCache() {
    *alive_ = false;
}

KeltoIconCache& KeltoIconCache::shared() {
    // Lives for the whole process: its worker may still be drawing when the process ends.
    static auto* cache = new KeltoIconCache();
    return *cache;
}

QImage KeltoIconCache::cached(const Url& bundle) const {
    const QImage* image = cache_.object(bundle.path());
    return image == nullptr ? QImage() : *image;
}

// On a miss, `receiver` must not be null, because a null receiver is treated as one already
// destroyed and gets no delivery. On a hit the callback runs before this method returns.
void KeltoIconCache::icon(const Url& bundle, QObject* receiver, Delivery delivery) {
    if (const QImage* image = cache_.object(bundle.path()); image != nullptr) {
        delivery(*image);
        return;
    }
    auto& waiters = waiting_[bundle.path()];
    waiters.push_back(Waiter{QPointer<QObject>(receiver), std::move(delivery)});
    // A second waiter means that a drawing for this path is already under way and will serve both.
    if (waiters.size() > 1) {
        return;
    }
    // The worker uses its own copies of the draw function and URL, since the cache may be gone by
    // the time it runs.
    executor_->submit([this, alive = alive_, bundle, draw = draw_] {
        QImage image;
        // A failed drawing still posts a null image. Otherwise its waiters would stay listed, and
        // later requests for the path would join them without starting a new drawing.
        try {
            image = draw(bundle);
        } catch (...) {
        }
        postToMainThread([this, alive, bundle, image] {
            if (*alive) {
                drawn(bundle, image);
            }
        });
    });
}

void KeltoIconCache::drawn(const Url& bundle, const QImage& image) {
    auto found = waiting_.find(bundle.path());
    if (found == waiting_.end()) {
        return;
    }
    // The list is taken out before the callbacks run, since a callback may call icon() again and
    // change waiting_.
    std::vector<Waiter> waiters = std::move(found->second);
    waiting_.erase(found);
    // A bundle without a readable icon of its own shows the generic one.
    const QImage shown = image.isNull() ? genericIcon() : image;
    // QCache owns the new copy. Each entry costs 1, so the 129th pushes out the least recently
    // used. Storing before delivery makes a repeated request from a callback a hit.
    cache_.insert(bundle.path(), new QImage(shown));
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver) {
            waiter.delivery(shown);
        }
    }
}

// MARK: View

KeltoAppIcon::KeltoAppIcon(const Url& bundle, int size, QWidget* parent, KeltoIconCache* cache)
    : QWidget(parent), url_(bundle), size_(size),
      cache_(cache != nullptr ? cache : &KeltoIconCache::shared()) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void KeltoAppIcon::setUrl(const Url& bundle) {
    if (bundle == url_) {
        return;
    }
    url_ = bundle;
    image_ = QImage();
    requested_ = false;
    // Makes a delivery still pending for the old bundle stale: one requested at generation 0 is
    // dropped once this reaches 1.
    ++generation_;
    // A hidden widget waits, and showEvent makes the request because requested_ is false again.
    if (isVisible()) {
        request();
    }
    update();
}

void KeltoAppIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!requested_) {
        request();
    }
}

void KeltoAppIcon::request() {
    // Set before the call, because a cached icon is delivered inside it.
    requested_ = true;
    const std::uint64_t generation = generation_;
    QPointer<KeltoAppIcon> self(this);
    cache_->icon(url_, this, [self, generation](const QImage& image) {
        if (self && self->generation_ == generation) {
            self->image_ = image;
            self->update();
        }
    });
}

void KeltoAppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image_.isNull()) {
        painter.drawImage(QRect(0, 0, size_, size_), image_);
        return;
    }
    // The placeholder has a 5-pixel margin: size 44 gives a 34-pixel symbol. Sizes of 10 or less
    // still ask for one pixel.
    const int inner = std::max(1, size_ - 10);
    painter.drawPixmap(QRect(5, 5, inner, inner),
                       symbolPixmap("app", inner, secondaryText().resolve(this), devicePixelRatioF()));
}

} // namespace ostrel
