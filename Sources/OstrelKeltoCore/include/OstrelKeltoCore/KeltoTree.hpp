#pragma once

#include "OstrelKeltoCore/KeltoProbe.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"

#include <cstdint>
#include <string>

namespace ostrel {

/// The fingerprint of one reviewed folder or file: the identity of its root entry, a digest over
/// every entry inside it, its logical size, and whether it holds protected data (keys,
/// certificates, models, recordings, media). Two captures of an unchanged folder are equal.
struct KeltoTree {
    KeltoStamp root;
    /// A folder: 64 lower-case hexadecimal digits of a SHA-256 digest. A file: "file|" and its
    /// device, inode, size and modification time, "|"-separated.
    std::string digest;
    std::uint64_t bytes = 0;
    bool protectedData = false;

    /// Fingerprints a folder. Blocks while the folder is scanned (40000 entries, depth 96,
    /// 30 seconds). Throws `KeltoFailure` with one sentence, the scan's `StorageScanError`, or
    /// `CancellationError` when the token is set while the entries are fingerprinted.
    ///
    /// The digest is the SHA-256 of one line per scanned entry, in byte order of the entries'
    /// paths (the folder itself first):
    /// `<bytes of relative path>:<relative path>|<device>|<inode>|<mode>|<size>|<mtime s>|<mtime ns>|`
    /// `<ctime s>|<ctime ns>\n` in decimal, from a fresh `lstat` of each entry, with the relative path
    /// empty and the status-change time written as 0|0 for the folder itself. So renaming or moving the
    /// folder leaves the digest as it is, while any change of what lies inside alters it.
    static KeltoTree capture(const Url& url, const StorageCancellation& cancellation,
                             const KeltoProbe& probe = KeltoProbe());

    /// Fingerprints one regular file without hashing. Throws `KeltoFailure`.
    static KeltoTree file(const Url& url, const KeltoStampReader& readStamp = &KeltoStamp::read);

    /// The protected-data rule for one entry: its lower-cased path extension names a model,
    /// key, certificate, recording or media format, or its lower-cased name is ".ssh",
    /// "keychains", "recordings" or "models".
    static bool isProtectedData(const Url& url);

    friend bool operator==(const KeltoTree&, const KeltoTree&) = default;
};

} // namespace ostrel
