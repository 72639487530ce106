/*
 * Fills and steps the 55-word table of RandomSource: Seed spreads one 64-bit seed over all words,
 * and Draw adds two earlier words into the next slot, wrapping modulo 2^32.
 */
#include "RandomSource.h"

namespace expr {

namespace {

// splitmix64: spreads a clock reading over the whole table.
std::uint64_t NextMixed(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void RandomSource::Seed(std::uint64_t seed) {
    for (auto& word : mTable) word = static_cast<std::uint32_t>(NextMixed(seed) >> 32);
    mTable[0] |= 1u;
    mIndex = 0;
}

std::uint32_t RandomSource::Draw() {
    mIndex = (mIndex + 1) % kSize;
    // At index 1 this stores word 0 plus word 24.
    mTable[mIndex] = mTable[(mIndex + 54) % kSize] + mTable[(mIndex + 23) % kSize];
    return mTable[mIndex];
}

}  // namespace expr
