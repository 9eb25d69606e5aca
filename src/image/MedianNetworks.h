#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// Selection networks for the median filters: fixed lists of compare-exchange operations that
// leave the median of their inputs on one wire, for any input. They have no branches, so one
// list serves vectors of eight 16-bit lanes, plain integers and bit-sliced 0/1 words alike.
namespace mediannetworks {

struct Exchange
{
    uint8_t low;
    uint8_t high;
};

template <std::size_t Wires, std::size_t Exchanges>
struct Network
{
    static constexpr std::size_t wires = Wires;
    std::array<Exchange, Exchanges> exchanges;
    // The wire that holds the median afterwards.
    int median;
};

// Median of five, seven exchanges; the median lands on wire 2.
inline constexpr Network<5, 7> kMedian5{{{{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}, {1, 2}}}, 2};

// Median of seven, 13 exchanges; wire 3.
inline constexpr Network<7, 13> kMedian7{
    {{{0, 5}, {0, 3}, {1, 6}, {2, 4}, {0, 1}, {3, 5}, {2, 6}, {2, 3}, {3, 6}, {4, 5}, {1, 4}, {1, 3}, {3, 4}}}, 3};

// Median of nine, 19 exchanges; wire 4.
inline constexpr Network<9, 19> kMedian9{{{{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8},
                                           {0, 3}, {5, 8}, {4, 7}, {3, 6}, {1, 4}, {2, 5}, {4, 7}, {4, 2}, {6, 4},
                                           {4, 2}}},
                                         4};

// Median of 13, 40 exchanges; wire 6. Exchanges 3 to 17 sort the triples (2,3,4), (5,6,7) and
// (8,9,10), then the triple of their largest and the triple of their smallest members.
inline constexpr Network<13, 40> kMedian13{
    {{{0, 1},  {11, 12}, {2, 3},  {3, 4},  {2, 3},  {5, 6},  {6, 7}, {5, 6},  {8, 9}, {9, 10},
      {8, 9},  {4, 7},   {7, 10}, {4, 7},  {2, 5},  {5, 8},  {2, 5}, {12, 1}, {0, 11}, {7, 12},
      {0, 5},  {3, 4},   {6, 7},  {9, 11}, {1, 3},  {5, 6},  {8, 9}, {3, 4},  {6, 7}, {9, 11},
      {1, 5},  {7, 11},  {6, 9},  {5, 8},  {3, 6},  {4, 7},  {6, 9}, {6, 4},  {8, 6}, {6, 4}}},
    6};

// Median of 25, 99 exchanges; wire 12.
inline constexpr Network<25, 99> kMedian25{
    {{{0, 1},   {3, 4},   {2, 4},   {2, 3},   {6, 7},   {5, 7},   {5, 6},   {9, 10},  {8, 10},  {8, 9},
      {12, 13}, {11, 13}, {11, 12}, {15, 16}, {14, 16}, {14, 15}, {18, 19}, {17, 19}, {17, 18}, {21, 22},
      {20, 22}, {20, 21}, {23, 24}, {2, 5},   {3, 6},   {0, 6},   {0, 3},   {4, 7},   {1, 7},   {1, 4},
      {11, 14}, {8, 14},  {8, 11},  {12, 15}, {9, 15},  {9, 12},  {13, 16}, {10, 16}, {10, 13}, {20, 23},
      {17, 23}, {17, 20}, {21, 24}, {18, 24}, {18, 21}, {19, 22}, {8, 17},  {9, 18},  {0, 18},  {0, 9},
      {10, 19}, {1, 19},  {1, 10},  {11, 20}, {2, 20},  {2, 11},  {12, 21}, {3, 21},  {3, 12},  {13, 22},
      {4, 22},  {4, 13},  {14, 23}, {5, 23},  {5, 14},  {15, 24}, {6, 24},  {6, 15},  {7, 16},  {7, 19},
      {13, 21}, {15, 23}, {7, 13},  {7, 15},  {1, 9},   {3, 11},  {5, 17},  {11, 17}, {9, 17},  {4, 10},
      {6, 12},  {7, 14},  {4, 6},   {4, 7},   {12, 14}, {10, 14}, {6, 7},   {10, 12}, {6, 10},  {6, 17},
      {12, 17}, {7, 17},  {7, 10},  {12, 18}, {7, 12},  {10, 18}, {12, 20}, {10, 20}, {10, 12}}},
    12};

namespace detail {
template <const auto &Net, typename T, typename MinMax, std::size_t... I>
inline void run(T *wires, MinMax minMax, std::index_sequence<I...>)
{
    ((minMax(wires[Net.exchanges[I].low], wires[Net.exchanges[I].high])), ...);
}
} // namespace detail

// Runs the network over wires[0 .. Net.wires - 1]. minMax(a, b) puts the smaller of the two
// into a and the larger into b. Unrolled at compile time, so vector wires stay in registers.
template <const auto &Net, typename T, typename MinMax>
inline void run(T *wires, MinMax minMax)
{
    detail::run<Net>(wires, minMax, std::make_index_sequence<Net.exchanges.size()>());
}

} // namespace mediannetworks
