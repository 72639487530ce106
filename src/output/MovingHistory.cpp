/*
 * Keeps the last two texts of each offset under the mutex. operator[] creates empty texts for a
 * new offset, so its first text counts as moving unless that text is empty.
 */
#include "output/MovingHistory.h"

namespace output {

bool CMovingHistory::IsMoving(std::uint32_t offset, const std::string& calculated) {
    std::lock_guard lock(mMutex);
    Texts& texts = mHistory[offset];
    // For example, the sequence A, B, A gives moving, moving, then not moving, because the third A
    // equals the text before last.
    const bool moving = calculated != texts.last && calculated != texts.before;
    texts.before = std::move(texts.last);
    texts.last = calculated;
    return moving;
}

void CMovingHistory::Clear() {
    std::lock_guard lock(mMutex);
    mHistory.clear();
}

}  // namespace output
