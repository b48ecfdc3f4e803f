/*
 * Tables of hand-made nodes, row counts and selections are fed to the functions that produce the
 * file list's wording, and each result is compared with the exact text. Nothing here scans a disk
 * or opens a window, since the functions take plain values and return strings, flags or ids. A
 * node's symbol, hint and size text are checked next to its spoken description, because the
 * description repeats the hint and size and must stay in step with them. The later tests cover
 * paging, keyboard movement, and issue and state texts.
 */
#include "StorageFileRows.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Allocated bytes are twice the logical ones, so a function that reads the wrong metric gives a
// different text: the default 1500 reads "2 KB" logical and "3 KB" allocated. Doubling UINT64_MAX
// wraps around, which does no harm here because that node is only read with the logical metric.
StorageNode node(StorageKind kind, std::uint64_t bytes = 1500, bool complete = true) {
    StorageNode made;
    made.kind = kind;
    made.logicalBytes = bytes;
    made.allocatedBytes = bytes * 2;
    made.complete = complete;
    return made;
}

// Each node is checked four ways, so a change to one wording shows whether the others still agree
// with it.
TEST(StorageFileRows, SymbolsHintsSizesAndWhatAReaderHears) {
    struct Case {
        StorageNode node;
        const char* symbol;
        std::optional<QString> hint;
        const char* size;
        const char* description;
    };
    StorageNode cloudFolder = node(StorageKind::directory);
    cloudFolder.cloudOnly = true;
    StorageNode cloudFile = node(StorageKind::file);
    cloudFile.cloudOnly = true;
    StorageNode hardLink = node(StorageKind::file, 0);
    hardLink.countedElsewhere = true;
    // Only the hint is overridden: the expected symbol for this node is still "icloud", so symbol
    // and hint follow separate orders of precedence.
    hardLink.cloudOnly = true; // counted elsewhere wins
    // Sizes use decimal units: 1234567 bytes read "1.2 MB", not the 1.18 that a divisor of 1024
    // squared would give. An incomplete node has its usual hint replaced by "Incomplete", so the
    // description must name the kind itself: the link goes from "Link · not followed, 12 bytes" to
    // "Link, Incomplete, At least 12 bytes". The sign "≥" is for the eye, and the description
    // spells it out. An unavailable node ignores its byte count, here 999999.
    const Case cases[] = {
        {node(StorageKind::directory), "folder.fill", std::nullopt, "2 KB", "Folder, 2 KB"},
        {cloudFolder, "icloud", QStringLiteral("Cloud metadata only"), "2 KB",
         "Folder, Cloud metadata only, 2 KB"},
        // The hints of a package and a link name the kind, so it is not said twice.
        {node(StorageKind::package), "app.fill", QStringLiteral("Package"), "2 KB", "Package, 2 KB"},
        {node(StorageKind::symbolicLink, 12), "link", QStringLiteral("Link · not followed"), "12 bytes",
         "Link · not followed, 12 bytes"},
        {node(StorageKind::unavailable, 999999), "questionmark.folder", std::nullopt, "—",
         "Unavailable, Size unknown"},
        {node(StorageKind::file, 1234567), "doc", std::nullopt, "1.2 MB", "File, 1.2 MB"},
        {node(StorageKind::other, 1), "doc", std::nullopt, "1 byte", "File, 1 byte"},
        {cloudFile, "icloud", QStringLiteral("Cloud metadata only"), "2 KB",
         "File, Cloud metadata only, 2 KB"},
        {hardLink, "icloud", QStringLiteral("Hard link · counted elsewhere"), "Zero KB",
         "File, Hard link · counted elsewhere, Zero KB"},
        {node(StorageKind::directory, 4'560'000'000, false), "folder.fill", QStringLiteral("Incomplete"),
         "≥ 4.56 GB", "Folder, Incomplete, At least 4.56 GB"},
        {node(StorageKind::package, 10, false), "app.fill", QStringLiteral("Incomplete"), "≥ 10 bytes",
         "Package, Incomplete, At least 10 bytes"},
        {node(StorageKind::symbolicLink, 12, false), "link", QStringLiteral("Incomplete"), "≥ 12 bytes",
         "Link, Incomplete, At least 12 bytes"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(StorageFileRows::symbol(entry.node), entry.symbol);
        // The comparison is between optionals, so a missing hint and an empty one count as
        // different results.
        EXPECT_EQ(StorageFileRows::hint(entry.node), entry.hint) << entry.symbol;
        EXPECT_EQ(StorageFileRows::sizeText(entry.node, StorageMetric::logical).toStdString(), entry.size);
        EXPECT_EQ(StorageFileRows::description(entry.node, StorageMetric::logical).toStdString(),
                  entry.description);
    }
    // The same node under the other metric: 1500 logical bytes are 3000 allocated, hence "3 KB" in
    // both the description and the size text.
    EXPECT_EQ(
        StorageFileRows::description(node(StorageKind::file, 1500), StorageMetric::allocated).toStdString(),
        "File, 3 KB");
    EXPECT_EQ(
        StorageFileRows::sizeText(node(StorageKind::file, 1500), StorageMetric::allocated).toStdString(),
        "3 KB");
    // Above the largest signed 64-bit value the count reads as that value.
    EXPECT_EQ(
        StorageFileRows::sizeText(node(StorageKind::file, UINT64_MAX), StorageMetric::logical).toStdString(),
        "9.22 EB");
}

// Offsets count from zero while the text counts from one: offset 500 with one row shown reads
// "501–501 of 501".
TEST(StorageFileRows, CountsAndPaging) {
    struct Case {
        bool largeFiles;
        std::int64_t shown, offset, rowCount;
        const char* text;
        bool paging, back, forward;
    };
    // A folder of 500 rows fits on one page and gets a plain count, and one row more switches to a
    // range with paging. The list of largest files gets no paging even with 9000 rows, and its
    // text gives the number shown, not the total.
    const Case cases[] = {
        {false, 500, 0, 500, "500 items", false, false, false},
        {false, 500, 0, 501, "1–500 of 501", true, false, true},
        {false, 1, 500, 501, "501–501 of 501", true, true, false},
        {false, 500, 1000, 12345, "1001–1500 of 12,345", true, true, true},
        {false, 0, 0, 0, "0 items", false, false, false},
        {false, 3, 0, 3, "3 items", false, false, false},
        {true, 0, 0, 0, "Largest 0", false, false, false},
        {true, 100, 0, 9000, "Largest 100", false, false, true},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(StorageFileRows::countText(entry.largeFiles, entry.shown, entry.offset, entry.rowCount)
                      .toStdString(),
                  entry.text);
        EXPECT_EQ(StorageFileRows::showsPaging(entry.largeFiles, entry.rowCount), entry.paging) << entry.text;
        // The back and forward columns matter only where paging is shown, so they are compared for
        // those rows alone.
        if (entry.paging) {
            EXPECT_EQ(StorageFileRows::canPageBack(entry.offset), entry.back) << entry.text;
            EXPECT_EQ(StorageFileRows::canPageForward(entry.offset, entry.shown, entry.rowCount),
                      entry.forward)
                << entry.text;
        }
    }
    EXPECT_EQ(StorageFileRows::emptyText(true).toStdString(), "No files with known size");
    EXPECT_EQ(StorageFileRows::emptyText(false).toStdString(), "No items in this folder");
}

TEST(StorageFileRows, ArrowKeysMoveWithinTheShownList) {
    // Only the ids are set. They start at 10 so that an id cannot be mistaken for a position in
    // the list.
    std::vector<StorageNode> shown(3);
    for (int i = 0; i < 3; ++i) {
        shown[static_cast<std::size_t>(i)].id = 10 + i;
    }
    struct Case {
        std::optional<std::int64_t> selected;
        std::int64_t delta;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {std::nullopt, 1, 10}, {std::nullopt, -1, 12}, // no selection: first going down, last going up
        {77, 1, 10},           {77, -1, 12},           // a selection outside the list, as from the chart
        {10, 1, 11},           {11, -1, 10},           {12, 1, 12}, {10, -1, 10}, // clamped at both ends
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(StorageFileRows::moveSelection(shown, entry.selected, entry.delta), entry.expected);
    }
    // With no rows there is nothing to clamp to, so the result is empty even though an id was
    // passed in.
    EXPECT_EQ(StorageFileRows::moveSelection({}, 10, 1), std::nullopt);
}

TEST(StorageFileRows, ReasonAndStateTexts) {
    EXPECT_EQ(storageIssueReasonText(StorageIssueReason::permission).toStdString(), "Access not granted");
    EXPECT_EQ(storageIssueReasonText(StorageIssueReason::otherVolume).toStdString(),
              "Different volume · scan it separately");
    EXPECT_EQ(storageIssueReasonText(StorageIssueReason::invalidName).toStdString(),
              "Unsupported filename encoding");
    EXPECT_EQ(storageStateText(StorageScanState::partial), QStringLiteral("Partial results"));
    EXPECT_EQ(storageStateText(StorageScanState::cancelled), QStringLiteral("Canceled · partial results"));
    EXPECT_EQ(storageStateText(StorageScanState::limited), QStringLiteral("Scan limit reached"));
    // A complete scan has no state text at all, so a caller must handle the empty optional.
    EXPECT_EQ(storageStateText(StorageScanState::complete), std::nullopt);
}

} // namespace
} // namespace ostrel
