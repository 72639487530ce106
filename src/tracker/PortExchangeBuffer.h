#pragma once

#include <string>
#include <utility>

namespace tracker {

// The copy buffer of "Copy Port Info" / "Paste Port Info": the serialised
// export of one port. Empty at start, replaced by every copy. The frame owns
// it; GUI thread only.
class CPortExchangeBuffer {
public:
    void Clear() { mText.clear(); }
    void Set(std::string text) { mText = std::move(text); }
    bool Empty() const { return mText.empty(); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

}  // namespace tracker
