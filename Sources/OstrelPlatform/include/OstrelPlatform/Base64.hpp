#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

/// Standard Base64 (RFC 4648 alphabet, with padding, no line breaks).
std::string base64Encode(std::span<const std::uint8_t> bytes);
/// Decodes standard Base64 strictly: the RFC 4648 alphabet only, padded to a multiple of four
/// characters, no line breaks or spaces, and no stray bits after the last byte. Anything else
/// gives nothing.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace ostrel::platform
