// The tree keeps its open branches and its selection across a reload.
#include "BoundWindow.h"

#include "app/ModuleView.h"
#include "app/TreeImages.h"

#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

namespace {

using apptest::kGearGreen;
using apptest::kGearLever;

// The fixture adds nothing of its own; it reuses the bound-window setup under its own name so
// these cases group together and share `window`, `mainFrame` and `Node`.
class TreeShapeTest : public apptest::BoundWindowTest {};

TEST_F(TreeShapeTest, OpenBranchesAndSelectionSurviveARefresh) {
    // These handles belong to the tree before the reload; they are kept only to prove later that
    // the reload replaced the nodes, and every check after the reload looks the node up again
    // through Node.
    const tracker::TreeHandle lever = Node(kGearLever);
    const tracker::TreeHandle switches = mainFrame.Tree().Parent(lever);
    const tracker::TreeHandle leds = mainFrame.Tree().Parent(Node(kGearGreen));
    // Both open and closed branches are set up, so the checks cover each being restored: the
    // lever's parent and the lever are opened, the green LED's parent is closed.
    mainFrame.Tree().Expand(switches, true);
    mainFrame.Tree().Expand(lever, true);
    mainFrame.Tree().Expand(leds, false);
    mainFrame.Tree().Select(lever);

    window->Refresh();
    mainFrame.WaitForReload();
    // Selection is compared with a fresh Node lookup, not the old handle, because the old handle
    // no longer names the lever once the tree is rebuilt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainFrame.Tree().Selection() == Node(kGearLever); }, 5000))
        << "the selection comes back";
    const tracker::TreeHandle newLever = Node(kGearLever);
    EXPECT_NE(newLever, lever) << "a reload makes new nodes";
    EXPECT_TRUE(mainFrame.Tree().Get(mainFrame.Tree().Parent(newLever))->expanded);
    EXPECT_TRUE(mainFrame.Tree().Get(newLever)->expanded);
    EXPECT_FALSE(mainFrame.Tree().Get(mainFrame.Tree().Parent(Node(kGearGreen)))->expanded);
    EXPECT_TRUE(window->ModuleView()->ItemOf(newLever)->isSelected());
    // The restored selection also brings back the port page, identified by its object name.
    EXPECT_EQ(window->CurrentPage()->objectName(), QStringLiteral("PortPage"));
}

// A board pulled and plugged back: the reload in between shows only its
// "missing" entry (same key, no children), and the next one brings its
// branches back open and its port selected.
TEST(TreeShape, ABoardPulledForAMomentComesBackAsItWas) {
    tracker::CConfigTree tree;
    app::TreeImages images;
    // The view stays attached to the tree for the whole test, though it is never shown or queried
    // directly.
    app::CModuleView view(tree, images);
    using Image = tracker::TreeImage;
    // Each call replaces the whole tree with a freshly built one: root "R" and monitor "V" always,
    // then under key "M" either the childless missing entry or the module with group "G" and port
    // "P". Only the keys link entries across builds, since every build makes new handles.
    const auto build = [&](bool boardThere) {
        tracker::CConfigTree built;
        const auto root = built.InsertItem(0, "Kestrova", "", Image::Root, tracker::CConfigTree::Position::Last, "R");
        built.InsertItem(root, "Internal Variables Monitor", "", Image::Monitor, tracker::CConfigTree::Position::Last, "V");
        if (!boardThere) {
            built.InsertItem(root, "Missing controller", "", Image::ModuleMissing, tracker::CConfigTree::Position::Last, "M");
        } else {
            const auto module = built.InsertItem(root, "Panel", "", Image::Module, tracker::CConfigTree::Position::Last, "M");
            const auto group = built.InsertItem(module, "Switches", "", Image::PortGroup, tracker::CConfigTree::Position::Last, "G");
            built.InsertItem(group, "Switch 1", "", Image::InputPort, tracker::CConfigTree::Position::Last, "P");
        }
        // Only the root is opened in the built tree, so any other open branch after Adopt must
        // come from what the tree kept from before.
        built.Expand(root);
        tree.Adopt(std::move(built));
        // Because every build ends by selecting the first item, the later check that "P" is
        // selected shows the restored selection winning over this call.
        tree.Select(tree.FirstItem());  // as a reload after a board change does
        // Lets any queued work from Adopt and Select run before the test goes on.
        QCoreApplication::processEvents();
    };
    build(true);
    // The state is set on the full tree; the build(false) that follows has no "G" or "P" at all,
    // so their open state and the selection must outlive a build in which they do not exist.
    tree.Expand(tree.FindByKey("M"));
    tree.Expand(tree.FindByKey("G"));
    tree.Select(tree.FindByKey("P"));
    build(false);
    build(true);
    EXPECT_TRUE(tree.Get(tree.FindByKey("M"))->expanded);
    EXPECT_TRUE(tree.Get(tree.FindByKey("G"))->expanded);
    EXPECT_EQ(tree.Selection(), tree.FindByKey("P"));

    // Closed by the user: closed it stays, also across the same pull and plug.
    tree.Expand(tree.FindByKey("G"), false);
    // "M" is still open and must stay so, while the user-closed "G" must stay closed.
    build(false);
    build(true);
    EXPECT_TRUE(tree.Get(tree.FindByKey("M"))->expanded);
    EXPECT_FALSE(tree.Get(tree.FindByKey("G"))->expanded);
}

TEST_F(TreeShapeTest, TheTreeKeepsAShareOfAWideWindow) {
    window->resize(1800, 900);
    window->show();
    // The short wait lets the show and the layout settle before the splitter sizes are read.
    QTest::qWait(50);
    // The view's parent widget must be the splitter; a failed cast stops the test before sizes are
    // used.
    auto* splitter = qobject_cast<QSplitter*>(window->ModuleView()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    const QList<int> sizes = splitter->sizes();
    // The first splitter pane (the tree) must exceed a fifth of the 1800-pixel width, i.e. more
    // than 360 pixels.
    EXPECT_GT(sizes.value(0), 1800 / 5) << sizes.value(0) << " of " << sizes.value(0) + sizes.value(1);
}

}  // namespace

#include "app/ApplicationLook.h"

#include <QAction>
#include <QApplication>
#include <QSettings>

namespace {

TEST_F(TreeShapeTest, ApplicationLookOffersTheStylesAndLightAndDarkAndKeepsTheChoice) {
    const QStringList looks = app::ApplicationLooks();
    EXPECT_TRUE(looks.contains(QStringLiteral("Fusion")));
    EXPECT_TRUE(looks.contains(QStringLiteral("Light")));
    EXPECT_TRUE(looks.contains(QStringLiteral("Dark")));
    // Look actions are found by object name, "look:" followed by the look's name.
    auto* dark = window->findChild<QAction*>(QStringLiteral("look:Dark"));
    ASSERT_NE(dark, nullptr);
    dark->trigger();
    // Window-colour lightness below 100 counts as dark; below, above 200 counts as light.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_EQ(app::StoredApplicationLook(), QStringLiteral("Dark"));
    window->findChild<QAction*>(QStringLiteral("look:Light"))->trigger();
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
    // The choice is read straight from the settings store under the application's organisation and
    // product names, proving it was written under the key "ApplicationLook".
    EXPECT_EQ(QSettings(QStringLiteral("Veltrane Limited"), QStringLiteral("Kestrova KPM"))
                  .value(QStringLiteral("ApplicationLook"))
                  .toString(),
              QStringLiteral("Light"));
    // An unknown name is refused with false.
    EXPECT_FALSE(app::ApplyApplicationLook(QStringLiteral("No such look")));
}

}  // namespace

namespace {

TEST_F(TreeShapeTest, ARenamedPortStillTellsWhichLedOrSwitchItIs) {
    const tracker::TreeHandle green = Node(kGearGreen);
    ASSERT_TRUE(window->RenameItem(green, "Nose gear"));
    // After a rename the tip must still carry the hardware name "LED 1"; the lever, not renamed,
    // shows its hardware name in parentheses plus its description.
    const QString tip = window->ModuleView()->ToolTipOf(green);
    EXPECT_TRUE(tip.contains(QStringLiteral("Nose gear"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("LED 1"))) << tip.toStdString();
    const QString leverTip = window->ModuleView()->ToolTipOf(Node(kGearLever));
    EXPECT_TRUE(leverTip.contains(QStringLiteral("(Switch 2)"))) << leverTip.toStdString();
    EXPECT_TRUE(leverTip.contains(QStringLiteral("Main gear"))) << "the description too";
}

}  // namespace
