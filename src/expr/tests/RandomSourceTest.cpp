#include "expr/RandomSource.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using expr::RandomSource;

TEST(RandomSource, EachDrawAddsTheWordsOneAndThirtyTwoPlacesBehind) {
    RandomSource::Table table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i);
    RandomSource source(table);
    EXPECT_EQ(source.Draw(), 0u + 24u);  // index 1: words 0 and 24
    EXPECT_EQ(source.Draw(), 24u + 25u);  // index 2: word 1 (the first draw) and word 25
}

TEST(RandomSource, IndexWrapsAfterFiftyFiveDraws) {
    // Only word 0 set: draws 1..31 each add 1 to nothing; from draw 32 the
    // word 32 places behind is one of those ones again.
    RandomSource::Table table{};
    table[0] = 1;
    RandomSource source(table);
    for (int draw = 1; draw <= 31; ++draw) ASSERT_EQ(source.Draw(), 1u) << draw;
    for (std::uint32_t draw = 32; draw <= 54; ++draw) ASSERT_EQ(source.Draw(), draw - 30) << draw;
    EXPECT_EQ(source.Draw(), 24u + 1u);  // index 0 again: word 54 (24) and word 23 (1)
}

TEST(RandomSource, SumsWrapAtThirtyTwoBits) {
    RandomSource::Table table{};
    table.fill(0xFFFFFFFFu);
    RandomSource source(table);
    EXPECT_EQ(source.Draw(), 0xFFFFFFFEu);
}

TEST(RandomSource, UnseededGivesZerosAndSeededGivesVariedWords) {
    RandomSource unseeded;
    EXPECT_EQ(unseeded.Draw(), 0u);
    EXPECT_EQ(unseeded.Draw(), 0u);

    RandomSource seeded;
    seeded.Seed(0);  // even a zero seed must not leave the table all zeros
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) seen.insert(seeded.Draw());
    EXPECT_GT(seen.size(), 190u);
}

}  // namespace
