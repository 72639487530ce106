#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One HTTP GET of the update checker and the import-file downloader, over
// libcurl. Both deliverables link this; it knows nothing of dialogs.
namespace http {

// Result codes of the URL download service, as the callers report them.
enum InetResult : std::int32_t {
    kInetOk = 0,
    kInetInvalidUrl = static_cast<std::int32_t>(0x800C0002u),
    kInetCannotConnect = static_cast<std::int32_t>(0x800C0004u),
    kInetResourceNotFound = static_cast<std::int32_t>(0x800C0005u),
    kInetObjectNotFound = static_cast<std::int32_t>(0x800C0006u),
    kInetDataNotAvailable = static_cast<std::int32_t>(0x800C0007u),
    kInetDownloadFailure = static_cast<std::int32_t>(0x800C0008u),
    kInetConnectionTimeout = static_cast<std::int32_t>(0x800C000Bu),
    kInetSecurityProblem = static_cast<std::int32_t>(0x800C000Eu),
    kInetCannotLoadData = static_cast<std::int32_t>(0x800C000Fu),
    kAbort = static_cast<std::int32_t>(0x80004004u),  // E_ABORT: the caller's cancel
};

struct Request {
    std::string url;
    // Where a 200 body goes. It is written beside the target first and moved
    // into place only when complete, so a failed or cancelled transfer leaves
    // neither a partial file nor a damaged earlier one.
    std::filesystem::path target;
    std::vector<std::string> headers;
    // Bodies bigger than this are refused (0: no limit).
    std::uint64_t maxBytes = 0;
    // Set from another thread to stop the transfer at the next progress report.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the transfer's thread: bytes so far and the total (0 when unknown).
    std::function<void(std::uint64_t now, std::uint64_t total)> progress;
    long connectTimeoutSeconds = 30;
    // A transfer slower than one byte a second for this long has stalled.
    long stallSeconds = 60;
};

enum class Outcome {
    Done,          // an HTTP answer arrived; see status
    Cancelled,     // the cancel flag stopped it
    Refused,       // the address is not allowed (plain http to another machine, other schemes)
    TooLarge,      // the body passed maxBytes
    BadRedirect,   // 301/302/303 without a usable location
    Failed,        // curl or file failure; see curlCode and error
};

struct Response {
    Outcome outcome = Outcome::Failed;
    long status = 0;        // HTTP status of the final request
    int curlCode = 0;       // CURLcode of a failure
    std::string error;      // readable text of a failure
    std::string finalUrl;   // the address actually fetched (after a redirect)
};

// GET with the request's headers, no caching, one 301/302/303 redirect
// followed by hand. 200 writes the body to the target; other codes are
// returned as they are and write nothing.
Response Get(const Request& request);

// https anywhere; http only to this machine (loopback names and addresses).
bool IsAllowedAddress(const std::string& url);

// The download service's code for a response: 0 for 200, the INET_E_* that
// fits the failure otherwise.
std::int32_t ToInetResult(const Response& response);

// Percent-encodes text for use inside a path segment or a query value.
std::string Escape(const std::string& text);

}  // namespace http
