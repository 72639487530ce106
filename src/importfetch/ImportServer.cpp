/*
 * Builds the file server's request paths and runs one bounded GET per call. It also provides a
 * scoped temporary file that downloads can land in.
 */
#include "ImportServer.h"

#include <unistd.h>

#include <cstdlib>

namespace importfetch {

namespace fs = std::filesystem;

std::string CImportServer::FoldersPath() { return "/ksv-configfiles/getfolders.php"; }

std::string CImportServer::FilesPath(const std::string& folder) {
    // The folder is escaped, so a space in it goes out as %20, as the tests' served paths show.
    return "/ksv-configfiles/getfiles.php?folder=" + http::Escape(folder);
}

std::string CImportServer::FilePath(const std::string& folder, const std::string& name) {
    return "/ksv-configfiles/" + http::Escape(folder) + "/" + http::Escape(name);
}

long CImportServer::Fetch(const std::string& path, const fs::path& target, std::uint64_t maxBytes,
                          std::string* error, const std::atomic<bool>* cancel) const {
    http::Request request;
    request.url = mBase + path;
    request.target = target;
    request.maxBytes = maxBytes;
    request.cancel = cancel;
    request.headers = {"Accept: text/xml, text/plain, text/html, text/htm", "User-Agent: CHTTPSession/1.0"};
    const http::Response response = http::Get(request);
    // Any status that got an answer is returned as it is, 404 included; the caller decides what
    // counts as success.
    if (response.outcome == http::Outcome::Done) return response.status;
    if (error) *error = response.error.empty() ? "Unknown CInternetException error occured." : response.error;
    return 0;
}

CTemporaryFile::CTemporaryFile() {
    const char* temp = std::getenv("TMPDIR");
    // mkstemp replaces the trailing XXXXXX in the buffer itself, so the writable std::string holds
    // the final name afterwards.
    std::string pattern = ((temp && *temp) ? fs::path(temp) : fs::path("/tmp")) / "KSVXXXXXX";
    int fd = ::mkstemp(pattern.data());
    // If creation fails, mPath stays empty and the destructor has nothing to remove.
    if (fd < 0) return;
    ::close(fd);
    mPath = pattern;
}

CTemporaryFile::~CTemporaryFile() {
    if (mPath.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove(mPath, ec);
}

}  // namespace importfetch
