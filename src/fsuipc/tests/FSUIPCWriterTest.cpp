/*
 * Tests CFSUIPCWriter against a live ksv-sim server that each WriterTest fixture starts, seeding
 * offsets with sim.Set and checking both the final value and the raw write log. Parameterised
 * cases cover read-modify-write steps and bit operations in every offset width. Fixed cases cover
 * value writes, key scripts and key messages, reconnection after the server dies or restarts,
 * failed replies, and many threads sharing one writer. A last test drives the process-wide pause
 * controls, which need no server.
 */
#include "KsvSim.h"

#include "TestSupport.h"
#include "common/StatusSink.h"
#include "fsuipc/FSUIPC.h"
#include "fsuipc/FSUIPCWriter.h"
#include "fsuipc/OffsetType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace fsuipc {
namespace {

using test::KsvSim;

// The offset most cases use; sim.Get and sim.Writes format it as "0x0BC0", which is also the
// offset the failure texts name.
constexpr std::uint32_t kOffset = 0x0BC0;

// The status texts a writer posts.
class StatusRecorder : public common::IStatusSink {
public:
    // Fails the test on any text whose kind is not an error kind, so a writer that posts progress
    // or info text here breaks every test that passes a recorder.
    bool PostStatusText(int kind, const std::string& text) override {
        std::lock_guard lock(mMutex);
        EXPECT_TRUE(common::IsErrorKind(kind)) << text;
        mTexts.push_back(text);
        return true;
    }
    // Numeric status ids are accepted and dropped, so only posted texts are checked.
    bool PostStatusId(int, int) override { return true; }
    // Returns a copy taken under the lock, so a test can read it while a writer may still be
    // posting.
    std::vector<std::string> Texts() {
        std::lock_guard lock(mMutex);
        return mTexts;
    }

private:
    std::mutex mMutex;  // guards mTexts
    std::vector<std::string> mTexts;
};

class WriterTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
    KsvSim sim;
};

// One read-modify-write case: the offset starts at `initial`, the operation
// runs, and the offset reads `expected`; `writes` says whether anything was sent.
struct StepCase {
    const char* name;
    std::uint32_t type;
    const char* initial;
    bool up;
    std::int32_t step;
    std::int32_t limit;
    const char* expected;
    bool writes;
};

// Runs each StepCase on a fresh writer against a seeded offset.
class StepTest : public WriterTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ChangesTheValueInItsOwnWidth) {
    const StepCase& c = GetParam();
    const std::string type = OffsetTypeShortName(c.type);
    sim.Set(kOffset, type, c.initial);
    // A Byte 8 past the offset lies beyond the widest type (Float64), so any change to it means
    // bytes were written outside the type's width.
    sim.Set(kOffset + 8, "Byte", "170");  // a neighbour that no width may reach
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    // The increment and decrement paths share one case table; `up` picks which one runs.
    const int result = c.up ? writer.Increment(kOffset, c.type, c.step, c.limit)
                            : writer.Decrement(kOffset, c.type, c.step, c.limit);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sim.Get(kOffset, type), c.expected);
    // A step that would pass the limit must send nothing at all, not rewrite the old value.
    EXPECT_EQ(sim.Writes(kOffset).size(), c.writes ? 1u : 0u);
    EXPECT_EQ(sim.Get(kOffset + 8, "Byte"), "170");
}

// Worked cases: ByteAtLimit 9+2=11 passes 10, so 9 stays and nothing is written;
// ByteTakesLowBitsOfStep adds only the low byte of 0x101, so 1 becomes 2; SignedLimit -5+3=-2
// passes -3 compared as signed; Float64StepIsUnsigned adds -1 read as 4294967295; DecrementToLimit
// 5-2=3 equals the limit and is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTest,
    ::testing::Values(StepCase {"ByteAtLimit", OffsetByte, "9", true, 2, 10, "9", false},
                      StepCase {"ByteNoLimit", OffsetByte, "9", true, 2, -1, "11", true},
                      StepCase {"ByteWraps", OffsetByte, "255", true, 1, -1, "0", true},
                      StepCase {"ByteTakesLowBitsOfStep", OffsetByte, "1", true, 0x101, -1, "2", true},
                      StepCase {"WordWraps", OffsetWord, "65535", true, 1, -1, "0", true},
                      StepCase {"LongWordWraps", OffsetLongWord, "4294967295", true, 1, -1, "0", true},
                      StepCase {"ShortIntWraps", OffsetShortInt, "127", true, 1, -1, "-128", true},
                      StepCase {"SmallIntWraps", OffsetSmallInt, "32767", true, 1, -1, "-32768", true},
                      StepCase {"LongIntWraps", OffsetLongInt, "2147483647", true, 1, -1, "-2147483648", true},
                      StepCase {"SignedLimit", OffsetShortInt, "-5", true, 3, -3, "-5", false},
                      StepCase {"Float64", OffsetFloat64, "1.5", true, 2, -1, "3.5", true},
                      StepCase {"Float64StepIsUnsigned", OffsetFloat64, "0", true, -1, -1, "4294967295", true},
                      StepCase {"DecrementWraps", OffsetByte, "0", false, 1, -1, "255", true},
                      StepCase {"DecrementBelowLimit", OffsetByte, "1", false, 2, 0, "1", false},
                      StepCase {"DecrementToLimit", OffsetWord, "5", false, 2, 3, "3", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Selects which of the three bit calls a BitCase makes.
enum class BitOp { Set, Clear, Toggle };

struct BitCase {
    const char* name;
    std::uint32_t type;
    BitOp op;
    const char* initial;
    std::int32_t bit;
    const char* expected;
    bool writes;
};

// Runs each BitCase on a fresh writer; a bit already in the wanted state must produce no write.
class BitTest : public WriterTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BitTest, ReadsTestsTheBitAndWritesOnlyAChange) {
    const BitCase& c = GetParam();
    const std::string type = OffsetTypeShortName(c.type);
    sim.Set(kOffset, type, c.initial);
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    switch (c.op) {
    case BitOp::Set:
        EXPECT_EQ(writer.SetBit(kOffset, c.type, c.bit), 0);
        break;
    case BitOp::Clear:
        EXPECT_EQ(writer.ClearBit(kOffset, c.type, c.bit), 0);
        break;
    case BitOp::Toggle:
        EXPECT_EQ(writer.ToggleBit(kOffset, c.type, c.bit), 0);
        break;
    }
    EXPECT_EQ(sim.Get(kOffset, type), c.expected);
    EXPECT_EQ(sim.Writes(kOffset).size(), c.writes ? 1u : 0u);
}

// Worked cases: 1 with bit 3 set is 9; 257 with bit 8 cleared is 1; toggling bit 31 of 0 gives
// 2147483648; toggling bit 0 of SmallInt -1 gives -2; a Byte of 128 lacks bit 10, so it is
// written, but the stored byte cannot hold that bit and stays 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitTest,
    ::testing::Values(BitCase {"SetClearBit", OffsetByte, BitOp::Set, "1", 3, "9", true},
                      BitCase {"SetBitAlreadySet", OffsetWord, BitOp::Set, "256", 8, "256", false},
                      BitCase {"ClearSetBit", OffsetWord, BitOp::Clear, "257", 8, "1", true},
                      BitCase {"ClearBitAlreadyClear", OffsetLongWord, BitOp::Clear, "1", 20, "1", false},
                      BitCase {"ToggleOn", OffsetLongWord, BitOp::Toggle, "0", 31, "2147483648", true},
                      BitCase {"ToggleOff", OffsetSmallInt, BitOp::Toggle, "-1", 0, "-2", true},
                      // Signed types test the sign-extended value: bit 10 of -128 is set.
                      BitCase {"SignedHighBitSet", OffsetShortInt, BitOp::Set, "-128", 10, "-128", false},
                      BitCase {"UnsignedHighBitClear", OffsetByte, BitOp::Set, "128", 10, "128", true},
                      BitCase {"Float64Untouched", OffsetFloat64, BitOp::Set, "2.5", 1, "2.5", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Write records read "<length> <bytes in hex>", least significant byte first.
TEST_F(WriterTest, ValueOperationsWriteTheValueThenZeroInTheTypesWidth) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetWord, 0x12345), 0);
    // 0x12345 in a Word keeps its low 16 bits 0x2345, sent as bytes 45 23.
    EXPECT_EQ(sim.Writes(kOffset), std::vector<std::string> {"2 4523"});

    EXPECT_EQ(writer.SetValueThenZero(kOffset + 4, OffsetByte, 7, 0), 0);
    EXPECT_EQ(sim.Writes(kOffset + 4), (std::vector<std::string> {"1 07", "1 00"}));

    EXPECT_EQ(writer.SetBitThenReset(kOffset + 8, OffsetWord, 9, 1), 0);
    // Bit 9 is the value 0x0200, bytes 00 02, followed by the same width of zeros.
    EXPECT_EQ(sim.Writes(kOffset + 8), (std::vector<std::string> {"2 0002", "2 0000"}));

    EXPECT_EQ(writer.SetValue(kOffset + 16, OffsetFloat64, 3), 0);
    EXPECT_EQ(sim.Get(kOffset + 16, "Float64"), "3");

    // Unknown sends requests of zero length and changes nothing.
    sim.Set(kOffset + 32, "LongWord", "5");
    // With OffsetUnknown the read and write carry no bytes, so the LongWord seeded there keeps its
    // 5.
    EXPECT_EQ(writer.Increment(kOffset + 32, OffsetUnknown, 1, -1), 0);
    EXPECT_EQ(sim.Get(kOffset + 32, "LongWord"), "5");
}

// Each key is logged at 0x3200 as a 12-byte record plus a decoded tail starting at " key".
TEST_F(WriterTest, KeyScriptsBecomeKeyboardRecords) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.SendKeyScript("a<SHIFT>b</shift><F1><LT><PGUP><NOPE>"), 0);
    const auto records = sim.Writes(0x3200);
    std::vector<std::string> decoded;
    // Keeps only the decoded tail after the space before "key".
    for (const auto& record : records) decoded.push_back(record.substr(record.find(" key") + 1));
    EXPECT_EQ(decoded, (std::vector<std::string> {
                           "key-down vk=0x41 scan=0x1E", "key-up vk=0x41 scan=0x1E",     // a
                           "key-down vk=0x10 scan=0x2A",                                 // <SHIFT> held
                           "key-down vk=0x42 scan=0x30", "key-up vk=0x42 scan=0x30",     // b
                           "key-up vk=0x10 scan=0x2A",                                   // </shift>
                           "key-down vk=0x70 scan=0x3B", "key-up vk=0x70 scan=0x3B",     // <F1>
                           "key-down vk=0xBC scan=0x33", "key-up vk=0xBC scan=0x33",     // <LT> as its key
                           "key-down vk=0x21 scan=0x49", "key-up vk=0x21 scan=0x49",     // no extended flag
                       }));
    // Guards the indexing below so an empty log fails cleanly instead of crashing.
    ASSERT_FALSE(records.empty());
    // message, key code, key data = scan << 16 | 1 for a key-down, | 0xC0000001 for a key-up
    EXPECT_EQ(records[0].substr(0, 27), "12 000100004100000001001E00");
    EXPECT_EQ(records[1].substr(0, 27), "12 010100004100000001001EC0");
}

TEST_F(WriterTest, KeyScriptTokensFollowTheWalkRules) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    // A delay of 0 seconds sends nothing; an unclosed delay skips one character;
    // an unterminated token skips its "<" and the character after it.
    EXPECT_EQ(writer.SendKeyScript("<DELAY>0</delay>1<DELAY>x2<q3"), 0);
    // Only key-down records are collected, one per typed character.
    std::vector<std::string> keys;
    for (const auto& record : sim.Writes(0x3200)) {
        if (record.find("key-down") != std::string::npos) keys.push_back(record.substr(record.find("vk=")));
    }
    EXPECT_EQ(keys, (std::vector<std::string> {"vk=0x31 scan=0x02", "vk=0x32 scan=0x03", "vk=0x33 scan=0x04"}));
}

TEST_F(WriterTest, PostKeyMessageSetsTheExtendedFlagOnTheKeyDownOnly) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.PostKeyMessage(0x26, kPressAndReleaseMessage, true), 0);
    EXPECT_EQ(writer.SendKey(0x26, 3), 0);  // not a phase: nothing
    const auto records = sim.Writes(0x3200);
    ASSERT_EQ(records.size(), 2u);
    // Key data 0x01480001 carries bit 24 on the key-down; the key-up's 0xC0480001 does not.
    EXPECT_EQ(records[0], "12 000100002600000001004801 key-down vk=0x26 scan=0x48 extended");
    EXPECT_EQ(records[1], "12 0101000026000000010048C0 key-up vk=0x26 scan=0x48");
}

// Shows that a dropped server leaves the writer disconnected but still holding its link, and that
// reconnection happens lazily at the next operation.
TEST_F(WriterTest, AWriterReconnectsAtItsNextOperationAfterTheServerComesBack) {
    StatusRecorder status;
    CFSUIPCWriter writer(&status);
    ASSERT_TRUE(writer.IsConnected());
    sim.Kill();
    // Each failed operation posts one status text, so two failures below give two identical texts.
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 1), -1);  // the send fails, and so does the reopen
    EXPECT_FALSE(writer.IsConnected());
    EXPECT_TRUE(writer.HasLink());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 2), -1);  // no server: nothing changes
    EXPECT_EQ(status.Texts(), (std::vector<std::string>(
                                  2, "FSUIPC action on offset 0x0BC0 failed: Cannot link to FSUIPC or WideClient")));

    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 3), 0);
    EXPECT_TRUE(writer.IsConnected());
    EXPECT_EQ(sim.Get(kOffset, "Byte"), "3");
    // Succeeds on the reopened link and posts no further text, so the count stays at 2.
    EXPECT_EQ(writer.DisplayText("hello", 1, false), FSUIPC_ERR_OK);
    EXPECT_EQ(status.Texts().size(), 2u);
}

// The simulator restarted while the writer still holds its old link: the first
// action of each kind goes out on the dead link, fails, and is sent again on a
// new one instead of being lost.
TEST_F(WriterTest, TheFirstActionAfterASimulatorRestartArrives) {
    using Operation = std::function<int(CFSUIPCWriter&)>;
    // A table of operations, each with the offset it touches and the byte it should leave.
    struct Case {
        const char* what;
        Operation run;
        std::uint32_t offset;
        const char* expected;  // the byte afterwards; null: look at the key records
    };
    // Each byte starts at 10: increment by 2 gives 12, setting bit 0 gives 11, and set-then-zero
    // ends at 0.
    const Case cases[] = {
        {"set value", [](auto& w) { return w.SetValue(kOffset, OffsetByte, 7); }, kOffset, "7"},
        {"increment", [](auto& w) { return w.Increment(kOffset + 1, OffsetByte, 2, -1); }, kOffset + 1, "12"},
        {"set bit", [](auto& w) { return w.SetBit(kOffset + 2, OffsetByte, 0); }, kOffset + 2, "11"},
        {"set then zero", [](auto& w) { return w.SetValueThenZero(kOffset + 3, OffsetByte, 5, 0); }, kOffset + 3, "0"},
        {"key script", [](auto& w) { return w.SendKeyScript("a"); }, kOffsetKeyMessage, nullptr},
    };
    // A fresh writer per case, so each case is the first action on that writer's stale link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatusRecorder status;
        CFSUIPCWriter writer(&status);
        ASSERT_TRUE(writer.IsConnected());
        sim.Kill();
        ASSERT_TRUE(sim.Start());
        // Seeding follows the restart because a restarted server starts with fresh offsets.
        for (std::uint32_t at = kOffset; at < kOffset + 4; ++at) sim.Set(at, "Byte", "10");
        EXPECT_EQ(c.run(writer), 0);
        if (c.expected != nullptr) {
            EXPECT_EQ(sim.Get(c.offset, "Byte"), c.expected);
        } else {
            // The key script "a" must arrive as exactly one key-down and one key-up.
            EXPECT_EQ(sim.Writes(c.offset).size(), 2u) << "a key-down and a key-up";
        }
        // Resending on a new link is silent; any posted text means the retry did not happen.
        EXPECT_TRUE(status.Texts().empty());
    }
}

// A reply the server marks as failed leaves the offset alone: the operations
// that read first write nothing, and the failure is reported.
TEST_F(WriterTest, AFailedReadWritesNothingAndReportsTheFailure) {
    using Operation = std::function<int(CFSUIPCWriter&)>;
    // Each entry is a read-first operation on a Word.
    struct Case {
        const char* what;
        Operation run;
    };
    const Case cases[] = {
        {"set bit", [](auto& w) { return w.SetBit(kOffset, OffsetWord, 3); }},
        {"clear bit", [](auto& w) { return w.ClearBit(kOffset, OffsetWord, 0); }},
        {"toggle bit", [](auto& w) { return w.ToggleBit(kOffset, OffsetWord, 8); }},
        {"increment", [](auto& w) { return w.Increment(kOffset, OffsetWord, 1, -1); }},
        {"decrement", [](auto& w) { return w.Decrement(kOffset, OffsetWord, 1, -1); }},
    };
    // Resets the fault before seeding and connecting, so only the operation's own exchange meets
    // the bad reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Fault("none");
        // 1281 is 0x0501; each bit operation reads a bit that would change or not, yet none may
        // write.
        sim.Set(kOffset, "Word", "1281");  // bits 0, 8 and 10
        StatusRecorder status;
        CFSUIPCWriter writer(&status);
        ASSERT_TRUE(writer.IsConnected());
        sim.Fault("bad-reply");
        EXPECT_EQ(c.run(writer), -1);
        sim.Fault("none");
        EXPECT_EQ(sim.Get(kOffset, "Word"), "1281");
        EXPECT_TRUE(sim.Writes(kOffset).empty());
        EXPECT_EQ(status.Texts(), std::vector<std::string>{
                                      "FSUIPC action on offset 0x0BC0 failed: IPC request contains bad data"});
    }
}

// Without one lock per operation the threads' requests would mix in the one
// request area and increments would be lost or land on the wrong offset.
TEST_F(WriterTest, ManyThreadsOnOneWriterNeverMixTheirBatches) {
    // One writer shared by all threads, with no sink attached.
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Each thread owns a LongWord 4 bytes apart and steps it by t+1, 40 times: thread
                // 2 must end at 3*40=120.
                writer.Increment(kOffset + 4 * t, OffsetLongWord, t + 1, -1);
                // Each thread owns its own Word 2 bytes apart, so the toggles from different
                // threads never touch the same bits.
                writer.ToggleBit(0x0D00 + 2 * t, OffsetWord, t);
                // DisplayText goes through the same request area, interleaving a different kind of
                // request with the others.
                if (i % 10 == 0) writer.DisplayText("busy", 1, false);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(sim.Get(kOffset + 4 * t, "LongWord"), std::to_string((t + 1) * kRounds)) << "thread " << t;
        EXPECT_EQ(sim.Get(0x0D00 + 2 * t, "Word"), "0") << "thread " << t;  // toggled an even number of times
        // Every write to a thread's offset must be a 4-byte LongWord; a mixed batch would show
        // another length.
        for (const auto& write : sim.Writes(kOffset + 4 * t)) EXPECT_EQ(write.substr(0, 2), "4 ");
    }
}


// A pause under way when the program ends is over at once, and so is every
// later one until waiting resumes; a pause of days is cut to the longest.
TEST(WriterPauses, EndAtOnceWhileTheProgramEnds) {
    using Clock = std::chrono::steady_clock;
    // Written by the pausing thread and read only after join.
    std::chrono::milliseconds paused {};
    std::thread pausing([&paused] {
        const auto start = Clock::now();
        CFSUIPCWriter::PauseFor(std::chrono::hours(24 * 365));
        paused = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // StopWaiting and ResumeWaiting are static, so they act on every writer in the process at
    // once.
    CFSUIPCWriter::StopWaiting();
    pausing.join();
    const auto start = Clock::now();
    // Made while waiting is stopped; it must return long before 20 s.
    CFSUIPCWriter::PauseFor(std::chrono::seconds(20));
    const auto later = Clock::now() - start;
    // Restores normal pauses; without it later pauses in the same process would also return at
    // once.
    CFSUIPCWriter::ResumeWaiting();
    EXPECT_LT(paused, std::chrono::milliseconds(CFSUIPCWriter::kMaxPauseMs));
    EXPECT_LT(later, std::chrono::seconds(5));

    const auto again = Clock::now();
    CFSUIPCWriter::PauseFor(std::chrono::milliseconds(60));
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(60));  // waiting is back
}

}  // namespace
}  // namespace fsuipc
