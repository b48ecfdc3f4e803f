#include "OstrelKeltoCore/KeltoTree.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelPlatform/Mutex.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelStorageCore/StorageWorkers.hpp"
#include "Records/KeltoCrew.hpp"
#include "Records/KeltoPathOrder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <string_view>
#include <utility>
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
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && dot + 1 != name.size()) {
        std::string extension = lowered(name.substr(dot + 1));
        if (std::find(protectedExtensions.begin(), protectedExtensions.end(), extension) !=
            protectedExtensions.end()) {
            return true;
        }
    }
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

/// An incremental SHA-256.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw KeltoFailure(KeltoFailureKind::folderNotReviewable);
        }
    }

    void update(std::string_view data) {
        if (!data.empty() && EVP_DigestUpdate(context_.get(), data.data(), data.size()) != 1) {
            throw KeltoFailure(KeltoFailureKind::folderNotReviewable);
        }
    }

    std::string hexDigest() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != 32) {
            throw KeltoFailure(KeltoFailureKind::folderNotReviewable);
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
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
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
    return isProtectedPath(url.path());
}

namespace {

/// The digest text of the entries, written on the crew's threads while the calling thread hashes
/// it (and reads as well): the entries are handed out in blocks, in order, and for each entry a
/// thread reads its fresh stamp (the `lstat`s are most of what a fingerprint costs beyond its
/// scan), checks that it is still the scanned object and writes its line. Reading stops at a set
/// token and, within its block and beyond, after a failed entry; of several failures the first in
/// entry order decides.
///
/// Blocks are handed out through `next_` and reading is bounded after a failure through
/// `failureBound_`, both atomics. The lock guards the blocks' results, written by the thread that
/// read a block and taken by the calling thread once it is done, and the count of crew threads
/// still reading; the calling thread waits on `ready_` for either to move.
class DigestLines {
public:
    DigestLines(const std::vector<const StorageNode*>& order, const std::string& base,
                const KeltoStampReader& readStamp, const StorageCancellation& cancellation, KeltoCrew& crew)
        : order_(order), base_(base), readStamp_(readStamp), cancellation_(cancellation), crew_(crew),
          blockCount_((order.size() + blockSize - 1) / blockSize), blocks_(blockCount_) {
        if (crew.helpers() == 0 || blockCount_ < 2) {
            return; // the calling thread reads every block
        }
        started_ = true;
        crew.start([this] {
            {
                platform::MutexLock lock(lock_);
                ++running_;
            }
            while (readBlock()) {
            }
            platform::MutexLock lock(lock_);
            --running_;
            ready_.notify_one();
        });
    }

    ~DigestLines() { stop(); }

    DigestLines(const DigestLines&) = delete;
    DigestLines& operator=(const DigestLines&) = delete;

    /// Hashes the lines in entry order and tells whether an entry holds protected data. Throws as
    /// the first entry in order that fails: `CancellationError` once the token is set (checked
    /// last after every thread has stopped, so a token set while reading always wins), the failure
    /// of its read, or `KeltoFailure` for an entry that is no longer the object scanned.
    bool hash(Sha256& sha) {
        bool protectedData = false;
        for (std::size_t b = 0; b < blockCount_; ++b) {
            if (cancellation_.isCancelled()) {
                throw CancellationError();
            }
            Block block = await(b);
            if (block.failure || !block.done) {
                stop();
                if (cancellation_.isCancelled() || !block.failure) {
                    throw CancellationError();
                }
                std::rethrow_exception(block.failure);
            }
            sha.update(block.text);
            protectedData = protectedData || block.protectedData;
        }
        stop();
        if (cancellation_.isCancelled()) {
            throw CancellationError();
        }
        return protectedData;
    }

private:
    static constexpr std::size_t blockSize = 512;

    struct Block {
        std::string text;
        bool protectedData = false;
        /// Set once its entries are read up to its end or a failure; a block left at a set
        /// token is never done.
        bool done = false;
        std::exception_ptr failure;
    };

    /// Block `b` once read, taken from the blocks, the calling thread reading others meanwhile.
    /// Left not `done` when every thread stopped at a set token first. No thread writes it after.
    Block await(std::size_t b) {
        while (!isDone(b) && readBlock()) {
        }
        platform::MutexLock lock(lock_);
        while (!blocks_[b].done && running_ != 0) {
            lock.wait(ready_);
        }
        return std::move(blocks_[b]);
    }

    bool isDone(std::size_t b) {
        platform::MutexLock lock(lock_);
        return blocks_[b].done;
    }

    /// Reads the next block handed out; false when none is left or the token is set.
    bool readBlock() {
        std::size_t begin = next_.fetch_add(blockSize);
        if (begin >= order_.size() || begin >= failureBound_.load()) {
            return false;
        }
        std::size_t end = std::min(begin + blockSize, order_.size());
        std::string text;
        bool protectedData = false;
        bool stopped = false;
        std::exception_ptr failure;
        for (std::size_t i = begin; i < end; ++i) {
            if (cancellation_.isCancelled()) {
                stopped = true;
                break;
            }
            const StorageNode& node = *order_[i];
            const std::string_view path = node.url.pathView();
            try {
                if (i == begin) {
                    text.reserve((end - begin) * 128); // a line: a relative path and about 70 digits
                }
                const KeltoStamp stamp = readStamp_(node.url);
                if (!node.identity || stamp.device != node.identity->device ||
                    stamp.inode != node.identity->inode || path.substr(0, base_.size()) != base_) {
                    throw KeltoFailure(KeltoFailureKind::itemChangedDuringAnalysis);
                }
                appendLine(text, path.substr(base_.size()), stamp, node.id == 0);
                protectedData = protectedData || isProtectedPath(path);
            } catch (...) {
                failure = std::current_exception();
                lowerBound(failureBound_, i);
                break;
            }
        }
        platform::MutexLock lock(lock_);
        Block& block = blocks_[begin / blockSize];
        block.text = std::move(text);
        block.protectedData = protectedData;
        block.failure = failure;
        block.done = !stopped;
        ready_.notify_one();
        return !stopped;
    }

    /// Waits for every thread; none reads past a failure or a set token for long.
    void stop() {
        failureBound_.store(0);
        if (std::exchange(started_, false)) {
            crew_.finish(); // the crew's task ends every read in its block and throws nothing
        }
    }

    static void lowerBound(std::atomic<std::size_t>& bound, std::size_t value) {
        std::size_t current = bound.load();
        while (value < current && !bound.compare_exchange_weak(current, value)) {
        }
    }

    const std::vector<const StorageNode*>& order_;
    const std::string& base_;
    const KeltoStampReader& readStamp_;
    const StorageCancellation& cancellation_;
    KeltoCrew& crew_;
    const std::size_t blockCount_;
    std::vector<Block> blocks_ GUARDED_BY(lock_);
    bool started_ = false;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> failureBound_{std::numeric_limits<std::size_t>::max()};
    platform::Mutex lock_;
    std::condition_variable ready_; // a block is done, or a crew thread stopped reading
    std::size_t running_ GUARDED_BY(lock_) = 0;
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
        throw KeltoFailure(KeltoFailureKind::linkKept);
    }
    const KeltoStamp first = readStamp(url);
    if (!first.isDirectory() || first.isLink()) {
        throw KeltoFailure(KeltoFailureKind::folderNotReviewable);
    }
    const StorageInventory inventory = probe.scanner.scan(url, StorageIdentity{first.device, first.inode},
                                                          StorageScanOptions(40000, 96, 30), cancellation);
    if (cancellation.isCancelled() || inventory.state != StorageScanState::complete ||
        !inventory.root().complete) {
        throw KeltoFailure(KeltoFailureKind::analysisIncomplete);
    }

    // The threads that share the rest (as many as a scan's read-ahead has), for a folder large
    // enough to be worth them.
    KeltoCrew crew(inventory.nodes.size() >= 1024 ? StorageWorkers::defaultSize() : 0);
    std::optional<std::vector<const StorageNode*>> order = keltoPathOrder(inventory, &crew);
    if (!order) {
        throw KeltoFailure(KeltoFailureKind::folderNotReviewable);
    }

    // Every node path is the scanned root's path followed by its names.
    const std::string& base = inventory.root().url.path();
    Sha256 sha;
    const bool protectedData = DigestLines(*order, base, readStamp, cancellation, crew).hash(sha);

    const KeltoStamp last = readStamp(url);
    if (last != first) {
        throw KeltoFailure(KeltoFailureKind::folderChangedDuringAnalysis);
    }
    KeltoTree tree;
    tree.root = first;
    tree.digest = sha.hexDigest();
    tree.bytes = inventory.root().logicalBytes;
    tree.protectedData = protectedData;
    return tree;
}

KeltoTree KeltoTree::file(const Url& url, const KeltoStampReader& readStamp) {
    const KeltoStamp stamp = readStamp ? readStamp(url) : KeltoStamp::read(url);
    if (!keltoUnlinked(url) || stamp.isDirectory() || stamp.isLink() || stamp.isDataless() ||
        !stamp.isRegular()) {
        throw KeltoFailure(KeltoFailureKind::notRegularFile);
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
