/*
 * Implements two compact node fields, a URL text and a list of child indexes, that either own a
 * heap array or merely view data kept elsewhere. Ownership is marked by `ownedFlag` for the text
 * and by a capacity other than 0 for the indexes, and `release()` frees only what is owned. Copies
 * own their data, and so does a moved view unless memory runs out. Copy assignment builds a full
 * copy first and then moves it in, so a failed allocation leaves the target as it was.
 */
#include "OstrelStorageCore/StorageNodeFields.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrel {

// ---- StorageNodeUrl

StorageNodeUrl::StorageNodeUrl(const Url& url) {
    // The text from `absoluteString()` is a temporary that lives until the end of this statement,
    // which is long enough for `keep` to copy it.
    keep(url.isFile(), url.isFile() ? std::string_view(url.path()) : std::string_view(url.absoluteString()));
}

StorageNodeUrl::StorageNodeUrl(const StorageNodeUrl& other) {
    keep(other.isFile(), other.text());
}

StorageNodeUrl::StorageNodeUrl(StorageNodeUrl&& other) noexcept {
    *this = std::move(other);
}

StorageNodeUrl& StorageNodeUrl::operator=(const StorageNodeUrl& other) {
    if (this != &other) {
        // The copy owns its text or is empty, so the move below only hands over the pointer and
        // has nothing to allocate.
        StorageNodeUrl copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A moved URL that views text kept elsewhere is copied: the value moved to may outlive that text.
StorageNodeUrl& StorageNodeUrl::operator=(StorageNodeUrl&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    release();
    // Owned text changes hands without a copy. The source must then drop its pointer and flag, or
    // both values would delete the same array.
    if ((other.flags_ & ownedFlag) != 0 || other.size_ == 0) {
        data_ = other.data_;
        size_ = other.size_;
        flags_ = other.flags_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.flags_ = 0;
    } else {
        try {
            keep(other.isFile(), other.text());
        } catch (const std::bad_alloc&) {
            // Out of memory for a path: the value keeps viewing the text, as the node it came from did.
            data_ = other.data_;
            // The flags come over without `ownedFlag`, so `release()` will not delete the viewed
            // text.
            size_ = other.size_;
            flags_ = other.flags_;
        }
    }
    return *this;
}

// The new array is filled before the old one is released, so `text` may point into this value's
// own array, and a failed allocation leaves the value untouched.
void StorageNodeUrl::keep(bool isFile, std::string_view text) {
    char* copy = nullptr;
    if (!text.empty()) {
        copy = new char[text.size()];
        std::memcpy(copy, text.data(), text.size());
    }
    release();
    data_ = copy;
    size_ = static_cast<std::uint32_t>(text.size());
    // An empty text has no array and so is never marked as owned.
    flags_ = static_cast<std::uint8_t>((isFile ? fileFlag : 0) | (copy != nullptr ? ownedFlag : 0));
}

void StorageNodeUrl::release() {
    if ((flags_ & ownedFlag) != 0) {
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
    flags_ = 0;
}

Url StorageNodeUrl::url() const {
    return isFile() ? Url::file(std::string(text())) : Url::other(std::string(text()));
}

// "/a/b.txt" gives "b.txt", a path without a slash comes back whole, and the root must be caught
// first because the text after its only slash is empty.
std::string StorageNodeUrl::lastPathComponent() const {
    if (!isFile()) {
        return {};
    }
    std::string_view path = text();
    if (path == "/") {
        return "/";
    }
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- StorageChildren

StorageChildren::StorageChildren(const StorageChildren& other) {
    if (!other.empty()) {
        // The room is exactly as large as the source's count; an empty source allocates nothing.
        own(other.size_);
        std::copy(other.begin(), other.end(), data_);
        size_ = other.size_;
    }
}

StorageChildren::StorageChildren(StorageChildren&& other) noexcept {
    *this = std::move(other);
}

StorageChildren& StorageChildren::operator=(const StorageChildren& other) {
    if (this != &other) {
        StorageChildren copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Moved indexes that are viewed are copied: the value moved to may outlive them.
StorageChildren& StorageChildren::operator=(StorageChildren&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    release();
    // `release()` has just emptied this value, so swapping leaves the source empty with capacity
    // 0.
    if (other.capacity_ != 0 || other.empty()) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    } else {
        try {
            // These indexes are viewed and not empty, so the copy has a capacity above 0 and the
            // nested move takes the swapping branch; the nesting goes one level deep.
            StorageChildren copy(other);
            *this = std::move(copy);
        } catch (const std::bad_alloc&) {
            data_ = other.data_; // out of memory: the value keeps viewing them, as the node did
            size_ = other.size_;
        }
    }
    return *this;
}

void StorageChildren::release() {
    if (capacity_ != 0) {
        delete[] data_;
    }
    // A capacity of 0 after this means there is nothing to delete, so a second call does no harm.
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// Makes the indexes its own with room for `capacity`, keeping those it holds.
void StorageChildren::own(std::size_t capacity) {
    auto* room = new std::int32_t[capacity];
    // Copied before `release()`, which may free the array being read; the count is saved for the
    // same reason, as `release()` sets it to 0.
    std::copy(begin(), end(), room);
    std::uint32_t count = size_;
    release();
    data_ = room;
    size_ = count;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

void StorageChildren::reserve(std::size_t count) {
    if (count > capacity_) {
        own(count);
    }
}

void StorageChildren::push_back(std::int64_t child) {
    if (size_ == capacity_) {
        // A list that starts empty gets room for 4, then 8, then 16, so repeated appending seldom
        // allocates.
        own(std::max<std::size_t>(4, std::size_t{size_} * 2));
    }
    data_[size_++] = static_cast<std::int32_t>(child);
}

// Compares the indexes alone; spare room and ownership play no part.
bool operator==(const StorageChildren& a, const StorageChildren& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The four-iterator form also requires equal lengths, and the 32-bit indexes are widened for the
// comparison.
bool operator==(const StorageChildren& a, const std::vector<std::int64_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace ostrel
