/*
 * Moves a descriptor but never copies it, and closes it on destruction or Reset; any negative
 * value counts as holding none.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace device::hid {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    // The self check keeps a self-move from closing the descriptor it would then keep.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return mFd; }
    bool Valid() const { return mFd >= 0; }
    // Closes the held descriptor, if any, before taking fd; Reset() with no argument just empties
    // it.
    void Reset(int fd = -1) {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }

private:
    int mFd = -1;
};

}  // namespace device::hid
