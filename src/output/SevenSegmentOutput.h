#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace common {
class CLog;
}  // namespace common

namespace tracker {
struct TreeItemData;
}  // namespace tracker

namespace output {

class IDisplayWriter;

// Writes the texts of the output conditions on 7-segment display ports and
// remembers the last text of each display, so an unchanged value costs no
// board traffic. Called from the worker's read and identify threads.
class CSevenSegmentOutput {
public:
    explicit CSevenSegmentOutput(common::CLog& log);
    CSevenSegmentOutput(const CSevenSegmentOutput&) = delete;
    CSevenSegmentOutput& operator=(const CSevenSegmentOutput&) = delete;

    // Shows `displayText` on the port's display: blank when the port's blank
    // value equals `compareText` (the offset's own value), padded with "0"
    // when the port asks for it, right-justified and cut to the width.
    // Skipped when the display already shows that text. No display text
    // logs the fact and writes nothing. The write's result (0 when skipped);
    // a failed text is still remembered, so it is not retried.
    int Write(IDisplayWriter& display, const tracker::TreeItemData& port, const std::string* displayText,
              const std::string* compareText);

    // Forgets every display's text, so each display is written again with
    // its next text: for when the displays were cleared behind our back
    // (all LEDs switched off at the end of the LED test).
    void Forget();

    // The text as the display shows it: exactly `width` digits, right-
    // justified, padded on the left with `pad` or cut to its last digits.
    // A "." lights the point of the digit before it and takes no digit of
    // its own; one with no digit before it lights the point of a blank digit.
    // A negative width leaves the text as it is.
    static std::string FitText(const std::string& text, int width, char pad);

private:
    common::CLog& mLog;
    // Guards mCache, and is held across a display's write so that the cache
    // always names the text that was written last on each display.
    std::mutex mMutex;
    // Last text per display: board serial number and first column.
    std::map<std::pair<std::string, int>, std::string> mCache;
};

}  // namespace output
