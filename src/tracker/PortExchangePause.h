#pragma once

namespace tracker {

// Holds the output worker still while a module import rewrites many ports at
// once. The output worker implements it.
class IPortExchangePause {
public:
    virtual ~IPortExchangePause() = default;
    virtual void SetPaused(bool paused) = 0;
};

// Pauses for its own lifetime, so every way out of an import resumes.
class ScopedExchangePause {
public:
    explicit ScopedExchangePause(IPortExchangePause* pause) : mPause(pause) {
        if (mPause) mPause->SetPaused(true);
    }
    ~ScopedExchangePause() {
        if (mPause) mPause->SetPaused(false);
    }
    ScopedExchangePause(const ScopedExchangePause&) = delete;
    ScopedExchangePause& operator=(const ScopedExchangePause&) = delete;

private:
    IPortExchangePause* mPause;  // not owned; null when no worker runs
};

}  // namespace tracker
