#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QSize>
#include <QString>

class QWidget;

namespace ostrel::testing {

/// The window sizes every view is rendered at: the main window's minimum and a large one.
inline const QSize galleryMinimum(920, 620);
inline const QSize galleryLarge(1440, 900);

/// Renders a top-level widget into `gallery/<name>-<light|dark>.png` in the build folder, in the
/// given appearance and size, after the event loop has settled its layout. Returns the file's
/// path. The application's appearance is left light afterwards.
QString renderToGallery(QWidget* window, const QString& name, Appearance appearance, QSize size);
/// Renders a shown window as it stands, in the appearance the application has now, into
/// `gallery/<name>.png`. Returns the file's path.
QString saveToGallery(QWidget* window, const QString& name);
/// Renders in both appearances; returns nothing.
void renderBothToGallery(QWidget* window, const QString& name, QSize size);
/// Renders in both appearances at both gallery sizes, as `<name>-min` and `<name>-large`.
void renderSizesToGallery(QWidget* window, const QString& name);

/// Lets queued work and layout requests run.
void settle();

} // namespace ostrel::testing
