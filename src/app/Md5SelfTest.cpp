/*
 * Checks an MD5 function by digesting three fixed texts and comparing each result with its stored
 * hex digest. When `md5` is empty, common::Md5Hex is the function checked. The result records each
 * case, the overall verdict and a message naming every computed digest.
 */
#include "Md5SelfTest.h"

#include "common/Md5.h"

#include <cstdio>

namespace app {

namespace {

struct Case {
    const char* text;
    const char* digest;
};

// Digests computed once with an independent MD5 implementation.
constexpr Case kCases[3] = {
    {"Kestrova Controller", "782cf6a10b5a3a9ecb83baee8a49fb1b"},
    {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "76658de2ac7d406f93dfbe8bb6d9f549"},
    {"Veltrane Limited", "06425cff0f1d9b83bd2b8f14b2cf06a0"},
};

}  // namespace

Md5SelfTestResult RunMd5SelfTest(const std::function<std::string(std::string_view)>& md5) {
    Md5SelfTestResult result;
    result.working = true;
    std::string digests[3];
    // `working` is the AND of all three comparisons, so a single mismatch makes the verdict
    // "malfunctioning". The comparison is an exact string match, so the digest must be lower-case
    // hex to pass.
    for (int i = 0; i < 3; ++i) {
        digests[i] = md5 ? md5(kCases[i].text) : common::Md5Hex(kCases[i].text);
        result.passed[i] = digests[i] == kCases[i].digest;
        result.working = result.working && result.passed[i];
    }
    auto word = [&](int i) { return result.passed[i] ? "passed" : "failed"; };
    // Each line names the digest computed, so a failure shows what came out.
    char text[512];
    // snprintf cuts the message off at 511 characters if a function under test returns very long
    // strings.
    std::snprintf(text, sizeof text, "Test 1 %s - %s\nTest 2 %s - %s\nTest 3 %s - %s\n\nMD5 processor appears to be %s.",
                  digests[0].c_str(), word(0), digests[1].c_str(), word(1), digests[2].c_str(), word(2),
                  result.working ? "working" : "malfunctioning");
    result.message = text;
    return result;
}

}  // namespace app
