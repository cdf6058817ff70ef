#pragma once
// Choosing a character from the soft values of its bits. The DSC and NAVTEX
// codes send every character twice (DX and RX); adding the bit sums of the
// two copies bit by bit gives the evidence of both, and the valid code word
// that agrees best with it (the largest sum of the bit sums it takes the
// sign of, each counted against the word where the word reads the bit the
// other way) is the most likely character, even when neither copy alone is
// a valid word.
#include <array>
#include <cstddef>
#include <span>

namespace selvane::core {

struct SoftChoice {
    int word = -1;        // the best code word; -1 when there is none
    double weight = 0.0;  // the sum of the magnitudes of all the bit sums: 0, no evidence
};

// Bit j of a word is 1 (Y) for a bit sum at or below 0, 0 (B) above it, as
// the slicers read it. `sums[j]` is the bit sum of bit j.
template <std::size_t Bits>
SoftChoice chooseWord(const std::array<double, Bits>& sums, std::span<const int> words) {
    SoftChoice c;
    for (double s : sums) c.weight += s < 0.0 ? -s : s;
    double best = 0.0;
    for (int w : words) {
        // Agreement: + the sum where the word reads the bit as B, - where Y.
        double agreement = 0.0;
        for (std::size_t j = 0; j < Bits; ++j) agreement += (w >> j) & 1 ? -sums[j] : sums[j];
        // The first of equals wins.
        if (c.word < 0 || agreement > best) {
            best = agreement;
            c.word = w;
        }
    }
    return c;
}

}  // namespace selvane::core
