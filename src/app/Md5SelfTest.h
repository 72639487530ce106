#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace app {

struct Md5SelfTestResult {
    bool passed[3] = {false, false, false};
    bool working = false;
    std::string message;  // the text the command shows
};

// "Check MD5 processor": digests of three fixed texts against their known
// values. `md5` is the digest under test (the program's own by default).
Md5SelfTestResult RunMd5SelfTest(const std::function<std::string(std::string_view)>& md5 = {});

}  // namespace app
