#include "OstrelKeltoCore/KeltoTree.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelPlatform/Text.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

namespace ostrel {
namespace {

constexpr std::array<std::string_view, 19> protectedExtensions = {
    "gguf", "ggml", "safetensors", "mlmodel", "mlmodelc", "mlpackage", "onnx", "ckpt", "p12", "pfx",
    "p8",   "pem",  "key",         "caf",     "wav",      "m4a",       "mp3",  "mp4",  "mov"};
constexpr std::array<std::string_view, 4> protectedNames = {".ssh", "keychains", "recordings", "models"};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Full Unicode lower-casing, skipped for plain ASCII (the common case on every entry of a scan).
std::string lowered(std::string_view text) {
    return isAscii(text) ? platform::asciiLowercased(text) : platform::lowercased(text);
}

template <class Integer>
void appendDecimal(std::string& out, Integer value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error; // 24 digits hold every 64-bit value
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

/// An incremental SHA-256 whose input is gathered in a buffer and handed to OpenSSL in blocks.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw KeltoFailure("This folder cannot be reviewed.");
        }
        pending_.reserve(blockSize + 512);
    }

    std::string& buffer() { return pending_; }

    void flushIfFull() {
        if (pending_.size() >= blockSize) {
            flush();
        }
    }

    std::string hexDigest() {
        flush();
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != 32) {
            throw KeltoFailure("This folder cannot be reviewed.");
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        out.reserve(64);
        for (unsigned int i = 0; i < length; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 0xF];
        }
        return out;
    }

private:
    static constexpr std::size_t blockSize = 64 * 1024;

    void flush() {
        if (!pending_.empty() && EVP_DigestUpdate(context_.get(), pending_.data(), pending_.size()) != 1) {
            throw KeltoFailure("This folder cannot be reviewed.");
        }
        pending_.clear();
    }

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
    std::string pending_;
};

void appendLine(std::string& out, std::string_view relative, const KeltoStamp& stamp, bool isRoot) {
    appendDecimal(out, relative.size());
    out += ':';
    out += relative;
    out += '|';
    appendDecimal(out, stamp.device);
    out += '|';
    appendDecimal(out, stamp.inode);
    out += '|';
    appendDecimal(out, stamp.mode);
    out += '|';
    appendDecimal(out, stamp.size);
    out += '|';
    appendDecimal(out, stamp.msec);
    out += '|';
    appendDecimal(out, stamp.mnsec);
    out += '|';
    appendDecimal(out, isRoot ? std::int64_t{0} : stamp.csec);
    out += '|';
    appendDecimal(out, isRoot ? std::int64_t{0} : stamp.cnsec);
    out += '\n';
}

} // namespace

bool KeltoTree::isProtectedData(const Url& url) {
    std::string extension = url.pathExtension();
    if (!extension.empty()) {
        std::string lower = lowered(extension);
        if (std::find(protectedExtensions.begin(), protectedExtensions.end(), lower) != protectedExtensions.end()) {
            return true;
        }
    }
    std::string name = lowered(url.lastPathComponent());
    return std::find(protectedNames.begin(), protectedNames.end(), name) != protectedNames.end();
}

KeltoTree KeltoTree::capture(const Url& url, const StorageCancellation& cancellation, const KeltoProbe& probe) {
    if (!keltoUnlinked(url)) {
        throw KeltoFailure("Links are kept. Choose the original location.");
    }
    const KeltoStamp first = probe.readStamp(url);
    if (!first.isDirectory() || first.isLink()) {
        throw KeltoFailure("This folder cannot be reviewed.");
    }
    const StorageInventory inventory = probe.scanner.scan(url, StorageIdentity{first.device, first.inode},
                                                          StorageScanOptions(40000, 96, 30), cancellation);
    if (cancellation.isCancelled() || inventory.state != StorageScanState::complete || !inventory.root().complete) {
        throw KeltoFailure("Incomplete analysis. Nothing in this folder is selected for removal.");
    }

    std::vector<const StorageNode*> order;
    order.reserve(inventory.nodes.size());
    for (const StorageNode& node : inventory.nodes) {
        order.push_back(&node);
    }
    // Byte order of the paths; the root, a prefix of every other path, comes first.
    std::sort(order.begin(), order.end(),
              [](const StorageNode* a, const StorageNode* b) { return a->url.path() < b->url.path(); });

    // Every node path is the scanned root's path followed by its names.
    const std::string& base = inventory.root().url.path();
    Sha256 sha;
    bool protectedData = false;
    for (const StorageNode* node : order) {
        if (cancellation.isCancelled()) {
            throw CancellationError();
        }
        const KeltoStamp fresh = probe.readStamp(node->url);
        const std::string& path = node->url.path();
        if (!node->identity || fresh.device != node->identity->device || fresh.inode != node->identity->inode ||
            path.compare(0, base.size(), base) != 0) {
            throw KeltoFailure("An item changed during analysis. Analyze again.");
        }
        appendLine(sha.buffer(), std::string_view(path).substr(base.size()), fresh, node->id == 0);
        sha.flushIfFull();
        protectedData = protectedData || isProtectedData(node->url);
    }

    const KeltoStamp last = probe.readStamp(url);
    if (last != first) {
        throw KeltoFailure("This folder changed during analysis. Analyze again.");
    }
    KeltoTree tree;
    tree.root = first;
    tree.digest = sha.hexDigest();
    tree.bytes = inventory.root().logicalBytes;
    tree.protectedData = protectedData;
    return tree;
}

KeltoTree KeltoTree::file(const Url& url, const KeltoStampReader& readStamp) {
    const KeltoStamp stamp = readStamp(url);
    if (!keltoUnlinked(url) || stamp.isDirectory() || stamp.isLink() || stamp.isDataless() || !stamp.isRegular()) {
        throw KeltoFailure("Only the original regular file can be reviewed.");
    }
    std::string digest = "file|";
    appendDecimal(digest, stamp.device);
    digest += '|';
    appendDecimal(digest, stamp.inode);
    digest += '|';
    appendDecimal(digest, stamp.size);
    digest += '|';
    appendDecimal(digest, stamp.msec);
    digest += '|';
    appendDecimal(digest, stamp.mnsec);
    KeltoTree tree;
    tree.root = stamp;
    tree.digest = std::move(digest);
    tree.bytes = stamp.size < 0 ? 0 : static_cast<std::uint64_t>(stamp.size);
    tree.protectedData = isProtectedData(url);
    return tree;
}

} // namespace ostrel
