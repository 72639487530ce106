/*
 * Checks the folder helpers, dynamic library loading and the per-thread last error against the
 * real filesystem, environment and loader. Environment variables are set with ScopedEnv objects
 * and the folders are made inside a TempDir, so each test chooses where the folders resolve.
 */
#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "platform/LastError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(Folders, DataFolderHonoursOverrideThenXdg) {
    TempDir dir;
    {
        // The override is two levels deep and does not exist yet, so DataFolder must create the
        // whole chain.
        ScopedEnv env("KESTROVA_DATA_DIR", (dir / "a/b").string());
        EXPECT_EQ(platform::DataFolder(), dir / "a/b");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    }
    // With the override set to an empty string, DataFolder falls back to XDG_DATA_HOME plus a
    // fixed two-level subfolder.
    ScopedEnv clear("KESTROVA_DATA_DIR", "");
    ScopedEnv xdg("XDG_DATA_HOME", dir.Path().string());
    EXPECT_EQ(platform::DataFolder(), dir / "Veltrane Limited/Kestrova KPM");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Veltrane Limited/Kestrova KPM"));
}

TEST(Folders, RuntimeFolderIsPrivate) {
    TempDir dir;
    ScopedEnv clear("KESTROVA_RUNTIME_DIR", "");
    ScopedEnv xdg("XDG_RUNTIME_DIR", dir.Path().string());
    auto runtime = platform::RuntimeFolder();
    ASSERT_EQ(runtime, dir / "kestrova");
    struct stat st {};
    ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
    // Only the owner's bits may be set: exactly 0700 once masked with 0777.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, RuntimeFolderRefusesAFileInItsPlace) {
    TempDir dir;
    std::FILE* f = std::fopen((dir / "file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The override names a regular file, and RuntimeFolder must return an empty path instead of
    // using it.
    ScopedEnv env("KESTROVA_RUNTIME_DIR", (dir / "file").string());
    EXPECT_TRUE(platform::RuntimeFolder().empty());
}

TEST(Folders, ProgramFolderIsWhereTheTestRuns) {
    EXPECT_EQ(platform::ProgramFolder(), std::filesystem::canonical("/proc/self/exe").parent_path());
    // The address of DataFolder leads to the module that contains it, which must sit in a folder
    // named bin.
    EXPECT_EQ(platform::LibraryFolder(reinterpret_cast<const void*>(&platform::DataFolder)).filename(), "bin");
}

TEST(DynamicLibrary, LoadsAndFindsSymbolsOrSaysWhy) {
    std::string error;
    EXPECT_EQ(platform::DynamicLibrary::Load("/nonexistent/libnothing.so", &error), nullptr);
    // The error text must name the library that failed to load.
    EXPECT_NE(error.find("libnothing.so"), std::string::npos);

    auto libc = platform::DynamicLibrary::Load("libc.so.6", &error);
    ASSERT_NE(libc, nullptr) << error;
    auto strlenFn = libc->Function<std::size_t (*)(const char*)>("strlen");
    ASSERT_NE(strlenFn, nullptr);
    EXPECT_EQ(strlenFn("four"), 4u);
    EXPECT_EQ(libc->Symbol("no_such_symbol_here"), nullptr);
}

TEST(LastError, IsPerThread) {
    platform::SetLastError(platform::ERROR_TIMEOUT);
    std::uint32_t seenOnOtherThread = 1;
    // A new thread starts with ERROR_SUCCESS, not the value this thread set.
    std::thread([&] { seenOnOtherThread = platform::GetLastError(); }).join();
    EXPECT_EQ(seenOnOtherThread, platform::ERROR_SUCCESS);
    // The value set on this thread survives the other thread's read, and the constants are pinned
    // to exact numbers.
    EXPECT_EQ(platform::GetLastError(), 1460u);
    EXPECT_EQ(platform::ERROR_INVALID_PARAMETER, 87u);
    EXPECT_EQ(platform::ERROR_DEV_NOT_EXIST, 55u);
}

}  // namespace
