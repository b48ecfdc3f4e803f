#pragma once

#include "OstrelPlatform/Url.hpp"

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Executor;

/// The icon file a bundle names in its information property list (`CFBundleIconFile`, ".icns"
/// added when the name has no extension) inside "Contents/Resources"; nothing when the bundle
/// names none, or names anything but one plain path component.
std::optional<Url> keltoBundleIconFile(const Url& bundle);

/// A bundle's icon drawn at 96 by 96 pixels for two pixels a point (48 by 48 points): the
/// bundle's own icon file, read without following links and within 16 MB, through Qt's image
/// readers; a null image when there is none or it cannot be read. Never fails; safe on any
/// thread.
QImage keltoDrawBundleIcon(const Url& bundle);

/// The application icons of the windows: drawn once per bundle URL off the GUI thread and kept
/// for up to 128 bundles. Used only on the GUI thread.
class KeltoIconCache final {
public:
    using Draw = std::function<QImage(const Url& bundle)>;
    using Delivery = std::function<void(const QImage&)>;

    static constexpr int capacity = 128;

    /// Draws with `draw` on `executor` (by default `keltoDrawBundleIcon` on a worker of its own).
    explicit KeltoIconCache(std::shared_ptr<Executor> executor = nullptr, Draw draw = nullptr);
    ~KeltoIconCache();
    KeltoIconCache(const KeltoIconCache&) = delete;
    KeltoIconCache& operator=(const KeltoIconCache&) = delete;

    /// The one cache of the application.
    static KeltoIconCache& shared();

    /// The cached icon of a bundle, or a null image.
    QImage cached(const Url& bundle) const;
    /// Calls `delivery` with the bundle's icon (the desktop's generic application icon when it has
    /// none) while `receiver` exists: at once when it is cached, otherwise on the GUI thread once
    /// it is drawn. One drawing serves every request that comes in while it runs.
    void icon(const Url& bundle, QObject* receiver, Delivery delivery);
    std::size_t count() const { return static_cast<std::size_t>(cache_.count()); }

private:
    struct Waiter {
        QPointer<QObject> receiver;
        Delivery delivery;
    };
    void drawn(const Url& bundle, const QImage& image);

    std::shared_ptr<Executor> executor_;
    Draw draw_;
    QCache<std::string, QImage> cache_;
    std::map<std::string, std::vector<Waiter>> waiting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// An application's icon at a size in points, with the "app" symbol as a placeholder until the
/// icon is drawn. Hidden from accessibility.
class KeltoAppIcon final : public QWidget {
    Q_OBJECT
public:
    KeltoAppIcon(const Url& bundle, int size, QWidget* parent = nullptr, KeltoIconCache* cache = nullptr);
    /// Shows another bundle's icon (the placeholder until it is drawn).
    void setUrl(const Url& bundle);
    const Url& url() const { return url_; }
    bool hasImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void request();

    Url url_;
    int size_;
    KeltoIconCache* cache_;
    QImage image_;
    bool requested_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace ostrel
