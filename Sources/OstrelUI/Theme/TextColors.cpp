/*
 * Resolves a theme colour and writes it into the text roles of the widget's own palette.
 */
#include "Theme/TextColors.hpp"

#include <QWidget>

namespace ostrel {

void applyTextColor(QWidget* widget, const ThemeColor& color, const QPalette& from) {
    QColor resolved = color.resolve(from);
    QPalette palette = widget->palette();
    // Setting a palette sends a change event, so a view that calls this in response would
    // otherwise go round again.
    if (palette.color(QPalette::WindowText) == resolved && palette.color(QPalette::ButtonText) == resolved) {
        return;
    }
    palette.setColor(QPalette::WindowText, resolved);
    palette.setColor(QPalette::ButtonText, resolved);
    palette.setColor(QPalette::Text, resolved);
    widget->setPalette(palette);
}

} // namespace ostrel
