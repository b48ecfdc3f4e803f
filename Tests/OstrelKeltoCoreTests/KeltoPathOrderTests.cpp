/*
 * Checks keltoPathOrder against a plain sort of whole path strings, and checks that KeltoCrew runs
 * a task on its helpers and its owner. TreeBuilder builds inventories in memory; randomTree uses
 * it for the broad comparison, and the refusal test damages small trees by hand. An order comes
 * back as node pointers inside an optional: pathsOf turns the pointers into strings for comparing,
 * and an empty optional means the nodes were refused.
 */
#include "Records/KeltoCrew.hpp"
#include "Records/KeltoPathOrder.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

/// An inventory as the scanner builds one: each node appended after its parent, which lists it.
class TreeBuilder {
public:
    // The root keeps the default id and parent of a node and sits at index 0, which is why callers
    // pass 0 to add something directly below it.
    explicit TreeBuilder(const std::string& root) {
        StorageNode node;
        node.url = Url::file(root);
        node.kind = StorageKind::directory;
        inventory.nodes.push_back(node);
    }

    // An id is the node's index in `nodes`, so `parent` must be an id that already exists; it is
    // not checked. In a new tree rooted at "/r", add(0, "a") returns 1 and gives "/r/a". The
    // parent is looked up by index each time because push_back may move every node.
    std::int64_t add(std::int64_t parent, const std::string& name) {
        StorageNode node;
        node.id = static_cast<std::int64_t>(inventory.nodes.size());
        node.parentID = parent;
        node.url = inventory.nodes[static_cast<std::size_t>(parent)].url.appending(name);
        inventory.nodes[static_cast<std::size_t>(parent)].children.push_back(node.id);
        inventory.nodes.push_back(node);
        return node.id;
    }

    StorageInventory inventory;
};

std::vector<std::string> pathsOf(const std::vector<const StorageNode*>& order) {
    std::vector<std::string> paths;
    for (const StorageNode* node : order) {
        paths.push_back(node->url.path());
    }
    return paths;
}

/// What sorting the whole paths by their bytes gives.
std::vector<std::string> sortedPaths(const StorageInventory& inventory) {
    std::vector<std::string> paths;
    for (const StorageNode& node : inventory.nodes) {
        paths.push_back(node.url.path());
    }
    // std::string compares its characters as unsigned bytes, so "\xFF" sorts after "z" even where
    // char is signed.
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// A random tree of `count` nodes, each after its parent as in a scan, whose names share
/// prefixes and hold the bytes around "/" ("-", ".", "0") and bytes above 0x7F.
StorageInventory randomTree(std::mt19937& random, std::size_t count, const std::string& root) {
    // "a" is listed twice to come up more often, which yields more names that begin alike.
    static const std::vector<std::string> pieces = {
        "a", "a", "ab", "-", ".", "0", " ", "!", "~", "\xC3\xA9", "\xFF", "z", "a.b", "file-1", "file-10"};
    TreeBuilder tree(root);
    // Ids that may receive children. It starts with the root and never shrinks, so `pick` never
    // gets a size of zero, for which size - 1 would wrap around.
    std::vector<std::int64_t> folders{0};
    auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    // `count` includes the root, so a count of 1 returns the root alone. A round that draws a
    // taken name adds nothing and draws again.
    while (tree.inventory.nodes.size() < count) {
        const std::int64_t parent = folders[pick(folders.size())];
        std::string name = pieces[pick(pieces.size())];
        for (std::size_t more = pick(3); more > 0; --more) {
            name += pieces[pick(pieces.size())];
        }
        // This reference points into `nodes`, which `add` may reallocate, so it must not be used
        // after the call to `add` below.
        const auto& siblings = tree.inventory.nodes[static_cast<std::size_t>(parent)].children;
        // Two siblings with one name would be two nodes with the same path.
        const bool taken = std::any_of(siblings.begin(), siblings.end(), [&](std::int64_t child) {
            return tree.inventory.nodes[static_cast<std::size_t>(child)].url.lastPathComponent() == name;
        });
        if (taken) {
            continue;
        }
        const std::int64_t node = tree.add(parent, name);
        // About one node in three may hold entries; the others stay leaves.
        if (pick(3) == 0) {
            folders.push_back(node);
        }
    }
    return tree.inventory;
}

} // namespace

// The nodes are added out of path order, so handing them back as stored would fail.
TEST(KeltoPathOrder, NamesThatContinueAFolderNameSortAroundItsEntries) {
    // "a" holds entries; its siblings "a-c" and "a.d" sort between it and them, "a0" after them.
    TreeBuilder tree("/r");
    std::int64_t a = tree.add(0, "a");
    tree.add(0, "a0");
    tree.add(a, "x");
    tree.add(0, "a.d");
    std::int64_t inner = tree.add(a, "a");
    tree.add(inner, "b");
    tree.add(0, "a-c");
    std::optional<std::vector<const StorageNode*>> order = keltoPathOrder(tree.inventory);
    ASSERT_TRUE(order);
    EXPECT_EQ(pathsOf(*order), (std::vector<std::string>{"/r", "/r/a", "/r/a-c", "/r/a.d", "/r/a/a",
                                                         "/r/a/a/b", "/r/a/x", "/r/a0"}));
    EXPECT_EQ(pathsOf(*order), sortedPaths(tree.inventory));
}

// Each tree is ordered once without a crew and once with one, and both must equal the plain sort.
// The fixed seed repeats the same trees from run to run with the same standard library.
TEST(KeltoPathOrder, RandomTreesMatchSortingTheWholePaths) {
    std::mt19937 random(20261231);
    KeltoCrew crew(3);
    for (int round = 0; round < 60; ++round) {
        // Rounds 0, 3, 6 and so on use "/", a root whose path already ends in the separator.
        const std::string root = round % 3 == 0 ? "/" : "/base/x";
        // The first 50 rounds have 1 to 300 nodes, the last ten 3000 to 5999.
        const std::size_t count = round < 50 ? 1 + random() % 300 : 3000 + random() % 3000;
        StorageInventory inventory = randomTree(random, count, root);
        // The cast gives both list elements the type KeltoCrew*; a bare nullptr would leave the
        // list's type undeducible.
        for (KeltoCrew* shared : {static_cast<KeltoCrew*>(nullptr), &crew}) {
            std::optional<std::vector<const StorageNode*>> order = keltoPathOrder(inventory, shared);
            ASSERT_TRUE(order) << "round " << round;
            ASSERT_EQ(pathsOf(*order), sortedPaths(inventory)) << "round " << round;
        }
    }
}

TEST(KeltoPathOrder, RefusesNodesThatAreNotOneTree) {
    struct Case {
        const char* name;
        std::function<void(StorageInventory&)> damage;
    };
    // Indices refer to the tree built below: 0 is "/r", 1 is "/r/a", 2 is "/r/a/c" and 3 is
    // "/r/b". Clearing the children of node 1, for example, leaves node 2 listed nowhere.
    const std::vector<Case> cases = {
        {"a node listed twice", [](StorageInventory& i) { i.nodes[0].children.push_back(1); }},
        {"a node no folder lists", [](StorageInventory& i) { i.nodes[1].children.clear(); }},
        {"a child before its parent", [](StorageInventory& i) { i.nodes[2].children.push_back(1); }},
        {"a child past the end", [](StorageInventory& i) { i.nodes[3].children.push_back(99); }},
        {"a child naming another parent", [](StorageInventory& i) { i.nodes[2].parentID = 0; }},
        {"a path outside its folder", [](StorageInventory& i) { i.nodes[2].url = Url::file("/r/b/c"); }},
        {"a path with no name", [](StorageInventory& i) { i.nodes[2].url = Url::file("/r/a/"); }},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps one damage from hiding the next.
        TreeBuilder tree("/r");
        std::int64_t a = tree.add(0, "a");
        tree.add(a, "c");
        tree.add(0, "b");
        c.damage(tree.inventory);
        EXPECT_FALSE(keltoPathOrder(tree.inventory)) << c.name;
    }
}

TEST(KeltoCrew, EveryHelperRunsEachTaskOnceAndFailuresComeBack) {
    for (std::size_t helpers : {0, 1, 4}) {
        KeltoCrew crew(helpers);
        ASSERT_EQ(crew.helpers(), helpers);
        for (int round = 1; round <= 3; ++round) {
            // Atomic because helpers and owner count at the same time. `run` has to wait for every
            // helper before it returns: with 4 helpers the count must already be 5, and the task
            // refers to this local variable.
            std::atomic<int> runs{0};
            crew.run([&] { ++runs; });
            EXPECT_EQ(runs.load(), static_cast<int>(helpers) + 1);
        }
        // A helper's failure comes back from `finish`; the owner's own failure wins in `run`.
        std::atomic<int> order{0};
        if (helpers > 0) {
            crew.start([&] {
                // Only the first run to increment reads 0, so exactly one throws however many
                // helpers there are.
                if (order++ == 0) {
                    throw std::runtime_error("helper");
                }
            });
            EXPECT_THROW(crew.finish(), std::runtime_error);
            crew.finish(); // nothing left to throw
        }
        // Here the owner's run throws as well, so the case also holds with no helpers.
        EXPECT_THROW(crew.run([] { throw std::logic_error("everyone"); }), std::logic_error);
        crew.run([] {}); // still serves after failures
    }
}
