#include "MedianNetworks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// The 0-1 principle: a compare-exchange network selects the median of every input when it does
// so for every input of zeros and ones. All 2^n binary inputs are run 64 at a time, one input per
// bit of a 64-bit word (minimum = and, maximum = or), and the median wire must carry the majority.
template <const auto &Net>
void expectMedianOfEveryBinaryInput()
{
    constexpr int n = int(Net.wires);
    constexpr uint64_t inputs = uint64_t(1) << n;
    // Bit j of the word of wire i, for input j of a block: bit i of j for the six low wires.
    uint64_t lowPatterns[6];
    for (int i = 0; i < 6; ++i) {
        lowPatterns[i] = 0;
        for (int j = 0; j < 64; ++j)
            if ((j >> i) & 1)
                lowPatterns[i] |= uint64_t(1) << j;
    }
    uint64_t failures = 0;
    for (uint64_t block = 0; block < inputs / 64; ++block) {
        uint64_t wires[n];
        for (int i = 0; i < n; ++i)
            wires[i] = i < 6 ? lowPatterns[i] : (((block >> (i - 6)) & 1) ? ~uint64_t(0) : 0);
        mediannetworks::run<Net>(wires, [](uint64_t &a, uint64_t &b) {
            const uint64_t low = a & b;
            b = a | b;
            a = low;
        });
        uint64_t expected = 0;
        const int highOnes = std::popcount(block);
        for (int j = 0; j < 64; ++j)
            if (highOnes + std::popcount(unsigned(j)) >= n / 2 + 1)
                expected |= uint64_t(1) << j;
        failures += std::popcount(wires[Net.median] ^ expected);
    }
    EXPECT_EQ(failures, 0u) << n << " wires";
}

} // namespace

TEST(MedianNetworks, EveryNetworkSelectsTheMedianOfEveryBinaryInput)
{
    expectMedianOfEveryBinaryInput<mediannetworks::kMedian5>();
    expectMedianOfEveryBinaryInput<mediannetworks::kMedian7>();
    expectMedianOfEveryBinaryInput<mediannetworks::kMedian9>();
    expectMedianOfEveryBinaryInput<mediannetworks::kMedian13>();
    expectMedianOfEveryBinaryInput<mediannetworks::kMedian25>();
}

TEST(MedianNetworks, AFaultyNetworkIsCaught)
{
    // The check itself: the median-of-five list without its last exchange does not select.
    static constexpr mediannetworks::Network<5, 6> broken{{{{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}}}, 2};
    uint64_t failures = 0;
    for (unsigned input = 0; input < 32; ++input) {
        uint64_t wires[5];
        for (int i = 0; i < 5; ++i)
            wires[i] = (input >> i) & 1;
        mediannetworks::run<broken>(wires, [](uint64_t &a, uint64_t &b) {
            const uint64_t low = a & b;
            b = a | b;
            a = low;
        });
        failures += wires[2] != (std::popcount(input) >= 3 ? 1u : 0u);
    }
    EXPECT_GT(failures, 0u);
}
