#pragma once

#include <string>

namespace common {

// Message kinds of the status line: 1 to 3 informational, 4 to 6 errors.
enum StatusKind : int {
    kStatusInfo = 2,
    kStatusError = 5,
    kStatusSevere = 6,
};

inline bool IsErrorKind(int kind) { return kind >= 4 && kind <= 6; }

// Where status texts go from any thread (the main frame implements it).
class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    // Posts a text (cut to the status line's limit); false when it was dropped.
    virtual bool PostStatusText(int kind, const std::string& text) = 0;
    // Posts a fixed text by its string id.
    virtual bool PostStatusId(int stringId, int kind) = 0;
};

}  // namespace common
