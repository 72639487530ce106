#pragma once

#include "TestSupport.h"

#include <memory>
#include <string>

namespace channels::testing {

// A private X server (Xvfb) on a display number it picks itself, named in
// DISPLAY for the life of the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !mDisplay.empty(); }
    const std::string& DisplayName() const { return mDisplay; }
    // Ends the server now, as when a desktop session ends.
    void Stop();

private:
    std::unique_ptr<testsupport::ChildProcess> mProcess;
    std::string mDisplay;
    std::unique_ptr<testsupport::ScopedEnv> mDisplayEnv;
};

}  // namespace channels::testing
