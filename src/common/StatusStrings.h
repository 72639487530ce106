#pragma once

#include <string>

namespace common {

// Fixed texts of the status line and message boxes, by string id.
enum StatusStringId : int {
    kIdInterfacesLoaded = 1001,
    kIdManualRefresh = 1004,
    kIdUpdateCannotConnect = 1012,
    kIdUpdateObjectNotFound = 1013,
    kIdUpdateServerNotFound = 1014,
    kIdUpdateDownloadFailed = 1015,
    kIdUpdateTimedOut = 1016,
    kIdUpdateDataNotAvailable = 1017,
    kIdUpdateSecurityProblem = 1018,
    kIdNoUpdates = 1019,
    kIdUnknownOffsetType = 2001,
    kIdInvalidRoot = 2003,
    kIdSaveFailed = 2004,
    kIdDownloadCancelled = 2006,
    kIdReady = 57345,
};

// The text of a string id; empty for an unknown id.
std::string StatusString(int id);

}  // namespace common
