#include "OstrelStorageCore/StorageListing.hpp"

#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/Text.hpp"

namespace ostrel {

namespace {

constexpr std::size_t interruptionInterval = 256;

bool isValidName(std::string_view name) {
    for (unsigned char c : name) {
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

void listStorageFolder(int fd, platform::FolderReader& reader, std::int64_t budget,
                       const std::function<bool()>& interrupted, StorageFolderListing& out) {
    out.clear();
    reader.start(fd);
    std::string_view name;
    std::size_t seen = 0;
    while (reader.next(name)) {
        if (name == "." || name == "..") {
            continue;
        }
        if (++seen % interruptionInterval == 0 && interrupted && interrupted()) {
            out.cut = true;
            return;
        }
        StorageFolderListing::Entry entry;
        entry.nameOffset = static_cast<std::uint32_t>(out.names.size());
        entry.nameLength = static_cast<std::uint32_t>(name.size());
        out.names.append(name);
        out.names.push_back('\0');
        if (!isValidName(name)) {
            entry.read = StorageFolderListing::Read::invalidName;
            out.entries.push_back(entry);
            continue;
        }
        if (static_cast<std::int64_t>(out.validCount) >= budget) {
            entry.read = StorageFolderListing::Read::notRead;
            out.entries.push_back(entry);
            out.cut = true;
            return;
        }
        ++out.validCount;
        platform::FileStatus status;
        int error = platform::fstatAtNoFollow(fd, out.cName(entry), status);
        if (error != 0) {
            entry.read = StorageFolderListing::Read::failed;
            entry.error = error;
        } else {
            entry.read = StorageFolderListing::Read::facts;
            entry.metadata = StorageMetadata::from(status);
        }
        out.entries.push_back(entry);
    }
    out.readError = reader.error();
}

} // namespace ostrel
