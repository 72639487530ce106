// The choosers over the shipped data files: the offset catalogue and the
// avionics packages' variable files.
#include "Controls.h"
#include "TestSupport.h"
#include "app/ASTChooserDlg.h"
#include "app/PmSystemsChooserDlg.h"
#include "app/PmSystemsDetailDlg.h"
#include "channels/avionics/AvionicsChannels.h"
#include "offsetcatalog/OffsetChooserDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The folder holding the shipped data files: the KESTROVA_BIN_DIR environment variable when it is
// set, otherwise the test support's bin folder, so a run can point the choosers at the files in
// another folder.
std::filesystem::path BinFolder() {
    const char* folder = std::getenv("KESTROVA_BIN_DIR");
    return folder != nullptr ? std::filesystem::path(folder) : testsupport::BinDir();
}

using apptest::Control;

// Text of the first column of the Variables list's current item, or an empty string when no item
// is current, so a search that finds nothing compares equal to "" instead of dereferencing a null
// item.
QString CurrentName(QWidget& dialog) {
    auto* list = Control<QTreeWidget>(dialog, "Variables");
    return list->currentItem() != nullptr ? list->currentItem()->text(0) : QString();
}

// Clears the Search edit before typing so that each call searches for `text` alone rather than
// adding to an earlier search; keyClicks sends one key event per character, as typing would.
void Type(QWidget& dialog, const QString& text) {
    auto* search = Control<QLineEdit>(dialog, "Search");
    search->clear();
    QTest::keyClicks(search, text);
}

// Lets the dialog show and hand out what it waited to say.
void ShowAndSettle(QWidget& dialog) {
    dialog.show();
    // Several passes, since a handler run in one pass can post further events that only a later
    // pass delivers.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs over the shipped offset catalogue, so the count, names and columns checked below are those
// of that file: 1349 variables in its one source.
TEST(OffsetChooserTest, SearchNarrowsToANameAndSelectGivesTheVariable) {
    COffsetChooserDlg dialog(nullptr, BinFolder() / "FSUIPCOffsets.xml");
    QStringList messages;
    // Messages go to this list instead of a message box, so the test can read them and no modal
    // window blocks it.
    dialog.SetMessageHandler([&](const QString& text) { messages << text; });
    EXPECT_EQ(dialog.windowTitle(), "FSUIPC Offset Chooser");
    auto* source = Control<QComboBox>(dialog, "Source");
    ASSERT_EQ(source->count(), 1);
    EXPECT_EQ(source->currentText(), "FSUIPC Offsets");
    EXPECT_EQ(Control<QLabel>(dialog, "ItemCount")->text(), "1349 Items");
    auto* list = Control<QTreeWidget>(dialog, "Variables");
    EXPECT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->headerItem()->text(2), "Bit/Size");

    // Nothing selected yet.
    QTest::mouseClick(Control<QPushButton>(dialog, "Select"), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList {"Please select an item first"});
    // result() is still Rejected, the value a QDialog holds before it is accepted, so Select with
    // no current item does not accept the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // Lower case finds the capitalised name; "..." goes on to the next one.
    Type(dialog, "pause");
    EXPECT_EQ(CurrentName(dialog), "Pause control");
    QTest::mouseClick(Control<QPushButton>(dialog, "SearchNext"), Qt::LeftButton);
    EXPECT_EQ(CurrentName(dialog), "Pause flag");
    // The offset column shows four hex digits with a 0x prefix, and this variable's Bit/Size
    // column reads N/A.
    EXPECT_EQ(list->currentItem()->text(1), "0x0264");
    EXPECT_EQ(list->currentItem()->text(2), "N/A");

    QTest::mouseClick(Control<QPushButton>(dialog, "Select"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto chosen = dialog.SelectedVariable();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->szFieldName, "Pause flag");
    // The chosen record's text turns into numbers here: offset 0x0264 and type code 5 for its
    // short type.
    EXPECT_EQ(OffsetValueOf(*chosen), 0x0264);
    EXPECT_EQ(OffsetTypeCodeOf(*chosen), 5);  // short: SmallInt
    EXPECT_EQ(dialog.m_szSelectedSource, "FSUIPC Offsets");
}

// Writes a catalogue of its own with three sources out of order and in mixed case: one whose
// variable has only a field name, one with a full variable, and one empty element.
TEST(OffsetChooserTest, SourcesSortWithoutRegardToCaseAndAMissingFileListsNothing) {
    testsupport::TempDir folder;
    {
        // Scoped so that the stream closes and flushes the file before the dialog reads it.
        std::ofstream file(folder.Path() / "FSUIPCOffsets.xml");
        file << "<veltranelimited><fsuipcoffsets>"
                "<source name=\"beta\"><variables><variable><fieldname>B1</fieldname></variable></variables></source>"
                "<source name=\"Alpha\"><variables><variable><fieldname>A1</fieldname><offset>0x0D0C</offset>"
                "<vartype>byte</vartype></variable></variables></source>"
                "<source name=\"Gamma\"/></fsuipcoffsets></veltranelimited>";
    }
    COffsetChooserDlg dialog(nullptr, folder.Path() / "FSUIPCOffsets.xml");
    auto* source = Control<QComboBox>(dialog, "Source");
    ASSERT_EQ(source->count(), 3);
    // Alpha, beta, Gamma is case-blind order; a plain case-sensitive sort would put Gamma before
    // beta because upper-case G sorts below lower-case b.
    EXPECT_EQ(source->itemText(0), "Alpha");
    EXPECT_EQ(source->itemText(1), "beta");
    EXPECT_EQ(source->itemText(2), "Gamma");
    source->setCurrentIndex(2);  // a source without variables lists nothing
    EXPECT_EQ(Control<QLabel>(dialog, "ItemCount")->text(), "0 Items");
    // Index 1 is beta, whose one variable has only a field name and is still counted: "1 Items".
    source->setCurrentIndex(1);
    EXPECT_EQ(Control<QLabel>(dialog, "ItemCount")->text(), "1 Items");

    // A path to no file leaves the chooser empty: no sources and a zero count.
    COffsetChooserDlg missing(nullptr, folder.Path() / "absent.xml");
    EXPECT_EQ(Control<QComboBox>(missing, "Source")->count(), 0);
    EXPECT_EQ(Control<QLabel>(missing, "ItemCount")->text(), "0 Items");
}

TEST(AvionicsChooserTest, SwitchesOfTheShippedFileAreSearchedCountedAndChosen) {
    // The input direction over the shipped AST_SDK.ini, whose 11 switches the count label and
    // ItemCount() must both show.
    app::CASTChooserDlg dialog(avionics::ChooserDirection::Input, "AST_SDK.ini", "Aircraft Simulator Technologies",
                               nullptr, BinFolder());
    QStringList messages;
    dialog.SetMessageHandler([&](const QString& text) { messages << text; });
    EXPECT_EQ(dialog.windowTitle(), "Aircraft Simulator Technologies Variable Chooser");
    EXPECT_EQ(Control<QLabel>(dialog, "ItemCount")->text(), QStringLiteral("%1 Items").arg(dialog.ItemCount()));
    EXPECT_EQ(dialog.ItemCount(), 11);  // the switches the shipped file lists
    // Detail and Select with nothing chosen each report their own message, in the order they were
    // clicked.
    QTest::mouseClick(Control<QPushButton>(dialog, "Detail"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dialog, "Select"), Qt::LeftButton);
    EXPECT_EQ(messages, (QStringList {"Please select an item first, then choose to view details.",
                                      "Please select an item first"}));

    // The search matches inside names, so "master" first finds "Battery Master On", and SearchNext
    // then moves to "Battery Master Off".
    Type(dialog, "master");
    EXPECT_EQ(CurrentName(dialog), "Battery Master On");
    QTest::mouseClick(Control<QPushButton>(dialog, "SearchNext"), Qt::LeftButton);
    EXPECT_EQ(CurrentName(dialog), "Battery Master Off");
    QTest::mouseClick(Control<QPushButton>(dialog, "Select"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.SelectedItem().has_value());
    // The chosen record carries the file's value 1002 and its offset as the text 66C0, with no 0x
    // prefix.
    EXPECT_EQ(dialog.SelectedItem()->nValue, 1002);
    EXPECT_EQ(dialog.SelectedItem()->szOffset, "66C0");
}

TEST(AvionicsChooserTest, AMissingFileSaysSoOnceShownAndTheChooserStaysUsable) {
    testsupport::TempDir empty;
    // The output direction over an empty folder, so Sim-Avionics.ini is absent.
    app::CASTChooserDlg dialog(avionics::ChooserDirection::Output, "Sim-Avionics.ini", "Sim-Avionics", nullptr,
                               empty.Path());
    QStringList messages;
    dialog.SetMessageHandler([&](const QString& text) { messages << text; });
    EXPECT_TRUE(messages.isEmpty());  // nothing before the dialog shows
    // The read error is reported only once the dialog has shown and the event loop has run, which
    // is why the message list stays empty until this call.
    ShowAndSettle(dialog);
    EXPECT_EQ(messages, QStringList {"Error reading data from file Sim-Avionics.ini.\nTry reinstalling or initiating "
                                     "a manual product update.\n\nPartial data may be displayed."});
    EXPECT_EQ(Control<QLabel>(dialog, "ItemCount")->text(), "0 Items");
    Type(dialog, "x");  // searching an empty list finds nothing and breaks nothing
    EXPECT_EQ(CurrentName(dialog), "");
    // Closes the shown dialog before it is destroyed at the end of the test.
    dialog.reject();
}

TEST(AvionicsChooserTest, PmSystemsListsMultiplierAndCommentAndShowsDetails) {
    // The pmSystems chooser has Multiplier and Comment columns; typing mcp_mach makes current a
    // variable whose multiplier reads 0.001.
    app::CpmSystemsChooserDlg dialog(nullptr, BinFolder());
    EXPECT_EQ(dialog.windowTitle(), "pmSystems Variable Chooser");
    auto* list = Control<QTreeWidget>(dialog, "Variables");
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(1), "Multiplier");
    EXPECT_EQ(list->headerItem()->text(2), "Comment");
    Type(dialog, "mcp_mach");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(1), "0.001");

    // A detail dialog built straight from a ChooserItem, without the chooser; nValue holds the bit
    // number, 2 here, so a Bit row is listed between Offset and Multiplier.
    ChooserItem bit;
    bit.szName = "MCP_LNAV";
    bit.szType = "Byte";
    bit.szOffset = "540C";
    bit.nValue = 2;
    app::CpmSystemsDetailDlg detail(bit);
    QStringList labels;
    for (int row = 0; row < detail.List()->topLevelItemCount(); ++row)
        labels << detail.List()->topLevelItem(row)->text(0);
    EXPECT_EQ(labels, (QStringList {"Name:", "Type:", "Offset:", "Bit:", "Multiplier:", "Comment:"}));
    EXPECT_EQ(detail.List()->headerItem()->text(1), "Data");
    bit.nValue = -1;
    EXPECT_EQ(app::CpmSystemsDetailDlg(bit).List()->topLevelItemCount(), 5);  // no bit, no bit row
}

}  // namespace
