#pragma once

#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <functional>

namespace ostrel {

/// Reads the stamp of one entry; `KeltoStamp::read` unless a test substitutes it.
using KeltoStampReader = std::function<KeltoStamp(const Url&)>;

/// The file-system reads of a fingerprint or a size measurement: the stamp reader and the scanner.
/// The defaults read the real file system (an empty reader too); tests substitute them to reach
/// states that Linux cannot produce (cloud-only entries, negative sizes) and changes between two
/// reads. A fingerprint calls the reader from several threads at once.
struct KeltoProbe {
    KeltoStampReader readStamp = &KeltoStamp::read;
    StorageScanner scanner;
};

} // namespace ostrel
