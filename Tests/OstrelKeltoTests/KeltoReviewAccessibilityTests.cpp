// The Clean Up review through assistive technology: rows named by what they show, with their check
// state and actions; tiles read as one element with their numbers; every text of the details.

#include "CleanUp/KeltoReviewAccessibility.hpp"
#include "KeltoReviewFixture.hpp"
#include "Look/KeltoPalette.hpp"
#include "Root/KeltoActionBar.hpp"
#include "TestSupport/Gallery.hpp"

#include <QPushButton>
#include <QToolButton>

namespace ostrel {
namespace {

using namespace ostrel::testing;

struct ReviewAccessibilityTest : ReviewTest {};

// The same hint is expected on each tile, whatever its numbers.
const QString tileHint = QStringLiteral("Logical file size, not reclaimed disk space. A lower bound or "
                                        "unavailable size is shown when analysis is incomplete.");

// Opens a review with one item of each sort and compares what a screen reader gets with what the
// row shows. The name joins category, application and item; the description holds the state, then
// the reason if the item is kept, then the size.
TEST_F(ReviewAccessibilityTest, RowsReadAsWhatTheyShow) {
    KeltoCandidate other =
        fakeItem("/home/user/Library/Caches/org.example.player", KeltoCategory::cache, 5000);
    other.appName = "Player";
    other.sizeKnown = false; // measured after the review arrives
    h.measured.insert_or_assign(other.url, KeltoSizeEstimate(7000, true));
    KeltoCandidate overlapping = fakeItem("/home/user/Library/Logs/com.example.a", KeltoCategory::log, 300);
    // The reason is not read out as stored: "Overlapping paths" becomes "Overlaps other listed
    // data · kept".
    overlapping.selectable = false;
    overlapping.reason = "Overlapping paths";
    h.openCleanup({a, other, personal, kept, overlapping}, false, false);
    struct Case {
        const KeltoCandidate& item;
        const char* name;
        QString description;
    };
    const Case cases[] = {
        {a, "Cache, Example, com.example.a", keltoSizeText(KeltoSizeEstimate(4000, true))},
        {other, "Cache, Player, org.example.player", "Calculating…"},
        {personal, "App files, Example, Example", "Optional, " + keltoSizeText(KeltoSizeEstimate(100, true))},
        {kept, "Shared app data, Example, group.com.example.shared",
         "Kept, Shared with other apps, " + keltoSizeText(KeltoSizeEstimate(2000, true))},
        {overlapping, "Logs, Example, com.example.a",
         "Kept, Overlaps other listed data · kept, " + keltoSizeText(KeltoSizeEstimate(300, true))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* item = accessible(row(c.item));
        ASSERT_NE(item, nullptr);
        // The role follows the item's own selectable flag: a row that can never be checked is a
        // plain list item, not a disabled check box.
        EXPECT_EQ(item->role(), c.item.selectable ? QAccessible::CheckBox : QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(item->text(QAccessible::Description).toStdString(), c.description.toStdString());
        EXPECT_EQ(item->state().checkable, c.item.selectable);
        // One child: the details button, named for the item.
        ASSERT_EQ(item->childCount(), 1);
        // Child, index and parent must agree with each other, or assistive technology loses its
        // way when it walks the tree.
        EXPECT_EQ(item->child(0)->object(), row(c.item)->detailsButton());
        EXPECT_EQ(item->indexOfChild(item->child(0)), 0);
        EXPECT_TRUE(item->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("Details for ")));
        EXPECT_EQ(item->child(0)->parent(), item);
    }

    // The description follows the row: a measured size, the personal-data switch.
    h.settle();
    EXPECT_EQ(accessible(row(other))->text(QAccessible::Description),
              keltoSizeText(KeltoSizeEstimate(7000, true)));
    // The switch changes the wording for a personal item from "Optional" to "Choose to include";
    // its size stays.
    h.model->setIncludePersonalData(true);
    h.deliver();
    EXPECT_EQ(accessible(row(personal))->text(QAccessible::Description),
              "Choose to include, " + keltoSizeText(KeltoSizeEstimate(100, true)));
}

TEST_F(ReviewAccessibilityTest, TheToggleActionChecksARowAndTheModelFollows) {
    open();
    // With a single application in the review its name is left out; with two, as in the test
    // above, the same row reads "Cache, Example, com.example.a".
    EXPECT_EQ(accessible(row(a))->text(QAccessible::Name), QStringLiteral("Cache, com.example.a")); // one app
    QAccessibleActionInterface* actions = accessible(row(a))->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(actions->actionNames().contains(keltoShowDetailsAction()));

    actions->doAction(QAccessibleActionInterface::toggleAction());
    // The model announces a change in a later turn, so the signal has to be delivered before the
    // row and the action bar are compared.
    h.deliver();
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    EXPECT_TRUE(accessible(row(a))->state().checked);
    EXPECT_EQ(h.root->actionBar()->moveButton()->text(), QStringLiteral("Move 1 to Trash"));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    h.deliver();
    EXPECT_TRUE(h.model->selected().empty());
    EXPECT_FALSE(accessible(row(a))->state().checked);
    // A change from elsewhere shows in the state too.
    h.model->setSelected({a.id});
    h.deliver();
    EXPECT_TRUE(accessible(row(a))->state().checked);

    // Rows that cannot be checked offer no toggle; the action does nothing there.
    for (const KeltoCandidate* item : {&personal, &kept}) {
        // The personal item is refused because personal data is not included, the kept one because
        // it stays in any case.
        QAccessibleActionInterface* other = accessible(row(*item))->actionInterface();
        EXPECT_FALSE(other->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        other->doAction(QAccessibleActionInterface::toggleAction());
        h.deliver();
        // The earlier check on the first item must survive, and nothing may join it.
        EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    }

    // Details are open to a row that cannot be checked, since the kept ones are where a user wants
    // the reason.
    accessible(row(kept))->actionInterface()->doAction(keltoShowDetailsAction());
    ASSERT_TRUE(h.root->itemDetails());
    EXPECT_EQ(h.root->itemDetails()->id, kept.id);
    h.root->detailsPopover()->hide();
}

// A tile is a single element without children, so its title and numbers are read together. The
// name carries both, the value the numbers alone.
TEST_F(ReviewAccessibilityTest, TilesReadAsOneElementWithTheirNumbers) {
    open();
    struct Case {
        KeltoDisposition disposition;
        QString title;
        QString numbers;
    };
    // The noun follows the count, "1 item" but "2 items". The personal and kept sizes match the
    // rows of the first test, 100 and 2000 bytes.
    const Case cases[] = {
        {KeltoDisposition::removable, "Can remove",
         "2 items, " + keltoSizeText(KeltoSizeEstimate(13000, true))},
        {KeltoDisposition::personal, "Personal data",
         "1 item, " + keltoSizeText(KeltoSizeEstimate(100, true))},
        {KeltoDisposition::kept, "Will be kept", "1 item, " + keltoSizeText(KeltoSizeEstimate(2000, true))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QAccessibleInterface* element = accessible(list().tile(c.disposition));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::StaticText);
        EXPECT_EQ(element->text(QAccessible::Name), c.title + ", " + c.numbers);
        EXPECT_EQ(element->text(QAccessible::Value), c.numbers);
        EXPECT_EQ(element->text(QAccessible::Description), tileHint);
        EXPECT_EQ(element->childCount(), 0);
    }
    // An empty review keeps its tiles, which then read zero items and a zero size.
    h.openCleanup({});
    EXPECT_EQ(accessible(list().tile(KeltoDisposition::kept))->text(QAccessible::Value),
              "0 items, " + keltoSizeText(KeltoSizeEstimate(0, true)));
}

/// Every name in an element's subtree.
void collectNames(QAccessibleInterface* element, QStringList& names) {
    // Parent first, then each child's subtree; an element without children ends the descent.
    names << element->text(QAccessible::Name);
    for (int index = 0; index < element->childCount(); ++index) {
        collectNames(element->child(index), names);
    }
}

TEST(KeltoItemDetailsAccessTests, EveryTextOfTheDetailsIsReachable) {
    KeltoCandidate item = fakeItem("/home/user/Library/Caches/com.example.editor");
    // Two entries in each list, so that a text built from several values is covered too.
    item.evidence = {"Exact bundle identifier", "Signed by the same team"};
    item.relatedApps = {"Editor", "Player"};
    KeltoItemDetails details(item, nullptr);
    details.show();
    settle();
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(&details), names);
    // Fixes the number of texts first: with an empty list the loop below would pass without
    // checking anything.
    ASSERT_EQ(details.texts().size(), 8);
    for (const QString& shown : details.texts()) {
        // The shown text must be the whole name of some element; a name that merely contains it
        // does not count, as QStringList::contains() compares complete strings.
        EXPECT_TRUE(names.contains(shown)) << shown.toStdString();
    }
    QAccessibleInterface* path =
        QAccessible::queryAccessibleInterface(details.findChild<QWidget*>(QStringLiteral("detailPath")));
    EXPECT_EQ(path->role(), QAccessible::StaticText);
    // The full path has to be in the name, even where the label might have too little room for it.
    EXPECT_EQ(path->text(QAccessible::Name), QStringLiteral("/home/user/Library/Caches/com.example.editor"));
    // Tells assistive technology that the path can be selected, for instance to copy it.
    EXPECT_TRUE(path->state().selectableText);
    EXPECT_EQ(path->childCount(), 0);
}

} // namespace
} // namespace ostrel
