/*
 * Drives CKestrovaFSUIPC and CFSUIPCReadBatch against KsvSim, a simulated server that most tests
 * start before opening a link. The tests cover the opening handshake and version checks,
 * per-request size limits, replies that are malformed or never come, a server killed mid-batch and
 * then restarted, concurrent opens, the text-display offsets, and batched reads split across
 * request areas. The ResultText codes and ValueAsDouble's per-type decoding are also checked,
 * without a link. Fault names passed to sim.Fault switch the sim's misbehaviour on, and "none"
 * switches it off again.
 */
#include "KsvSim.h"

#include "TestSupport.h"
#include "fsuipc/FSUIPC.h"
#include "fsuipc/KestrovaFSUIPC.h"
#include "fsuipc/OffsetType.h"
#include "platform/NamedSharedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <thread>

namespace fsuipc {
namespace {

using test::KsvSim;

// memcpy reads four bytes at any position without requiring alignment.
std::uint32_t U32At(const std::uint8_t* area, std::size_t pos) {
    std::uint32_t value;
    std::memcpy(&value, area + pos, sizeof value);
    return value;
}

// The folders member lives for the whole test, around the sim and link that each test builds.
class LinkTest : public ::testing::Test {
protected:
    testsupport::IsolatedFolders folders;
};

TEST_F(LinkTest, OpenRunsOneHandshakeBatchAndKeepsTheLowHalfOfTheSimVersion) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen()) << link.ResultText();
    EXPECT_EQ(link.LastResult(), FSUIPC_ERR_OK);
    EXPECT_EQ(link.LinkKind(), 1u);
    EXPECT_EQ(link.FsuipcVersion(), 0x19980005u);
    EXPECT_EQ(link.SimVersion(), 0x000Au);

    // The request area still holds the batch the server answered: two reads and one write.
    auto area = platform::NamedSharedMemory::OpenExisting(link.MappingName(), kRequestAreaSize);
    ASSERT_TRUE(area);
    const std::uint8_t* a = area->Data();
    // Read records start at 0 and 20 and the write record at 40, each beginning with an id, an
    // offset and a size as u32 values. The write's two data bytes sit at 52, followed by a zero
    // u32 at 54.
    EXPECT_EQ(U32At(a, 0), 1u);
    EXPECT_EQ(U32At(a, 4), 0x3304u);
    EXPECT_EQ(U32At(a, 8), 4u);
    EXPECT_EQ(U32At(a, 20), 1u);
    EXPECT_EQ(U32At(a, 24), 0x3308u);
    EXPECT_EQ(U32At(a, 40), 2u);
    EXPECT_EQ(U32At(a, 44), 0x330Au);
    EXPECT_EQ(U32At(a, 48), 2u);
    // 1004 is 0x03EC, which the sim logs as the little-endian bytes "EC03" in the write at 0x330A.
    EXPECT_EQ(a[52] | a[53] << 8, 1004);
    EXPECT_EQ(U32At(a, 54), 0u);
    EXPECT_EQ(sim.Writes(0x330A), std::vector<std::string> {"2 EC03"});
    EXPECT_NE(link.MappingName().find("FsasmLib:IPC:"), std::string::npos);
}

TEST_F(LinkTest, OpenOnAnOpenLinkFailsAndLeavesItWorking) {
    KsvSim sim;
    sim.Set(0x0BC0, "Word", "1234");
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    // A second Open is refused with FSUIPC_ERR_OPEN, and the link it leaves behind still reads
    // 1234.
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.LastResult(), FSUIPC_ERR_OPEN);
    std::uint16_t value = 0;
    EXPECT_EQ(link.ReadAndProcess(0x0BC0, 2, &value), FSUIPC_ERR_OK);
    EXPECT_EQ(value, 1234);
}

TEST_F(LinkTest, CallsOnAClosedOrEmptyLinkAreRefused) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    sim.Fault("no-reply");  // a batch sent now would time out instead of returning at once
    // With nothing queued, Process returns NODATA without sending anything, so the no-reply fault
    // never gets to cause a wait.
    EXPECT_EQ(link.Process(), FSUIPC_ERR_NODATA);
    EXPECT_TRUE(link.IsOpen());
    sim.Fault("none");

    link.Close();
    std::uint32_t value = 0;
    EXPECT_EQ(link.Read(0x0BC0, 4, &value), FSUIPC_ERR_NOTOPEN);
    EXPECT_EQ(link.Write(0x0BC0, 4, &value), FSUIPC_ERR_NOTOPEN);
    EXPECT_EQ(link.Process(), FSUIPC_ERR_NOTOPEN);
    EXPECT_EQ(link.LastResult(), FSUIPC_ERR_NOTOPEN);
    // A closed link can be reopened on the same object.
    EXPECT_TRUE(link.Open());  // a closed link opens again
}

TEST_F(LinkTest, NoServerGivesCannotLink) {
    // No KsvSim is running here, so there is nothing to link to.
    CKestrovaFSUIPC link(0);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastResult(), FSUIPC_ERR_NOFS);
    EXPECT_STREQ(link.ResultText(), "Cannot link to FSUIPC or WideClient");
    EXPECT_EQ(link.LinkKind(), 0u);
}

// Requests fit while (bytes used) + N + 20 (read) or + 16 (write) <= 32512.
TEST_F(LinkTest, RequestSizeLimitsHoldAtTheBoundary) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    std::vector<std::uint8_t> buffer(kRequestAreaLimit);

    // On an empty area a read of limit - 19 bytes is one too many (0 + N + 20 > 32512). A write
    // may carry four more bytes, because its overhead is 16.
    EXPECT_EQ(link.Read(0, kRequestAreaLimit - 20 + 1, buffer.data()), FSUIPC_ERR_SIZE);
    EXPECT_EQ(link.Write(0, kRequestAreaLimit - 16 + 1, buffer.data()), FSUIPC_ERR_SIZE);
    EXPECT_EQ(link.Read(0, kRequestAreaLimit - 20, buffer.data()), FSUIPC_ERR_OK);
    EXPECT_EQ(link.Process(), FSUIPC_ERR_OK);
    EXPECT_EQ(link.Write(0x4000, kRequestAreaLimit - 16, buffer.data()), FSUIPC_ERR_OK);
    EXPECT_EQ(link.Process(), FSUIPC_ERR_OK);

    // With bytes used, the limit moves; what was queued stays queued.
    sim.Set(0x0BC0, "LongWord", "77");
    std::uint32_t small = 0;
    ASSERT_EQ(link.Read(0x0BC0, 4, &small), FSUIPC_ERR_OK);  // 20 bytes used
    // After the 20-byte read, the read bound drops to limit - 40 and the write bound to limit -
    // 36.
    EXPECT_EQ(link.Read(0, kRequestAreaLimit - 40 + 1, buffer.data()), FSUIPC_ERR_SIZE);
    EXPECT_EQ(link.Write(0, kRequestAreaLimit - 36 + 1, buffer.data()), FSUIPC_ERR_SIZE);
    EXPECT_EQ(link.Write(0x4000, kRequestAreaLimit - 36, buffer.data()), FSUIPC_ERR_OK);
    EXPECT_EQ(link.Process(), FSUIPC_ERR_OK);
    // The refused requests left the queued read in place, so this Process delivers 77 as well.
    EXPECT_EQ(small, 77u);
}

struct VersionCase {
    const char* name;
    std::string fsuipcVersion;
    std::string simVersion;
    bool wideClient;
    // The sim version the link asks for. The cases show that 0 accepts any version.
    std::uint32_t requested;
    FSUIPCResult expected;
};

class VersionTest : public LinkTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, OpenChecksTheServerVersions) {
    const VersionCase& c = GetParam();
    KsvSim sim(c.wideClient);
    sim.Set(0x3304, "LongWord", c.fsuipcVersion);
    sim.Set(0x3308, "LongWord", c.simVersion);
    CKestrovaFSUIPC link(c.requested);
    EXPECT_EQ(link.LastResult(), c.expected) << link.ResultText();
    EXPECT_EQ(link.IsOpen(), c.expected == FSUIPC_ERR_OK);
    EXPECT_EQ(link.LinkKind(), c.wideClient ? 2u : 1u);
}

// FSUIPC versions below 0x19980005 fail, with RUNNING instead of VERSION when going through
// WideClient. A sim version whose high half is not 0xFADE fails too, and a requested version must
// equal the low half.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionTest,
    ::testing::Values(VersionCase {"Oldest", "0x19980005", "0xFADE000A", false, 0, FSUIPC_ERR_OK},
                      VersionCase {"TooOld", "0x19980004", "0xFADE000A", false, 0, FSUIPC_ERR_VERSION},
                      VersionCase {"NoSignature", "0x40000000", "0xFADF000A", false, 0, FSUIPC_ERR_VERSION},
                      VersionCase {"TooOldWide", "0x19980004", "0xFADE000A", true, 0, FSUIPC_ERR_RUNNING},
                      VersionCase {"WideClient", "0x40000000", "0xFADE000A", true, 0, FSUIPC_ERR_OK},
                      VersionCase {"Requested", "0x40000000", "0xFADE000A", false, 0x000A, FSUIPC_ERR_OK},
                      VersionCase {"WrongSim", "0x40000000", "0xFADE000A", false, 0x000B, FSUIPC_ERR_WRONGFS}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(LinkTest, ABadReplyDeliversNothingAndKeepsTheLinkOpen) {
    KsvSim sim;
    sim.Set(0x0BC0, "Word", "4660");
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    sim.Fault("bad-reply");
    std::uint16_t value = 0xAAAA;
    // A rejected reply leaves the destination untouched, so 0xAAAA stays, and the link stays open.
    // The next good exchange reads 4660 (0x1234).
    EXPECT_EQ(link.ReadAndProcess(0x0BC0, 2, &value), FSUIPC_ERR_DATA);
    EXPECT_EQ(value, 0xAAAA);
    EXPECT_TRUE(link.IsOpen());
    sim.Fault("none");
    EXPECT_EQ(link.ReadAndProcess(0x0BC0, 2, &value), FSUIPC_ERR_OK);
    EXPECT_EQ(value, 4660);
}

// Replies a broken server hands back: the walk stops or skips, never reaching
// outside the request area or into memory the link did not queue.
struct BrokenReplyCase {
    // The name of the sim fault that shapes the reply to the two queued reads.
    const char* fault;
    bool firstDelivered;
    bool secondDelivered;
};

class BrokenReplyTest : public LinkTest, public ::testing::WithParamInterface<BrokenReplyCase> {};

TEST_P(BrokenReplyTest, TheWalkStaysInsideTheRequestArea) {
    const BrokenReplyCase& c = GetParam();
    KsvSim sim;
    sim.Set(0x0BC0, "LongWord", "111");
    sim.Set(0x0BC4, "LongWord", "222");
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    sim.Fault(c.fault);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(link.Read(0x0BC0, 4, &first), FSUIPC_ERR_OK);
    ASSERT_EQ(link.Read(0x0BC4, 4, &second), FSUIPC_ERR_OK);
    EXPECT_EQ(link.Process(), FSUIPC_ERR_OK);
    EXPECT_EQ(first, c.firstDelivered ? 111u : 0u);
    EXPECT_EQ(second, c.secondDelivered ? 222u : 0u);
    EXPECT_TRUE(link.IsOpen());
}

// With "unknown-id" only the first read arrives, with "wild-size" neither does, and with
// "wild-destination" the first is skipped but the second still arrives.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenReplyTest,
                         ::testing::Values(BrokenReplyCase {"unknown-id", true, false},
                                           BrokenReplyCase {"wild-size", false, false},
                                           BrokenReplyCase {"wild-destination", false, true}),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.fault;
                             // Parameter names may not contain '-', so it is stripped: "wild-size"
                             // becomes "wildsize".
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(LinkTest, AServerThatNeverAnswersTimesOutAllRetriesAndClosesTheLink) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    sim.Fault("no-reply");
    std::uint32_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.ReadAndProcess(0x0BC0, 4, &value), FSUIPC_ERR_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    // Four attempts of 2000 ms each set the lower bound. The upper bound allows 100 ms per attempt
    // plus 1500 ms of slack.
    EXPECT_GE(took, std::chrono::milliseconds(4 * 2000));
    EXPECT_LT(took, std::chrono::milliseconds(4 * 2000 + 4 * 100 + 1500));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Read(0x0BC0, 4, &value), FSUIPC_ERR_NOTOPEN);
}

TEST_F(LinkTest, AServerKilledInTheMiddleOfABatchClosesTheLinkAndARestartedOneOpens) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    sim.Fault("no-reply");  // the batch is taken and then the server dies holding it
    std::uint32_t value = 0;
    auto pending = std::async(std::launch::async, [&] { return link.ReadAndProcess(0x0BC0, 4, &value); });
    // The sleep gives the batch time to reach the server before it is killed. Either failure code
    // is accepted, since the outcome depends on where the exchange stands when the socket goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Kill();
    const FSUIPCResult result = pending.get();
    EXPECT_TRUE(result == FSUIPC_ERR_NOFS || result == FSUIPC_ERR_TIMEOUT) << result;
    EXPECT_FALSE(link.IsOpen());

    ASSERT_TRUE(sim.Start());
    sim.Set(0x0BC0, "LongWord", "99");
    // The same link object reopens against the restarted sim.
    EXPECT_TRUE(link.Open()) << link.ResultText();
    EXPECT_EQ(link.ReadAndProcess(0x0BC0, 4, &value), FSUIPC_ERR_OK);
    EXPECT_EQ(value, 99u);
}

TEST_F(LinkTest, LinksOpenedTogetherGetDistinctMappings) {
    KsvSim sim;
    constexpr int kLinks = 8;
    std::vector<std::unique_ptr<CKestrovaFSUIPC>> links(kLinks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLinks; ++i) {
        threads.emplace_back([&links, i] { links[i] = std::make_unique<CKestrovaFSUIPC>(0); });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> names;
    for (const auto& link : links) {
        EXPECT_TRUE(link->IsOpen()) << link->ResultText();
        names.insert(link->MappingName());
    }
    // Eight opens run at once from separate threads, and eight distinct names prove that no two
    // links share a mapping.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kLinks));
}

TEST_F(LinkTest, DisplayTextBlanksTheAreaWritesTheTextAndTheDuration) {
    KsvSim sim;
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_EQ(link.DisplayText("abc", 5, false), FSUIPC_ERR_OK);
    EXPECT_EQ(sim.Get(0x3380, "LongWord"), std::to_string(0x20636261));  // "abc "
    // The text area runs from 0x3380 to 0x3380 + 128 = 0x3400 and is blanked with spaces first. So
    // its last four bytes read as spaces, and 0x3400 stays 0.
    EXPECT_EQ(sim.Get(0x33FC, "LongWord"), std::to_string(0x20202020));  // last 4 of 128
    EXPECT_EQ(sim.Get(0x3400, "Byte"), "0");
    // 0x32FA holds the duration, here 5. It becomes -1, read as a SmallInt, when the third
    // argument is true.
    EXPECT_EQ(sim.Get(0x32FA, "Word"), "5");
    const auto texts = sim.Writes(0x3380);
    // Two writes reach the text area, and the second holds the three text bytes.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "3 616263 text \"abc\"");

    EXPECT_EQ(link.DisplayText("x", 1, true), FSUIPC_ERR_OK);
    EXPECT_EQ(sim.Get(0x32FA, "SmallInt"), "-1");

    // A text longer than the area is cut to it instead of spilling past 0x3400.
    EXPECT_EQ(link.DisplayText(std::string(200, 'z'), 5, false), FSUIPC_ERR_OK);
    // A 200-character text is cut at 128 bytes, so the last byte of the area, 0x33FF, is 'z' and
    // 0x3400 keeps its 0.
    EXPECT_EQ(sim.Get(0x33FF, "Byte"), std::to_string('z'));
    EXPECT_EQ(sim.Get(0x3400, "Byte"), "0");
}

TEST_F(LinkTest, AReadBatchTakesItsReadsInAsFewExchangesAsTheAreaAllows) {
    KsvSim sim;
    constexpr std::uint32_t kBase = 0x4000;
    constexpr std::uint32_t kReads = 1700;  // 20 bytes each: 1625 fill one area, the rest go in a second
    sim.Set(kBase, "LongWord", "11");
    sim.Set(kBase + 4 * 1624, "LongWord", "22");  // the last of the first area
    sim.Set(kBase + 4 * 1625, "LongWord", "33");  // the first of the second
    sim.Set(kBase + 4 * (kReads - 1), "LongWord", "44");
    sim.Set(0x3400, "Float64", "1.5");
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());

    CFSUIPCReadBatch batch;
    // Add returns consecutive indices 0 to 1699 in the order the reads are first added.
    for (std::uint32_t i = 0; i < kReads; ++i) EXPECT_EQ(batch.Add(kBase + 4 * i, 4), i);
    EXPECT_EQ(batch.Add(kBase, 4), 0u) << "the same read is queued once";
    const std::size_t wide = batch.Add(kBase, 8);  // the same offset with another size is another read
    // A read as large as the whole limit fails the N + 20 bound in any area. It stays undelivered
    // without failing the batch.
    const std::size_t huge = batch.Add(0x1000, kRequestAreaLimit);
    const std::size_t dbl = batch.Add(0x3400, 8);
    // The count is the 1700 reads plus wide, huge and dbl; the duplicate add counted nothing.
    EXPECT_EQ(batch.Size(), kReads + 3);
    EXPECT_EQ(batch.Find(kBase + 4, 4), 1);
    // Find matches offset and size together, and returns -1 when no such read is queued.
    EXPECT_EQ(batch.Find(kBase + 4, 2), -1);

    const auto before = sim.Stats();
    ASSERT_EQ(batch.Exchange(link), FSUIPC_ERR_OK) << link.ResultText();
    const auto after = sim.Stats();
    // 1625 reads of 20 bytes use 32500 bytes, and a 1626th would need 32500 + 4 + 20 > 32512. The
    // remaining 75 reads plus wide and dbl go in the second exchange, so the server sees 1702
    // reads.
    EXPECT_EQ(batch.Exchanges(), 2);
    EXPECT_EQ(after.exchanges - before.exchanges, 2u) << "exchanges the server saw";
    EXPECT_EQ(after.reads - before.reads, kReads + 2) << "reads the server saw";
    EXPECT_EQ(after.writes, before.writes);

    const auto u32 = [&](std::size_t index) {
        const auto bytes = batch.Value(index);
        std::uint32_t value = 0xFFFFFFFF;
        if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
        return value;
    };
    EXPECT_EQ(u32(0), 11u);
    // kBase + 4 was never set in the sim, so it reads 0.
    EXPECT_EQ(u32(1), 0u);
    EXPECT_EQ(u32(1624), 22u);
    EXPECT_EQ(u32(1625), 33u);
    EXPECT_EQ(u32(kReads - 1), 44u);
    EXPECT_EQ(batch.Value(wide).size(), 8u);
    EXPECT_FALSE(batch.Delivered(huge)) << "too large for any request area";
    EXPECT_TRUE(batch.Value(huge).empty());
    ASSERT_TRUE(batch.Delivered(dbl));
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetFloat64, batch.Value(dbl).data()), 1.5);

    // Values follow the simulator from one exchange to the next.
    sim.Set(kBase + 4, "LongWord", "55");
    // Exchanging the same batch again fetches fresh values from the sim.
    ASSERT_EQ(batch.Exchange(link), FSUIPC_ERR_OK);
    EXPECT_EQ(u32(1), 55u);

    CFSUIPCReadBatch empty;
    const auto idle = sim.Stats();
    // An empty batch succeeds with zero exchanges and nothing sent.
    EXPECT_EQ(empty.Exchange(link), FSUIPC_ERR_OK);
    EXPECT_EQ(empty.Exchanges(), 0);
    EXPECT_EQ(sim.Stats().exchanges, idle.exchanges) << "an empty batch sends nothing";
}

TEST_F(LinkTest, AFailedReadBatchDeliversNothingAndSaysWhy) {
    KsvSim sim;
    sim.Set(0x0BC0, "Word", "4660");
    CKestrovaFSUIPC link(0);
    ASSERT_TRUE(link.IsOpen());
    CFSUIPCReadBatch batch;
    batch.Add(0x0BC0, 2);
    batch.Add(0x0BC4, 4);

    sim.Fault("bad-reply");
    EXPECT_EQ(batch.Exchange(link), FSUIPC_ERR_DATA);
    // A rejected reply leaves every read of the batch undelivered, not just the bad one.
    EXPECT_FALSE(batch.Delivered(0));
    EXPECT_FALSE(batch.Delivered(1));
    EXPECT_TRUE(link.IsOpen());

    sim.Fault("none");
    ASSERT_EQ(batch.Exchange(link), FSUIPC_ERR_OK);
    ASSERT_TRUE(batch.Delivered(0));
    EXPECT_EQ(batch.Value(0)[0] | batch.Value(0)[1] << 8, 4660);

    sim.Kill();
    const FSUIPCResult lost = batch.Exchange(link);
    EXPECT_TRUE(lost == FSUIPC_ERR_NOFS || lost == FSUIPC_ERR_TIMEOUT) << lost;
    EXPECT_FALSE(batch.Delivered(0)) << "a failed exchange forgets the values of the one before";
    EXPECT_FALSE(link.IsOpen());
    // Once the link is closed the batch is refused without an exchange, and its exchange count
    // reads 0.
    EXPECT_EQ(batch.Exchange(link), FSUIPC_ERR_NOTOPEN);
    EXPECT_EQ(batch.Exchanges(), 0);
}

TEST(ResultTextTest, KnownCodesHaveTheirTextsAndOthersAreUnknown) {
    EXPECT_STREQ(ResultText(0), "Okay");
    // Codes 16 and 0xFFFFFFFF both fall back to "Unknown error".
    EXPECT_STREQ(ResultText(13), "IPC request contains bad data");
    EXPECT_STREQ(ResultText(15), "Read or Write request cannot be added, memory for Process is full");
    EXPECT_STREQ(ResultText(16), "Unknown error");
    EXPECT_STREQ(ResultText(0xFFFFFFFF), "Unknown error");
}

TEST(ValueAsDoubleTest, EachTypeReadsItsWidthAndSign) {
    // These bytes are -2 in every signed width. Read unsigned they are 254 as a Byte, 65534 as a
    // Word and 4294967294 as a LongWord.
    const std::uint8_t bytes[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetByte, bytes), 254.0);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetWord, bytes), 65534.0);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetLongWord, bytes), 4294967294.0);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetShortInt, bytes), -2.0);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetSmallInt, bytes), -2.0);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetLongInt, bytes), -2.0);
    const double d = -1.25;
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetFloat64, &d), -1.25);
    EXPECT_EQ(CFSUIPC::ValueAsDouble(OffsetUnknown, bytes), 0.0);
    // Type 8 is past the type table and gives 0, the same as Unknown.
    EXPECT_EQ(CFSUIPC::ValueAsDouble(8, bytes), 0.0);
}

}  // namespace
}  // namespace fsuipc
