/*
 * Checks the window's smaller dialogs and helpers one at a time, each over data the test builds:
 * the settings dialog against a temporary configuration file, the MD5 self-test with the real and
 * a corrupted hash function, the item info rows, port search over a hand-filled item map, port
 * option text, module pictures from the board plug-ins, and the item details page. Dialogs report
 * to a FakePrompts instead of message boxes, so tests read its texts list to learn what the user
 * would be told. Plug-ins and pictures come from the test support's bin folder; everything else is
 * made fresh in each test.
 */
#include "Controls.h"
#include "FakePrompts.h"
#include "app/ItemDetailsPage.h"
#include "app/ItemInfoDlg.h"
#include "app/TreeImages.h"
#include "app/ModulePictureDlg.h"
#include "app/Md5SelfTest.h"
#include "app/PortSearchDlg.h"
#include "app/SettingsDlg.h"

#include "TestSupport.h"

#include "common/Md5.h"
#include "common/Settings.h"
#include "tracker/ItemMap.h"
#include "tracker/ModulePlugin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using apptest::FakePrompts;

using apptest::Control;

// Each test gets a fresh temporary folder, an empty settings store and its own prompts; config is
// declared after folder because it is built from it and members initialise in declaration order,
// and the file exists only once a test or a save writes it.
class SettingsDlgTest : public ::testing::Test {
protected:
    testsupport::TempDir folder;
    std::filesystem::path config = folder / "Kestrova.xml";
    common::CSettings settings;
    FakePrompts prompts;
};

TEST_F(SettingsDlgTest, ShowsTheStoredOptions) {
    settings.SetInt("loggingenabled", 1, "");
    settings.SetString("aircraft", "B737-800", "");
    // A negative interval is kept and shown as typed, "-40", with no range check.
    settings.SetInt("fsuipcreadinterval", -40, "");
    settings.SetInt("showloadingmessage", 0, "");
    // Stored as the text TRUE, yet shown as a checked box, so the dialog reads that text as true.
    settings.SetString("fsuipcdisabled", "TRUE", "");
    settings.SetString("downloadlocation", "/home/pilot/imports", "");
    app::CSettingsDlg dialog(settings, config, prompts);
    EXPECT_TRUE(Control<QCheckBox>(dialog, "loggingenabled")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dialog, "aircraft")->text(), "B737-800");
    EXPECT_EQ(Control<QLineEdit>(dialog, "fsuipcreadinterval")->text(), "-40");
    EXPECT_FALSE(Control<QCheckBox>(dialog, "showloadingmessage")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, "fsuipcdisabled")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dialog, "downloadlocation")->text(), "/home/pilot/imports");
}

TEST_F(SettingsDlgTest, SaveWritesTheSixOptionsInOrderAndSavesThemToTheFile) {
    // A file with a configured module: saving the options must keep it.
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<veltranelimited><kestrova><config version=\"2.0\">"
               "<module serial=\"0A1B2C3D\" displayname=\"Overhead\"/></config></kestrova></veltranelimited>\n";
    }
    app::CSettingsDlg dialog(settings, config, prompts);
    Control<QCheckBox>(dialog, "loggingenabled")->setChecked(true);
    Control<QLineEdit>(dialog, "aircraft")->setText("A320");
    Control<QLineEdit>(dialog, "fsuipcreadinterval")->setText("0");
    Control<QCheckBox>(dialog, "showloadingmessage")->setChecked(false);
    Control<QCheckBox>(dialog, "fsuipcdisabled")->setChecked(true);
    Control<QLineEdit>(dialog, "downloadlocation")->setText("/tmp/imports");

    // Writes() lists name and value pairs in the order the dialog writes them; a checked box is
    // written here as "1", not as TRUE.
    const std::vector<app::CSettingsDlg::Write> expected {
        {"loggingenabled", "1"}, {"aircraft", "A320"},       {"fsuipcreadinterval", "0"},
        {"showloadingmessage", "0"}, {"fsuipcdisabled", "1"}, {"downloadlocation", "/tmp/imports"},
    };
    EXPECT_EQ(dialog.Writes(), expected);

    // Save writes into the existing file, accepts the dialog and clears the store's modified flag;
    // the empty prompts show that no message was raised.
    dialog.Save();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_FALSE(settings.Modified());

    common::CSettings reread;
    ASSERT_TRUE(common::LoadSettingsFromFile(reread, config));
    for (const auto& [name, value] : expected) EXPECT_EQ(reread.GetString(name), value) << name;
    EXPECT_EQ(reread.GetString("simconnectdisabled"), "0");  // no control: the default is written
    std::ifstream in(config);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The module element written before the dialog opened must survive, so Save updates the
    // options inside the file instead of replacing the file.
    EXPECT_NE(text.find("displayname=\"Overhead\""), std::string::npos) << text;
}

TEST_F(SettingsDlgTest, ReadIntervalIsTheEditsSignedIntegerUnvalidated) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"250", "250"}, {"-5", "-5"}, {"  75ms", "75"}, {"fast", "0"}, {"", "0"}};
    // Each case opens a fresh dialog over the same store and saves; the stored text is the edit's
    // leading signed integer: "  75ms" gives 75 after skipping the spaces, while "fast" and an
    // empty edit give 0.
    for (const auto& c : cases) {
        app::CSettingsDlg dialog(settings, config, prompts);
        Control<QLineEdit>(dialog, "fsuipcreadinterval")->setText(QString::fromLatin1(c.typed));
        dialog.Save();
        EXPECT_EQ(settings.GetString("fsuipcreadinterval"), c.stored) << c.typed;
    }
}

// A file whose root element is not the program's own is left byte for byte as it was, and exactly
// one message says why.
TEST_F(SettingsDlgTest, AFileWithAnotherRootIsLeftAloneAndTheUserToldOnce) {
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<something/>\n";
    }
    app::CSettingsDlg dialog(settings, config, prompts);
    dialog.Save();
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Invalid root node in xml file detected.  Save aborted");
    std::ifstream in(config);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<something/>\n");
}

TEST_F(SettingsDlgTest, CancelChangesNothing) {
    app::CSettingsDlg dialog(settings, config, prompts);
    Control<QLineEdit>(dialog, "aircraft")->setText("changed");
    // Rejecting writes neither the store, which keeps its default aircraft "not configured", nor
    // the file, which was never created.
    dialog.reject();
    EXPECT_EQ(settings.GetString("aircraft"), "not configured");
    EXPECT_FALSE(std::filesystem::exists(config));
}

TEST(Md5SelfTest, TheProgramsMd5IsWorking) {
    // Runs the self-test with the program's own MD5; the message lists each test's digest as
    // passed or failed and ends with a verdict.
    const auto result = app::RunMd5SelfTest();
    EXPECT_TRUE(result.working);
    EXPECT_NE(result.message.find("Test 1 782cf6a10b5a3a9ecb83baee8a49fb1b - passed\n"), std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find("\n\nMD5 processor appears to be working."), std::string::npos) << result.message;
}

TEST(Md5SelfTest, AWrongDigestIsReportedAsMalfunctioning) {
    // Correct except for the 62-character text.
    const auto result = app::RunMd5SelfTest([](std::string_view text) {
        // Returns 32 zeros, the length of an MD5 hex digest, for the one 62-character input only,
        // so only the second test fails: passed is true, false, true, and the verdict turns to
        // malfunctioning.
        return text.size() == 62 ? std::string(32, '0') : common::Md5Hex(text);
    });
    EXPECT_FALSE(result.working);
    EXPECT_TRUE(result.passed[0]);
    EXPECT_FALSE(result.passed[1]);
    EXPECT_TRUE(result.passed[2]);
    EXPECT_NE(result.message.find("Test 2 00000000000000000000000000000000 - failed"), std::string::npos);
    EXPECT_NE(result.message.find("MD5 processor appears to be malfunctioning."), std::string::npos);
}

TEST(ItemInfo, OneRowPerFieldFormattedByKind) {
    // The fields are set at the edges of their formatting: a handle shown as eight hex digits, -1
    // in both a signed and an unsigned field, and a flag word above 2^31.
    tracker::TreeItemData item;
    item.hTreeItem = 0x2A;
    item.strItemDisplayName = "Gear lever";
    item.bModified = true;
    item.nCurrentViewStyle = -1;
    item.nType = 8;
    item.nKSVDevice = -1;
    item.portProperties = {{8, 3}, {9, 4}};
    item.hParentItem = 0xBEEF;
    item.enumTreeItemType = tracker::kItemPort;
    item.dwFlags = 0x80000008u;
    // One name and value pair per field, in a fixed order that includes the fields left at their
    // defaults.
    const auto rows = app::ItemInfoRows(item);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.first);
    EXPECT_EQ(names, (std::vector<std::string> {"hTreeItem", "strItemDisplayName", "bModified", "strToolTip",
                                                "szModuleSerialNumber", "szConfigKey", "nModuleProductID",
                                                "nKSVDevice", "nCurrentViewStyle", "nType", "portProperties",
                                                "actions", "hParentItem", "enumTreeItemType", "bFSAssignedDevice",
                                                "bIdentify", "strDescription", "dwFlags"}));
    auto value = [&](const std::string& name) {
        for (const auto& row : rows) {
            if (row.first == name) return row.second;
        }
        return std::string("?");
    };
    EXPECT_EQ(value("hTreeItem"), "0x0000002A");
    EXPECT_EQ(value("hParentItem"), "0x0000BEEF");
    EXPECT_EQ(value("bModified"), "True");
    EXPECT_EQ(value("bIdentify"), "False");
    EXPECT_EQ(value("nKSVDevice"), "-1");
    // -1 prints as 4294967295, which is 2^32 - 1, so this field is formatted as an unsigned 32-bit
    // value, while nKSVDevice keeps its sign.
    EXPECT_EQ(value("nCurrentViewStyle"), "4294967295");
    // 0x80000008 is 2147483648 + 8 = 2147483656, printed in decimal.
    EXPECT_EQ(value("dwFlags"), "2147483656");
    // Properties print as key = value pairs joined by a comma and a space.
    EXPECT_EQ(value("portProperties"), "8 = 3, 9 = 4");

    // The dialog lists exactly the rows ItemInfoRows gives, with the display name in row 1.
    app::CItemInfoDlg dialog(item);
    auto* list = Control<QTreeWidget>(dialog, "itemlist");
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(list->headerItem()->text(0), "Item");
    EXPECT_EQ(list->headerItem()->text(1), "Data");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Gear lever");
}

class PortSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two modules with ports, plus a port group whose name also holds "Gear"; each key is the
        // serial followed by eight more hex digits.
        Add("0A1B2C3D", "0AAE72F4B80BD071", "Overhead", tracker::kItemModule);
        Add("0A1B2C3D", "0A5993FC30879E94", "Landing Gear lever", tracker::kItemPort);
        Add("0A1B2C3D", "0AD71FA5D3915E10", "Landing lights", tracker::kItemPort);
        Add("99887766", "9988776600000000", "Pedestal", tracker::kItemModule);
        Add("99887766", "9988776601001000", "GEAR horn cut-out", tracker::kItemPort);
        Add("99887766", "9988776603000000", "Gear group", tracker::kItemPortGroup);
    }
    // Each port is given its module's serial and key prefix, and the results name the module with
    // that serial as the board.
    void Add(const std::string& serial, const std::string& key, const std::string& name, int kind) {
        tracker::TreeItemData item;
        item.szModuleSerialNumber = serial;
        item.szConfigKey = key;
        item.strItemDisplayName = name;
        item.enumTreeItemType = kind;
        items.Put(key, item);
    }
    tracker::CItemMap items;
    FakePrompts prompts;
};

TEST_F(PortSearchTest, FindsPortsByNameWithoutRegardToCase) {
    // Matching ignores case, so "gEaR" finds "Gear" and "GEAR" and returns the first board's port
    // first.
    const auto matches = app::FindPorts(items, "gEaR");
    ASSERT_EQ(matches.size(), 2u);  // the group is no port
    EXPECT_EQ(matches[0].portName, "Landing Gear lever");
    EXPECT_EQ(matches[0].boardName, "Overhead");
    EXPECT_EQ(matches[1].portName, "GEAR horn cut-out");
    EXPECT_EQ(matches[1].boardName, "Pedestal");
    EXPECT_EQ(matches[1].key, "9988776601001000");
    // No match gives an empty list, not an error.
    EXPECT_TRUE(app::FindPorts(items, "flaps").empty());
}

TEST_F(PortSearchTest, EmptyTextAsksForTextAndChoosingSelectsThePort) {
    app::CPortSearchDlg dialog(items, prompts);
    // Searching with empty text asks for text through the prompts and leaves the results empty.
    dialog.Search();
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Please enter search text first.");
    EXPECT_EQ(dialog.ResultCount(), 0);

    dialog.SetSearchText(QStringLiteral("landing"));
    // "landing" matches both ports of the first board, with "Landing lights" in row 1.
    dialog.Search();
    EXPECT_EQ(dialog.ResultCount(), 2);
    auto* results = Control<QTreeWidget>(dialog, "results");
    EXPECT_EQ(results->headerItem()->text(0), "Port Name");
    EXPECT_EQ(results->headerItem()->text(1), "Board");
    EXPECT_EQ(results->topLevelItem(1)->text(0), "Landing lights");

    std::string chosen;
    QObject::connect(&dialog, &app::CPortSearchDlg::PortChosen, [&](const std::string& key) { chosen = key; });
    // The listener receives the key of result row 1, not the port's name.
    dialog.Choose(1);
    EXPECT_EQ(chosen, "0AD71FA5D3915E10");
}

}  // namespace

namespace {

TEST(ItemDetailsPage, PortOptionsAreNamedAsThePortPageNamesThem) {
    struct Case {
        std::uint32_t flags;
        bool output;
        const char* text;
    } cases[] = {
        {0, true, "Solid"},
        {0, false, ""},
        {tracker::kFlagFlashSlow | tracker::kFlagInverted, true, "Flash - Slow, Inverted"},
        {tracker::kFlagFlashFast, true, "Flash - Fast"},
        {tracker::kFlagVirtualToggle, false, "Virtual Toggle from momentary"},
        {tracker::kFlagBlankWhenValue, true, "Solid, Blank when value"},
    };
    // With no flags, an output reads Solid and an input reads empty; set options follow the mode,
    // joined by ", ", as in "Flash - Slow, Inverted".
    for (const auto& c : cases) EXPECT_EQ(app::PortFlagsText(c.flags, c.output), c.text) << c.flags;
}

}  // namespace

namespace {

TEST(ModulePicture, ComesFromTheBoardsPlugInJpegOrBitmap) {
    struct Case {
        std::uint8_t high, low;
    } cases[] = {{0x41, 0x03}, {0x33, 0x23}};  // a JPEG, and the one plug-in with a bitmap
    for (const auto& c : cases) {
        std::string error;
        // The product ID goes in as its high and low bytes, for example 0x41 and 0x03, and the
        // error text is printed if loading fails.
        const QImage image = app::LoadModulePicture(testsupport::BinDir(), c.high, c.low, &error);
        ASSERT_FALSE(image.isNull()) << error;
        auto plugin = tracker::ModulePlugin::Load(testsupport::BinDir(), c.high, c.low);
        ASSERT_NE(plugin, nullptr);
        const auto picture = plugin->ReadPicture();
        ASSERT_TRUE(picture.has_value());
        // The loaded image must have the size the plug-in reports for its picture.
        EXPECT_EQ(image.width(), picture->info.width);
        EXPECT_EQ(image.height(), picture->info.height);
    }
}

TEST(ModulePicture, AMissingPlugInIsSaidInTheDialog) {
    // No plug-in exists for 0xDE and 0xC8, so the picture is null and the message names the file
    // looked for, built from the bytes as upper-case hex: KestrovaModuleDEC8.so.
    app::CModulePictureDlg dialog(QStringLiteral("Virtual board"), testsupport::BinDir(), 0xDE, 0xC8);
    EXPECT_TRUE(dialog.Picture().isNull());
    EXPECT_TRUE(dialog.Message().contains(QStringLiteral("KestrovaModuleDEC8.so"))) << dialog.Message().toStdString();
}

}  // namespace

namespace {

TEST(ItemDetailsPage, AModulePageShowsItsBoardsProductAndPicture) {
    app::TreeImages images;
    app::CItemDetailsPage page(images, testsupport::BinDir());
    tracker::TreeItemData module;
    module.strItemDisplayName = "Overhead panel";
    module.enumTreeItemType = tracker::kItemModule;
    // Product 0x4103 is shown as the four hex digits 4103, together with the picture from its
    // plug-in.
    module.nModuleProductID = 0x4103;
    page.Show(module, tracker::TreeImage::Module);
    EXPECT_EQ(page.Title(), "Overhead panel");
    EXPECT_TRUE(page.ShowsPicture());
    bool productShown = false;
    for (const QLabel* label : page.findChildren<QLabel*>()) productShown |= label->text() == "4103";
    EXPECT_TRUE(productShown);

    module.nModuleProductID = 0xDEC8;  // no plug-in for it
    page.Show(module, tracker::TreeImage::Module);
    EXPECT_FALSE(page.ShowsPicture());
    // No item at all, shown with the root image, also hides the picture.
    page.Show(std::nullopt, tracker::TreeImage::Root);
    EXPECT_FALSE(page.ShowsPicture());
}

TEST(ItemDetailsPage, APortGroupSaysHowManyPortsItHolds) {
    app::TreeImages images;
    app::CItemDetailsPage page(images, testsupport::BinDir());
    tracker::TreeItemData group;
    group.strItemDisplayName = "Switches";
    group.enumTreeItemType = tracker::kItemPortGroup;
    // Show's third argument is the port count, shown as a plain number beside a "Ports:" label.
    page.Show(group, tracker::TreeImage::PortGroup, 128);
    QStringList shown;
    for (const QLabel* label : page.findChildren<QLabel*>()) shown << label->text();
    EXPECT_TRUE(shown.contains("Ports:") && shown.contains("128")) << shown.join('|').toStdString();
}

}  // namespace
