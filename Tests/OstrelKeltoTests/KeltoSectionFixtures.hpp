#pragma once

// What the tests of the Uninstall, queue and History sections share: a file viewer that records
// its calls, clicks on a part of a list row, and journals and catalogs of any length.

#include "FakeKeltoService.hpp"
#include "Look/KeltoAppIcon.hpp"
#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/FileViewer.hpp"

#include <QAbstractItemView>
#include <QImage>
#include <QListView>
#include <QRectF>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::testing {

class FakeFileViewer final : public FileViewer {
public:
    std::vector<std::string> revealed; // paths selected in their folder
    std::vector<std::string> opened;   // folders opened
    void reveal(const Url& item) override { revealed.push_back(item.path()); }
    void showFolder(const Url& folder) override { opened.push_back(folder.path()); }
};

/// An icon cache that draws every bundle's icon at once, as a plain square, on the calling thread.
inline std::unique_ptr<KeltoIconCache> plainIcons() {
    return std::make_unique<KeltoIconCache>(std::make_shared<InlineExecutor>(), [](const Url&) {
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x5B, 0x8D, 0xEF));
        image.setDevicePixelRatio(2.0);
        return image;
    });
}

/// The rectangle of a row as the list lays it out, in viewport coordinates.
inline QRect rowRect(QListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0));
}

/// Clicks the centre of a part of a row (a rectangle the row's delegate reports).
inline void clickPart(QListView* list, const QRectF& part) {
    const QPoint at = part.center().toPoint();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

/// A journal record of an item below the test home.
inline KeltoRecord journalRecord(const std::string& name, KeltoRecordState state,
                                 std::uint64_t bytes = 2'000'000, const std::string& message = {}) {
    KeltoCandidate item = fakeItem("/home/user/Library/Caches/" + name, KeltoCategory::cache, bytes);
    item.appName = name;
    KeltoRecord record = fakeRecord(item, state, message);
    record.stagedURL = Url::file("/home/user/.state/Staging/" + name);
    record.created = Date::since1970(1736089440);
    return record;
}

/// A journal of `count` records in every state, newest first.
inline std::vector<KeltoRecord> longJournal(std::size_t count) {
    static const KeltoRecordState states[] = {KeltoRecordState::trashed, KeltoRecordState::staged,
                                              KeltoRecordState::failed,  KeltoRecordState::restored,
                                              KeltoRecordState::trashed, KeltoRecordState::needsAttention};
    std::vector<KeltoRecord> records;
    records.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        const KeltoRecordState state = states[at % std::size(states)];
        std::string message;
        if (state == KeltoRecordState::failed) {
            message = "The item changed after review. Original retained.";
        } else if (state == KeltoRecordState::needsAttention) {
            message =
                "The item is in staging and its Trash move could not be confirmed. Reveal it in Finder to "
                "inspect it before restoring.";
        } else if (state == KeltoRecordState::staged) {
            message = "The item stays in staging; restore it or move it to the Trash yourself.";
        }
        KeltoRecord record =
            journalRecord("com.example.app" + std::to_string(at), state, 1000 + at * 7919, message);
        record.appName = "Example App " + std::to_string(at % 37);
        records.push_back(record);
    }
    return records;
}

/// `count` applications with names in no particular order.
inline std::vector<KeltoApplication> manyApplications(std::size_t count) {
    std::vector<KeltoApplication> apps;
    apps.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        const std::string name = "App " + std::to_string((at * 7919) % 10007);
        KeltoApplication app = fakeApplication("/Applications/" + name + ".app", name,
                                               "com.example.app" + std::to_string(at), at + 1);
        app.version = std::to_string(1 + at % 9) + "." + std::to_string(at % 13);
        apps.push_back(app);
    }
    return apps;
}

} // namespace ostrel::testing
