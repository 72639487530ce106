#pragma once

#include "channels/KeystrokeBackend.h"

#include <string>

namespace common {
class CLog;
class CSettings;
class IStatusSink;
}  // namespace common

namespace channels {

class IKeyScriptSender;

// The fields of a keystroke action (types 1 to 6) that running it needs.
struct KeystrokeFields {
    int type = 0;
    std::string title;
    std::string className;
    std::string parentTitle;
    std::string parentClass;
    std::string fileName;
    std::string md5;
    std::string script;
    bool remote = false;
    std::string remoteHost;
    bool leaveFocus = false;
};

// What running a keystroke action uses of the program. Only the back end is
// required; a missing log or status line is skipped, a missing writer or
// settings store means no FSUIPC keys.
struct KeystrokeServices {
    IKeystrokeBackend& backend;
    const common::CSettings* settings = nullptr;  // "fsuipcdisabled"
    IKeyScriptSender* fsuipcWriter = nullptr;
    common::CLog* log = nullptr;
    common::IStatusSink* status = nullptr;
};

// The window a keystroke action of types 2 to 5 types into; 0 when none is found.
WindowHandle ResolveTargetWindow(IKeystrokeBackend& backend, const KeystrokeFields& fields);

// Runs one keystroke action on the calling (switch read) thread. Errors are
// logged and posted to the status line; the result is always 0.
int RunKeystrokeAction(const KeystrokeFields& fields, const KeystrokeServices& services);

}  // namespace channels
