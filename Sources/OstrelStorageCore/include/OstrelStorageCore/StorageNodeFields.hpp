#pragma once

#include "OstrelPlatform/Url.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The URL of a scanned node, read as a `Url`. A node in an inventory views its path text where the
/// inventory keeps it; every copy, and every URL assigned to a node, keeps its text on its own.
class StorageNodeUrl {
public:
    StorageNodeUrl() = default;
    StorageNodeUrl(const Url& url); // NOLINT: reads as a `Url` both ways
    StorageNodeUrl(const StorageNodeUrl& other);
    StorageNodeUrl(StorageNodeUrl&& other) noexcept;
    StorageNodeUrl& operator=(const StorageNodeUrl& other);
    StorageNodeUrl& operator=(StorageNodeUrl&& other) noexcept;
    ~StorageNodeUrl() { release(); }

    /// Becomes a file URL whose path text is kept elsewhere, for as long as this value is used. (A
    /// copy or a move of it keeps its own text.)
    void view(std::string_view path) {
        release();
        data_ = path.data();
        size_ = static_cast<std::uint32_t>(path.size());
        flags_ = fileFlag;
    }

    bool isFile() const { return (flags_ & fileFlag) != 0; }
    /// The file path bytes; empty for other URLs.
    std::string path() const { return std::string(pathView()); }
    std::string_view pathView() const { return isFile() ? text() : std::string_view(); }
    /// The URL as a `Url` value.
    Url url() const;
    operator Url() const { return url(); } // NOLINT: reads as a `Url`

    std::string absoluteString() const { return url().absoluteString(); }
    Url standardized() const { return url().standardized(); }
    Url appending(std::string_view component) const { return url().appending(component); }
    Url appendingPath(std::string_view relative) const { return url().appendingPath(relative); }
    Url deletingLastPathComponent() const { return url().deletingLastPathComponent(); }
    std::string lastPathComponent() const;
    std::string pathExtension() const { return url().pathExtension(); }
    Url deletingPathExtension() const { return url().deletingPathExtension(); }
    std::vector<std::string> pathComponents() const { return url().pathComponents(); }

    friend bool operator==(const StorageNodeUrl& a, const StorageNodeUrl& b) {
        return a.isFile() == b.isFile() && a.text() == b.text();
    }
    friend bool operator==(const StorageNodeUrl& a, const Url& b) { return a.url() == b; }
    friend std::strong_ordering operator<=>(const StorageNodeUrl& a, const StorageNodeUrl& b) {
        return a.url() <=> b.url();
    }

private:
    static constexpr std::uint8_t fileFlag = 1;
    static constexpr std::uint8_t ownedFlag = 2;

    std::string_view text() const { return {data_, size_}; }
    void keep(bool isFile, std::string_view text);
    void release();

    const char* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint8_t flags_ = 0;
};

/// The indexes of a folder's entries in listing order. A node in an inventory views them where the
/// inventory keeps them; a copy, or a list that grows, keeps its own.
class StorageChildren {
public:
    using value_type = std::int32_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const std::int32_t&;
    using const_reference = const std::int32_t&;
    using iterator = const std::int32_t*;
    using const_iterator = const std::int32_t*;
    using reverse_iterator = std::reverse_iterator<const std::int32_t*>;
    using const_reverse_iterator = reverse_iterator;

    StorageChildren() = default;
    StorageChildren(const StorageChildren& other);
    StorageChildren(StorageChildren&& other) noexcept;
    StorageChildren& operator=(const StorageChildren& other);
    StorageChildren& operator=(StorageChildren&& other) noexcept;
    ~StorageChildren() { release(); }

    /// Becomes the indexes kept elsewhere, for as long as this value is used. (A copy or a move of
    /// it keeps its own indexes, and so does a list that grows.)
    void view(const std::int32_t* data, std::size_t count) {
        release();
        data_ = const_cast<std::int32_t*>(data);
        size_ = static_cast<std::uint32_t>(count);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::int32_t* data() const { return data_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    const_reverse_iterator rbegin() const { return reverse_iterator(end()); }
    const_reverse_iterator rend() const { return reverse_iterator(begin()); }
    std::int32_t operator[](std::size_t index) const { return data_[index]; }
    std::int32_t front() const { return data_[0]; }
    std::int32_t back() const { return data_[size_ - 1]; }

    void push_back(std::int64_t child);
    void reserve(std::size_t count);
    void clear() { size_ = 0; }

    operator std::vector<std::int64_t>() const { return {begin(), end()}; } // NOLINT

    friend bool operator==(const StorageChildren& a, const StorageChildren& b);
    friend bool operator==(const StorageChildren& a, const std::vector<std::int64_t>& b);

private:
    void release();
    void own(std::size_t capacity);

    std::int32_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0; // 0 with data: viewed, not owned
};

} // namespace ostrel
