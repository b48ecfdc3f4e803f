/*
 * Copies text with its ill-formed UTF-8 sequences replaced by U+FFFD, and returns valid text as it
 * is.
 */
#include "OstrelPlatform/TextRepair.hpp"

#include "OstrelPlatform/Text.hpp"

#include <cstdint>
#include <unicode/utf8.h>

namespace ostrel::platform {

std::string replacingInvalidUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + 8);
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` forward even on a bad sequence, so the loop ends. The bytes 61 FF 62 give "a",
        // U+FFFD, "b".
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += replacement;
        } else {
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

} // namespace ostrel::platform
