#pragma once

#include <QString>
#include <cstdint>

namespace ostrel {

/// A byte count as a file size for people: decimal units (1 KB is 1,000 bytes), "Zero KB",
/// "1 byte" and "N bytes" below a kilobyte, no fraction for kilobytes, one for megabytes and two
/// above, trailing zeros dropped ("1.5 MB", "2 GB", "1.23 GB"). Counts above the largest signed
/// 64-bit value read as that value.
QString byteCountText(std::uint64_t bytes);
/// An integer in the locale's grouped form ("12,345").
QString groupedNumber(std::int64_t value);
/// An integer without grouping ("12345").
QString plainNumber(std::int64_t value);

} // namespace ostrel
