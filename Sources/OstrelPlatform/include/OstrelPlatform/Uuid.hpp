#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

/// A 128-bit identifier; new ones are random (version 4). Its text is upper-case 8-4-4-4-12.
class Uuid {
public:
    Uuid() = default;
    static Uuid random();
    /// Reads the 8-4-4-4-12 form, hexadecimal digits of either case.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept;
};

} // namespace ostrel
