#pragma once

#include "OstrelStorageCore/StorageMemory.hpp"
#include "OstrelStorageCore/StorageNode.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace ostrel {

/// The nodes of an inventory, the root first, used like a vector of `StorageNode`s: `size()`,
/// `empty()`, `operator[]`, `at()`, `front()`, `back()`, iteration, `push_back`. Nodes never move
/// once added, and the scan keeps their paths and their children's indexes here too. The memory is
/// taken in blocks that go back to the process when the nodes are freed, for the next scan to find
/// resident.
class StorageNodes {
public:
    template <bool Const> class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = StorageNode;
        using difference_type = std::ptrdiff_t;
        using Nodes = std::conditional_t<Const, const StorageNodes, StorageNodes>;
        using reference = std::conditional_t<Const, const StorageNode&, StorageNode&>;
        using pointer = std::conditional_t<Const, const StorageNode*, StorageNode*>;

        Iterator() = default;
        Iterator(Nodes* nodes, std::size_t index) : nodes_(nodes), index_(index) {}
        operator Iterator<true>() const { return {nodes_, index_}; } // NOLINT

        reference operator*() const { return (*nodes_)[index_]; }
        pointer operator->() const { return &(*nodes_)[index_]; }
        reference operator[](difference_type offset) const { return (*nodes_)[index_ + offset]; }
        Iterator& operator++() { return ++index_, *this; }
        Iterator operator++(int) { return {nodes_, index_++}; }
        Iterator& operator--() { return --index_, *this; }
        Iterator operator--(int) { return {nodes_, index_--}; }
        Iterator& operator+=(difference_type offset) { return index_ += offset, *this; }
        Iterator& operator-=(difference_type offset) { return index_ -= offset, *this; }
        friend Iterator operator+(Iterator at, difference_type offset) { return at += offset; }
        friend Iterator operator+(difference_type offset, Iterator at) { return at += offset; }
        friend Iterator operator-(Iterator at, difference_type offset) { return at -= offset; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

    private:
        Nodes* nodes_ = nullptr;
        std::size_t index_ = 0;
    };

    using value_type = StorageNode;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = StorageNode&;
    using const_reference = const StorageNode&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    /// Nodes in one block of memory.
    static constexpr std::size_t perSegment = storageMemory::blockBytes / sizeof(StorageNode);

    StorageNodes() = default;
    /// Copies every node; the copies keep their own paths and indexes.
    StorageNodes(const StorageNodes& other);
    StorageNodes(StorageNodes&& other) noexcept;
    StorageNodes& operator=(const StorageNodes& other);
    StorageNodes& operator=(StorageNodes&& other) noexcept;
    ~StorageNodes();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    StorageNode& operator[](std::size_t index) { return segments_[index / perSegment][index % perSegment]; }
    const StorageNode& operator[](std::size_t index) const {
        return segments_[index / perSegment][index % perSegment];
    }
    StorageNode& at(std::size_t index);
    const StorageNode& at(std::size_t index) const;
    StorageNode& front() { return (*this)[0]; }
    const StorageNode& front() const { return (*this)[0]; }
    StorageNode& back() { return (*this)[size_ - 1]; }
    const StorageNode& back() const { return (*this)[size_ - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void push_back(const StorageNode& node) { emplace_back() = node; }
    void push_back(StorageNode&& node) { emplace_back() = std::move(node); }
    /// A new default node at the end.
    StorageNode& emplace_back();
    /// Nodes are added one by one; this only exists so that code written for a vector compiles.
    void reserve(std::size_t) {}
    void clear();

    /// The number of nodes the blocks taken so far hold.
    std::size_t capacity() const { return segments_.size() * perSegment; }

    friend bool operator==(const StorageNodes& a, const StorageNodes& b);

    // For the scan that fills them.

    /// Keeps `text`, for nodes to view.
    std::string_view keepText(std::string_view text);
    /// Keeps the path of the entry `name` in the folder whose path is `folder`, as
    /// `Url::appending` makes it.
    std::string_view keepPath(std::string_view folder, std::string_view name);
    /// Keeps `count` indexes, for a node's children to view.
    const std::int32_t* keepIndexes(const std::int32_t* indexes, std::size_t count);
    /// Takes blocks ahead of their use until `count` wait; `fresh` and `freshBytes` receive where
    /// the fresh ones among them lie (memory that the system makes resident only when touched),
    /// or nothing.
    void stock(std::size_t count, void*& fresh, std::size_t& freshBytes);
    std::size_t stocked() const { return stock_.size(); }
    /// Gives the blocks taken ahead and not used back to the process.
    void returnStock() noexcept;
    /// Bytes of memory the nodes use: blocks and what is kept outside them.
    std::size_t bytesUsed() const;

private:
    // Memory handed out from blocks in order; what does not fit in a block is kept on its own.
    struct Arena {
        std::vector<void*> blocks;
        std::size_t used = storageMemory::blockBytes; // in the last block
        std::vector<char*> large;
        std::size_t largeBytes = 0;
    };
    void* block();
    void* allocate(Arena& arena, std::size_t bytes, std::size_t alignment);
    void release() noexcept;

    std::vector<StorageNode*> segments_;
    std::size_t size_ = 0;
    Arena text_;
    Arena indexes_;
    std::vector<void*> stock_;
};

} // namespace ostrel
