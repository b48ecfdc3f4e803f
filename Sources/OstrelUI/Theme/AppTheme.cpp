/*
 * Works out which product of the family is running and supplies the colours that go with it. A
 * table holds the identifier word, accent colours and canvas choice of each product, and colour
 * lookups index it by the enumeration value. Order matters at startup: setBundleIdentifier() has
 * to come before the first call of product(), which resolves the identifier once and keeps the
 * answer. The accents without a parameter are cached in the same way, so they keep the product
 * they first saw.
 */
#include "OstrelUI/AppTheme.hpp"

#include <mutex>

namespace ostrel {
namespace {

constexpr std::string_view makerPrefix = "com.ostrel";

// The dark look needs two values: accentDark is the lighter one, used by accent(), and controlDark
// the deeper one, used by controlAccent(). For kelto these are 0x73D5C7 and 0x238979.
struct ProductColors {
    AppProduct product;
    std::string_view word;
    bool exactOnly;            // only the identifier itself matches, not its ".…" variants
    std::uint32_t accentLight; // equals the control accent's light value
    std::uint32_t accentDark;
    std::uint32_t controlDark;
    bool altCanvas;
};

// In the enumeration's order.
constexpr std::array<ProductColors, 11> products = {{
    {AppProduct::arvo, "arvo", true, 0x2F5DA8, 0x8DB4F2, 0x3A6FC4, false},
    {AppProduct::brisa, "brisa", true, 0x1F6F8B, 0x7FD0EA, 0x2A86A6, false},
    {AppProduct::cendra, "cendra", false, 0x8A4B16, 0xF0B27A, 0xA35C1E, true},
    {AppProduct::dovel, "dovel", false, 0x6A3FA0, 0xC3A3F0, 0x7E50BA, true},
    {AppProduct::emmet, "emmet", false, 0x9C2F4B, 0xF29AB0, 0xB43A59, false},
    {AppProduct::farro, "farro", false, 0x4E6B1F, 0xB5D77A, 0x5F8226, false},
    {AppProduct::gilde, "gilde", false, 0x7A5A12, 0xE8C66E, 0x936D18, false},
    {AppProduct::hesta, "hesta", false, 0x3B4F63, 0xA9C0D6, 0x4A637C, false},
    {AppProduct::istra, "istra", false, 0x2C6E4F, 0x8FDDB8, 0x35855F, false},
    {AppProduct::jorun, "jorun", false, 0x8B3A2C, 0xF2A597, 0xA54635, false},
    {AppProduct::kelto, "kelto", false, 0x167367, 0x73D5C7, 0x238979, false},
}};

// The enumeration value is the index, with no search and no range check, so a row out of order
// would give one product the word and colours of another.
const ProductColors& colors(AppProduct product) {
    return products[static_cast<std::size_t>(product)];
}

std::once_flag productOnce;
// Read just once, inside the call_once in product(); a value stored after that has no effect.
std::optional<std::string> configuredIdentifier;
bool identifierSet = false;
AppProduct resolvedProduct = AppProduct::arvo;

} // namespace

std::string_view rawValue(AppProduct product) {
    return colors(product).word;
}

// Compares the bare word exactly, so "cendra" is found but "com.ostrel.cendra" is not.
std::optional<AppProduct> appProductFromRaw(std::string_view raw) {
    for (const ProductColors& entry : products) {
        if (entry.word == raw) {
            return entry.product;
        }
    }
    return std::nullopt;
}

std::string bundleIdentifier(AppProduct product) {
    return std::string(makerPrefix) + "." + std::string(rawValue(product));
}

// Accepts a product's own identifier and, unless the row is exactOnly, longer ones that continue
// with a dot. "com.ostrel.kelto.beta" gives kelto; "com.ostrel.keltox" does not, as an x follows
// the word. "com.ostrel.arvo.beta" matches no row, because arvo is exactOnly, and ends at the
// fallback, the first of allAppProducts. A missing identifier ends there too.
AppProduct resolveAppProduct(const std::optional<std::string>& identifier) {
    const std::string text = identifier.value_or(std::string());
    auto matches = [&](const ProductColors& entry) {
        std::string own = bundleIdentifier(entry.product);
        if (text == own) {
            return true;
        }
        // The size test comes first so that the character after the prefix exists when it is read.
        // For "com.ostrel.cendra" that is index 17.
        return !entry.exactOnly && text.size() > own.size() && text.starts_with(own) &&
               text[own.size()] == '.';
    };
    if (matches(colors(AppProduct::kelto))) {
        return AppProduct::kelto;
    }
    for (const ProductColors& entry : products) {
        if (entry.product != AppProduct::kelto && matches(entry)) {
            return entry.product;
        }
    }
    return allAppProducts.front();
}

namespace AppTheme {

// The first call wins, even when it passes no identifier; later calls are ignored.
void setBundleIdentifier(std::optional<std::string> identifier) {
    if (!identifierSet) {
        identifierSet = true;
        configuredIdentifier = std::move(identifier);
    }
}

AppProduct product() {
    std::call_once(productOnce, [] { resolvedProduct = resolveAppProduct(configuredIdentifier); });
    return resolvedProduct;
}

ThemeColor controlAccent(AppProduct product) {
    const ProductColors& entry = colors(product);
    return ThemeColor::rgb(entry.accentLight, entry.controlDark);
}

ThemeColor accent(AppProduct product) {
    const ProductColors& entry = colors(product);
    return ThemeColor::rgb(entry.accentLight, entry.accentDark);
}

QColor accent(AppProduct product, bool dark) {
    const ProductColors& entry = colors(product);
    return colorFromRgb(dark ? entry.accentDark : entry.accentLight);
}

ThemeColor controlAccent() {
    static const ThemeColor color = controlAccent(product());
    return color;
}

ThemeColor accent() {
    static const ThemeColor color = accent(product());
    return color;
}

ThemeColor warning() {
    static const ThemeColor color =
        ThemeColor::pair(QColor::fromRgbF(0.58F, 0.28F, 0.04F), QColor::fromRgbF(1.0F, 0.65F, 0.30F));
    return color;
}

// The rows with altCanvas, cendra and dovel, get a slightly bluish pair; the others get a warm
// one.
ThemeColor canvas() {
    if (colors(product()).altCanvas) {
        return ThemeColor::pair(QColor::fromRgbF(0.97F, 0.975F, 0.985F),
                                QColor::fromRgbF(0.10F, 0.105F, 0.12F));
    }
    return ThemeColor::pair(QColor::fromRgbF(0.985F, 0.978F, 0.96F), QColor::fromRgbF(0.12F, 0.115F, 0.11F));
}

// Text other than exactly "light" or "dark" gives no value, which applyAppearance() takes as
// following the system.
std::optional<Appearance> scheme(std::string_view stored) {
    if (stored == "light") {
        return Appearance::light;
    }
    if (stored == "dark") {
        return Appearance::dark;
    }
    return std::nullopt;
}

} // namespace AppTheme
} // namespace ostrel
