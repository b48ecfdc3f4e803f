/*
 * Turns symbol names into tinted icons and pixmaps drawn from the Adwaita icon theme. A name is
 * looked up in a sorted table, its theme name is matched to an SVG file or else to the icon theme,
 * and the result is recoloured and stored in the pixmap cache. Icons go through an engine that
 * picks its colour at each paint, while symbolPixmap uses the colour it is given. Names missing
 * from the table get a placeholder image and are remembered in a list behind a mutex until it is
 * cleared.
 */
#include "OstrelUI/Symbols.hpp"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace ostrel {
namespace {

// One row of the table. Both views point at string literals, so they stay valid for the whole run
// and can be handed out without copying.
struct SymbolEntry {
    std::string_view symbol;
    std::string_view themeName;
};

// Sorted by symbol name.
constexpr std::array symbols = {
    SymbolEntry{"app", "application-x-executable-symbolic"},
    SymbolEntry{"app.badge", "application-x-addon-symbolic"},
    SymbolEntry{"app.fill", "application-x-executable-symbolic"},
    SymbolEntry{"arrow.clockwise", "view-refresh-symbolic"},
    SymbolEntry{"arrow.down", "go-down-symbolic"},
    SymbolEntry{"arrow.down.circle", "document-save-symbolic"},
    SymbolEntry{"arrow.up", "go-up-symbolic"},
    SymbolEntry{"arrow.up.forward.app", "send-to-symbolic"},
    SymbolEntry{"arrow.up.right", "go-jump-symbolic"},
    SymbolEntry{"arrow.uturn.backward", "edit-undo-symbolic"},
    SymbolEntry{"arrow.uturn.backward.circle", "edit-undo-symbolic"},
    SymbolEntry{"chart.pie", "drive-multidisk-symbolic"},
    SymbolEntry{"checkmark.circle", "emblem-ok-symbolic"},
    SymbolEntry{"checkmark.circle.fill", "emblem-ok-symbolic"},
    SymbolEntry{"checkmark.seal", "emblem-default-symbolic"},
    SymbolEntry{"chevron.down", "go-down-symbolic"},
    SymbolEntry{"chevron.left", "go-previous-symbolic"},
    SymbolEntry{"chevron.right", "go-next-symbolic"},
    SymbolEntry{"circle", "radio-symbolic"},
    SymbolEntry{"circle.dotted", "content-loading-symbolic"},
    SymbolEntry{"circle.fill", "media-record-symbolic"},
    SymbolEntry{"clock.arrow.circlepath", "document-open-recent-symbolic"},
    SymbolEntry{"doc", "text-x-generic-symbolic"},
    SymbolEntry{"doc.text", "x-office-document-symbolic"},
    SymbolEntry{"exclamationmark.circle", "emblem-important-symbolic"},
    SymbolEntry{"exclamationmark.triangle", "dialog-warning-symbolic"},
    SymbolEntry{"externaldrive.badge.checkmark", "drive-harddisk-symbolic"},
    SymbolEntry{"folder", "folder-symbolic"},
    SymbolEntry{"folder.badge.plus", "folder-new-symbolic"},
    SymbolEntry{"folder.badge.questionmark", "folder-saved-search-symbolic"},
    SymbolEntry{"folder.fill", "folder-symbolic"},
    SymbolEntry{"gearshape", "emblem-system-symbolic"},
    SymbolEntry{"gearshape.2", "preferences-system-symbolic"},
    SymbolEntry{"globe", "web-browser-symbolic"},
    SymbolEntry{"hammer", "applications-engineering-symbolic"},
    SymbolEntry{"icloud", "weather-overcast-symbolic"},
    SymbolEntry{"info.circle", "help-about-symbolic"},
    SymbolEntry{"internaldrive", "drive-harddisk-symbolic"},
    SymbolEntry{"key", "dialog-password-symbolic"},
    SymbolEntry{"link", "insert-link-symbolic"},
    SymbolEntry{"lock", "changes-prevent-symbolic"},
    SymbolEntry{"lock.circle", "system-lock-screen-symbolic"},
    SymbolEntry{"lock.shield", "security-high-symbolic"},
    SymbolEntry{"macwindow", "window-new-symbolic"},
    SymbolEntry{"magnifyingglass", "system-search-symbolic"},
    SymbolEntry{"message", "mail-unread-symbolic"},
    SymbolEntry{"mic.fill", "audio-input-microphone-symbolic"},
    SymbolEntry{"mic.slash.fill", "microphone-disabled-symbolic"},
    SymbolEntry{"pause.circle", "media-playback-pause-symbolic"},
    SymbolEntry{"person.2", "system-users-symbolic"},
    SymbolEntry{"person.crop.circle", "avatar-default-symbolic"},
    SymbolEntry{"questionmark.circle", "help-about-symbolic"},
    SymbolEntry{"questionmark.folder", "dialog-question-symbolic"},
    SymbolEntry{"shippingbox", "package-x-generic-symbolic"},
    SymbolEntry{"slider.horizontal.3", "preferences-other-symbolic"},
    SymbolEntry{"sparkles", "starred-symbolic"},
    SymbolEntry{"terminal", "utilities-terminal-symbolic"},
    SymbolEntry{"trash", "user-trash-symbolic"},
    SymbolEntry{"tray.full", "user-trash-full-symbolic"},
    SymbolEntry{"waveform", "audio-volume-high-symbolic"},
    SymbolEntry{"xmark.circle", "window-close-symbolic"},
};

// Held for each read or change of unknownNames; the getter returns a copy so that callers need no
// lock.
std::mutex unknownLock;
std::vector<std::string> unknownNames; // guarded by unknownLock

/// The scalable drawings of the theme by icon name, found once: drawn from them, symbols stay
/// sharp at every size (the theme's bitmaps are made for 16 pixels).
const std::map<QString, QString>& scalableIcons() {
    // The directory is walked on the first call only, and initialisation of a local static is
    // thread-safe. Files added later are not noticed, and without the directory the map stays
    // empty, which sends lookups to QIcon::fromTheme.
    static const std::map<QString, QString> found = [] {
        std::map<QString, QString> icons;
        QDirIterator entries(QStringLiteral("/usr/share/icons/Adwaita/scalable"), {QStringLiteral("*.svg")},
                             QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            QFileInfo file(entries.next());
            // Only the last suffix is dropped, so go-down-symbolic.svg is filed under
            // go-down-symbolic. If two subdirectories hold the same name, emplace keeps the first
            // one met.
            icons.emplace(file.completeBaseName(), file.filePath());
        }
        return icons;
    }();
    return found;
}

// Prefers the SVG file, then the icon theme. A symbol without a table entry is noted once and
// shown as image-missing.
QIcon themeIcon(std::string_view symbol) {
    std::string_view name = symbolThemeName(symbol);
    if (name.empty()) {
        std::lock_guard<std::mutex> hold(unknownLock);
        // Copied into a string, because the caller's characters may be gone by the time the list
        // is read.
        std::string text(symbol);
        if (std::find(unknownNames.begin(), unknownNames.end(), text) == unknownNames.end()) {
            unknownNames.push_back(text);
        }
        return QIcon::fromTheme(QStringLiteral("image-missing"));
    }
    // A string_view need not end in a null character, so the length is passed along.
    QString themeName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    const std::map<QString, QString>& scalable = scalableIcons();
    if (auto file = scalable.find(themeName); file != scalable.end()) {
        return QIcon(file->second);
    }
    return QIcon::fromTheme(themeName);
}

/// The icon drawn at a size in a colour; kept in the pixmap cache, so lists and charts that draw
/// the same symbol on every paint render its image once.
QPixmap tinted(const QIcon& base, const QString& name, const QSize& size, const QColor& color, double ratio) {
    // The key holds whatever changes the image: name, size, colour with its alpha, and pixel
    // ratio. A 16 by 16 trash in opaque #767D7B at ratio 2 gives
    // ostrel-symbol:trash:16x16:ff767d7b:2. The base icon is not part of it, so one name must
    // always come with the same icon.
    QString key = QStringLiteral("ostrel-symbol:%1:%2x%3:%4:%5")
                      .arg(name)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(color.rgba(), 8, 16)
                      .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    // The size is in logical pixels; 16 by 16 at ratio 2 asks for 32 by 32 device pixels.
    pixmap = base.pixmap(size, ratio);
    // An empty result is not cached, so a later call tries again.
    if (pixmap.isNull()) {
        return pixmap;
    }
    {
        // The inner scope ends the painter before the pixmap is put in the cache; a pixmap should
        // not be shared while it is being painted on.
        QPainter painter(&pixmap);
        // SourceIn keeps the drawing's coverage and replaces its colours, so soft edges survive
        // and a translucent tint makes the whole symbol translucent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The rectangle is measured in device pixels while the painter works in logical ones. At
        // ratios above 1 it reaches past the edge and is clipped, which still covers the whole
        // image.
        painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

/// Draws the theme's icon in a colour resolved at paint time.
class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(QIcon base, QString name, ThemeColor tint)
        : base_(std::move(base)), name_(std::move(name)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Takes the ratio of the surface being painted, so the symbol is rendered at its real
        // pixel size instead of being stretched.
        double ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // This call carries no pixel ratio, so the image is made for ratio 1; callers that know
        // theirs use scaledPixmap.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, double scale) override {
        // Disabled icons take the palette's disabled text colour and ignore the tint; the other
        // modes look alike, and the on/off state has no effect. The palette is read on each call,
        // so after a theme change the new colour forms a new cache key and the old image is not
        // reused.
        QColor color = mode == QIcon::Disabled
                           ? QApplication::palette().color(QPalette::Disabled, QPalette::WindowText)
                           : tint_.resolve();
        return tinted(base_, name_, size, color, scale);
    }

    // Reports any requested size as available, since the drawing is rendered to order.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The caller owns the copy. It shares no mutable state with this engine beyond what Qt shares
    // implicitly.
    QIconEngine* clone() const override { return new SymbolEngine(base_, name_, tint_); }
    QString key() const override { return QStringLiteral("ostrel-symbol"); }

private:
    QIcon base_;
    QString name_;
    ThemeColor tint_;
};

} // namespace

// Sets the theme that QIcon::fromTheme searches, so it belongs before the first symbol is
// requested. The SVG files are found by their path and don't depend on it.
void installSymbolTheme() {
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setFallbackSearchPaths({QStringLiteral("/usr/share/icons/Adwaita/scalable")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

// Binary search for an exact, case-sensitive match; it relies on the table staying sorted by
// symbol. An unknown name yields an empty view, which themeIcon takes as the sign to record it.
std::string_view symbolThemeName(std::string_view symbol) {
    auto found =
        std::lower_bound(symbols.begin(), symbols.end(), symbol,
                         [](const SymbolEntry& entry, std::string_view name) { return entry.symbol < name; });
    // lower_bound gives the first entry not less than the name, which may be another symbol or the
    // end. "chevron.up" stops at "circle", so the names must still be compared.
    if (found != symbols.end() && found->symbol == symbol) {
        return found->themeName;
    }
    return {};
}

// Lists the names in table order; the views stay valid because they point at literals.
std::vector<std::string_view> knownSymbols() {
    std::vector<std::string_view> names;
    for (const SymbolEntry& entry : symbols) {
        names.push_back(entry.symbol);
    }
    return names;
}

// The drawing is looked up here, once, so an unknown name is recorded even if the icon is never
// painted. Only the tint waits until painting. QIcon takes ownership of the engine.
QIcon symbolIcon(std::string_view symbol, const ThemeColor& tint) {
    return QIcon(new SymbolEngine(
        themeIcon(symbol), QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())), tint));
}

// Shares the cache with the icons, as both build the key from the symbol name. The size is logical
// and the colour is final: a later palette change doesn't reach the returned pixmap.
QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& color, double devicePixelRatio) {
    return tinted(themeIcon(symbol), QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())),
                  QSize(size, size), color, devicePixelRatio);
}

std::vector<std::string> unknownSymbolRequests() {
    std::lock_guard<std::mutex> hold(unknownLock);
    return unknownNames;
}

// After this, a symbol that was already reported is listed again on its next request.
void forgetUnknownSymbolRequests() {
    std::lock_guard<std::mutex> hold(unknownLock);
    unknownNames.clear();
}

} // namespace ostrel
