/*
 * Tests derive from ReviewTest, call open() and then drive the window with press(), which sends
 * each key to whatever widget holds the application focus and delivers the model's changes before
 * it returns. SetUp() gets the window active first, since focusWidget() is null while no widget of
 * the application has the focus. The candidates are stored as members because row() finds a widget
 * by item id, so the same objects that filled the review serve as keys in the assertions.
 */
#pragma once

// A Clean Up review open in the main window, shown and active so that the keys go to its focus
// widget: two items that can be removed, one personal and one kept, and the rows that show them.

#include "CleanUp/KeltoCleanupViews.hpp"
#include "CleanUp/KeltoReviewComponents.hpp"
#include "KeltoRootHarness.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace ostrel::testing {

struct ReviewTest : ::testing::Test {
    RootHarness h;
    KeltoCandidate a = fakeItem("/home/user/Library/Caches/com.example.a", KeltoCategory::cache, 4000);
    KeltoCandidate b = fakeItem("/home/user/Library/Logs/com.example.b", KeltoCategory::log, 9000);
    KeltoCandidate personal = fakeItem("/home/user/Library/Application Support/Example",
                                       KeltoCategory::support, 100, KeltoDataKind::personal);
    KeltoCandidate kept = keptItem();

    static KeltoCandidate keptItem() {
        KeltoCandidate item = fakeItem("/home/user/Library/Group Containers/group.com.example.shared",
                                       KeltoCategory::groupContainer, 2000);
        item.selectable = false;
        item.ownership = KeltoOwnership::shared;
        return item;
    }

    void SetUp() override {
        h.root->show();
        h.root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.root.get()));
    }
    void open(bool incomplete = false) { h.openCleanup({a, b, personal, kept}, incomplete); }

    KeltoReviewList& list() const { return *h.root->reviewList(); }
    // Searches the list again on each call, so a review must be open; an item without a row gives
    // null.
    KeltoReviewItem* row(const KeltoCandidate& item) const {
        for (KeltoReviewItem* row : list().rows()) {
            if (row->item().id == item.id) {
                return row;
            }
        }
        return nullptr;
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A failed ASSERT leaves only press(), and the test that called it goes on.
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), static_cast<Qt::Key>(key), modifiers);
        ModelHarness::deliver();
    }
    static QAccessibleInterface* accessible(QObject* object) {
        return QAccessible::queryAccessibleInterface(object);
    }
};

} // namespace ostrel::testing
