#pragma once

// Once a test has loaded the stand-in client library it may stay mapped in
// the test process (sanitizer runtimes keep unloaded libraries), and a
// library that needs it would then find it there. Tests of a missing client
// library run themselves again in a fresh process when that is the case.

#include "platform/Folders.h"

#include "TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace simstandin {

inline bool ClientLibraryResident() {
    void* handle = ::dlopen("libSimConnect.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// Runs the current test alone in a new process of this program; true when
// it ran there and passed. A fresh process that finds the library resident
// too fails instead of starting yet another.
inline bool RunCurrentTestInFreshProcess() {
    constexpr const char* kMarker = "KESTROVA_FRESH_TEST_PROCESS";
    if (std::getenv(kMarker) != nullptr) return false;
    testsupport::ScopedEnv marker(kMarker, "1");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    testsupport::ChildProcess child({platform::ProgramPath().string(), "--gtest_filter=" + name});
    bool passed = false;
    while (const auto line = child.ReadLine(std::chrono::seconds(30))) {
        if (line->starts_with("[       OK ] " + name)) passed = true;
    }
    return child.Wait(std::chrono::seconds(30)) == 0 && passed;
}

}  // namespace simstandin
