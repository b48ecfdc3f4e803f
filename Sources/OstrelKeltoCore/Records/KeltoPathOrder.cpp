#include "Records/KeltoPathOrder.hpp"

#include "Records/KeltoCrew.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace ostrel {
namespace {

/// One name in a folder: the entry itself, or (`below`) everything inside it, whose paths all
/// continue the name with "/".
struct NameKey {
    NameKey(std::string_view name, const StorageNode* node, std::uint32_t index, bool below)
        : name(name), node(node), index(index), below(below) {
        // Names hold no NUL byte, so the zeros that pad a short key sort before any byte of a longer one.
        for (std::size_t at = 0; at < 8; ++at) {
            const int byte = byteAt(at);
            head = head << 8 | static_cast<std::uint64_t>(byte < 0 ? 0 : byte);
        }
    }

    std::string_view name;
    const StorageNode* node = nullptr;
    std::uint32_t index = 0;
    bool below = false;
    /// The key's first 8 bytes, big-endian, which decide most comparisons alone.
    std::uint64_t head = 0;

    /// The key's byte at `at`: the name's, then "/" for the entries below, then -1 past its end.
    int byteAt(std::size_t at) const {
        if (at < name.size()) {
            return static_cast<unsigned char>(name[at]);
        }
        return at == name.size() && below ? '/' : -1;
    }
};

bool keyLess(const NameKey& a, const NameKey& b) {
    if (a.head != b.head) {
        return a.head < b.head;
    }
    const std::size_t common = std::min(a.name.size(), b.name.size());
    if (common != 0) {
        if (int order = std::memcmp(a.name.data(), b.name.data(), common); order != 0) {
            return order < 0;
        }
    }
    for (std::size_t at = common;; ++at) {
        const int x = a.byteAt(at);
        const int y = b.byteAt(at);
        if (x != y) {
            return x < y;
        }
        if (x < 0) {
            return false;
        }
    }
}

/// The name of `child` within `parent`: the text after the parent's path and its separator.
std::optional<std::string_view> nameWithin(const StorageNode& parent, const StorageNode& child) {
    const std::string_view folder = parent.url.pathView();
    const std::string_view path = child.url.pathView();
    const std::size_t start = folder.size() + (!folder.empty() && folder.back() == '/' ? 0 : 1);
    if (path.size() <= start || path.compare(0, folder.size(), folder) != 0 || path[start - 1] != '/') {
        return std::nullopt;
    }
    return path.substr(start);
}

/// How many nodes one thread takes at a time to sort the names of the folders among them.
constexpr std::size_t chunkSize = 512;

/// The sorted names of the folders among one chunk of nodes; those of node n are
/// `keys[ranges[n].first]` to `keys[ranges[n].second]`.
struct Chunk {
    std::vector<NameKey> keys;
    bool valid = true;
};

/// Sorts the names of every folder among the nodes from `begin` to `end` into `chunk`. Children
/// come after their parent, in increasing order, and name it as their parent: so no node is listed
/// twice, and one left out shows in the count of the whole order.
void sortNames(const StorageNodes& nodes, std::size_t begin, std::size_t end, Chunk& chunk,
               std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    for (std::size_t n = begin; n < end; ++n) {
        const auto first = static_cast<std::uint32_t>(chunk.keys.size());
        auto previous = static_cast<std::int64_t>(n);
        for (std::int64_t child : nodes[n].children) {
            if (child <= previous || child >= static_cast<std::int64_t>(nodes.size())) {
                chunk.valid = false;
                return;
            }
            previous = child;
            const StorageNode& node = nodes[static_cast<std::size_t>(child)];
            std::optional<std::string_view> name = nameWithin(nodes[n], node);
            if (node.parentID != static_cast<std::int64_t>(n) || !name) {
                chunk.valid = false;
                return;
            }
            const auto index = static_cast<std::uint32_t>(child);
            chunk.keys.emplace_back(*name, &node, index, false);
            if (!node.children.empty()) {
                chunk.keys.emplace_back(*name, &node, index, true);
            }
        }
        std::sort(chunk.keys.begin() + first, chunk.keys.end(), keyLess);
        ranges[n] = {first, static_cast<std::uint32_t>(chunk.keys.size())};
    }
}

} // namespace

std::optional<std::vector<const StorageNode*>> keltoPathOrder(const StorageInventory& inventory,
                                                              KeltoCrew* crew) {
    const StorageNodes& nodes = inventory.nodes;
    if (nodes.empty()) {
        return std::vector<const StorageNode*>();
    }
    if (nodes.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        return std::nullopt;
    }
    std::vector<Chunk> chunks((nodes.size() + chunkSize - 1) / chunkSize);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(nodes.size());
    std::atomic<std::size_t> nextChunk{0};
    auto sortChunks = [&] {
        for (std::size_t c; (c = nextChunk.fetch_add(1)) < chunks.size();) {
            sortNames(nodes, c * chunkSize, std::min(nodes.size(), (c + 1) * chunkSize), chunks[c], ranges);
        }
    };
    if (crew != nullptr && chunks.size() > 1) {
        crew->run(sortChunks);
    } else {
        sortChunks();
    }
    if (!std::all_of(chunks.begin(), chunks.end(), [](const Chunk& chunk) { return chunk.valid; })) {
        return std::nullopt;
    }
    auto keysOf = [&](std::size_t n) {
        const std::vector<NameKey>& keys = chunks[n / chunkSize].keys;
        return std::pair{keys.data() + ranges[n].first, keys.data() + ranges[n].second};
    };

    std::vector<const StorageNode*> order;
    order.reserve(nodes.size());
    order.push_back(&nodes.front());
    // The folders being written out, each with the next of its keys and its end.
    std::vector<std::pair<const NameKey*, const NameKey*>> open{keysOf(0)};
    while (!open.empty()) {
        if (open.back().first == open.back().second) {
            open.pop_back();
            continue;
        }
        const NameKey& key = *open.back().first++;
        if (key.below) {
            open.push_back(keysOf(key.index));
        } else {
            order.push_back(key.node);
        }
    }
    if (order.size() != nodes.size()) {
        return std::nullopt;
    }
    return order;
}

} // namespace ostrel
