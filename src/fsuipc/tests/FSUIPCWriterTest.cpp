#include "KsvSim.h"

#include "TestSupport.h"
#include "fsuipc/FSUIPCWriter.h"
#include "fsuipc/OffsetType.h"

#include <gtest/gtest.h>

#include <thread>

namespace fsuipc {
namespace {

using test::KsvSim;

constexpr std::uint32_t kOffset = 0x0BC0;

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

class StepTest : public WriterTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ChangesTheValueInItsOwnWidth) {
    const StepCase& c = GetParam();
    const std::string type = OffsetTypeShortName(c.type);
    sim.Set(kOffset, type, c.initial);
    sim.Set(kOffset + 8, "Byte", "170");  // a neighbour that no width may reach
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    const int result = c.up ? writer.Increment(kOffset, c.type, c.step, c.limit)
                            : writer.Decrement(kOffset, c.type, c.step, c.limit);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sim.Get(kOffset, type), c.expected);
    EXPECT_EQ(sim.Writes(kOffset).size(), c.writes ? 1u : 0u);
    EXPECT_EQ(sim.Get(kOffset + 8, "Byte"), "170");
}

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

TEST_F(WriterTest, ValueOperationsWriteTheValueThenZeroInTheTypesWidth) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetWord, 0x12345), 0);
    EXPECT_EQ(sim.Writes(kOffset), std::vector<std::string> {"2 4523"});

    EXPECT_EQ(writer.SetValueThenZero(kOffset + 4, OffsetByte, 7, 0), 0);
    EXPECT_EQ(sim.Writes(kOffset + 4), (std::vector<std::string> {"1 07", "1 00"}));

    EXPECT_EQ(writer.SetBitThenReset(kOffset + 8, OffsetWord, 9, 1), 0);
    EXPECT_EQ(sim.Writes(kOffset + 8), (std::vector<std::string> {"2 0002", "2 0000"}));

    EXPECT_EQ(writer.SetValue(kOffset + 16, OffsetFloat64, 3), 0);
    EXPECT_EQ(sim.Get(kOffset + 16, "Float64"), "3");

    // Unknown sends requests of zero length and changes nothing.
    sim.Set(kOffset + 32, "LongWord", "5");
    EXPECT_EQ(writer.Increment(kOffset + 32, OffsetUnknown, 1, -1), 0);
    EXPECT_EQ(sim.Get(kOffset + 32, "LongWord"), "5");
}

TEST_F(WriterTest, KeyScriptsBecomeKeyboardRecords) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    EXPECT_EQ(writer.SendKeyScript("a<SHIFT>b</shift><F1><LT><PGUP><NOPE>"), 0);
    const auto records = sim.Writes(0x3200);
    std::vector<std::string> decoded;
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
    EXPECT_EQ(records[0], "12 000100002600000001004801 key-down vk=0x26 scan=0x48 extended");
    EXPECT_EQ(records[1], "12 0101000026000000010048C0 key-up vk=0x26 scan=0x48");
}

TEST_F(WriterTest, AWriterReconnectsAtItsNextOperationAfterTheServerComesBack) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    sim.Kill();
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 1), 0);  // the send fails and closes the link
    EXPECT_FALSE(writer.IsConnected());
    EXPECT_TRUE(writer.HasLink());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 2), 0);  // no server: nothing changes

    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(writer.SetValue(kOffset, OffsetByte, 3), 0);
    EXPECT_TRUE(writer.IsConnected());
    EXPECT_EQ(sim.Get(kOffset, "Byte"), "3");
    EXPECT_EQ(writer.DisplayText("hello", 1, false), FSUIPC_ERR_OK);
}

// Without one lock per operation the threads' requests would mix in the one
// request area and increments would be lost or land on the wrong offset.
TEST_F(WriterTest, ManyThreadsOnOneWriterNeverMixTheirBatches) {
    CFSUIPCWriter writer;
    ASSERT_TRUE(writer.IsConnected());
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kRounds; ++i) {
                writer.Increment(kOffset + 4 * t, OffsetLongWord, t + 1, -1);
                writer.ToggleBit(0x0D00 + 2 * t, OffsetWord, t);
                if (i % 10 == 0) writer.DisplayText("busy", 1, false);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(sim.Get(kOffset + 4 * t, "LongWord"), std::to_string((t + 1) * kRounds)) << "thread " << t;
        EXPECT_EQ(sim.Get(0x0D00 + 2 * t, "Word"), "0") << "thread " << t;  // toggled an even number of times
        for (const auto& write : sim.Writes(kOffset + 4 * t)) EXPECT_EQ(write.substr(0, 2), "4 ");
    }
}

}  // namespace
}  // namespace fsuipc
