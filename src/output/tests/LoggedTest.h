#pragma once

#include "common/Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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
        std::ifstream file(dir / "Kestrova.log");
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    testsupport::TempDir dir;
    common::CLog log;
};

}  // namespace outputtest
