/*
 * Measures one file or folder, refusing links, and answers with an unknown size when the result
 * could belong to something else. The item is stamped before and after the measuring, through the
 * probe's reader if it has one, and the two stamps must agree.
 */
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoPresentation.hpp"

namespace ostrel {

KeltoSizeEstimate KeltoSizeEstimate::measure(const Url& url, const StorageScanOptions& options,
                                             const StorageCancellation& cancellation,
                                             const KeltoProbe& probe) {
    if (cancellation.isCancelled() || !keltoUnlinked(url)) {
        return unknown();
    }
    const KeltoStampReader& readStamp = probe.readStamp;
    auto read = [&readStamp](const Url& at) { return readStamp ? readStamp(at) : KeltoStamp::read(at); };
    try {
        const KeltoStamp first = read(url);
        if (first.isLink() || first.isDataless()) {
            return unknown();
        }
        if (first.isDirectory()) {
            const StorageInventory inventory =
                probe.scanner.scan(url, StorageIdentity{first.device, first.inode}, options, cancellation);
            if (cancellation.isCancelled() || inventory.state == StorageScanState::cancelled ||
                !keltoUnlinked(url)) {
                return unknown();
            }
            // A folder needs only the same identity as before, while a regular file below must
            // match in its whole stamp.
            const KeltoStamp again = read(url);
            if (!again.sameIdentity(first)) {
                return unknown();
            }
            // A partial scan still gives its byte count, but marked as not complete.
            const StorageNode& root = inventory.root();
            return KeltoSizeEstimate(root.logicalBytes,
                                     root.complete && inventory.state == StorageScanState::complete);
        }
        if (first.isRegular()) {
            const KeltoStamp again = read(url);
            if (again != first) {
                return unknown();
            }
            // A negative size counts as 0, since the cast would turn -1 into 18446744073709551615.
            return KeltoSizeEstimate(first.size < 0 ? 0 : static_cast<std::uint64_t>(first.size), true);
        }
        return unknown();
    } catch (const std::exception&) {
        // A stamp that cannot be read and a refused scan are unknown sizes, never errors.
        return unknown();
    }
}

} // namespace ostrel
