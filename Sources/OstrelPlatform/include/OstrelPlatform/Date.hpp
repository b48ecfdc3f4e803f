#pragma once

#include <compare>

namespace ostrel {

/// A point in wall-clock time, kept as seconds since 1 January 2001 00:00:00 UTC (the reference
/// date of the stored records).
class Date {
public:
    static constexpr double unixOffset = 978307200.0; // seconds from 1970 to 2001

    constexpr Date() = default;
    static constexpr Date sinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date since1970(double seconds) { return Date(seconds - unixOffset); }
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + unixOffset; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date adding(double seconds) const { return Date(seconds_ + seconds); }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

} // namespace ostrel
