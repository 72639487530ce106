/*
 * Tests CSevenSegmentOutput on its own, handing its Write a RecordingDisplay that stores each
 * call's column, text, width, justification and pad and returns a result the test can set. FitText
 * is checked as a pure function. The fixture's tests build ports from a PortSetup through
 * DisplayPort and check which writes reach the display, with what text and padding. They also
 * check how the per-display cache drops repeats, clears on Forget, tells boards and start segments
 * apart, and keeps writes from two threads in order. The LoggedTest log is searched for the error
 * texts.
 */
#include "common/Log.h"
#include "output/DisplayWriter.h"
#include "output/SevenSegmentOutput.h"
#include "LoggedTest.h"
#include "tracker/TreeItemData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using output::CSevenSegmentOutput;

struct DisplayWrite {
    int firstColumn;
    std::string text;
    int width;
    int justification;
    char pad;
};

class RecordingDisplay : public output::IDisplayWriter {
public:
    // Records under the lock, then runs the hook outside it, so a hook that blocks does not stop
    // the other thread from recording its own write.
    int WriteDisplay(int firstColumn, const std::string& text, int width, int justification, char pad) override {
        {
            std::lock_guard lock(mutex);
            writes.push_back({firstColumn, text, width, justification, pad});
        }
        if (afterWrite) afterWrite(text);
        // Returns whatever result the test set, which lets a test make the write fail.
        return result;
    }
    std::mutex mutex;  // guards writes: the read and identify threads write at once
    std::vector<DisplayWrite> writes;
    int result = 0;
    // Runs once the text is on the display, before the write returns.
    std::function<void(const std::string&)> afterWrite;
};

// The defaults give an unpadded four-digit display at segment 1 with no blank test; tests change
// fields with designated initializers.
struct PortSetup {
    int startSegment = 1;
    int width = 4;
    int zeroPad = 0;
    std::uint32_t flags = 0;
    bool hasBlankValue = false;
    int blankValue = 0;
    std::string serial = "0000A1B2";
};

tracker::TreeItemData DisplayPort(const PortSetup& setup) {
    tracker::TreeItemData port;
    port.enumTreeItemType = tracker::kItemPort;
    port.nType = 3;
    port.szModuleSerialNumber = setup.serial;
    port.dwFlags = setup.flags;
    port.portProperties[tracker::kPropStartSegment] = setup.startSegment;
    port.portProperties[tracker::kPropWidth] = setup.width;
    port.portProperties[tracker::kPropZeroPad] = setup.zeroPad;
    // The blank value is stored only when hasBlankValue is set, so the "no blank value" case
    // leaves the property absent rather than 0.
    if (setup.hasBlankValue) port.portProperties[tracker::kPropBlankValue] = setup.blankValue;
    return port;
}

class SevenSegmentOutputTest : public outputtest::LoggedTest {
protected:
    CSevenSegmentOutput output{log};
    RecordingDisplay display;
};

TEST(SevenSegmentFitText, PadsCutsAndLetsPointsRideOnTheirDigit) {
    const struct {
        const char* text;
        int width;
        char pad;
        const char* shown;
    } cases[] = {
        {"7", 4, '0', "0007"},
        {"7", 4, ' ', "   7"},
        {"12345", 3, ' ', "345"},
        {"12.5", 3, ' ', "12.5"},           // three digits, the point on the second
        {"112.5", 3, ' ', "12.5"},
        {"1.2345", 4, ' ', "2345"},         // the point of a digit that was cut goes with it
        {"1.5", 4, '0', "001.5"},
        {"12.", 2, ' ', "12."},
        {"8.8.8.8.8.8.", 4, ' ', "8.8.8.8."},
        {"-1", 3, ' ', " -1"},
        {"", 3, ' ', "   "},
        {"2.1e+05", 4, ' ', "e+05"},
        {".5", 2, ' ', " .5"},              // a leading point lights a blank digit
        {"..5", 3, ' ', " . .5"},
        {"1..5", 2, ' ', " .5"},
        {"42", 0, ' ', ""},
        {"1", 1000000, ' ', "                               1"},  // never wider than the 32 columns
        {"42", -1, ' ', "42"},              // no width: as it is
    };
    // The text is cut from the left to width digits, points ride on the digit before them and take
    // no column, and short text is padded on the left. For example, "112.5" at width 3 drops the
    // leading 1 and shows "12.5". Width 0 gives nothing, a negative width leaves the text as it
    // is, and a huge width stops at 32 columns.
    for (const auto& c : cases) {
        EXPECT_EQ(CSevenSegmentOutput::FitText(c.text, c.width, c.pad), c.shown)
            << "'" << c.text << "' width " << c.width;
    }
}

struct WriteCase {
    const char* name;
    PortSetup port;
    const char* displayText;
    const char* compareText;  // null: none given
    const char* shown;
    char pad;
};

TEST_F(SevenSegmentOutputTest, WritesThePortsTextWithItsPaddingAndBlankTest) {
    // The display text is what gets shown, while the compare text is what the blank test checks
    // against the blank value. With compare text "5" and blank value 0, the display text "0" shows
    // as "0000". A blanked display pads with spaces even when zero padding is set.
    const WriteCase cases[] = {
        {"zero padded", {.width = 4, .zeroPad = 1}, "7", "7", "0007", '0'},
        {"blank padded", {.width = 4, .zeroPad = 0}, "7", "7", "   7", ' '},
        {"cut to the width", {.width = 3}, "12345", "12345", "345", ' '},
        {"point takes no digit", {.width = 3}, "12.5", "125", "12.5", ' '},
        {"blanked even with zero padding",
         {.width = 4, .zeroPad = 1, .flags = 0x10, .hasBlankValue = true, .blankValue = 0},
         "0",
         "0",
         "    ",
         ' '},
        {"blank test looks at the value, not the calculated text",
         {.width = 4, .zeroPad = 1, .flags = 0x10, .hasBlankValue = true, .blankValue = 0},
         "0",
         "5",
         "0000",
         '0'},
        {"blank test with a negative value",
         {.width = 4, .flags = 0x10, .hasBlankValue = true, .blankValue = -1},
         "-2",
         "-1",
         "    ",
         ' '},
        {"flags 0: no blank test",
         {.width = 4, .zeroPad = 1, .flags = 0, .hasBlankValue = true, .blankValue = 0},
         "0",
         "0",
         "0000",
         '0'},
        {"no blank value: no blank test", {.width = 4, .flags = 0x10}, "0", "0", "   0", ' '},
        {"no compare text: no blank test",
         {.width = 4, .flags = 0x10, .hasBlankValue = true, .blankValue = 0},
         "0",
         nullptr,
         "   0",
         ' '},
        {"empty text fills with blanks", {.width = 2, .zeroPad = 1}, "", nullptr, "  ", ' '},
    };
    int column = 1;
    for (const auto& c : cases) {
        PortSetup setup = c.port;
        setup.startSegment = column++;  // a display of its own, so the cache does not interfere
        const std::string displayText = c.displayText;
        // A null compare text is passed as a null pointer, which turns the blank test off.
        const std::string compareText = c.compareText ? c.compareText : "";
        display.writes.clear();
        EXPECT_EQ(output.Write(display, DisplayPort(setup), &displayText, c.compareText ? &compareText : nullptr), 0);
        ASSERT_EQ(display.writes.size(), 1u) << c.name;
        const DisplayWrite& write = display.writes[0];
        EXPECT_EQ(write.text, c.shown) << c.name;
        EXPECT_EQ(write.pad, c.pad) << c.name;
        EXPECT_EQ(write.firstColumn, setup.startSegment) << c.name;
        EXPECT_EQ(write.width, setup.width) << c.name;
        // Every case is written with justification 1.
        EXPECT_EQ(write.justification, 1) << c.name;
    }
}

TEST_F(SevenSegmentOutputTest, TheSameTextIsWrittenOnce) {
    const auto port = DisplayPort({.startSegment = 5, .width = 4});
    const std::string texts[] = {"120", "120", "121", "121", "120"};
    for (const auto& text : texts) output.Write(display, port, &text, &text);
    // Only changes reach the display: a repeat is dropped, but a return to an earlier text ("120"
    // after "121") is written.
    ASSERT_EQ(display.writes.size(), 3u);
    EXPECT_EQ(display.writes[0].text, " 120");
    EXPECT_EQ(display.writes[1].text, " 121");
    EXPECT_EQ(display.writes[2].text, " 120");
}

TEST_F(SevenSegmentOutputTest, AForgottenDisplayIsWrittenAgain) {
    const auto port = DisplayPort({.width = 3});
    const std::string text = "250";
    output.Write(display, port, &text, &text);
    // Forget clears the cache, so the same text goes out again.
    output.Forget();
    output.Write(display, port, &text, &text);
    EXPECT_EQ(display.writes.size(), 2u);
}

TEST_F(SevenSegmentOutputTest, ABlankedDisplayIsWrittenOnceAndShowsItsValueAgain) {
    const auto port = DisplayPort({.width = 3, .flags = 0x10, .hasBlankValue = true, .blankValue = 0});
    const std::string zero = "0";
    const std::string five = "5";
    output.Write(display, port, &zero, &zero);
    // The second blank is a repeat and is dropped; the 5 is then written padded to "  5".
    output.Write(display, port, &zero, &zero);
    output.Write(display, port, &five, &five);
    ASSERT_EQ(display.writes.size(), 2u);
    EXPECT_EQ(display.writes[0].text, "   ");
    EXPECT_EQ(display.writes[1].text, "  5");
}

TEST_F(SevenSegmentOutputTest, AFailedWriteIsLoggedAndNotRetried) {
    const auto port = DisplayPort({.startSegment = 9, .width = 2});
    const std::string text = "42";
    display.result = -3;
    EXPECT_EQ(output.Write(display, port, &text, &text), -3);
    display.result = 0;
    // The failed text still counts as shown: the repeat is not sent again and returns 0.
    EXPECT_EQ(output.Write(display, port, &text, &text), 0);
    EXPECT_EQ(display.writes.size(), 1u);
    // The log line carries the display's own error code.
    EXPECT_NE(LogText().find("Error writting to controller during activate output operations.  Error -3"),
              std::string::npos);
}

TEST_F(SevenSegmentOutputTest, EachBoardsDisplayHasItsOwnCacheEntry) {
    const std::string text = "88";
    output.Write(display, DisplayPort({.startSegment = 1, .serial = "00000001"}), &text, &text);
    output.Write(display, DisplayPort({.startSegment = 1, .serial = "00000002"}), &text, &text);
    output.Write(display, DisplayPort({.startSegment = 1, .serial = "00000002"}), &text, &text);
    output.Write(display, DisplayPort({.startSegment = 2, .serial = "00000002"}), &text, &text);
    // Serial 1 column 1, serial 2 column 1 and serial 2 column 2 are each written once; the repeat
    // for serial 2 column 1 is dropped, which makes three writes.
    EXPECT_EQ(display.writes.size(), 3u);
}

// The read thread and the identify thread write the same display. A second
// write that overtook one still returning would leave the cache naming the
// older text, and the display would keep a text no later write replaces.
TEST_F(SevenSegmentOutputTest, AWriteInProgressHoldsBackTheNextOnTheSameDisplay) {
    const auto port = DisplayPort({.width = 4});
    const std::string value = "1111";
    const std::string pattern = "8.8.8.8.8.8.";
    std::mutex mutex;  // guards patternWritten
    std::condition_variable changed;
    bool patternWritten = false;
    std::latch valueOnDisplay(1);
    // Once the value is on the display, the hook releases the identify thread and then holds the
    // read thread inside its write for up to 100 ms.
    display.afterWrite = [&](const std::string& shown) {
        if (shown != value) return;
        valueOnDisplay.count_down();
        // Give the other writer the chance to overtake; it must not take it.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return patternWritten; });
    };
    std::thread readThread([&] { output.Write(display, port, &value, nullptr); });
    valueOnDisplay.wait();
    // The identify write starts only after the value write is under way.
    std::thread identifyThread([&] {
        output.Write(display, port, &pattern, nullptr);
        std::lock_guard lock(mutex);
        patternWritten = true;
        changed.notify_all();
    });
    readThread.join();
    identifyThread.join();
    display.afterWrite = nullptr;

    ASSERT_EQ(display.writes.size(), 2u);
    // The pattern, cut to four digits, is the last text written.
    EXPECT_EQ(display.writes.back().text, "8.8.8.8.");
    output.Write(display, port, &pattern, nullptr);  // the display shows it already
    EXPECT_EQ(display.writes.size(), 2u);
    output.Write(display, port, &value, nullptr);
    // After the pattern, the value counts as new again and is written.
    EXPECT_EQ(display.writes.size(), 3u);
}

TEST_F(SevenSegmentOutputTest, NoDisplayTextIsLoggedAndWritesNothing) {
    // A null display text returns 0, writes nothing and is logged instead.
    EXPECT_EQ(output.Write(display, DisplayPort({}), nullptr, nullptr), 0);
    EXPECT_TRUE(display.writes.empty());
    EXPECT_NE(LogText().find("No data to update the 7 Segment with.  Pointer is invalid."), std::string::npos);
}

}  // namespace
