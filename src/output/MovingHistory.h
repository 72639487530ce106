#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace output {

// The last two calculated texts of each offset that a "valuemoving"
// condition watches. The read thread updates it; the LED test empties it
// from the GUI thread.
class CMovingHistory {
public:
    // Whether `calculated` differs from both earlier texts of the offset
    // (both start empty, so the first text is moving); then records it.
    bool IsMoving(std::uint32_t offset, const std::string& calculated);
    // Every offset counts as moving at its next evaluation.
    void Clear();

private:
    struct Texts {
        std::string last;
        std::string before;
    };
    std::mutex mMutex;  // guards mHistory
    std::map<std::uint32_t, Texts> mHistory;
};

}  // namespace output
