#include "output/SevenSegmentOutput.h"

#include "common/Log.h"
#include "output/DisplayWriter.h"
#include "tracker/TreeItemData.h"

#include <algorithm>

namespace output {

namespace {

constexpr const char* kLogCategory = "OutputWorker";
constexpr int kRightJustified = 1;
constexpr int kMatrixColumns = 32;

}  // namespace

CSevenSegmentOutput::CSevenSegmentOutput(common::CLog& log) : mLog(log) {}

std::string CSevenSegmentOutput::FitText(const std::string& input, int width, char pad) {
    if (width < 0) return input;
    width = std::min(width, kMatrixColumns);  // no display is wider than the LED matrix
    // A point with no character before it lights a digit of its own: give it
    // a blank to ride on, so that every point rides on the character before it
    // and no text can spill over into the next display.
    std::string text;
    text.reserve(input.size());
    for (char c : input) {
        if (c == '.' && (text.empty() || text.back() == '.')) text.push_back(' ');
        text.push_back(c);
    }
    // Walk back from the last character; points ride on the digit before them.
    std::size_t begin = text.size();
    int digits = 0;
    // Once the width is full, a point left over belongs to a digit that is cut.
    while (begin > 0 && digits < width) {
        if (text[begin - 1] != '.') ++digits;
        --begin;
    }
    return std::string(static_cast<std::size_t>(width - digits), pad) + text.substr(begin);
}

void CSevenSegmentOutput::Forget() {
    std::lock_guard lock(mMutex);
    mCache.clear();
}

int CSevenSegmentOutput::Write(IDisplayWriter& display, const tracker::TreeItemData& port,
                               const std::string* displayText, const std::string* compareText) {
    if (displayText == nullptr) {
        mLog.Write(1, kLogCategory, "No data to update the 7 Segment with.  Pointer is invalid.\n");
        return 0;
    }
    const int firstColumn = port.Property(tracker::kPropStartSegment);
    const int width = port.Property(tracker::kPropWidth);

    std::string text = *displayText;
    const auto blankValue = port.portProperties.find(tracker::kPropBlankValue);
    if (port.dwFlags != 0 && blankValue != port.portProperties.end() && compareText != nullptr &&
        *compareText == std::to_string(blankValue->second)) {
        text.clear();
    }
    // A blanked display shows blanks even where it would pad with zeros.
    const char pad = !text.empty() && port.Property(tracker::kPropZeroPad) == 1 ? '0' : ' ';

    std::lock_guard lock(mMutex);
    auto [entry, added] = mCache.try_emplace({port.szModuleSerialNumber, firstColumn});
    if (!added && entry->second == text) return 0;
    const int result = display.WriteDisplay(firstColumn, FitText(text, width, pad), width, kRightJustified, pad);
    entry->second = text;
    if (result != 0) {
        mLog.Write(1, kLogCategory, "Error writting to controller during activate output operations.  Error %d\n",
                   result);
    }
    return result;
}

}  // namespace output
