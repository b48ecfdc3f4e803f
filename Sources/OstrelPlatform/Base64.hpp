#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ostrel::platform {

/// Standard Base64 (RFC 4648 alphabet, with padding, no line breaks).
std::string base64Encode(std::span<const std::uint8_t> bytes);

} // namespace ostrel::platform
