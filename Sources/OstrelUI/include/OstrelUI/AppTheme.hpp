#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

/// The maker's applications that share this kit; each has its own accent colours.
enum class AppProduct { arvo, brisa, cendra, dovel, emmet, farro, gilde, hesta, istra, jorun, kelto };

inline constexpr std::array<AppProduct, 11> allAppProducts = {
    AppProduct::arvo,  AppProduct::brisa, AppProduct::cendra, AppProduct::dovel,
    AppProduct::emmet, AppProduct::farro, AppProduct::gilde,  AppProduct::hesta,
    AppProduct::istra, AppProduct::jorun, AppProduct::kelto};

/// The product's word ("kelto").
std::string_view rawValue(AppProduct product);
/// The product of a word; nothing for any text that is not exactly one of the words.
std::optional<AppProduct> appProductFromRaw(std::string_view raw);
/// The product's bundle identifier: the maker's prefix, ".", and its word.
std::string bundleIdentifier(AppProduct product);
/// The product of a bundle identifier: the product whose identifier it is or (for most products)
/// begins with followed by "."; this application's product is tried first; an identifier of no
/// product, or none, gives the first product.
AppProduct resolveAppProduct(const std::optional<std::string>& bundleIdentifier);

/// The kit's palette for the windows that are not drawn with the application's own colours.
namespace AppTheme {

/// The running application's product, resolved once from its bundle identifier.
AppProduct product();
/// Sets the bundle identifier that `product()` resolves on first use; the application calls it
/// once at launch, before any window is built. Later calls change nothing.
void setBundleIdentifier(std::optional<std::string> identifier);

ThemeColor controlAccent();
ThemeColor controlAccent(AppProduct product);
ThemeColor accent();
ThemeColor accent(AppProduct product);
/// The fixed value of a product's accent for one appearance.
QColor accent(AppProduct product, bool dark);
ThemeColor warning();
ThemeColor canvas();

/// The appearance a stored preference asks for: exactly "light" or "dark"; anything else
/// (among them "system") leaves the window to follow the system.
std::optional<Appearance> scheme(std::string_view stored);

} // namespace AppTheme
} // namespace ostrel
