/*
 * Turns 48 kHz audio into complex samples at 4800 Hz. tune() fills the mixer table for a 50 Hz
 * multiple and returns early when that multiple has not changed. processReference() mixes each
 * sample into a ring of 20, then every tenth sample forms the triangle-weighted sum of the newest
 * 19.
 */
#include "demod/down_converter.h"

#include <algorithm>
#include <cmath>

namespace selvane::demod {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double mixAngle(double frequency, int k) {
    return kTwoPi * frequency * k / DownConverter::kSampleRate;
}

}  // namespace

void DownConverter::tune(double centre) {
    // For example, a centre of 1720 Hz gives 34.4, which rounds to 34 and mixes at 1700 Hz; 1730
    // Hz gives 34.6, which rounds to 35 and mixes at 1750 Hz.
    const double grid = std::round(centre / kGrid) * kGrid;
    if (grid == mixFrequency_) return;
    mixFrequency_ = grid;
    for (int k = 0; k < kTable; ++k) {
        cos_[static_cast<std::size_t>(k)] = std::cos(mixAngle(grid, k));
        sin_[static_cast<std::size_t>(k)] = std::sin(mixAngle(grid, k));
    }
}

bool DownConverter::processReference(int x, std::complex<double>& out) {
    Run& s = run_;
    const double angle = mixAngle(mixFrequency_, s.mixIndex);
    const int length = static_cast<int>(s.mixed.size());
    s.mixed[static_cast<std::size_t>(s.mixedIndex)] =
        std::complex<double>(x * std::cos(angle), -x * std::sin(angle));
    s.mixIndex = s.mixIndex + 1 == kTable ? 0 : s.mixIndex + 1;
    s.mixedIndex = (s.mixedIndex + 1) % length;
    if (++s.blockPosition < kDecimation) return false;
    s.blockPosition = 0;
    // Weight 1 on the newest sample, rising to 10 nine samples back and
    // falling to 1 at eighteen.
    std::complex<double> r = 0.0;
    for (int k = 0; k < 2 * kDecimation - 1; ++k) {
        // Adding 2 x length keeps the index non-negative, since mixedIndex - 1 - k is at least
        // -19.
        const int back = (s.mixedIndex - 1 - k + 2 * length) % length;
        // Weights run min(k+1, 19-k): 1 at k=0, 10 at k=9 and 1 at k=18. They sum to 100, which
        // kGain scales back to one.
        r += static_cast<double>(std::min(k + 1, 2 * kDecimation - 1 - k)) *
             s.mixed[static_cast<std::size_t>(back)];
    }
    out = r * kGain;
    return true;
}

}  // namespace selvane::demod
