/*
 * Exercises CConfigTree, the handle-based tree of configuration items, and CItemMap, the keyed
 * store of item records. The tree tests insert items under parent handles, some with a lookup key.
 * They check child order, key lookup, selection, deletion and the notices an attached observer
 * receives. The adoption test builds a second tree whose handles continue from the shown one, then
 * moves it over whole. The map test checks that a record already obtained from Find stays as it
 * was while Update edits the entry, including under a concurrent reader.
 */
#include "tracker/ConfigTree.h"
#include "tracker/ItemMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using tracker::CConfigTree;
using tracker::TreeImage;

// Counts each kind of notice the tree sends. It also keeps the handles from insertion notices in
// arrival order, so tests can check both how many notices came and in which order.
class CountingObserver : public tracker::IConfigTreeObserver {
public:
    void OnItemInserted(tracker::TreeHandle item) override {
        ++inserted;
        order.push_back(item);
    }
    // Only the count is kept; the two handles of a removal notice are not examined.
    void OnItemRemoved(tracker::TreeHandle, tracker::TreeHandle) override { ++removed; }
    void OnItemChanged(tracker::TreeHandle) override { ++changed; }
    void OnSelectionChanged(tracker::TreeHandle item) override { selected = item; }
    void OnTreeCleared() override { ++cleared; }
    int inserted = 0, removed = 0, changed = 0, cleared = 0;
    tracker::TreeHandle selected = 0;
    std::vector<tracker::TreeHandle> order;  // of insertion news
};

// Collects the display text of each child of `parent` in the tree's child order, giving a
// comparable picture of sibling order.
std::vector<std::string> Texts(const CConfigTree& tree, tracker::TreeHandle parent) {
    std::vector<std::string> texts;
    for (auto child : tree.Children(parent)) texts.push_back(tree.Get(child)->text);
    return texts;
}

TEST(ConfigTree, SortedInsertIgnoresCaseAndAppendKeepsOrder) {
    CConfigTree tree;
    auto root = tree.InsertItem(0, "Kestrova", "Kestrova Controller", TreeImage::Root);
    tree.InsertItem(root, "Overhead", "", TreeImage::Module, CConfigTree::Position::Sorted);
    // Without a position argument the item is appended after the existing children, including
    // after sorted ones.
    tree.InsertItem(root, "Internal Variables Monitor", "", TreeImage::Monitor);
    // Ignoring case, "autopilot" sorts before "Overhead" and so lands first. Compared by byte
    // value, lowercase 'a' would sort after both 'O' and 'I', so the expected order shows that
    // case is ignored.
    tree.InsertItem(root, "autopilot", "", TreeImage::Module, CConfigTree::Position::Sorted);
    tree.InsertItem(root, "Missing controller - 11223344", "", TreeImage::ModuleMissing);
    // A sorted item goes before the first sibling that sorts after it.
    EXPECT_EQ(Texts(tree, root), (std::vector<std::string> {"autopilot", "Overhead", "Internal Variables Monitor",
                                                             "Missing controller - 11223344"}));
    // A parent handle that names no item makes the insert fail with handle 0.
    EXPECT_EQ(tree.InsertItem(999, "orphan", "", TreeImage::Module), 0u);
}

TEST(ConfigTree, DeletingASubtreeForgetsKeysAndSelection) {
    CConfigTree tree;
    CountingObserver observer;
    tree.SetObserver(&observer);
    auto module = tree.InsertItem(0, "Module", "", TreeImage::Module, CConfigTree::Position::Last, "0A1B2C3D13000000");
    auto group = tree.InsertItem(module, "Switches", "", TreeImage::PortGroup);
    auto port = tree.InsertItem(group, "Switch 1", "", TreeImage::InputPort, CConfigTree::Position::Last,
                                "0A1B2C3D01010100");
    tree.Select(port);
    EXPECT_EQ(observer.selected, port);
    EXPECT_EQ(tree.FindByKey("0A1B2C3D01010100"), port);

    // Deleting the group takes its child port with it, and the observer gets a single removal
    // notice for the whole subtree.
    tree.DeleteItem(group);
    EXPECT_EQ(tree.FindByKey("0A1B2C3D01010100"), 0u);
    EXPECT_EQ(tree.Get(port), nullptr);
    // The selected port was inside the deleted subtree, so the selection falls back to 0.
    EXPECT_EQ(tree.Selection(), 0u);
    EXPECT_TRUE(tree.Children(module).empty());
    EXPECT_EQ(tree.Count(), 1u);
    EXPECT_EQ(observer.inserted, 3);
    EXPECT_EQ(observer.removed, 1);

    // Clearing the whole tree is reported through OnTreeCleared.
    tree.DeleteAllItems();
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.FirstItem(), 0u);
    EXPECT_EQ(observer.cleared, 1);
}

TEST(ItemMap, ReadersKeepTheRecordTheyHoldWhileItIsEdited) {
    tracker::CItemMap map;
    tracker::TreeItemData port;
    port.strItemDisplayName = "Gear";
    map.Put("K", port);
    // The record held from Find keeps the old text after Update, while a fresh Find sees the edit.
    // Update on a key that is not present returns false.
    auto held = map.Find("K");
    ASSERT_TRUE(map.Update("K", [](tracker::TreeItemData& item) { item.strItemDisplayName = "Flaps"; }));
    EXPECT_EQ(held->strItemDisplayName, "Gear");
    EXPECT_EQ(map.Find("K")->strItemDisplayName, "Flaps");
    EXPECT_FALSE(map.Update("missing", [](tracker::TreeItemData&) {}));

    // Concurrent edits and reads: every read sees a whole record.
    std::atomic<bool> done {false};
    std::thread reader([&] {
        while (!done) {
            auto item = map.Find("K");
            // The writer sets the action count and dwFlags to the same value in one Update, so a
            // record where they differ would be a half-applied edit.
            ASSERT_EQ(item->actions.size(), static_cast<std::size_t>(item->dwFlags));
        }
    });
    for (std::uint32_t i = 1; i <= 500; ++i) {
        map.Update("K", [i](tracker::TreeItemData& item) {
            item.actions.resize(i);
            item.dwFlags = i;
        });
    }
    done = true;
    reader.join();
    EXPECT_TRUE(map.Remove("K"));
    EXPECT_EQ(map.Size(), 0u);
}

TEST(ConfigTree, AnAdoptedTreeKeepsItsHandlesAndIsAnnouncedParentsFirst) {
    CConfigTree shown;
    CountingObserver observer;
    shown.SetObserver(&observer);
    auto old = shown.InsertItem(0, "Old root", "", TreeImage::Root);
    shown.Select(old);
    // The numbering stays advanced after the clear, and NextHandle passes it on to the tree built
    // elsewhere.
    shown.DeleteAllItems();

    // Built elsewhere, numbered on from the shown tree.
    CConfigTree built(shown.NextHandle());
    auto root = built.InsertItem(0, "Kestrova", "", TreeImage::Root);
    auto module =
        built.InsertItem(root, "Overhead", "", TreeImage::Module, CConfigTree::Position::Last, "0A1B2C3D13000000");
    auto monitor = built.InsertItem(root, "SimConnect Monitor", "", TreeImage::Monitor);
    auto port = built.InsertItem(module, "Switch 1", "", TreeImage::InputPort, CConfigTree::Position::Last,
                                 "0A1B2C3D01010100");
    EXPECT_GT(root, old);

    observer.order.clear();
    // Adopt announces each item parent first, depth first: the port under the module comes before
    // the monitor, which is a later sibling of the module. Keys and parent links come along, no
    // selection is carried over, and the source tree is left empty.
    shown.Adopt(std::move(built));
    EXPECT_EQ(observer.order, (std::vector<tracker::TreeHandle> {root, module, port, monitor}));
    EXPECT_EQ(shown.FindByKey("0A1B2C3D01010100"), port);
    EXPECT_EQ(shown.Parent(port), module);
    EXPECT_EQ(shown.Selection(), 0u);
    EXPECT_EQ(built.Count(), 0u);
    EXPECT_GT(shown.InsertItem(root, "Next", "", TreeImage::Monitor), port) << "numbering goes on";
}

}  // namespace
