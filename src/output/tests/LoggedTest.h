#pragma once

#include "common/Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace outputtest {

// A test whose log is enabled and written to a file of its own, for the
// checks on what the code under test logs.
class LoggedTest : public ::testing::Test {
protected:
    LoggedTest() {
        log.SetFileName(dir / "Kestrova.log");
        log.Enable(true);
    }

    std::string LogText() const {
        return testsupport::ReadFile(dir / "Kestrova.log");
    }

    testsupport::TempDir dir;
    common::CLog log;
};

}  // namespace outputtest
