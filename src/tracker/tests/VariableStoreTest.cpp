#include "tracker/VariableStore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(VariableStore, UnknownAndEmptyNames) {
    tracker::CVariableStore store;
    EXPECT_EQ(store.GetVariable("Gear"), -1);
    EXPECT_EQ(store.GetVariable(""), -1);
    store.SetVariable("", 5);
    EXPECT_TRUE(store.Names().empty());
    store.RegisterVariable("");
    EXPECT_TRUE(store.Names().empty());
}

TEST(VariableStore, RegisterKeepsKnownValuesAndTextReadsAsDecimal) {
    tracker::CVariableStore store;
    store.RegisterVariable("Flaps");
    EXPECT_EQ(store.GetVariable("Flaps"), -1);
    store.SetVariable("Flaps", 3);
    store.RegisterVariable("Flaps");
    EXPECT_EQ(store.GetVariable("Flaps"), 3);
    EXPECT_EQ(store.GetVariable("flaps"), -1) << "names are case-sensitive";

    store.SetVariableText("Flaps", "abc");
    EXPECT_EQ(store.GetVariable("Flaps"), 0);
    store.SetVariableText("Flaps", "-12x");
    EXPECT_EQ(store.GetVariable("Flaps"), -12);

    store.InitSystemVariables();
    EXPECT_EQ(store.GetVariable("System - LED Test"), 0);
    EXPECT_EQ(store.GetVariable("System - Resend Switch States"), 0);
}

TEST(VariableStore, ManyThreadsSeeConsistentValues) {
    tracker::CVariableStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            const std::string name = "v" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                store.SetVariable(name, i);
                store.RegisterVariable("shared");
                ASSERT_EQ(store.GetVariable(name), i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.Names().size(), 5u);
    EXPECT_EQ(store.GetVariable("shared"), -1);
}

}  // namespace
