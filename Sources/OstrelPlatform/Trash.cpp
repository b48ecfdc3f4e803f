/*
 * Moves items into a trash folder and manages the records that say where they came from. Items lie
 * in files/ and records in info/, paired by name: files/X belongs to info/X.trashinfo. A move
 * claims a name by creating its record, syncs the record, and only then renames the item into
 * files/ without replacing anything. The other operations read the records to find trashed items
 * by original path, or remove records whose item is gone. Work inside the trash goes through
 * opened folder descriptors and the SystemCalls table.
 */
#include "OstrelPlatform/Trash.hpp"

#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Symlinks.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <time.h>

namespace ostrel::platform {
namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// Leaves room for the suffix, so the record's name fits as well: with a NAME_MAX of 255 that is
// 245 bytes.
constexpr std::size_t maxTrashName = NAME_MAX - infoSuffix.size();
// isCandidateName relies on this limit having five digits; a larger one needs its length check
// changed too.
constexpr unsigned maxAttempts = 10000;
constexpr std::size_t maxExtension = 32;   // longer "extensions" are part of the name
constexpr std::size_t maxInfoFile = 65536; // an escaped PATH_MAX path fits many times

// Accepts a single path component only, since the name is later used relative to an open folder,
// where a slash or ".." would lead elsewhere.
bool validItemName(const std::string& name) {
    return !name.empty() && name != "/" && name != "." && name != ".." && name.find('/') == std::string::npos;
}

/// Cuts `text` to at most `budget` bytes without splitting a UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view text, std::size_t budget) {
    if (text.size() <= budget) {
        return text;
    }
    std::size_t length = budget;
    // `text[length]` is the first byte left out. If it is a continuation byte (10xxxxxx), the cut
    // falls inside a character, so it moves back to that character's lead byte. "aé" is 3 bytes;
    // with a budget of 2 the cut moves from 2 to 1 and leaves "a".
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return text.substr(0, length);
}

std::int64_t wallClock() {
    return static_cast<std::int64_t>(::time(nullptr));
}

/// The name's extension with its dot ("" when it has none, starts with its only dot, ends with it,
/// or the extension is too long to be one).
std::string_view extensionOf(std::string_view name) {
    auto dot = name.rfind('.');
    // The length compared with maxExtension includes the dot, so up to 31 bytes may follow it.
    // Only the last dot counts: "a.tar.gz" has the extension ".gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ||
        name.size() - dot > maxExtension) {
        return {};
    }
    return name.substr(dot);
}

/// Whether `stem` is one of the names `trashName` gives the item `itemName`.
bool isCandidateName(std::string_view stem, std::string_view itemName) {
    // The first attempt carries no number, so it can't be recognized by the digit search below.
    if (stem == trashName(itemName, 1)) {
        return true;
    }
    const std::string_view extension = extensionOf(itemName);
    if (!stem.ends_with(extension)) {
        return false;
    }
    std::string_view core = stem.substr(0, stem.size() - extension.size());
    auto space = core.rfind(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    std::string_view digits = core.substr(space + 1);
    // At most five digits keeps stoul well within range. A leading zero is refused because
    // trashName never writes one.
    if (digits.empty() || digits.size() > 5 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    unsigned attempt = static_cast<unsigned>(std::stoul(std::string(digits)));
    // Building the name again also covers stems that were shortened to fit. For "a.txt", the stem
    // "a 2.txt" gives the digits "2", and attempt 2 yields the same name. "a 1.txt" fails, because
    // attempt 1 yields "a.txt".
    return attempt <= maxAttempts && trashName(itemName, attempt) == stem;
}

/// Opens the trash folder as it is, links on its path followed as when it was made (ENOENT: there
/// is none yet); returns 0 or the error number.
int openTrashRoot(const SystemCalls& calls, const Url& root, Descriptor& out) {
    return openAt(calls, AT_FDCWD, root.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, out);
}

} // namespace

// Puts the attempt number before the extension: "a.txt" becomes "a 2.txt" on attempt 2. The result
// depends only on the arguments, which lets isCandidateName recognize a name by making it again.
std::string trashName(std::string_view itemName, unsigned attempt) {
    const std::string_view extension = extensionOf(itemName);
    const std::string_view stem = itemName.substr(0, itemName.size() - extension.size());
    std::string suffix;
    if (attempt > 1) {
        suffix += ' ';
        suffix += std::to_string(attempt);
    }
    // Only the stem is shortened, so number and extension survive. With ".txt" on attempt 12, 245
    // - 3 - 4 leaves 238 bytes for it. The subtraction can't wrap, as the number takes at most 11
    // bytes with its space and the extension at most 32.
    std::size_t budget = maxTrashName - suffix.size() - extension.size();
    std::string name(cutAtCharacter(stem, budget));
    name += suffix;
    name += extension;
    return name;
}

std::string encodeTrashInfoPath(std::string_view path) {
    // The unreserved characters of RFC 2396 and "/".
    return percentEncode(path, "-_.!~*'()/");
}

// The date is local time and carries no zone. trashInfoPath reads back the group header and Path
// line written here, so the two must stay in step.
std::string trashInfoContents(std::string_view originalPath, std::int64_t deletionTime) {
    time_t seconds = static_cast<time_t>(deletionTime);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    char date[64];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01.
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string out = "[Trash Info]\nPath=";
    out += encodeTrashInfoPath(originalPath);
    out += "\nDeletionDate=";
    out += date;
    out += "\n";
    return out;
}

// Returns the first Path entry inside the [Trash Info] group, or nothing if there is none. Blank
// lines and comments are skipped, and a Path under another group is ignored.
std::optional<std::string> trashInfoPath(std::string_view contents) {
    bool inGroup = false;
    while (!contents.empty()) {
        auto end = contents.find('\n');
        // Without a final newline `end` is npos, and substr then takes all that remains.
        std::string_view line = contents.substr(0, end);
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (inGroup && line.substr(0, 5) == "Path=") {
            return percentDecode(line.substr(5));
        }
    }
    return std::nullopt;
}

Url homeTrashLocation(const Url& home, std::optional<std::string_view> xdgDataHome) {
    // An empty or relative value is ignored, as if the variable were not set. "/data" gives
    // /data/Trash; otherwise the trash is .local/share/Trash under `home`.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/') {
        return Url::file(std::string(*xdgDataHome)).appending("Trash").standardized();
    }
    return home.appendingPath(".local/share/Trash").standardized();
}

Url standardHomeTrash(const Url& home) {
    const char* value = std::getenv("XDG_DATA_HOME");
    std::optional<std::string_view> xdg;
    if (value != nullptr) {
        xdg = value;
    }
    // Links are resolved up front, so the root and the locations built from it don't depend on a
    // link in the path.
    return resolvingSymlinks(homeTrashLocation(home, xdg));
}

// A null `calls` or an empty `clock` selects the system's own.
Trash::Trash(Url root, std::shared_ptr<const SystemCalls> calls, Clock clock)
    : root_(root.standardized()), calls_(calls ? std::move(calls) : SystemCalls::system()),
      clock_(clock ? std::move(clock) : Clock(wallClock)) {}

// `item` is where the item lies now; `origin` is the path written to its record, and the two may
// differ. A SystemError means the item was not moved. A TrashCommitError means it was moved but a
// folder sync failed, and it carries the new location.
Url Trash::moveToTrash(const Url& item, const Url& origin) const {
    const SystemCalls& calls = *calls_;
    if (!item.isFile() || item.path().empty() || item.path().front() != '/' || !origin.isFile() ||
        origin.path().empty() || origin.path().front() != '/' || !root_.isFile() || root_.path().empty() ||
        root_.path().front() != '/') {
        throw SystemError(EINVAL);
    }
    const Url source = item.standardized();
    const std::string name = source.lastPathComponent();
    if (!validItemName(name)) {
        throw SystemError(EINVAL);
    }

    Descriptor rootFd;
    if (int error = createPrivateFolders(calls, root_, &rootFd, 0700, ExistingLinks::follow); error != 0) {
        throw SystemError(error);
    }
    Descriptor filesFd;
    Descriptor infoFd;
    if (int error = ensureFolderAt(calls, rootFd.get(), "files", 0700, filesFd); error != 0) {
        throw SystemError(error);
    }
    if (int error = ensureFolderAt(calls, rootFd.get(), "info", 0700, infoFd); error != 0) {
        throw SystemError(error);
    }
    // Held open so that the check, the rename and the final sync all act on the same folder, even
    // if its path changes meanwhile.
    Descriptor parentFd;
    if (int error = openFolder(calls, source.deletingLastPathComponent(), parentFd); error != 0) {
        throw SystemError(error);
    }
    FileStatus status;
    // Done before any record is created, so a missing item leaves none behind. A link is not
    // followed: it is the link itself that goes to the trash.
    if (int error =
            calls.fstatat(parentFd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, status);
        error != 0) {
        throw SystemError(error);
    }

    const std::string contents = trashInfoContents(origin.standardized().path(), clock_());
    for (unsigned attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string trashed = trashName(name, attempt);
        const std::string infoName = trashed + std::string(infoSuffix);
        Descriptor info;
        // O_EXCL makes creating the record the claim on the name: of two processes trashing
        // "a.txt" at once, one gets EEXIST and goes on to "a 2.txt".
        int error = openAt(calls, infoFd.get(), infoName,
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, info);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            throw SystemError(error);
        }
        // Gives the claimed name back. The sync is best effort, and `error` isn't touched, so
        // callers can still throw the original cause.
        auto removeInfo = [&] {
            info.reset();
            if (calls.unlinkat(infoFd.get(), infoName.c_str(), 0) == 0) {
                (void)calls.fsync(infoFd.get());
            }
        };
        // The info file is on disk before the item appears in files/, so the Trash never holds an
        // item without its original path.
        if ((error = writeAll(calls, info.get(), contents.data(), contents.size())) != 0 ||
            (error = calls.fsync(info.get())) != 0 || (error = info.close()) != 0 ||
            (error = calls.fsync(infoFd.get())) != 0) {
            removeInfo();
            throw SystemError(error);
        }
        // RENAME_NOREPLACE makes the kernel check and rename in one step, so an item that appears
        // in files/ at the last moment is not overwritten.
        error =
            calls.renameat2(parentFd.get(), name.c_str(), filesFd.get(), trashed.c_str(), RENAME_NOREPLACE);
        // files/ already holds this name without a record having blocked it. The new record would
        // describe the wrong item, so it is removed before the next number is tried.
        if (error == EEXIST) {
            removeInfo();
            continue;
        }
        if (error != 0) {
            // EXDEV and EINVAL included: never a copy, never a rename that could replace.
            removeInfo();
            throw SystemError(error);
        }
        Url location = filesFolder().appending(trashed);
        // The rename changed two folders, so both are synced, the one that gained the item first.
        // The item has already moved by now, which is why a failure is reported with its location.
        if ((error = calls.fsync(filesFd.get())) != 0 || (error = calls.fsync(parentFd.get())) != 0) {
            throw TrashCommitError(error, std::move(location));
        }
        return location;
    }
    // Reached only when all 10000 names were taken.
    throw SystemError(EEXIST);
}

// Removes the record of an item that has left files/, for instance after it was put back. Returns
// true if a record was removed and false if there was none, and throws EEXIST while the item is
// still there.
bool Trash::forgetInfo(const Url& location) const {
    const SystemCalls& calls = *calls_;
    const Url item = location.standardized();
    const std::string name = item.lastPathComponent();
    // The location must be a direct child of files/. A name above maxTrashName is refused because
    // its record's name would be too long to exist.
    if (!item.isFile() || item.deletingLastPathComponent() != filesFolder() || !validItemName(name) ||
        name.size() > maxTrashName) {
        throw SystemError(EINVAL);
    }
    Descriptor rootFd;
    int error = openTrashRoot(calls, root_, rootFd);
    if (error == ENOENT) {
        return false;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    Descriptor filesFd;
    error = openFolder(calls, rootFd.get(), "files", filesFd);
    if (error == 0) {
        FileStatus present;
        error = calls.fstatat(filesFd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, present);
        if (error == 0) {
            // Removing it now would hide an item that is still in the Trash.
            throw SystemError(EEXIST, "The operation couldn’t be completed. The item is still in the Trash.");
        }
    }
    // ENOENT comes either from a missing files/ folder or from the item's absence, and both mean
    // the item is gone. With any other error that isn't known, so the record stays.
    if (error != ENOENT) {
        throw SystemError(error);
    }
    Descriptor infoFd;
    error = openFolder(calls, rootFd.get(), "info", infoFd);
    if (error == ENOENT) {
        return false;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    const std::string infoName = name + std::string(infoSuffix);
    FileStatus status;
    error = calls.fstatat(infoFd.get(), infoName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, status);
    if (error == ENOENT) {
        return false;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    // Only a regular file is taken for a record; a link, folder or other object under that name is
    // left alone.
    if (!status.isRegular()) {
        throw SystemError(
            status.isDirectory() ? EISDIR : EINVAL,
            "The operation couldn’t be completed. The item’s Trash information is not a regular file.");
    }
    // The sync makes the removal last through a crash. If it fails, the error is thrown although
    // the name is already gone.
    if ((error = calls.unlinkat(infoFd.get(), infoName.c_str(), 0)) != 0 ||
        (error = calls.fsync(infoFd.get())) != 0) {
        throw SystemError(error);
    }
    return true;
}

// Removes records that belong to `itemPath` but have no item in files/, and returns how many.
// Records of other paths are kept, as are those whose item is still present.
std::size_t Trash::discardOrphanInfo(const Url& itemPath) const {
    const SystemCalls& calls = *calls_;
    const std::string wanted = itemPath.standardized().path();
    const std::string itemName = itemPath.standardized().lastPathComponent();
    Descriptor rootFd;
    int error = openTrashRoot(calls, root_, rootFd);
    if (error == ENOENT) {
        return 0;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    Descriptor infoFd;
    if ((error = openFolder(calls, rootFd.get(), "info", infoFd)) == ENOENT) {
        return 0;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    Descriptor filesFd;
    // A missing files/ is accepted: `filesFd` stays empty, the check for a present item is
    // skipped, and every matching record counts as orphaned.
    if ((error = openFolder(calls, rootFd.get(), "files", filesFd)) != 0 && error != ENOENT) {
        throw SystemError(error);
    }
    std::vector<std::string> names;
    if ((error = calls.listFolder(infoFd.get(), names)) != 0) {
        throw SystemError(error);
    }
    std::size_t removed = 0;
    for (const auto& infoName : names) {
        // A file named just ".trashinfo" has no stem and so can't belong to an item.
        if (infoName.size() <= infoSuffix.size() || !std::string_view(infoName).ends_with(infoSuffix)) {
            continue;
        }
        const std::string stem = infoName.substr(0, infoName.size() - infoSuffix.size());
        std::optional<std::string> recorded;
        try {
            recorded = trashInfoPath(readFileBounded(calls, infoFd.get(), infoName, maxInfoFile).data);
        } catch (const FileStoreError&) {
            // A record that can't be read isn't known to be this item's, so it stays.
            continue;
        }
        // An info file without a readable path is what a crash between creating it and writing it
        // leaves; it is this item's when it carries one of this item's names.
        const bool ours =
            recorded ? Url::file(*recorded).standardized().path() == wanted : isCandidateName(stem, itemName);
        if (!ours) {
            continue;
        }
        if (filesFd) {
            FileStatus status;
            if (calls.fstatat(filesFd.get(), stem.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, status) !=
                ENOENT) {
                continue; // the item is there (or cannot be told): keep its info
            }
        }
        // A failed removal is not an error here; the record just isn't counted.
        if (calls.unlinkat(infoFd.get(), infoName.c_str(), 0) == 0) {
            ++removed;
        }
    }
    // One sync after the loop covers all the removals.
    if (removed > 0) {
        (void)calls.fsync(infoFd.get());
    }
    return removed;
}

// Lists the places in files/ whose records name `originalPath`; there can be several when the same
// path was trashed more than once. Only info/ is read, so a returned location may no longer hold
// an item.
std::vector<Url> Trash::locationsRecording(const Url& originalPath) const {
    const SystemCalls& calls = *calls_;
    const std::string wanted = originalPath.standardized().path();
    std::vector<Url> locations;
    Descriptor rootFd;
    int error = openTrashRoot(calls, root_, rootFd);
    if (error == ENOENT) {
        return locations;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    Descriptor infoFd;
    if ((error = openFolder(calls, rootFd.get(), "info", infoFd)) == ENOENT) {
        return locations;
    }
    if (error != 0) {
        throw SystemError(error);
    }
    std::vector<std::string> names;
    if ((error = calls.listFolder(infoFd.get(), names)) != 0) {
        throw SystemError(error);
    }
    for (const auto& infoName : names) {
        if (infoName.size() <= infoSuffix.size() || !std::string_view(infoName).ends_with(infoSuffix)) {
            continue;
        }
        std::optional<std::string> recorded;
        try {
            recorded = trashInfoPath(readFileBounded(calls, infoFd.get(), infoName, maxInfoFile).data);
        } catch (const FileStoreError&) {
            continue;
        }
        // Both sides are compared in standardized form. Unlike in discardOrphanInfo, a record
        // without a path never matches, since its name alone doesn't prove where the item came
        // from.
        if (recorded && Url::file(*recorded).standardized().path() == wanted) {
            locations.push_back(
                filesFolder().appending(infoName.substr(0, infoName.size() - infoSuffix.size())));
        }
    }
    return locations;
}

} // namespace ostrel::platform
