/*
 * Gives the application its style, font and palette, and switches between the light and dark look.
 * Two file-level values decide which palette is used: the choice last applied and the appearance
 * last reported for the system, which counts only while the choice is empty. A change of the
 * desktop's scheme passes through setSystemAppearance() to applyAppearance(), which builds the
 * palette anew and sets it on the application. installApplicationLook() ends with the light look
 * as a fixed choice, so a stored choice has to be applied after it.
 */
#include "OstrelUI/ApplicationLook.hpp"

#include "Access/KitAccessible.hpp"
#include "OstrelDesktop/DesktopSettings.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace ostrel {

// Sets the same roles as darkPalette(). A role added to just one of them would get its colour from
// elsewhere in the other look.
QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF2));
    palette.setColor(QPalette::WindowText, QColor(0x1C, 0x1C, 0x1E));
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xEE));
    palette.setColor(QPalette::Text, QColor(0x1C, 0x1C, 0x1E));
    palette.setColor(QPalette::Button, QColor(0xEC, 0xEC, 0xEA));
    palette.setColor(QPalette::ButtonText, QColor(0x1C, 0x1C, 0x1E));
    palette.setColor(QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF));
    // The same value as kelto's light accent in the AppTheme table, written out here. It does not
    // follow the running product, and a change in the table does not reach it.
    palette.setColor(QPalette::Highlight, QColor(0x16, 0x73, 0x67));
    palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xF4));
    palette.setColor(QPalette::ToolTipText, QColor(0x1C, 0x1C, 0x1E));
    // At the secondary text's strength: a placeholder is read as text and needs 4.5:1 too.
    palette.setColor(QPalette::PlaceholderText, QColor(0x1C, 0x1C, 0x1E, 0xA1));
    palette.setColor(QPalette::Link, QColor(0x16, 0x73, 0x67));
    palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Midlight, QColor(0xE2, 0xE2, 0xE0));
    palette.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xB6));
    palette.setColor(QPalette::Dark, QColor(0x9A, 0x9A, 0x98));
    palette.setColor(QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    // setColor() without a group sets a role for all groups, so the disabled colours must come
    // after the calls above or be overwritten. The alpha 0x60 is 96 of 255, about 38 percent of
    // the normal text's strength.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0x1C, 0x1C, 0x1E, 0x60));
    }
    return palette;
}

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1F));
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEC));
    palette.setColor(QPalette::Base, QColor(0x26, 0x26, 0x28));
    palette.setColor(QPalette::AlternateBase, QColor(0x2C, 0x2C, 0x2E));
    palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEC));
    palette.setColor(QPalette::Button, QColor(0x34, 0x34, 0x36));
    palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEC));
    palette.setColor(QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF));
    // Here the highlight is kelto's dark control accent, and the link further down its lighter
    // dark accent, which is read as text.
    palette.setColor(QPalette::Highlight, QColor(0x23, 0x89, 0x79));
    // White on the dark highlights (this one, the window tints) stays under 4.5:1.
    palette.setColor(QPalette::HighlightedText, QColor(0x00, 0x00, 0x00));
    palette.setColor(QPalette::ToolTipBase, QColor(0x30, 0x30, 0x32));
    palette.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEC));
    palette.setColor(QPalette::PlaceholderText, QColor(0xEE, 0xEE, 0xEC, 0xA1));
    palette.setColor(QPalette::Link, QColor(0x73, 0xD5, 0xC7));
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4A));
    palette.setColor(QPalette::Midlight, QColor(0x3A, 0x3A, 0x3C));
    palette.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2C));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x19));
    palette.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    // As in the light palette, this must follow the calls that set the roles for all groups.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0xEE, 0xEE, 0xEC, 0x60));
    }
    return palette;
}

void installApplicationLook(QApplication& app) {
    installKitAccessibility();
    // QApplication takes ownership of the style, so nothing here deletes it.
    app.setStyle(new KitStyle(QStyleFactory::create("Fusion")));
    installSymbolTheme();
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    app.setFont(font);
    // Also records light as the applied choice. Reports about the system are then stored but
    // change nothing on screen until applyAppearance() is called without a value.
    applyAppearance(Appearance::light);
}

namespace {
// The choice last applied (nothing follows the system) and what the system stands for.
std::optional<Appearance> appliedChoice = Appearance::light;
// Kept up to date even while a fixed choice is applied, so a later switch to following the system
// has the current value at once.
Appearance desktopAppearance = Appearance::light;
} // namespace

// An empty choice means following the system: with desktopAppearance dark it gives the dark
// palette, while an explicit light gives the light one whatever the system says.
void applyAppearance(std::optional<Appearance> appearance) {
    appliedChoice = appearance;
    QPalette palette =
        appearance.value_or(desktopAppearance) == Appearance::dark ? darkPalette() : lightPalette();
    QApplication::setPalette(palette);
}

Appearance systemAppearance() {
    return desktopAppearance;
}

void setSystemAppearance(Appearance appearance) {
    desktopAppearance = appearance;
    // A fixed choice stays in place. Passing nullopt on keeps the choice empty, so the next report
    // is followed as well.
    if (!appliedChoice) {
        applyAppearance(std::nullopt);
    }
}

// Whatever is not preferDark counts as light.
Appearance systemAppearanceOf(DesktopColorScheme scheme) {
    return scheme == DesktopColorScheme::preferDark ? Appearance::dark : Appearance::light;
}

// Takes over the present scheme first, since the signal tells only of later changes. The
// connection ends when either the settings object or the context is destroyed.
void followDesktopColorScheme(const DesktopSettings& desktop, QObject* context) {
    setSystemAppearance(systemAppearanceOf(desktop.colorScheme()));
    QObject::connect(&desktop, &DesktopSettings::colorSchemeChanged, context,
                     [](DesktopColorScheme scheme) { setSystemAppearance(systemAppearanceOf(scheme)); });
}

} // namespace ostrel
