#pragma once

// Internal to the scan engine: the step of a walk that reads one folder.

#include "OstrelPlatform/FolderReader.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The entries of one folder in listing order, each with the facts `fstatat` read for it relative
/// to the folder's descriptor (never following a link, never triggering an automount). The walk
/// turns a listing into nodes; reading it touches nothing but this one folder.
struct StorageFolderListing {
    enum class Read : std::uint8_t {
        facts,       // `metadata` holds the entry's facts
        failed,      // fstatat failed with `error`
        invalidName, // the name is not valid UTF-8; nothing was read
        notRead,     // beyond the entry budget; nothing was read
        pending,     // listed by name only; `statStorageEntry` reads its facts
    };

    struct Entry {
        std::uint32_t nameOffset = 0;
        std::uint32_t nameLength = 0;
        Read read = Read::notRead;
        int error = 0;
        StorageMetadata metadata;
    };

    std::string names;          // every name followed by a NUL, so it can be passed to the system
    std::vector<Entry> entries; // "." and ".." left out
    int readError = 0;          // the error number when the listing failed part-way
    bool cut = false;           // the listing ended early: the budget was met or it was interrupted
    std::size_t validCount = 0; // entries with valid names

    std::string_view name(const Entry& entry) const {
        return {names.data() + entry.nameOffset, entry.nameLength};
    }
    const char* cName(const Entry& entry) const { return names.data() + entry.nameOffset; }
    void clear();
    Entry& add(std::string_view name, Read read) {
        Entry& entry = entries.emplace_back();
        entry.nameOffset = static_cast<std::uint32_t>(names.size());
        entry.nameLength = static_cast<std::uint32_t>(name.size());
        entry.read = read;
        names.append(name);
        names.push_back('\0');
        return entry;
    }
};

inline bool isValidStorageName(std::string_view name) {
    for (unsigned char c : name) {
        if (c >= 0x80) {
            return platform::isValidUtf8(name);
        }
    }
    return true;
}

/// The loop of `listStorageFolder` and of the parallel walk's listings: adds the folder's names to `out` (an
/// empty `StorageFolderListing`, or anything with its `add`, `cut`, `readError` and `validCount`)
/// and passes the entry of each valid name within the budget to `found` as it is added.
template <typename Out, typename Found>
void listStorageNamesInto(int fd, platform::FolderReader& reader, std::int64_t budget,
                          const std::function<bool()>& interrupted, Out& out, const Found& found) {
    constexpr std::size_t interruptionInterval = 256;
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
        if (!isValidStorageName(name)) {
            out.add(name, StorageFolderListing::Read::invalidName);
            continue;
        }
        if (static_cast<std::int64_t>(out.validCount) >= budget) {
            out.add(name, StorageFolderListing::Read::notRead);
            out.cut = true;
            return;
        }
        ++out.validCount;
        found(out.add(name, StorageFolderListing::Read::pending));
    }
    out.readError = reader.error();
}

/// Lists the folder open on `fd` into `out`. The facts of at most `budget` entries with valid names
/// are read; one more valid entry is kept unread and ends the listing, since an entry limit lies
/// there. `interrupted` is asked every 256 entries and ends the listing early when it says so; the
/// walk's stop test, whose conditions never clear, then ends the folder at that point.
void listStorageFolder(int fd, platform::FolderReader& reader, std::int64_t budget,
                       const std::function<bool()>& interrupted, StorageFolderListing& out);

/// Reads the facts of a `pending` entry, named `name`, relative to the folder's descriptor.
void statStorageEntry(int fd, const char* name, StorageFolderListing::Entry& entry);

} // namespace ostrel
