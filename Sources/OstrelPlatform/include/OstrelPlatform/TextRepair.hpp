#pragma once

#include <string>
#include <string_view>

namespace ostrel::platform {

/// The text with every ill-formed UTF-8 sequence (each maximal ill-formed part, as ICU reads it)
/// replaced by U+FFFD. Well-formed text comes back unchanged. Stored texts go through it, so a name
/// that is not UTF-8 can never make a JSON writer fail half-way through a save.
std::string replacingInvalidUtf8(std::string_view text);

} // namespace ostrel::platform
