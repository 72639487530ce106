#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace expr {

// Additive lagged Fibonacci generator over 55 words: each draw stores, at the
// next index, the sum of the words 1 and 32 places behind it.
class RandomSource {
public:
    static constexpr std::size_t kSize = 55;
    using Table = std::array<std::uint32_t, kSize>;

    constexpr RandomSource() = default;  // all zeros: every draw is 0 until seeded
    explicit RandomSource(const Table& table) : mTable(table) {}

    // Fills the table from `seed` (at least one odd word, so the sequence
    // never collapses to zeros) and restarts at index 0.
    void Seed(std::uint64_t seed);
    std::uint32_t Draw();

private:
    Table mTable{};
    std::size_t mIndex = 0;
};

}  // namespace expr
