/*
 * Reads one folder into a reusable listing, fetching each valid name's facts as soon as the name
 * is added, until the budget is met.
 */
#include "Walk/StorageListing.hpp"

#include "OstrelPlatform/FileStatus.hpp"

namespace ostrel {

void StorageFolderListing::clear() {
    names.clear();
    entries.clear();
    readError = 0;
    cut = false;
    validCount = 0;
}

void statStorageEntry(int fd, const char* name, StorageFolderListing::Entry& entry) {
    platform::FileStatus status;
    int error = platform::fstatAtNoFollow(fd, name, status);
    if (error != 0) {
        // `metadata` keeps its defaults here, so `read` must be checked before it is used.
        entry.read = StorageFolderListing::Read::failed;
        entry.error = error;
    } else {
        entry.read = StorageFolderListing::Read::facts;
        entry.metadata = StorageMetadata::from(status);
    }
}

void listStorageFolder(int fd, platform::FolderReader& reader, std::int64_t budget,
                       const std::function<bool()>& interrupted, StorageFolderListing& out) {
    out.clear();
    listStorageNamesInto(fd, reader, budget, interrupted, out, [&](StorageFolderListing::Entry& entry) {
        // The name pointer is valid only until the next add, which may reallocate `names`.
        statStorageEntry(fd, out.cName(entry), entry);
    });
}

} // namespace ostrel
