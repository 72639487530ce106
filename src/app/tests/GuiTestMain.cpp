// main() of the widget tests: one QApplication for the whole program, with
// the window profile kept in a folder of its own instead of the user's.
#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir profile;
    ::setenv("XDG_CONFIG_HOME", profile.Path().c_str(), 1);
    // The tests set QT_QPA_PLATFORM=offscreen themselves; a run by hand gets it too.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
