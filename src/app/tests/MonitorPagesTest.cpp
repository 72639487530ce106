// The FSUIPC Offset Monitor against a running ksv-sim, and its value texts.
#include "KsvSim.h"

#include "TestSupport.h"

#include "app/FsuipcMonitorReader.h"
#include "app/PageMonitorFSUIPC.h"

#include "common/Settings.h"
#include "common/StatusSink.h"
#include "tracker/ItemMap.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Status texts from any thread.
class RecordingStatus : public common::IStatusSink {
public:
    // Each text is kept with its kind; the lock matters because Count and Size run on the test
    // thread while posts may come from another.
    bool PostStatusText(int kind, const std::string& text) override {
        std::lock_guard lock(mMutex);
        mTexts.push_back({kind, text});
        return true;
    }
    // Ids are accepted but not recorded, so Size and Count only see texts.
    bool PostStatusId(int, int) override { return true; }
    // Matches the whole text exactly and ignores its kind.
    std::size_t Count(const std::string& text) const {
        std::lock_guard lock(mMutex);
        return static_cast<std::size_t>(
            std::count_if(mTexts.begin(), mTexts.end(), [&](const auto& posted) { return posted.second == text; }));
    }
    std::size_t Size() const {
        std::lock_guard lock(mMutex);
        return mTexts.size();
    }

private:
    // Mutable so the const Count and Size can still lock it.
    mutable std::mutex mMutex;
    std::vector<std::pair<int, std::string>> mTexts;
};

// An empty calculate means no conversion, as the "" cases at the end of the file show the raw
// value printed.
tracker::ActionRecord OffsetAction(const std::string& name, std::int32_t offset, std::int32_t type,
                                   const std::string& calculate = {}) {
    tracker::ActionRecord action;
    action.strDisplayName = name;
    action.nType = tracker::kActionFsuipcOutput;
    action.nDirection = tracker::kDirectionOutput;
    action.nOffset = offset;
    action.nOffsetType = type;
    action.strCalculate = calculate;
    return action;
}

// The key given is stored both as the map key and inside the port's data.
void PutPort(tracker::CItemMap& items, const std::string& key, std::vector<tracker::ActionRecord> actions) {
    tracker::TreeItemData port;
    port.szConfigKey = key;
    port.enumTreeItemType = tracker::kItemPort;
    port.actions = std::move(actions);
    items.Put(key, port);
}

class FsuipcMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A short read interval keeps the bounded waits below quick.
        settings.SetInt("fsuipcreadinterval", 50, "");
        // Two actions share offset 0x0BC0; the expected table has a single 0BC0 row named after
        // the first, "Gear green".
        PutPort(items, "0A1B2C3D02000100",
                {OffsetAction("Gear green", 0x0BC0, 2), OffsetAction("Gear red", 0x0BC0, 2),
                 OffsetAction("Flaps doubled", 0x0BDC, 3, "#*2")});
        // An action without a name of its own goes by its offset's name.
        tracker::ActionRecord mach = OffsetAction("", 0x6000, 7);
        mach.strOffsetName = "Mach";
        // With the Mach action this gives four offsets in all, the row count the disabled test
        // expects.
        PutPort(items, "0A1B2C3D02000200", {OffsetAction("Airspeed", 0x02BC, 3, "#"), mach});
    }

    std::unique_ptr<app::CPageMonitorFSUIPC> Page() {
        return std::make_unique<app::CPageMonitorFSUIPC>(items, settings, status);
    }
    // Flattens rows to key, name and value in the page's own order.
    static std::vector<std::vector<std::string>> Shown(const app::CPageMonitorFSUIPC& page) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : page.Rows().Rows()) rows.push_back({row.key, row.name, row.value});
        return rows;
    }
    // Waits (bounded) until the page shows `value` for the offset key.
    static bool WaitForValue(const app::CPageMonitorFSUIPC& page, const std::string& key, const std::string& value) {
        // qWaitFor keeps the event loop running and gives false if the condition is still unmet
        // after 10000 ms.
        return QTest::qWaitFor(
            [&] {
                for (const auto& row : page.Rows().Rows()) {
                    if (row.key == key && row.value == value) return true;
                }
                return false;
            },
            10000);
    }

    // Declared before settings, so it exists when the settings object is built.
    testsupport::IsolatedFolders folders;
    common::CSettings settings;
    tracker::CItemMap items;
    RecordingStatus status;
};

TEST_F(FsuipcMonitorTest, ShowsOneRowPerOffsetWithItsConvertedValue) {
    fsuipc::test::KsvSim sim;
    ASSERT_TRUE(sim.Running());
    sim.Set(0x0BC0, "Word", "16383");
    sim.Set(0x0BDC, "LongWord", "21");
    sim.Set(0x02BC, "LongWord", "7");
    sim.Set(0x6000, "Float64", "1.5");
    auto page = Page();
    page->show();
    // Waits on the last row only, then expects the whole table filled.
    ASSERT_TRUE(WaitForValue(*page, "6000", "1.500000"));
    // 21 at 0x0BDC shows as 42 through "#*2"; the Float64 1.5 prints with six decimals.
    EXPECT_EQ(Shown(*page), (std::vector<std::vector<std::string>> {{"0BC0", "Gear green", "16383"},
                                                                      {"0BDC", "Flaps doubled", "42"},
                                                                      {"02BC", "Airspeed", "7"},
                                                                      {"6000", "Mach", "1.500000"}}));
    EXPECT_TRUE(page->InfoText().isEmpty());

    // A change in the simulator shows within an interval or two.
    sim.Set(0x0BC0, "Word", "0");
    EXPECT_TRUE(WaitForValue(*page, "0BC0", "0"));
    // A working link posts no status text at all.
    EXPECT_EQ(status.Size(), 0u);
}

TEST_F(FsuipcMonitorTest, DisabledShowsNotAvailableAndReadsNothing) {
    settings.SetInt("fsuipcdisabled", 1, "");
    auto page = Page();
    page->show();
    EXPECT_EQ(page->InfoText(), app::CPageMonitorFSUIPC::kDisabledText);
    // The rows are still listed, one per offset, each with "N/A" in place of a value.
    ASSERT_EQ(page->Rows().Rows().size(), 4u);
    for (const auto& row : page->Rows().Rows()) EXPECT_EQ(row.value, "N/A") << row.key;
    // Four read intervals of 50, time for any read to have posted something.
    QTest::qWait(200);
    EXPECT_EQ(status.Size(), 0u);
}

TEST_F(FsuipcMonitorTest, WithoutSimulatorTheLinkErrorIsPostedOnce) {
    auto page = Page();
    QSignalSpy refreshed(page.get(), &app::CPageMonitorFSUIPC::Refreshed);
    page->show();
    // Four refresh rounds means the link failed several times in a row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 4; }, 10000));
    // Exactly one post across all those failed rounds.
    EXPECT_EQ(status.Count("Cannot link to FSUIPC or WideClient"), 1u);
    // Empty rather than "N/A", which tells a failed link apart from a disabled one.
    for (const auto& row : page->Rows().Rows()) EXPECT_EQ(row.value, "") << row.key;

    // Once the simulator is there, the values come without reopening the page.
    fsuipc::test::KsvSim sim;
    ASSERT_TRUE(sim.Running());
    sim.Set(0x0BC0, "Word", "5");
    EXPECT_TRUE(WaitForValue(*page, "0BC0", "5"));
}

TEST_F(FsuipcMonitorTest, StalledSimulatorDoesNotHoldTheWindow) {
    fsuipc::test::KsvSim sim;
    ASSERT_TRUE(sim.Running());
    sim.Set(0x0BC0, "Word", "3");
    auto page = Page();
    page->show();
    ASSERT_TRUE(WaitForValue(*page, "0BC0", "3"));

    sim.Fault("no-reply");
    // The event loop keeps turning while the reads wait for their time-outs.
    QElapsedTimer clock;
    clock.start();
    // Starts at 0 to match the clock's start, so the first gap counts too.
    qint64 last = 0;
    qint64 longestGap = 0;
    // Ticks every 10 ms; the longest gap between ticks is how long the event loop stood blocked
    // while reads waited.
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    tick.start();
    QTest::qWait(3000);
    tick.stop();
    EXPECT_LT(longestGap, 250) << "the window stood still for " << longestGap << " ms";

    // Back to answering: the values return, and the page goes without a long wait.
    sim.Fault("none");
    sim.Set(0x0BC0, "Word", "4");
    EXPECT_TRUE(WaitForValue(*page, "0BC0", "4"));
}

TEST(MonitorValueTextTest, PrintsEachTypeAndAppliesTheConversion) {
    // Copies the first size bytes of value in host byte order; size must not exceed the value's
    // own size.
    auto bytes = [](auto value, std::size_t size) {
        std::vector<std::uint8_t> raw(size);
        std::memcpy(raw.data(), &value, size);
        return raw;
    };
    struct Case {
        std::int32_t type;
        std::vector<std::uint8_t> raw;
        std::string conversion;
        std::string text;
    };
    // Types 1 to 7 read 1, 2, 4, 1, 2, 4 and 8 bytes, per the cases; a plain "#" leaves the value
    // as is, and a converted double prints 4.5 rather than with six decimals.
    const Case cases[] = {
        {1, bytes(std::uint8_t {200}, 1), "", "200"},
        {2, bytes(std::uint16_t {65535}, 2), "", "65535"},
        {3, bytes(std::int32_t {-5}, 4), "", "-5"},
        {4, bytes(std::int8_t {-1}, 1), "", "-1"},
        {5, bytes(std::int16_t {-300}, 2), "", "-300"},
        {6, bytes(std::int32_t {123456}, 4), "", "123456"},
        {7, bytes(1.5, 8), "", "1.500000"},
        {2, bytes(std::uint16_t {21}, 2), "#*2", "42"},
        {2, bytes(std::uint16_t {21}, 2), "#", "21"},
        {7, bytes(2.25, 8), "#*2", "4.5"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_TRUE(app::MonitorValueText(c.type, c.raw, c.conversion, text)) << c.type;
        EXPECT_EQ(text, c.text) << c.type << " " << c.conversion;
    }
    std::string text;
    // Type 0 with no bytes is refused.
    EXPECT_FALSE(app::MonitorValueText(0, {}, "", text));
    // Type 2 needs two bytes, so one byte is refused.
    EXPECT_FALSE(app::MonitorValueText(2, {1}, "", text));
}

}  // namespace
