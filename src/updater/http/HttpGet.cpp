/*
 * Performs one HTTP GET over libcurl, following at most one redirect by hand, and streams a 200
 * body into a hidden temporary file that replaces the target only once it is complete. Get calls
 * Fetch, and calls it again for a 301/302/303; Fetch checks each address with IsAllowedAddress
 * before it wires a BodySink and the Progress callback into a curl easy handle. Both callbacks
 * read the Request's cancel flag, and the sink also enforces its size limit. After
 * curl_easy_perform, the order of the checks decides which Outcome wins, and ToInetResult turns
 * the Response into a download-service code.
 */
#include "HttpGet.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace http {

namespace fs = std::filesystem;

namespace {

// curl_global_init must run once before other libcurl use; call_once also covers callers on
// different threads arriving together.
void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* text) const { curl_free(text); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4)
        return a == 127 && b < 256 && c < 256 && d < 256;
    return false;
}

// The body of one request: written to a private file beside the target when
// the answer is 200, thrown away otherwise.
class BodySink {
public:
    BodySink(CURL* handle, const Request& request) : mHandle(handle), mRequest(request) {}
    ~BodySink() { Discard(); }

    // This is libcurl's write callback; returning anything other than the byte count makes curl
    // end the transfer with a write error.
    static size_t Write(char* data, size_t size, size_t count, void* self) {
        return static_cast<BodySink*>(self)->Append(data, size * count);
    }

    // Moves the complete body into place; false with `error` on failure.
    bool Commit(std::string& error) {
        // The file is opened lazily on the first written byte, so a 200 that carried no body has
        // its file opened here.
        if (mFd < 0 && !Open()) {  // an empty 200 body still makes an (empty) file
            error = mError;
            return false;
        }
        // fsync runs before the rename so the renamed file holds the whole body; mFd is reset even
        // on failure so that Discard does not close it again.
        if (::fsync(mFd) != 0 || ::close(mFd) != 0) {
            mFd = -1;
            error = std::strerror(errno);
            return false;
        }
        mFd = -1;
        std::error_code ec;
        fs::rename(mPartPath, mRequest.target, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        // Clearing the path keeps the destructor's Discard from removing anything after the move.
        mPartPath.clear();
        return true;
    }

    void Discard() {
        if (mFd >= 0) ::close(mFd);
        mFd = -1;
        if (!mPartPath.empty()) {
            std::error_code ec;
            fs::remove(mPartPath, ec);
            mPartPath.clear();
        }
    }

    bool TooLarge() const { return mTooLarge; }
    const std::string& Error() const { return mError; }

private:
    size_t Append(const char* data, size_t bytes) {
        // The status is read for each chunk because the sink exists before the response does; a
        // 301 body, for example, is counted but not written.
        long status = 0;
        curl_easy_getinfo(mHandle, CURLINFO_RESPONSE_CODE, &status);
        if (mRequest.cancel && mRequest.cancel->load()) return 0;
        mBytes += bytes;
        // Bytes of every status count, so an oversized error page also stops the transfer;
        // returning 0 aborts it.
        if (mRequest.maxBytes != 0 && mBytes > mRequest.maxBytes) {
            mTooLarge = true;
            return 0;
        }
        if (status != 200) return bytes;
        // A failed open or write returns 0, which aborts curl and leaves the reason in mError for
        // Fetch to report.
        if (mFd < 0 && !Open()) return 0;
        size_t done = 0;
        while (done < bytes) {
            ssize_t n = ::write(mFd, data + done, bytes - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                mError = std::strerror(errno);
                return 0;
            }
            done += static_cast<size_t>(n);
        }
        return bytes;
    }

    bool Open() {
        fs::path folder = mRequest.target.parent_path();
        if (folder.empty()) folder = ".";
        // The hidden name sits beside the target so that the later rename stays in one folder:
        // "/d/version.txt" gets "/d/.version.txt.XXXXXX".
        std::string pattern = (folder / ("." + mRequest.target.filename().string() + ".XXXXXX")).string();
        mFd = ::mkstemp(pattern.data());
        if (mFd < 0) {
            mError = std::string("cannot create a file in ") + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        ::fchmod(mFd, 0644 & ~CurrentUmask());
        mPartPath = pattern;
        return true;
    }

    static mode_t CurrentUmask() {
        // umask can only be read by setting it, so a value is set and the old mask is put back at
        // once.
        mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }

    CURL* mHandle;
    const Request& mRequest;
    int mFd = -1;
    fs::path mPartPath;
    std::uint64_t mBytes = 0;
    bool mTooLarge = false;
    std::string mError;
};

// A nonzero return makes libcurl abort, so a cancel takes effect at the next progress report even
// while no data flows; reports of 0 of 0 are not passed on.
int Progress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto* request = static_cast<const Request*>(data);
    if (request->cancel && request->cancel->load()) return 1;
    if (request->progress && (now > 0 || total > 0))
        request->progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total));
    return 0;
}

// One GET of `url`; `redirect` receives the address of a 301/302/303.
Response Fetch(const Request& request, const std::string& url, std::string* redirect) {
    Response response;
    response.finalUrl = url;
    // Every hop is checked, so a redirect cannot lead from https to plain http on another machine.
    if (!IsAllowedAddress(url)) {
        response.outcome = Outcome::Refused;
        response.error = "only https addresses (or http on this machine) are allowed: " + url;
        return response;
    }
    CurlPtr<CURL> handle(curl_easy_init());
    CurlPtr<curl_slist> headers;
    // Each append may return a new list head, so ownership is released into the call and taken
    // back from its result.
    for (const std::string& header : request.headers) headers.reset(curl_slist_append(headers.release(), header.c_str()));
    headers.reset(curl_slist_append(headers.release(), "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    BodySink sink(handle.get(), request);
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Redirects are off so that Get can check the next address before fetching it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    // Together with the next option: less than 1 byte a second for stallSeconds seconds ends the
    // transfer as timed out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &BodySink::Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
    // With a known Content-Length, curl can refuse before any body arrives; the sink's own count
    // covers bodies sent without one.
    if (request.maxBytes != 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));

    CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    // A cancel takes precedence over whatever error the abort produced.
    if (request.cancel && request.cancel->load()) {
        response.outcome = Outcome::Cancelled;
        return response;
    }
    if (sink.TooLarge() || code == CURLE_FILESIZE_EXCEEDED) {
        response.outcome = Outcome::TooLarge;
        response.error = "the server's answer is larger than allowed";
        return response;
    }
    if (code != CURLE_OK) {
        response.outcome = Outcome::Failed;
        response.curlCode = code;
        // The sink's file error explains a write abort better than curl's generic text, so it
        // comes first, then curl's error buffer.
        response.error = !sink.Error().empty() ? sink.Error() : (*errorText ? errorText : curl_easy_strerror(code));
        return response;
    }
    response.outcome = Outcome::Done;
    if (response.status == 301 || response.status == 302 || response.status == 303) {
        char* location = nullptr;
        // The location belongs to the handle, so it is copied into the caller's string before the
        // handle is freed.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (redirect) *redirect = location ? location : "";
        return response;
    }
    // Only a 200 body is moved into place; any other status returns Done with nothing written.
    if (response.status == 200 && !sink.Commit(response.error)) response.outcome = Outcome::Failed;
    return response;
}

}  // namespace

bool IsAllowedAddress(const std::string& url) {
    InitialiseCurl();
    CurlPtr<CURLU> parsed(curl_url());
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
    CurlPtr<char> scheme(part);
    if (std::strcmp(scheme.get(), "https") == 0) return true;
    if (std::strcmp(scheme.get(), "http") != 0) return false;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
    CurlPtr<char> host(part);
    return IsLoopbackHost(host.get());
}

Response Get(const Request& request) {
    InitialiseCurl();
    std::string redirect;
    // Example: a 302 to an https mirror is fetched once more; a second 30x comes back as Done with
    // that status, which ToInetResult maps to kInetDataNotAvailable.
    Response first = Fetch(request, request.url, &redirect);
    if (first.outcome != Outcome::Done || (first.status != 301 && first.status != 302 && first.status != 303))
        return first;
    if (redirect.empty()) {
        first.outcome = Outcome::BadRedirect;
        first.error = "redirect without a usable location";
        return first;
    }
    // The second answer is final, whatever it is.
    return Fetch(request, redirect, nullptr);
}

std::int32_t ToInetResult(const Response& response) {
    switch (response.outcome) {
    case Outcome::Done:
        if (response.status == 200) return kInetOk;
        if (response.status == 404 || response.status == 410) return kInetObjectNotFound;
        return kInetDataNotAvailable;
    case Outcome::Cancelled: return kAbort;
    case Outcome::Refused: return kInetSecurityProblem;
    case Outcome::TooLarge: return kInetDataNotAvailable;
    case Outcome::BadRedirect: return kInetObjectNotFound;
    case Outcome::Failed: break;
    }
    // Only Failed reaches this point; curl codes are grouped into name lookup, connection, timeout
    // and TLS failures, and anything else is a download failure.
    switch (response.curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kInetResourceNotFound;
    case CURLE_COULDNT_CONNECT: return kInetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return kInetConnectionTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return kInetSecurityProblem;
    default: return kInetDownloadFailure;
    }
}

std::string Escape(const std::string& text) {
    InitialiseCurl();
    // On a failed escape the result is an empty string.
    CurlPtr<char> escaped(curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace http
