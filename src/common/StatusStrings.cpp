/*
 * Maps each fixed string id of the status line and message boxes to its English text through one
 * switch, so callers that hold only an id get the words to show. Some texts carry placeholders
 * that the caller must fill before display. Two use numbered, typed inserts (%1!d!, %2!04x!) and
 * one uses printf-style %d and %s, so each needs its matching formatting scheme.
 */
#include "StatusStrings.h"

namespace common {

std::string StatusString(int id) {
    switch (id) {
    case kIdInterfacesLoaded: return "Interfaces loaded.";
    case kIdManualRefresh: return "Manual refresh selected, reloading devices.....";
    case kIdUpdateCannotConnect:
        return "Unable to connect to the server to check for updates.  Please check your internet connection and "
               "proxy settings.";
    case kIdUpdateObjectNotFound: return "Unable to find the object on the server.  Please try again later.";
    case kIdUpdateServerNotFound:
        return "The server or proxy was not found.  Please check your network and/or proxy settings.";
    case kIdUpdateDownloadFailed:
        return "The download has failed (the connection was interrupted).  Please check your internet connection "
               "and try again.";
    case kIdUpdateTimedOut: return "The internet connection has timed out.";
    case kIdUpdateDataNotAvailable:
        return "The internet connection has been established, however the data could not be retrieved.  Please try "
               "again later.";
    case kIdUpdateSecurityProblem:
        return "A security problem was encountered while talking to the server.  Please try again later.";
    case kIdNoUpdates:
        return "There are no new updates available at this time.   You are running the latest released version of "
               "the software.";
    case kIdUnknownOffsetType: return "Unknown data type encountered for FSUIPC offset %1!d! / 0x%2!04x!";
    case kIdInvalidRoot: return "An invalid root node was detected.  Processing of config file has be suspended.";
    case kIdSaveFailed: return "Unable to save the XML configuration file.\nError %d: %s";
    case kIdDownloadCancelled: return "The download was cancelled.";
    case kIdReady: return "Ready";
    // Any id without a case yields an empty string, including ids in the enum's gaps such as 1002,
    // so a caller can test for empty to detect an unknown id.
    default: return {};
    }
}

}  // namespace common
