/*
 * Tests that a tree widget view stays a mirror of a CConfigTree model. Each test changes the model
 * (insert, delete, rename, tool tip, image, expansion, selection) or the widget, then compares a
 * text dump of both sides. DumpModel and DumpView write the same "text[tip]{children};" shape, so
 * equal strings mean the same order, texts, tool tips and nesting. The fixture's view is built on
 * an empty model and must follow later changes, while one test builds the model first to check
 * that the view copies existing state.
 */
#include "app/ModuleView.h"
#include "app/TreeImages.h"

#include <QSignalSpy>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using tracker::CConfigTree;
using tracker::TreeHandle;
using tracker::TreeImage;

// "text[tip]{children}" of the model and of the widget: equal when the view mirrors the model.
std::string DumpModel(const CConfigTree& tree, TreeHandle parent) {
    // Handle 0 as parent stands for the top level, as in Model() and InsertItem(0, ...). Braces
    // appear only around a non-empty child list, so a leaf "A" with tip "t" dumps as "A[t];",
    // matching DumpView's childCount check.
    std::string out;
    for (TreeHandle child : tree.Children(parent)) {
        const auto* node = tree.Get(child);
        out += node->text + "[" + node->toolTip + "]";
        if (!tree.Children(child).empty()) out += "{" + DumpModel(tree, child) + "}";
        out += ";";
    }
    return out;
}

// Reads column 0 only, the one column the model's text and tool tip are compared against.
std::string DumpView(const QTreeWidgetItem* parent) {
    std::string out;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* child = parent->child(i);
        out += child->text(0).toStdString() + "[" + child->toolTip(0).toStdString() + "]";
        if (child->childCount() > 0) out += "{" + DumpView(child) + "}";
        out += ";";
    }
    return out;
}

class ModuleViewTest : public ::testing::Test {
protected:
    std::string Model() const { return DumpModel(tree, 0); }
    std::string View() const { return DumpView(view.invisibleRootItem()); }

    // Declared before view so tree and images are built before the view's constructor receives
    // them, and are destroyed after it.
    CConfigTree tree;
    app::TreeImages images;
    app::CModuleView view {tree, images};
};

TEST_F(ModuleViewTest, MirrorsInsertedRemovedAndRenamedItems) {
    TreeHandle root = tree.InsertItem(0, "Kestrova Controllers", "", TreeImage::Root);
    TreeHandle b = tree.InsertItem(root, "Module B", "serial 0002", TreeImage::Module, CConfigTree::Position::Sorted);
    // Inserted after "Module B", yet the expected dump puts "module a" first, which a byte
    // comparison would not give ('M' sorts before 'm'), so Sorted ignores case.
    TreeHandle a = tree.InsertItem(root, "module a", "serial 0001", TreeImage::Module, CConfigTree::Position::Sorted);
    TreeHandle group = tree.InsertItem(a, "Switches", "", TreeImage::PortGroup);
    // Last keeps insertion order; the trailing argument is not part of either dump.
    TreeHandle port = tree.InsertItem(group, "Gear lever", "switch 12", TreeImage::InputPort, CConfigTree::Position::Last,
                                      "0000000104001200");
    tree.InsertItem(port, "Action 1 - FSUIPC - Down / On", "", TreeImage::InputAction);
    EXPECT_EQ(View(), Model());
    EXPECT_EQ(View(), "Kestrova Controllers[]{module a[serial 0001]{Switches[]{Gear lever[switch 12]{"
                      "Action 1 - FSUIPC - Down / On[];};};};Module B[serial 0002];};");

    tree.SetText(port, "Gear up/down");
    tree.SetToolTip(b, "Missing module support file (KestrovaModule4102.so)");
    tree.SetImage(b, TreeImage::ModuleUnsupported);
    EXPECT_EQ(View(), Model());
    // Equal cache keys show the view took the very icon TreeImages hands out for the new image.
    EXPECT_EQ(view.ItemOf(b)->icon(0).cacheKey(), images.Icon(TreeImage::ModuleUnsupported).cacheKey());

    tree.DeleteItem(group);  // with the port and its action below it
    EXPECT_EQ(View(), Model());
    // ItemOf gives null for descendants of a deleted item too, not just for the item itself.
    EXPECT_EQ(view.ItemOf(port), nullptr);
    EXPECT_EQ(view.topLevelItemCount(), 1);

    tree.DeleteAllItems();
    EXPECT_EQ(view.topLevelItemCount(), 0);
    EXPECT_EQ(view.ItemOf(root), nullptr);
}

TEST_F(ModuleViewTest, StaysAMirrorThroughAnyMixOfChanges) {
    // A fixed seed makes the 400 steps repeat exactly, so the step number in a failure reproduces
    // it.
    std::mt19937 random(1234);
    std::vector<TreeHandle> live;
    for (int step = 0; step < 400; ++step) {
        const int what = static_cast<int>(random() % 10);
        // Values 0 to 4 insert, 5 and 6 delete, 7 to 9 rename; an insert is forced while nothing
        // is live.
        if (live.empty() || what < 5) {
            // One insert in four goes to the top level.
            TreeHandle parent = live.empty() || random() % 4 == 0 ? 0 : live[random() % live.size()];
            auto position = random() % 2 ? CConfigTree::Position::Sorted : CConfigTree::Position::Last;
            // Only 50 distinct texts, so sorted inserts often meet equal names.
            std::string text = "item " + std::to_string(random() % 50);
            live.push_back(tree.InsertItem(parent, text, "tip " + std::to_string(step), TreeImage::OutputPort, position));
        } else if (what < 7) {
            tree.DeleteItem(live[random() % live.size()]);
            // Deleting takes the whole subtree, so every handle that Get no longer resolves is
            // dropped from live.
            live.erase(std::remove_if(live.begin(), live.end(), [&](TreeHandle h) { return !tree.Get(h); }),
                       live.end());
        } else {
            tree.SetText(live[random() % live.size()], "renamed " + std::to_string(step));
        }
        ASSERT_EQ(View(), Model()) << "after step " << step;
    }
}

TEST_F(ModuleViewTest, ShowsATreeFilledBeforeItWasMadeWithItsExpansion) {
    CConfigTree filled;
    TreeHandle root = filled.InsertItem(0, "Controllers", "", TreeImage::Root);
    TreeHandle module = filled.InsertItem(root, "Overhead", "", TreeImage::Module);
    filled.InsertItem(module, "LEDs", "", TreeImage::PortGroup);
    filled.Expand(root);
    filled.Select(module);

    // Built after the model already holds items, expansion and selection.
    app::CModuleView late(filled, images);
    EXPECT_EQ(DumpView(late.invisibleRootItem()), DumpModel(filled, 0));
    EXPECT_TRUE(late.ItemOf(root)->isExpanded());
    // Has a child but was never expanded, so the view must not expand it on its own.
    EXPECT_FALSE(late.ItemOf(module)->isExpanded());
    EXPECT_EQ(late.currentItem(), late.ItemOf(module));
}

TEST_F(ModuleViewTest, SelectionTravelsBothWays) {
    TreeHandle root = tree.InsertItem(0, "Controllers", "", TreeImage::Root);
    TreeHandle module = tree.InsertItem(root, "Overhead", "", TreeImage::Module);
    QSignalSpy selected(&view, &app::CModuleView::ItemSelected);

    // The user clicks: the model learns it and the page is told.
    view.setCurrentItem(view.ItemOf(module));
    EXPECT_EQ(tree.Selection(), module);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<TreeHandle>(), module);

    // A command selects: the widget follows.
    tree.Select(root);
    EXPECT_EQ(view.currentItem(), view.ItemOf(root));

    // The selected item goes away: nothing is selected any more, not even
    // the neighbour the widget would pick.
    TreeHandle other = tree.InsertItem(root, "Pedestal", "", TreeImage::Module);
    tree.Select(module);
    // Selected just before deletion, so the view must clear the selection rather than move it.
    tree.DeleteItem(module);
    EXPECT_EQ(tree.Selection(), 0u);
    EXPECT_EQ(view.currentItem(), nullptr);
    // Clearing the selection is itself announced, with handle 0.
    EXPECT_EQ(selected.last().at(0).value<TreeHandle>(), 0u);
    EXPECT_NE(view.ItemOf(other), nullptr);

    tree.Select(root);
    // Deleting the root takes "other" with it; the selection again ends at 0.
    tree.DeleteItem(root);
    EXPECT_EQ(tree.Selection(), 0u);
    EXPECT_EQ(selected.last().at(0).value<TreeHandle>(), 0u);
}

TEST_F(ModuleViewTest, ExpandingInTheWidgetExpandsTheModel) {
    TreeHandle root = tree.InsertItem(0, "Controllers", "", TreeImage::Root);
    tree.InsertItem(root, "Overhead", "", TreeImage::Module);
    // Widget to model here; the Expand call below checks model to widget.
    view.ItemOf(root)->setExpanded(true);
    EXPECT_TRUE(tree.Get(root)->expanded);
    tree.Expand(root, false);
    EXPECT_FALSE(view.ItemOf(root)->isExpanded());
}

}  // namespace
