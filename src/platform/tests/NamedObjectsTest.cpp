/*
 * Exercises the named mutex, event and shared memory objects, and ObjectPath, inside a runtime
 * folder from IsolatedFolders, sometimes with the object-holder helper as a second process. The
 * helper prints a ready line once it holds its object, and StartHolder reads that line before the
 * test looks, so the object is there to find. The cases cover name escaping, lifetime tied to open
 * handles and processes, the two event reset kinds, block size checks, and refusing planted
 * folders or links.
 */
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/NamedSharedMemory.h"
#include "platform/ObjectName.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

class NamedObjects : public ::testing::Test {
protected:
    // Supplies the runtime folder whose objects subfolder the tests inspect through
    // folders.Runtime().
    testsupport::IsolatedFolders folders;

    // The helper binary lives in a tests folder beside the bin folder that holds the test program.
    static std::string Holder() { return (testsupport::BinDir().parent_path() / "tests" / "object-holder").string(); }

    // Starts the helper and waits for it to say it holds the object.
    static void StartHolder(ChildProcess& child) {
        ASSERT_TRUE(child.Started());
        // The ten-second bound makes a helper that never starts fail the test instead of hanging
        // it.
        auto line = child.ReadLine(10s);
        ASSERT_TRUE(line.has_value()) << "the holder process did not start";
        ASSERT_EQ(*line, "ready");
    }
};

TEST_F(NamedObjects, HostileNamesStayInsideTheObjectsFolder) {
    const std::string longName(1000, 'x');
    // Names that try to climb out of the folder, the empty name, an embedded NUL, two long names
    // that differ only past the cut, and look-alikes such as "%41" and "A" must all map to
    // distinct files.
    const std::vector<std::string> names = {
        "../x", "/", "..", ".", "", "a/../../etc/passwd", std::string("nul\0byte", 8), longName, longName + "y",
        "GlobalLock:0A1B2C3D", "%41", "A",
    };
    std::set<std::string> files;
    for (const auto& name : names) {
        auto path = platform::ObjectPath(name, "mutex");
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.parent_path(), folders.Runtime() / "objects") << name;
        // For longName: 1000 plain bytes are cut at 180, then "~" and 16 hex digits bring it to
        // 197, and ".mutex" to 203, which is below 255.
        EXPECT_LT(path.filename().string().size(), 255u) << name;
        EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
        files.insert(path.filename().string());
    }
    // longName and longName + "y" share their first 180 characters, so only the hash of the whole
    // name keeps their files apart.
    EXPECT_EQ(files.size(), names.size()) << "two names share one file";

    for (const auto& name : names) {
        // Each name also works end to end: Create succeeds and Exists finds the mutex while the
        // handle lives.
        auto mutex = platform::NamedMutex::Create(name, true);
        ASSERT_NE(mutex, nullptr) << name;
        EXPECT_TRUE(platform::NamedMutex::Exists(name));
    }
}

TEST_F(NamedObjects, MutexExistsWhileAHandleIsOpen) {
    EXPECT_FALSE(platform::NamedMutex::Exists("m"));
    EXPECT_EQ(platform::NamedMutex::OpenExisting("m"), nullptr);

    // existed is preset to the opposite of the expected answer, so the check shows that Create
    // really wrote it.
    bool existed = true;
    auto first = platform::NamedMutex::Create("m", true, &existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(first->Owned());

    auto second = platform::NamedMutex::Create("m", true, &existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);
    // Opening an existing mutex does not take ownership, even when initial ownership is asked for.
    EXPECT_FALSE(second->Owned()) << "an existing mutex is opened, not taken over";

    first.reset();
    EXPECT_TRUE(platform::NamedMutex::Exists("m")) << "the second handle still holds it";
    second.reset();
    EXPECT_FALSE(platform::NamedMutex::Exists("m"));
    EXPECT_FALSE(platform::NamedMutex::Exists("M")) << "names are case-sensitive";
}

TEST_F(NamedObjects, MutexHeldByAnotherProcessGoesWithIt) {
    ChildProcess child({Holder(), "mutex", "Kestrova - Controller"});
    StartHolder(child);
    EXPECT_TRUE(platform::NamedMutex::Exists("Kestrova - Controller"));
    bool existed = false;
    // Create from this process opens the mutex that the helper holds and reports that it existed.
    EXPECT_NE(platform::NamedMutex::Create("Kestrova - Controller", true, &existed), nullptr);
    EXPECT_TRUE(existed);

    child.Kill(SIGKILL);  // a crashed holder releases the mutex
    // A helper killed by SIGKILL cannot clean up, so whether the mutex exists must follow the
    // process itself.
    EXPECT_FALSE(platform::NamedMutex::Exists("Kestrova - Controller"));
    EXPECT_NE(platform::NamedMutex::Create("Kestrova - Controller", true, &existed), nullptr);
    EXPECT_FALSE(existed);
}

struct EventCase {
    bool manualReset;
    int expectedWakeups;  // successful zero-time waits after one Set
};

class NamedEventResets : public NamedObjects, public ::testing::WithParamInterface<EventCase> {};

TEST_P(NamedEventResets, SetReleasesOneOrAllWaits) {
    auto event = platform::NamedEvent::Create("e", GetParam().manualReset, false);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->Wait(0ms));
    event->Set();
    int wakeups = 0;
    // Three zero-time waits after one Set: a manual-reset event stays signalled for all three,
    // while an automatic one is consumed by the first.
    for (int i = 0; i < 3; ++i) wakeups += event->Wait(0ms) ? 1 : 0;
    EXPECT_EQ(wakeups, GetParam().expectedWakeups);
    event->Reset();
    // Reset must clear a manual-reset event; an automatic one is already clear by now.
    EXPECT_FALSE(event->Wait(0ms));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NamedEventResets, ::testing::Values(EventCase {true, 3}, EventCase {false, 1}),
                         [](const auto& p) { return p.param.manualReset ? "Manual" : "Automatic"; });

TEST_F(NamedObjects, EventWaitTimesOutAndWakesFromAnotherThread) {
    auto event = platform::NamedEvent::Create("refresh", false, false);
    ASSERT_NE(event, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event->Wait(50ms));
    // The timed-out wait must last at least the full 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    std::thread setter([] {
        std::this_thread::sleep_for(20ms);
        // The setter opens the event by name instead of sharing the handle, so the wake-up goes
        // through the named object.
        platform::NamedEvent::OpenExisting("refresh")->Set();
    });
    // The 20 ms sleep makes it likely that the wait is already blocked when Set comes; 5 s only
    // bounds the wait.
    EXPECT_TRUE(event->Wait(5s));
    setter.join();
}

TEST_F(NamedObjects, EventCreatedOpenKeepsItsKindAndState) {
    auto first = platform::NamedEvent::Create("e", true, true);
    bool existed = false;
    // Create on an existing event ignores the kind and initial state it is given: the event stays
    // manual-reset and signalled, as the first Create made it.
    auto second = platform::NamedEvent::Create("e", false, false, &existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(second->ManualReset());
    EXPECT_TRUE(second->Wait(0ms));
}

TEST_F(NamedObjects, EventSignalledByOneProcessWakesAWaiterInAnother) {
    // The waiter creates the event and waits up to 10000 ms; Exists is checked only after its
    // ready line, so the event is there.
    ChildProcess waiter({Holder(), "wait-event", "cross", "10000"});
    StartHolder(waiter);
    ASSERT_TRUE(platform::NamedEvent::Exists("cross"));
    ChildProcess setter({Holder(), "set-event", "cross"});
    EXPECT_EQ(setter.Wait(10s), 0);
    // Exit code 0 means the wait was signalled; the helper returns 3 on time-out.
    EXPECT_EQ(waiter.Wait(10s), 0) << "the waiter was not woken";
}

TEST_F(NamedObjects, SharedMemoryIsSharedAndSizeChecked) {
    // The helper creates a 108-byte block and writes its text, with the closing NUL, at offset 0.
    ChildProcess child({Holder(), "shm", "board", "108", "from the child"});
    StartHolder(child);

    // Asking for 4096 bytes of a 108-byte block must fail instead of mapping past its end.
    EXPECT_EQ(platform::NamedSharedMemory::OpenExisting("board", 4096), nullptr) << "too small a block is refused";
    bool existed = false;
    auto block = platform::NamedSharedMemory::CreateOrOpen("board", 108, &existed);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_STREQ(reinterpret_cast<const char*>(block->Data()), "from the child");

    char out[8];
    // A read of 8 bytes at 104 would end at 112, past 108; a zero-length write at 109 starts past
    // the end; 8 bytes at 100 end exactly at 108 and are allowed.
    EXPECT_FALSE(block->Read(104, out, 8));
    EXPECT_FALSE(block->Write(109, out, 0));
    EXPECT_TRUE(block->Write(100, "12345678", 8));

    // Closing the helper's input lets it exit, after which the block must live on through this
    // process's handle alone.
    child.CloseInput();
    EXPECT_EQ(child.Wait(10s), 0);
    EXPECT_TRUE(platform::NamedSharedMemory::Exists("board"));
    block.reset();
    EXPECT_FALSE(platform::NamedSharedMemory::Exists("board"));

    // Once the last handle has closed, the block is gone, so this CreateOrOpen makes a new one.
    auto fresh = platform::NamedSharedMemory::CreateOrOpen("board", 108, &existed);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(fresh->Data()[0], 0) << "a fresh block is all zero";
}

TEST_F(NamedObjects, KindsDoNotShareNames) {
    // ObjectPath adds the kind as a suffix, so a mutex called "same" must be invisible to the
    // event and shared memory kinds.
    auto mutex = platform::NamedMutex::Create("same", true);
    EXPECT_FALSE(platform::NamedEvent::Exists("same"));
    EXPECT_FALSE(platform::NamedSharedMemory::Exists("same"));
}

// What someone else may have put in the runtime folder before us: no object
// is made through it, and nothing is created where a link points.
TEST_F(NamedObjects, PlantedFilesInTheObjectsFolderAreRefused) {
    // The links point into this separate folder, which must stay empty if nothing is created
    // through them.
    testsupport::TempDir elsewhere;
    const auto objects = folders.Runtime() / "objects";
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool needsRoot = false;  // to give a folder to another user
    };
    const std::vector<Case> cases = {
        {"objects folder is a link", [&] { std::filesystem::create_directory_symlink(elsewhere.Path(), objects); }},
        {"objects folder of another user",
         [&] {
             std::filesystem::create_directory(objects);
             ASSERT_EQ(::chown(objects.c_str(), 4321, 4321), 0);
         },
         true},
        {"lock file is a link",
         [&] {
             std::filesystem::create_directory(objects);
             // The folder itself is proper here; only the .lock entry is a link, and it must not
             // be followed.
             std::filesystem::create_symlink(elsewhere / "planted-lock", objects / ".lock");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need root are skipped otherwise, and the objects folder is removed before
        // each plant so that the cases do not stack.
        if (c.needsRoot && ::geteuid() != 0) continue;
        std::filesystem::remove_all(objects);
        c.plant();
        // Create must fail, Exists must find nothing, and the link target must stay empty.
        EXPECT_EQ(platform::NamedMutex::Create("planted", true), nullptr);
        EXPECT_FALSE(platform::NamedMutex::Exists("planted"));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    }
    // Once the folder is ours again, objects work.
    std::filesystem::remove_all(objects);
    // With the planted folder gone, ObjectPath makes a fresh private one, so a mutex can be
    // created again.
    EXPECT_NE(platform::NamedMutex::Create("planted", true), nullptr);
}

}  // namespace
