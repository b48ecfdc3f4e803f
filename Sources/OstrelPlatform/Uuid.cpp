/*
 * Makes, reads, writes and hashes 16-byte UUIDs. The bytes are kept in the order of the text, so
 * parse and string mirror each other without swapping any.
 */
#include "OstrelPlatform/Uuid.hpp"

#include "Hex.hpp"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <sys/random.h>

namespace ostrel {

Uuid Uuid::random() {
    Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes_.size()) {
        // getrandom may fill only part of the request, so the loop asks for the rest.
        ssize_t n = getrandom(id.bytes_.data() + filled, id.bytes_.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // No entropy call: fall back to the library's random device.
            std::random_device device;
            // Refills the whole array, including bytes already filled, so the break leaves none
            // unset.
            for (auto& byte : id.bytes_) {
                byte = static_cast<std::uint8_t>(device());
            }
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    // Marks the id as version 4 with the RFC variant: 0xFF becomes 0x4F in byte 6 and 0xBF in byte
    // 8, leaving 122 random bits.
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        int high = platform::hexDigitValue(text[i]);
        // The groups have even lengths, so a pair never straddles a hyphen position and i + 1
        // stays within the 36 characters.
        int low = platform::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        id.bytes_[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

std::string Uuid::string() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        platform::appendHexByte(out, bytes_[i]);
    }
    return out;
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // The multiplier keeps equal halves from cancelling to zero, as a plain XOR would.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}

} // namespace ostrel
