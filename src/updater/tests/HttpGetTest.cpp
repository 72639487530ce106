/*
 * Exercises http::Get against the local test server. Each test routes paths on a TestHttpServer,
 * sends a request whose body goes to a file in a fresh temporary folder, and checks the outcome,
 * the HTTP status and the code ToInetResult maps them to. The fixture's Get helper fills in the
 * address, target, size limit and two request headers. Tests that need a stall limit, a cancel
 * flag or a progress callback build the request themselves. Most tests also inspect the folder
 * afterwards, because a refused, failed, cancelled or oversized transfer must leave no file in it.
 */
#include "TestHttpServer.h"
#include "http/HttpGet.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using nettest::TestHttpServer;

class HttpGetTest : public ::testing::Test {
protected:
    // Without the port line from the script, Url() would name port 0 and every test would fail in
    // confusing ways, so the fixture stops here instead.
    void SetUp() override { ASSERT_TRUE(server.Running()); }

    // The default maxBytes of 0 is passed on as is, and the tests that use it still receive their
    // whole body.
    http::Response Get(const std::string& path, std::uint64_t maxBytes = 0) {
        http::Request request;
        request.url = server.Url() + path;
        request.target = target;
        request.maxBytes = maxBytes;
        // The first test looks for these exact header values in the server's request log.
        request.headers = {"Accept: text/xml, text/plain, text/html, text/htm", "User-Agent: CHTTPSession/1.0"};
        return http::Get(request);
    }

    TestHttpServer server;
    testsupport::TempDir folder;
    // Members are built in declaration order, so `folder` must come before `target`, which is
    // derived from it.
    fs::path target = folder / "answer.txt";
};

TEST_F(HttpGetTest, OkWritesTheBodyAndSendsTheHeadersWithoutCaching) {
    server.Serve("/file.txt", "hello\n");
    auto response = Get("/file.txt");
    EXPECT_EQ(response.outcome, http::Outcome::Done);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(http::ToInetResult(response), http::kInetOk);
    EXPECT_EQ(ReadFile(target), "hello\n");
    const std::string log = server.RequestLog();
    EXPECT_NE(log.find("\"User-Agent\": \"CHTTPSession/1.0\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"Accept\": \"text/xml, text/plain, text/html, text/htm\""), std::string::npos) << log;
    // The fixture never passes this header, so the check proves that Get adds no-cache itself.
    EXPECT_NE(log.find("\"Cache-Control\": \"no-cache\""), std::string::npos) << log;
}

TEST_F(HttpGetTest, OtherCodesAreReturnedAndWriteNothing) {
    // Earlier content must survive any answer other than 200, because the target is only written
    // on success.
    std::ofstream(target) << "earlier download";
    server.Serve("/secret", "go away", 401);
    struct Case {
        const char* path;
        long status;
        std::int32_t inet;
    } cases[] = {{"/secret", 401, http::kInetDataNotAvailable}, {"/missing", 404, http::kInetObjectNotFound}};
    for (const auto& c : cases) {
        auto response = Get(c.path);
        EXPECT_EQ(response.outcome, http::Outcome::Done) << c.path;
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(http::ToInetResult(response), c.inet) << c.path;
        EXPECT_EQ(ReadFile(target), "earlier download") << c.path;
    }
    // The count is exactly one, the old answer.txt, so no temporary or partial file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(HttpGetTest, FollowsOneRedirectOnly) {
    server.Redirect("/old", "/new", 301);
    // The first redirect gives a relative location and this one an absolute one, so both forms
    // must resolve to /new.
    server.Redirect("/see-other", server.Url() + "/new", 303);
    server.Serve("/new", "moved here");
    for (const char* path : {"/old", "/see-other"}) {
        fs::remove(target);
        auto response = Get(path);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(ReadFile(target), "moved here") << path;
    }
    // A second redirect is the final answer, not followed.
    server.Redirect("/hop1", "/hop2");
    server.Redirect("/hop2", "/new");
    fs::remove(target);
    auto response = Get("/hop1");
    // /hop1 is followed once to /hop2; /hop2's own 302 becomes the final status and nothing is
    // written.
    EXPECT_EQ(response.status, 302);
    EXPECT_FALSE(fs::exists(target));
    // A redirect without a location ends the request.
    server.Route("/nowhere", "\"status\": 302");
    EXPECT_EQ(Get("/nowhere").outcome, http::Outcome::BadRedirect);
}

TEST_F(HttpGetTest, PlainHttpOnlyToThisMachine) {
    EXPECT_TRUE(http::IsAllowedAddress("https://updates.example.org/x"));
    EXPECT_TRUE(http::IsAllowedAddress("http://127.0.0.1:8080/x"));
    EXPECT_TRUE(http::IsAllowedAddress("http://localhost/x"));
    EXPECT_TRUE(http::IsAllowedAddress("http://[::1]:99/x"));
    EXPECT_FALSE(http::IsAllowedAddress("http://updates.example.org/x"));
    EXPECT_FALSE(http::IsAllowedAddress("http://127.0.0.1.evil.example/x"));
    EXPECT_FALSE(http::IsAllowedAddress("ftp://127.0.0.1/x"));
    EXPECT_FALSE(http::IsAllowedAddress("file:///etc/passwd"));
    // Also when a local server redirects elsewhere.
    server.Redirect("/away", "http://updates.example.org/x");
    auto response = Get("/away");
    EXPECT_EQ(response.outcome, http::Outcome::Refused);
    EXPECT_EQ(http::ToInetResult(response), http::kInetSecurityProblem);
}

TEST_F(HttpGetTest, FailuresMapOntoTheServiceCodes) {
    http::Request request;
    request.target = target;
    // A port nobody listens on: the server's own port after it is gone.
    std::string closedUrl;
    {
        // The inner server is destroyed at the closing brace, so its port is expected to have no
        // listener by the time Get connects.
        TestHttpServer gone;
        closedUrl = gone.Url() + "/x";
    }
    request.url = closedUrl;
    EXPECT_EQ(http::ToInetResult(http::Get(request)), http::kInetCannotConnect);
    // The .invalid domain is reserved and never resolves, so this covers the failure to look up a
    // name.
    request.url = "https://host.invalid/x";
    EXPECT_EQ(http::ToInetResult(http::Get(request)), http::kInetResourceNotFound);
}

TEST_F(HttpGetTest, InterruptedAndStalledTransfersLeaveNothing) {
    // The route asks the server to cut off the 8000-byte body, which must count as a download
    // failure.
    server.Route("/cut", "\"body\": " + nettest::JsonString(std::string(8000, 'c')) + ", \"truncate\": true");
    auto cut = Get("/cut");
    EXPECT_EQ(http::ToInetResult(cut), http::kInetDownloadFailure) << cut.error;

    // Connected, then silence.
    server.Route("/stall", "\"body\": \"late\", \"delay\": 4");
    http::Request request;
    request.url = server.Url() + "/stall";
    request.target = target;
    // The stall limit is 1 second and the server waits 4, so Get must give up on the silence
    // instead of waiting for "late".
    request.stallSeconds = 1;
    auto stalled = http::Get(request);
    EXPECT_EQ(http::ToInetResult(stalled), http::kInetConnectionTimeout) << stalled.error;
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST_F(HttpGetTest, RefusesBodiesOverTheLimit) {
    server.Serve("/big", std::string(5000, 'x'));
    // The body is 5000 bytes and the limit 4096, with the length announced in advance.
    auto response = Get("/big", 4096);
    EXPECT_EQ(response.outcome, http::Outcome::TooLarge);
    EXPECT_FALSE(fs::exists(target));
    // With no_length the size is not announced, so the limit has to be enforced while the bytes
    // arrive.
    server.Route("/big-unannounced", "\"body\": " + nettest::JsonString(std::string(5000, 'x')) + ", \"no_length\": true");
    EXPECT_EQ(Get("/big-unannounced", 4096).outcome, http::Outcome::TooLarge);
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST_F(HttpGetTest, CancelStopsASlowTransferAndLeavesNoPartialFile) {
    testsupport::TempDir source;
    std::ofstream(source / "slow.bin") << std::string(64 * 1024, 's');
    // 64 KiB sent in 1024-byte pieces with a 0.2 s pause takes about 12.8 s in full, so the
    // 5-second bound below shows the cancel cut it short.
    server.ServeSlowly("/slow", source / "slow.bin", 1024, 0.2);
    std::atomic<bool> cancel {false};
    http::Request request;
    request.url = server.Url() + "/slow";
    request.target = target;
    request.cancel = &cancel;
    request.progress = [&](std::uint64_t now, std::uint64_t) {
        // This fires once 2048 bytes have arrived, which is after the second piece.
        if (now >= 2048) cancel = true;
    };
    auto start = std::chrono::steady_clock::now();
    auto response = http::Get(request);
    EXPECT_EQ(response.outcome, http::Outcome::Cancelled);
    // A cancelled transfer maps to kAbort.
    EXPECT_EQ(http::ToInetResult(response), http::kAbort);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

}  // namespace
