/*
 * Builds a fingerprint of a folder or a single file from paths and file-system stamps, and notes
 * whether protected data is involved. For a folder, the root is stamped, the tree is scanned, the
 * entries are sorted by path, and their stamps are read again on several threads. One thread then
 * checks each entry against the scan and feeds a line for it into a SHA-256. The root is stamped
 * once more at the end, and a difference discards the result. A single file skips the scan and the
 * hash, and its digest is a short readable text.
 */
#include "OstrelKeltoCore/KeltoTree.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// Compared with lower-cased text, so entries here must be lower case and carry no dot.
constexpr std::array<std::string_view, 19> protectedExtensions = {
    "gguf", "ggml", "safetensors", "mlmodel", "mlmodelc", "mlpackage", "onnx", "ckpt", "p12", "pfx",
    "p8",   "pem",  "key",         "caf",     "wav",      "m4a",       "mp3",  "mp4",  "mov"};
// The longest entry, "recordings", has 10 bytes, and isProtectedPath relies on that length; a
// longer entry needs its bound raised too.
constexpr std::array<std::string_view, 4> protectedNames = {".ssh", "keychains", "recordings", "models"};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Full Unicode lower-casing, skipped for plain ASCII (the common case on every entry of a scan).
std::string lowered(std::string_view text) {
    return isAscii(text) ? platform::asciiLowercased(text) : platform::lowercased(text);
}

/// The protected-data rule on a path: the extension and the name are taken as `Url` takes them
/// (the text after the last "." of the last component, none when the component begins with its
/// only "." or ends with it).
bool isProtectedPath(std::string_view path) {
    std::string_view name = path;
    if (path != "/") {
        auto slash = path.rfind('/');
        if (slash != std::string_view::npos) {
            name = path.substr(slash + 1);
        }
    }
    // "Voice.WAV" gives "wav", while ".pem" and "notes." give no extension and go on to the name
    // check, as ".ssh" must.
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && dot + 1 != name.size()) {
        std::string extension = lowered(name.substr(dot + 1));
        if (std::find(protectedExtensions.begin(), protectedExtensions.end(), extension) !=
            protectedExtensions.end()) {
            return true;
        }
    }
    // The shortcut holds for ASCII only, where lower-casing keeps the length. Other text can
    // shrink: "keychains" spelled with the three-byte Kelvin sign is 11 bytes long, yet
    // lower-cases to the 9-byte protected name.
    if (name.size() > 10 && isAscii(name)) {
        return false; // longer than every protected name, even once lower-cased
    }
    std::string lower = lowered(name);
    return std::find(protectedNames.begin(), protectedNames.end(), lower) != protectedNames.end();
}

template <class Integer> void appendDecimal(std::string& out, Integer value) {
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
    // If initialisation fails, the context is still freed, because context_ is already a complete
    // member when the exception leaves.
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw KeltoFailure("This folder cannot be reviewed.");
        }
        pending_.reserve(blockSize + 512);
    }

    // Callers append straight into this string and then call flushIfFull, which keeps it near one
    // block in size. Where the flushes fall has no effect on the digest.
    std::string& buffer() { return pending_; }

    void flushIfFull() {
        if (pending_.size() >= blockSize) {
            flush();
        }
    }

    // Finalises the context, so it can be called only once and nothing may be appended afterwards.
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

// The length prefix keeps paths that contain '|' or a newline unambiguous: the relative path
// "/a|b" starts its line with "4:/a|b|". Any change to the fields or their order changes every
// folder digest.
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
    // The root's csec and cnsec are written as 0, so a change in those two alone leaves the digest
    // as it was; for other entries they count.
    appendDecimal(out, isRoot ? std::int64_t{0} : stamp.csec);
    out += '|';
    appendDecimal(out, isRoot ? std::int64_t{0} : stamp.cnsec);
    out += '\n';
}

} // namespace

bool KeltoTree::isProtectedData(const Url& url) {
    return isProtectedPath(url.path());
}

namespace {

/// Reads the fresh stamps of the entries on several threads at once (blocks of entries handed out
/// in order): the `lstat`s are most of what a fingerprint costs beyond its scan. Reading stops at
/// a set token and after a failed read; of several failures the first in entry order is kept.
class FreshStamps {
public:
    // All reading happens inside the constructor. Once it returns, every thread has been joined,
    // so at() needs no lock.
    FreshStamps(const std::vector<const StorageNode*>& order, const KeltoStampReader& readStamp,
                const StorageCancellation& cancellation)
        : order_(order), readStamp_(readStamp), cancellation_(cancellation), stamps_(order.size()),
          firstFailure_(order.size()) {
        std::size_t workers = 1;
        // Each worker should have at least one full block: 1023 entries stay on the calling
        // thread, 1024 allow two workers, and 5000 would allow nine but are capped at eight.
        if (order.size() >= 2 * blockSize) {
            unsigned available = std::thread::hardware_concurrency();
            workers = std::clamp<std::size_t>(available == 0 ? 1 : available, 1, maxWorkers);
            workers = std::min(workers, order.size() / blockSize);
        }
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        // Threads already started must still reach the join below, since destroying a joinable
        // std::thread terminates the program.
        try {
            for (std::size_t i = 1; i < workers; ++i) {
                threads.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
            // Fewer threads: the calling thread reads what the others do not.
        }
        work();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    /// The stamp of entry `index`: rethrows the failure of its read, and throws `CancellationError`
    /// for an entry left unread because the token was set.
    const KeltoStamp& at(std::size_t index) const {
        // The index must be below the entry count. firstFailure_ starts at that count, so a valid
        // index passes this test when no read failed. Blocks are handed out in ascending order, so
        // entries below both bounds have been read.
        if (index >= firstFailure_) {
            std::rethrow_exception(failure_);
        }
        if (index >= stoppedAt_.load()) {
            throw CancellationError();
        }
        return stamps_[index];
    }

private:
    static constexpr std::size_t blockSize = 512;
    static constexpr std::size_t maxWorkers = 8;

    void work() {
        for (;;) {
            // Each block goes to exactly one worker, so the writes to stamps_ need no lock.
            std::size_t begin = next_.fetch_add(blockSize);
            // Only blocks that start at or after a failure are skipped. With a failure at entry
            // 700, the block at 1024 is not begun, but the block at 0 is still read to its end, as
            // it may hold an earlier failure.
            if (begin >= order_.size() || begin >= failureBound_.load()) {
                return;
            }
            std::size_t end = std::min(begin + blockSize, order_.size());
            for (std::size_t i = begin; i < end; ++i) {
                if (cancellation_.isCancelled()) {
                    lowerBound(stoppedAt_, i);
                    return;
                }
                try {
                    stamps_[i] = readStamp_(order_[i]->url);
                } catch (...) {
                    std::lock_guard lock(failureLock_);
                    if (i < firstFailure_) {
                        firstFailure_ = i;
                        failure_ = std::current_exception();
                    }
                    lowerBound(failureBound_, i);
                    break;
                }
            }
        }
    }

    // An atomic minimum: a failed exchange reloads current, so the loop ends as soon as another
    // thread has stored a value that is no larger.
    static void lowerBound(std::atomic<std::size_t>& bound, std::size_t value) {
        std::size_t current = bound.load();
        while (value < current && !bound.compare_exchange_weak(current, value)) {
        }
    }

    const std::vector<const StorageNode*>& order_;
    const KeltoStampReader& readStamp_;
    const StorageCancellation& cancellation_;
    std::vector<KeltoStamp> stamps_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> failureBound_{std::numeric_limits<std::size_t>::max()};
    std::atomic<std::size_t> stoppedAt_{std::numeric_limits<std::size_t>::max()};
    // Guards firstFailure_ and failure_ as a pair; failureBound_ repeats the index as an atomic so
    // that workers can test it without locking.
    std::mutex failureLock_;
    std::size_t firstFailure_;
    std::exception_ptr failure_;
};

const KeltoStampReader& defaultReader() {
    static const KeltoStampReader reader = &KeltoStamp::read;
    return reader;
}

} // namespace

KeltoTree KeltoTree::capture(const Url& url, const StorageCancellation& cancellation,
                             const KeltoProbe& probe) {
    const KeltoStampReader& readStamp = probe.readStamp ? probe.readStamp : defaultReader();
    if (!keltoUnlinked(url)) {
        throw KeltoFailure("Links are kept. Choose the original location.");
    }
    // Taken before the scan, this stamp supplies the identity the scanner is given and the
    // reference for the final comparison.
    const KeltoStamp first = readStamp(url);
    if (!first.isDirectory() || first.isLink()) {
        throw KeltoFailure("This folder cannot be reviewed.");
    }
    const StorageInventory inventory = probe.scanner.scan(url, StorageIdentity{first.device, first.inode},
                                                          StorageScanOptions(40000, 96, 30), cancellation);
    // A partial tree is refused outright. A token found set here ends in KeltoFailure, while one
    // noticed later ends in CancellationError.
    if (cancellation.isCancelled() || inventory.state != StorageScanState::complete ||
        !inventory.root().complete) {
        throw KeltoFailure("Incomplete analysis. Nothing in this folder is selected for removal.");
    }

    // Byte order of the paths; the root, a prefix of every other path, comes first.
    std::vector<std::pair<std::string_view, const StorageNode*>> sorted;
    sorted.reserve(inventory.nodes.size());
    for (const StorageNode& node : inventory.nodes) {
        sorted.emplace_back(node.url.path(), &node);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const StorageNode*> order;
    order.reserve(sorted.size());
    for (const auto& entry : sorted) {
        order.push_back(entry.second);
    }
    sorted.clear();

    const FreshStamps fresh(order, readStamp, cancellation);

    // Every node path is the scanned root's path followed by its names.
    const std::string& base = inventory.root().url.path();
    Sha256 sha;
    bool protectedData = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const StorageNode& node = *order[i];
        if (cancellation.isCancelled()) {
            throw CancellationError();
        }
        const KeltoStamp& stamp = fresh.at(i);
        const std::string& path = node.url.path();
        // An entry replaced since the scan shows a different device or inode. The prefix test also
        // protects the substr below, because a path shorter than base fails it.
        if (!node.identity || stamp.device != node.identity->device || stamp.inode != node.identity->inode ||
            path.compare(0, base.size(), base) != 0) {
            throw KeltoFailure("An item changed during analysis. Analyze again.");
        }
        // With base "/r", the entry "/r/a" is written as "/a" and the root as an empty path.
        appendLine(sha.buffer(), std::string_view(path).substr(base.size()), stamp, node.id == 0);
        sha.flushIfFull();
        protectedData = protectedData || isProtectedPath(path);
    }

    // This second read closes the bracket around the scan and all the fresh stamps, so it must
    // stay after the loop.
    const KeltoStamp last = readStamp(url);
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

// The digest covers neither the path nor the mode. Device 1, inode 20, size 5, msec 100 and mnsec
// 0 give "file|1|20|5|100|0", which the prefix keeps distinct from a folder's 64 hex digits.
KeltoTree KeltoTree::file(const Url& url, const KeltoStampReader& readStamp) {
    const KeltoStamp stamp = readStamp ? readStamp(url) : KeltoStamp::read(url);
    if (!keltoUnlinked(url) || stamp.isDirectory() || stamp.isLink() || stamp.isDataless() ||
        !stamp.isRegular()) {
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
    // A negative size becomes 0, since casting -1 directly would give the largest 64-bit value.
    tree.bytes = stamp.size < 0 ? 0 : static_cast<std::uint64_t>(stamp.size);
    tree.protectedData = isProtectedData(url);
    return tree;
}

} // namespace ostrel
