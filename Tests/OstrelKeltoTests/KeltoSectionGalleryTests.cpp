// Renders every panel of the Uninstall, queue and History sections, light and dark, at the main
// window's minimum size and a large one, into gallery/ in the build folder.

#include "History/KeltoHistoryItems.hpp"
#include "History/KeltoHistoryMotion.hpp"
#include "History/KeltoHistoryView.hpp"
#include "KeltoModelHarness.hpp"
#include "KeltoMotionFixtures.hpp"
#include "KeltoSectionFixtures.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "OstrelUI/Symbols.hpp"
#include "OstrelUI/WindowChrome.hpp"
#include "TestSupport/Gallery.hpp"
#include "Uninstall/KeltoAppDetail.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"
#include "Uninstall/KeltoQueueView.hpp"
#include "Uninstall/KeltoUninstallList.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <thread>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::FakeExecuteCall;
using testing::FakeGate;
using testing::FakeKeltoService;
using testing::fakeRecord;
using testing::fakeReview;
using testing::galleryLarge;
using testing::galleryMinimum;
using testing::ModelHarness;

/// The application's canvas behind a section: the canvas colour with the accent's glow at the top
/// leading corner.
WindowCanvas* onCanvas(QWidget* section) {
    // The painter callback gets the widget it draws on, and both colours are resolved against that
    // widget, so one canvas serves the light and the dark picture.
    return ostrelWindowCanvas(section, [](QPainter& painter, const QRect& rect, const QWidget& widget) {
        painter.fillRect(rect, ThemeColor::rgb(0xF2F8F7, 0x071110).resolve(&widget));
        // The glow fades to nothing 580 pixels from the corner. A gradient carries its last colour
        // on past its radius, so filling the whole rectangle leaves the plain canvas colour beyond
        // that distance.
        QRadialGradient glow(rect.topLeft(), 580);
        glow.setColorAt(0, KeltoPalette::accent().opacity(0.075).resolve(&widget));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(rect, glow);
    });
}

/// Gives `list` the focus as a Tab would, in its shown and active window.
void focusFromKeyboard(QWidget* window, QWidget* list) {
    // Order matters: Qt gives a widget the real focus only in an active window, and until then
    // merely remembers the request. The Tab reason lets the list tell this focus from one given by
    // a click.
    window->show();
    QApplication::setActiveWindow(window);
    list->setFocus(Qt::TabFocusReason);
}

// Renders one state of a window twice. The suffix keeps the two sizes apart, so a caller needs a
// new name for each state and not for each size.
void renderAtBothSizes(QWidget* window, const QString& name) {
    testing::renderBothToGallery(window, name + "-minimum", galleryMinimum);
    testing::renderBothToGallery(window, name + "-large", galleryLarge);
}

// Shared state of the gallery tests. The views take references or raw pointers into `h` and
// `icons`; the windows are locals of the test bodies, so they are destroyed before these members.
struct SectionGallery : ::testing::Test {
    std::unique_ptr<KeltoIconCache> icons = testing::plainIcons();
    ModelHarness h;
    std::shared_ptr<testing::FakeFileViewer> viewer = std::make_shared<testing::FakeFileViewer>();

    // Runs after the test body, so a symbol name that went unrecognised while the panels were
    // built or painted fails that test, even though its pictures were written.
    void TearDown() override { EXPECT_TRUE(unknownSymbolRequests().empty()); }

    // Sets only what the service will answer. The model learns of it when a test makes it ask, by
    // showing the section or calling `findApps`, and then settles.
    void catalog(std::vector<KeltoApplication> apps, std::vector<KeltoAppShortcut> shortcuts = {},
                 std::vector<KeltoInventoryIssue> issues = {}) {
        KeltoCatalog found;
        found.applications = std::move(apps);
        found.shortcuts = std::move(shortcuts);
        found.issues = std::move(issues);
        h.service->onApplications(FakeKeltoService::returning(found));
    }
    // The canvas becomes the view's ancestor and thereby its owner, so the one pointer returned
    // frees both. Tests get the view back with `findChild`.
    std::unique_ptr<WindowCanvas> history() {
        return std::unique_ptr<WindowCanvas>(onCanvas(new KeltoHistoryView(
            *h.model, {viewer, Url::file("/home/user/.local/share/Trash/files"), {}}, {})));
    }
};

/// One record in every state, with a long name, a message that wraps and a long original location.
std::vector<KeltoRecord> galleryRecords() {
    // The order is part of the contract: the tests reach in by index, using record 1 as the staged
    // one that can be restored and record 2 as the failed one to expand.
    std::vector<KeltoRecord> records = {
        testing::journalRecord("com.example.notes", KeltoRecordState::trashed, 48'200'000),
        testing::journalRecord("com.example.editor", KeltoRecordState::staged, 1'200'000,
                               "The item stays in staging; restore it or move it to the Trash yourself."),
        testing::journalRecord("com.example.player", KeltoRecordState::failed, 0,
                               "The item changed after review. Original retained."),
        testing::journalRecord("com.example.mail", KeltoRecordState::restored, 920'000),
        testing::journalRecord(
            "com.example.sync", KeltoRecordState::needsAttention, 3'000'000'000,
            "The item is in staging and its Trash move could not be confirmed. Reveal it in "
            "Finder to inspect it before restoring."),
        testing::journalRecord("com.example.prep", KeltoRecordState::prepared, 512),
    };
    // Replaced after the record is built because `journalRecord` uses its name for the paths too.
    // Here only the shown name grows; the staged path still ends in `com.example.notes`.
    records[0].appName = "Notes with a very long application name that has to be cut short somewhere";
    records[2].originalURL =
        Url::file("/home/user/Library/Application Support/com.example.player/Some/Deeply/Nested/Folder/With/"
                  "A/Path/That/Runs/Longer/Than/One/Line/Of/The/Card/Can/Hold/cache.db");
    return records;
}

// One window passes through three journals: none, six records and 2000. The empty picture has to
// come first, before a journal is given to the service.
TEST_F(SectionGallery, History) {
    auto window = history();
    renderAtBothSizes(window.get(), "history-empty");

    const std::vector<KeltoRecord> records = galleryRecords();
    // Setting the journal changes the service alone; `loadHistory` makes the model read it, and
    // settling lets the result reach the view before the row is expanded.
    h.service->setJournal(records);
    h.model->loadHistory();
    h.settle();
    auto* view = window->findChild<KeltoHistoryView*>();
    {
        // Holds for this block only. Without it the row would open over time and the picture could
        // catch it partly open.
        testing::MotionSetting still(true);
        view->setExpanded(records[2].id, true);
    }
    renderAtBothSizes(window.get(), "history-records");

    // The six states repeat, so 2000 records make 333 full rounds plus a trashed and a staged one.
    // Sizes climb from 1,000 bytes to 1000 + 1999 × 7919 = 15,831,081.
    h.service->setJournal(testing::longJournal(2000));
    h.model->loadHistory();
    h.settle();
    renderAtBothSizes(window.get(), "history-2000");
}

// Drives one row from the keyboard. Motion is left on here, unlike in the list and queue tests,
// because the disclosure's animation is itself photographed.
TEST_F(SectionGallery, HistoryFromTheKeyboard) {
    auto window = history();
    const std::vector<KeltoRecord> records = galleryRecords();
    h.service->setJournal(records);
    h.model->loadHistory();
    h.settle();
    window->resize(galleryMinimum);
    window->show();
    // Key handling and focus need a window that is really on screen, so the test stops here if it
    // never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    auto* view = window->findChild<KeltoHistoryView*>();
    RowList* list = view->list();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down); // the staged record, which can be restored
    testing::renderBothToGallery(window.get(), "history-focus-row", galleryMinimum);
    // The first Tab moves from the row to its control 0, the disclosure, and the second to control
    // 1, the restore button. The assertion keeps the picture from being saved under the wrong name
    // if that order changes.
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(list->focusedControl(), 1);
    testing::renderBothToGallery(window.get(), "history-focus-restore", galleryMinimum);

    // The disclosure, pressed: a frame of the row a quarter of the way through its time.
    QTest::keyClick(list, Qt::Key_Backtab);
    // Space presses the disclosure that Backtab returned to, which starts the animation looked up
    // next by the record's id.
    QTest::keyClick(list, Qt::Key_Space);
    QVariantAnimation* motion = view->items().motion().animation(records[1].id);
    ASSERT_NE(motion, nullptr);
    // Paused first, so that time spent rendering cannot move the row on; the frame is then set by
    // hand to a quarter of the duration.
    motion->pause();
    motion->setCurrentTime(KeltoHistoryMotion::durationMs / 4);
    testing::renderBothToGallery(window.get(), "history-opening", galleryMinimum);
    // Moving the time to the end puts the row at its final height and also stops the animation, so
    // `motion` is not touched after this. The focus is still on the disclosure.
    motion->setCurrentTime(KeltoHistoryMotion::durationMs);
    testing::renderBothToGallery(window.get(), "history-focus-disclosure", galleryMinimum);
}

// Takes one list through its states in turn: empty, a handful of varied rows, keyboard focus,
// issues, a search without matches, and 500 rows. Each stage undoes what would show in the next
// one.
TEST_F(SectionGallery, UninstallList) {
    const testing::MotionSetting still(true); // the pictures show where the fades end
    auto window = std::unique_ptr<WindowCanvas>(onCanvas(new KeltoUninstallList(*h.model, icons.get())));
    auto* list = window->findChild<KeltoUninstallList*>();
    // The empty answer must be in place before the section is shown, since showing it is what
    // first makes the model ask for applications.
    catalog({});
    h.model->show(KeltoSection::uninstall);
    h.settle();
    renderAtBothSizes(window.get(), "uninstall-empty");

    KeltoApplication running = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas", 1);
    running.running = true;
    KeltoApplication safari = fakeApplication("/Applications/Safari.app", "Safari", "com.apple.Safari", 2);
    safari.version = "18.1";
    KeltoApplication measuring = fakeApplication("/Applications/Blender.app", "Blender", "org.blender", 3);
    KeltoApplication unknown = fakeApplication("/Applications/Cinder.app", "Cinder", "com.example.cinder", 4);
    unknown.version = "—";
    KeltoApplication longName =
        fakeApplication("/Applications/Long.app",
                        "An Application Whose Name Goes On And On Past Any Reasonable Width For A Row",
                        "com.example.long", 5);
    // Sizes are keyed by URL and set before `findApps` runs. Blender and Cinder get no entry, so
    // the picture also has rows for which no size was supplied.
    h.measured.insert_or_assign(running.url, KeltoSizeEstimate(412'000'000, true));
    h.measured.insert_or_assign(safari.url, KeltoSizeEstimate(25'300'000, true));
    h.measured.insert_or_assign(longName.url, KeltoSizeEstimate(7'100'000'000, false));
    // Besides the applications, the two shortcuts fill the group expanded below, and the two
    // issues fill the panel rendered later.
    catalog({running, safari, measuring, unknown, longName},
            {{Url::file("/Applications/Hollow Knight.app"), "Steam"},
             {Url::file("/Applications/Celeste.app"), "Epic"}},
            {{Url::file("/Applications/Broken.app"), "Its property list cannot be read."},
             {Url::file("/Applications/Odd.app"), "Its bundle identifier is not valid."}});
    h.model->findApps();
    h.settle();
    // Selects the running application, so that the picture holds a selected row beside unselected
    // ones.
    h.model->toggleAppURL(running.url);
    ModelHarness::deliver();
    list->items().setShortcutsExpanded(*h.model, true);
    renderAtBothSizes(window.get(), "uninstall-list");

    // The keyboard on the running application's row, then on the next row's details button.
    focusFromKeyboard(window.get(), list->list());
    QTest::keyClick(list->list(), Qt::Key_Down);
    renderAtBothSizes(window.get(), "uninstall-list-focus");
    // Down goes to the next application, and two Tabs then step through that row's controls to the
    // details button.
    QTest::keyClick(list->list(), Qt::Key_Down);
    QTest::keyClick(list->list(), Qt::Key_Tab);
    QTest::keyClick(list->list(), Qt::Key_Tab);
    renderAtBothSizes(window.get(), "uninstall-list-focus-details");
    // This path depends on the group being expanded with exactly two shortcuts: End lands on the
    // second, Up on the first, Up again on the group's row, and Right enters its disclosure.
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_Right}) {
        QTest::keyClick(list->list(), key); // the shortcut group's disclosure
    }
    renderAtBothSizes(window.get(), "uninstall-list-focus-group");
    // Takes the focus mark away, so that it does not appear in the later pictures.
    list->list()->clearFocus();

    list->showIssues();
    testing::settle();
    // The picture is taken of a separate panel on its own canvas, filled from the model's issues,
    // which fixes its size and background independently of the popover opened above.
    auto panelWindow = std::unique_ptr<WindowCanvas>(onCanvas(new KeltoInventoryIssuesPanel));
    panelWindow->findChild<KeltoInventoryIssuesPanel*>()->setIssues(h.model->inventoryIssues());
    testing::renderBothToGallery(panelWindow.get(), "uninstall-issues-popover", QSize(460, 360));
    // The popover may already be gone, hence the check; if present it is closed before the list is
    // rendered again.
    if (list->issuesPopover() != nullptr) {
        list->issuesPopover()->close();
    }

    // No name in the catalog contains this text. It is cleared again afterwards, because a filter
    // left in place would hide the 500 applications too.
    list->searchField()->setText("zzz");
    ModelHarness::deliver();
    renderAtBothSizes(window.get(), "uninstall-no-results");
    list->searchField()->clear();
    ModelHarness::deliver();
    h.settle();

    const std::vector<KeltoApplication> many = testing::manyApplications(500);
    for (std::size_t at = 0; at < many.size(); ++at) {
        // Sizes grow with the index, up to 1,000,000 + 499 × 3,217,111 = 1,606,338,389 bytes.
        // Every fifth estimate, 100 of the 500, has its flag false. The names are distinct, so no
        // entry overwrites another of the 500.
        h.measured.insert_or_assign(many[at].url, KeltoSizeEstimate(1'000'000 + at * 3'217'111, at % 5 != 0));
    }
    catalog(many);
    h.model->findApps();
    h.settle();
    // Puts the rows in order of falling size, roughly the reverse of the order in which they were
    // made; the largest size belongs to index 499, "App 8823".
    h.model->setApplicationSort(KeltoApplicationSort::sizeDescending);
    ModelHarness::deliver();
    renderAtBothSizes(window.get(), "uninstall-500");
}

// Photographs the queue while it is halted inside the second application's review, then again once
// finished. The service's answers are set in queue order: Atlas is trashed, Blender's execution
// fails, and Cinder's review itself fails, so no execution is set for it.
TEST_F(SectionGallery, UninstallQueue) {
    const testing::MotionSetting still(true); // the pictures show the counts the queue ends at
    const KeltoApplication a = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.a", 1);
    const KeltoApplication b = fakeApplication("/Applications/Blender.app", "Blender", "com.example.b", 2);
    const KeltoApplication c = fakeApplication("/Applications/Cinder.app", "Cinder", "com.example.c", 3);
    const KeltoApplication d = fakeApplication("/Applications/Drift.app", "Drift", "com.example.d", 4);
    catalog({a, b, c, d});
    h.model->show(KeltoSection::uninstall);
    h.settle();
    for (const KeltoApplication& app : {a, b, c, d}) {
        h.model->toggleAppURL(app.url);
    }
    const KeltoReview first = fakeReview("Uninstall Atlas", {fakeBundleItem(a)});
    h.service->onReviewUninstall(FakeKeltoService::returning(first));
    h.service->onExecute([first](const FakeExecuteCall&, const StorageCancellation&) {
        return std::vector<KeltoRecord>{fakeRecord(first.items[0], KeltoRecordState::trashed)};
    });
    FakeGate gate;
    const KeltoReview second = fakeReview("Uninstall Blender", {fakeBundleItem(b)});
    // Blocks the thread that runs the review until the gate opens. `gate` and `second` are
    // captured by reference, which holds because the worker is joined before either goes out of
    // scope.
    h.service->onReviewUninstall([&](auto&&...) {
        gate.wait();
        return second;
    });
    h.service->onExecute([second](const FakeExecuteCall&, const StorageCancellation&) {
        return std::vector<KeltoRecord>{
            fakeRecord(second.items[0], KeltoRecordState::failed, "The app is in use. Original retained.")};
    });
    h.service->onReviewUninstall(
        FakeKeltoService::failing<KeltoReview>("The app changed after it was selected. Select it again."));

    h.model->startUninstallQueue(true);
    ModelHarness::deliver();
    auto window = std::unique_ptr<WindowCanvas>(onCanvas(new KeltoQueueView(*h.model, icons.get())));
    // The queued work runs on a second thread because the gate blocks it; this thread has to stay
    // free to deliver events and paint, as widgets may be used only here.
    std::thread worker([&] { h.actions->runAll(); });
    // Once the gate is reached, Atlas has been dealt with and Blender is under review, which is
    // the moment the picture needs.
    while (!gate.reached()) {
        std::this_thread::yield();
    }
    // Delivers repeatedly, since handling one update can post another. `h.settle()` waits until
    // after the join, while the worker is still inside `h.actions`.
    for (int turn = 0; turn < 20; ++turn) {
        ModelHarness::deliver();
    }
    renderAtBothSizes(window.get(), "queue-running");
    gate.open();
    // Joined before the assertion below, which returns from the test on failure: destroying a
    // thread that is still joinable would end the whole program.
    worker.join();
    h.settle();
    ASSERT_TRUE(h.model->queueFinished());
    renderAtBothSizes(window.get(), "queue-finished");

    // The keyboard on the second row's result button.
    auto* queue = window->findChild<KeltoQueueView*>();
    focusFromKeyboard(window.get(), queue->list());
    QTest::keyClick(queue->list(), Qt::Key_Down);
    QTest::keyClick(queue->list(), Qt::Key_Right);
    renderAtBothSizes(window.get(), "queue-focus");
    queue->list()->clearFocus();

    auto* view = window->findChild<KeltoQueueView*>();
    // Entry 1 is Blender, whose failed record carries a message for the popover to show.
    view->showInfo(h.model->uninstallQueue()[1]);
    testing::settle();
    ASSERT_NE(view->infoPopover(), nullptr);
    testing::renderBothToGallery(view->infoPopover(), "queue-result-popover",
                                 view->infoPopover()->sizeHint());
}

// Shows one application's review twice: as it opens, and with the application selected and
// personal data included.
TEST_F(SectionGallery, ApplicationDetail) {
    const KeltoApplication app = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas");
    catalog({app});
    h.model->show(KeltoSection::uninstall);
    h.settle();
    auto window = std::unique_ptr<WindowCanvas>(onCanvas(new KeltoAppDetail(*h.model, viewer)));
    auto* detail = window->findChild<KeltoAppDetail*>();
    // Builds an item below the user's Library that is tied to `app`; the kind matters later, when
    // personal data is switched on.
    auto related = [&](const std::string& name, KeltoCategory category, KeltoDataKind kind,
                       std::uint64_t bytes) {
        KeltoCandidate item = testing::fakeItem("/home/user/Library/" + name, category, bytes, kind, app);
        return item;
    };
    // The one item that cannot be chosen: its ownership, its reason and the cleared `selectable`
    // are set together, so the row can say why.
    KeltoCandidate shared = related("Group Containers/group.example.shared", KeltoCategory::groupContainer,
                                    KeltoDataKind::application, 52'000'000);
    shared.selectable = false;
    shared.ownership = KeltoOwnership::shared;
    shared.reason = "Shared with another app";
    // The bundle comes with a message asking to close the app, so the opened review shows a notice
    // along with its four related items.
    h.openUninstall(
        app,
        {related("Caches/com.example.atlas", KeltoCategory::cache, KeltoDataKind::generated, 180'000'000),
         related("Preferences/com.example.atlas.plist", KeltoCategory::preferences, KeltoDataKind::settings,
                 4'000),
         related("Application Support/Atlas", KeltoCategory::support, KeltoDataKind::personal, 930'000'000),
         shared},
        fakeBundleItem(app, 412'000'000, std::string("Close this app and its helpers, then analyze again.")));
    renderAtBothSizes(window.get(), "app-detail-open");

    h.model->toggleAppURL(app.url);
    // Concerns the item of personal kind, the 930 MB support folder, which the first picture shows
    // before this option is set.
    h.model->setIncludePersonalData(true);
    ModelHarness::deliver();
    // Clicked only after delivery, so the button belongs to the updated view. `click()` emits its
    // signal within the call, and rendering follows directly.
    detail->keptToggle()->click();
    renderAtBothSizes(window.get(), "app-detail-selected");
}

} // namespace
} // namespace ostrel
