/*
 * Shows a widget, lets the event loop lay it out and writes a grab of it as a PNG into the folder
 * OSTREL_GALLERY_DIR names. The appearance belongs to the whole application, so a themed render
 * sets it first and puts light back before returning. The size and appearance helpers fan out into
 * that one render.
 */
#include "TestSupport/Gallery.hpp"

#include "OstrelUI/ApplicationLook.hpp"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace ostrel::testing {

void settle() {
    // Handling one event can post another, such as a nested layout request, so a single pass may
    // stop halfway.
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}

QString renderToGallery(QWidget* window, const QString& name, Appearance appearance, QSize size) {
    applyAppearance(appearance);
    window->resize(size);
    window->show();
    settle();
    QDir().mkpath(QStringLiteral(OSTREL_GALLERY_DIR));
    QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
    QString path = QStringLiteral(OSTREL_GALLERY_DIR "/%1-%2.png").arg(name, suffix);
    window->grab().save(path);
    applyAppearance(Appearance::light);
    settle();
    return path;
}

QString saveToGallery(QWidget* window, const QString& name) {
    settle();
    QDir().mkpath(QStringLiteral(OSTREL_GALLERY_DIR));
    QString path = QStringLiteral(OSTREL_GALLERY_DIR "/%1.png").arg(name);
    window->grab().save(path);
    return path;
}

void renderBothToGallery(QWidget* window, const QString& name, QSize size) {
    renderToGallery(window, name, Appearance::light, size);
    renderToGallery(window, name, Appearance::dark, size);
}

void renderSizesToGallery(QWidget* window, const QString& name) {
    // Four files in all: "main" gives main-min-light, main-min-dark, main-large-light and
    // main-large-dark.
    renderBothToGallery(window, name + QStringLiteral("-min"), galleryMinimum);
    renderBothToGallery(window, name + QStringLiteral("-large"), galleryLarge);
}

} // namespace ostrel::testing
