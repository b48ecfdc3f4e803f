#pragma once

// Internal to the scan engine: the storage a streamed folder's listing grows in while other threads
// read the part placed before.

#include <array>
#include <bit>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace ostrel {

/// Elements that keep their address while more are added: segment k holds `First << k` of them and
/// is allocated when its first element is placed, so other threads may use the elements placed
/// before while the one writer goes on. The owner destroys the elements it placed (`destroy`).
template <typename T, std::size_t First> class StorageSegments {
    static_assert(std::has_single_bit(First));

public:
    StorageSegments() = default;
    StorageSegments(const StorageSegments&) = delete;
    StorageSegments& operator=(const StorageSegments&) = delete;
    ~StorageSegments() {
        for (T* segment : segments_) {
            ::operator delete(static_cast<void*>(segment));
        }
    }

    T& operator[](std::size_t index) {
        auto [segment, at] = locate(index);
        return segments_[segment][at];
    }
    const T& operator[](std::size_t index) const {
        auto [segment, at] = locate(index);
        return segments_[segment][at];
    }

    /// The storage of element `index`, its segment allocated if it is not yet.
    T* storage(std::size_t index) {
        auto [segment, at] = locate(index);
        if (segments_[segment] == nullptr) {
            segments_[segment] = static_cast<T*>(::operator new(sizeof(T) * (First << segment)));
        }
        return segments_[segment] + at;
    }
    T& place(std::size_t index) { return *new (storage(index)) T(); }
    void destroy(std::size_t placed) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::size_t i = 0; i < placed; ++i) {
                (*this)[i].~T();
            }
        }
    }

    /// Whether elements `from` to `to` lie in one segment, and the first index of the next one.
    static bool together(std::size_t from, std::size_t to) { return locate(from).first == locate(to).first; }
    static std::size_t nextSegment(std::size_t index) { return (First << (locate(index).first + 1)) - First; }

private:
    static std::pair<std::size_t, std::size_t> locate(std::size_t index) {
        std::size_t shifted = index + First;
        std::size_t segment = static_cast<std::size_t>(std::bit_width(shifted)) - 1 -
                              static_cast<std::size_t>(std::countr_zero(First));
        return {segment, shifted - (First << segment)};
    }

    std::array<T*, 48> segments_{};
};

} // namespace ostrel
