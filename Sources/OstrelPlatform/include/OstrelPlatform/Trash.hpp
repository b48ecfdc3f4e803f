#pragma once

#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

/// The item reached the Trash (its entry is in `files/` with its `.trashinfo`), but flushing the
/// folders afterwards failed, so the move may not survive a crash. `location()` is where it is.
class TrashCommitError : public SystemError {
public:
    TrashCommitError(int code, Url location) : SystemError(code), location_(std::move(location)) {}
    const Url& location() const noexcept { return location_; }

private:
    Url location_;
};

/// The user's home trash of the freedesktop.org Trash layout: `files/` holds the trashed
/// items, `info/` one `NAME.trashinfo` per item with its original path and deletion date.
/// Every system call goes through the table given at construction.
class Trash {
public:
    /// Seconds since 1970 for the deletion date; the wall clock by default.
    using Clock = std::function<std::int64_t()>;

    /// `root` is the trash folder itself (for example `homeTrashLocation(…)`), an absolute path.
    /// The locations returned are `root` + "/files/" + name as given, so pass a root without links
    /// on its path when callers test returned locations for links.
    explicit Trash(Url root, std::shared_ptr<const SystemCalls> calls = SystemCalls::system(),
                   Clock clock = {});

    const Url& root() const { return root_; }
    Url filesFolder() const { return root_.appending("files"); }
    Url infoFolder() const { return root_.appending("info"); }

    /// Moves an item (any type; a link moves as itself) into `files/`, in place of the file
    /// manager's move to Trash, and returns its new location. The info file records `origin` as
    /// the item's original path: where the desktop's Trash lists it and restores it to. An item
    /// moved through a private folder on its way names the place it was taken from, not that
    /// folder; the candidate names still come from the item's own name. In order:
    /// 1. the trash folder is created if missing (links in its existing path are followed) and
    ///    `files/` and `info/` are made (mode 0700) and opened without following links;
    /// 2. the item's folder is opened without following a link and the item must be there;
    /// 3. for each candidate name (`trashName`): `info/NAME.trashinfo` is created with
    ///    O_CREAT|O_EXCL|O_NOFOLLOW (taken: next name), written, flushed, and `info/` flushed;
    /// 4. the item is renamed into `files/NAME` with RENAME_NOREPLACE; a taken name removes that
    ///    info file and tries the next name; any other failure removes it and throws `SystemError`.
    ///    EXDEV (another file system) and EINVAL (the flag is unsupported) are refusals: the item
    ///    is never copied and never renamed plainly;
    /// 5. `files/` and the item's old folder are flushed; a failure there throws `TrashCommitError`
    ///    (the item is in the Trash).
    /// Every failure before the rename leaves the item in place and no info file behind.
    Url moveToTrash(const Url& item, const Url& origin) const;
    /// The same for an item whose original path is where it is now.
    Url moveToTrash(const Url& item) const { return moveToTrash(item, item); }

    /// Removes the info file of an item that was in the Trash at `location` (a location returned by
    /// `moveToTrash`, `files/NAME`), once the item has been moved back out, so that the desktop's
    /// Trash shows no entry without its item. Returns false when there is no such info file.
    /// Throws `SystemError`: EINVAL when the location is not in this Trash's `files/`, EEXIST
    /// while the item is still at that location, and a refusal when the info entry is not a
    /// regular file (a link, a folder, …), which is left alone.
    bool forgetInfo(const Url& location) const;

    /// Removes what an interrupted move of an item to the Trash leaves behind (a crash between
    /// creating the info file and the rename): the info files whose item is not in `files/` and
    /// that either record `itemPath` (the `origin` the move was given), or record no readable path
    /// (empty: the crash came before the write) and carry one of the candidate names (`trashName`)
    /// of `itemPath`'s last component. Info files that
    /// cannot be read, and those of other items, are left alone. Returns how many were removed;
    /// throws `SystemError` when the Trash cannot be listed.
    std::size_t discardOrphanInfo(const Url& itemPath) const;

    /// The locations (`files/NAME`) of the entries whose info file records `originalPath`, in
    /// the order the info folder lists them, whether or not the item is there now. Info files that
    /// cannot be read are passed over; throws `SystemError` when the Trash cannot be listed.
    std::vector<Url> locationsRecording(const Url& originalPath) const;

private:
    Url root_;
    std::shared_ptr<const SystemCalls> calls_;
    Clock clock_;
};

/// The home trash: `$XDG_DATA_HOME/Trash` when `xdgDataHome` is an absolute path, else
/// `home/.local/share/Trash`.
Url homeTrashLocation(const Url& home, std::optional<std::string_view> xdgDataHome);
/// The same with the value of XDG_DATA_HOME from the environment, with links on the existing part
/// of the path resolved.
Url standardHomeTrash(const Url& home);

/// The candidate name of attempt 1, 2, 3, …: the item's own name, then "name 2.ext",
/// "name 3.ext", … (the number before the extension; a name without one gets it at the end),
/// shortened at a character boundary so that NAME.trashinfo fits in NAME_MAX bytes.
std::string trashName(std::string_view itemName, unsigned attempt);

/// A path for the info file's "Path=" line: every byte escaped as "%XX" except the unreserved
/// characters of RFC 2396 (letters, digits and -_.!~*'()) and "/".
std::string encodeTrashInfoPath(std::string_view path);

/// The contents of an info file.
std::string trashInfoContents(std::string_view originalPath, std::int64_t deletionTime);

/// The decoded "Path=" of an info file's contents, if it is well-formed.
std::optional<std::string> trashInfoPath(std::string_view contents);

} // namespace ostrel::platform
