/*
 * Reads a folder's names into one shared buffer, with an entry per name, up to a budget of valid
 * names. One loop serves both listings: `listStorageFolder` stats each valid name as soon as it is
 * added, while `listStorageNames` leaves those entries pending. Names are resolved against the
 * folder's descriptor, so it must stay open until `statStorageEntry` has run on them.
 */
#include "OstrelStorageCore/StorageListing.hpp"

#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/Text.hpp"

namespace ostrel {

namespace {

constexpr std::size_t interruptionInterval = 256;

bool isValidName(std::string_view name) {
    for (unsigned char c : name) {
        // Pure ASCII is already valid UTF-8, so the full check runs only once a byte above 0x7F
        // turns up.
        if (c >= 0x80) {
            return platform::isValidUtf8(name);
        }
    }
    return true;
}

} // namespace

void StorageFolderListing::clear() {
    names.clear();
    entries.clear();
    readError = 0;
    cut = false;
    validCount = 0;
}

namespace {

// Lists the folder's names into `out`, passing the entry of each valid name within the budget to
// `found` as it is added; the loop shared by `listStorageFolder` and `listStorageNames`.
template <typename Found>
void listNames(platform::FolderReader& reader, int fd, std::int64_t budget,
               const std::function<bool()>& interrupted, StorageFolderListing& out, const Found& found) {
    out.clear();
    reader.start(fd);
    std::string_view name;
    std::size_t seen = 0;
    while (reader.next(name)) {
        if (name == "." || name == "..") {
            continue;
        }
        // Tested at the 256th name, the 512th and so on; the name just read is then not added, and
        // `readError` stays 0.
        if (++seen % interruptionInterval == 0 && interrupted && interrupted()) {
            out.cut = true;
            return;
        }
        StorageFolderListing::Entry entry;
        // An offset rather than a pointer, since `names` may reallocate as it grows.
        entry.nameOffset = static_cast<std::uint32_t>(out.names.size());
        entry.nameLength = static_cast<std::uint32_t>(name.size());
        out.names.append(name);
        out.names.push_back('\0');
        if (!isValidName(name)) {
            entry.read = StorageFolderListing::Read::invalidName;
            out.entries.push_back(entry);
            continue;
        }
        // With a budget of 2, a third valid name is still added, as `notRead`, and cuts the
        // listing; exactly two leave it uncut. Invalid names use up no budget.
        if (static_cast<std::int64_t>(out.validCount) >= budget) {
            entry.read = StorageFolderListing::Read::notRead;
            out.entries.push_back(entry);
            out.cut = true;
            return;
        }
        ++out.validCount;
        entry.read = StorageFolderListing::Read::pending;
        out.entries.push_back(entry);
        // This reference holds only until the next `push_back`.
        found(out.entries.back());
    }
    out.readError = reader.error();
}

} // namespace

void statStorageEntry(int fd, const StorageFolderListing& listing, StorageFolderListing::Entry& entry) {
    platform::FileStatus status;
    int error = platform::fstatAtNoFollow(fd, listing.cName(entry), status);
    if (error != 0) {
        entry.read = StorageFolderListing::Read::failed;
        entry.error = error;
    } else {
        entry.read = StorageFolderListing::Read::facts;
        entry.metadata = StorageMetadata::from(status);
    }
}

void listStorageFolder(int fd, platform::FolderReader& reader, std::int64_t budget,
                       const std::function<bool()>& interrupted, StorageFolderListing& out) {
    listNames(reader, fd, budget, interrupted, out,
              [&](StorageFolderListing::Entry& entry) { statStorageEntry(fd, out, entry); });
}

void listStorageNames(int fd, platform::FolderReader& reader, std::int64_t budget,
                      const std::function<bool()>& interrupted, StorageFolderListing& out) {
    listNames(reader, fd, budget, interrupted, out, [](StorageFolderListing::Entry&) {});
}

} // namespace ostrel
