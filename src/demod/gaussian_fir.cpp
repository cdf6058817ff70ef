#include "demod/gaussian_fir.h"

#include <cmath>
#include <cstddef>

#include "demod/phase_differentiator.h"

namespace selvane::demod {

void GaussianFir::build(double f0) {
    std::array<double, kHarmonics + 1> weight{};
    for (int k = 0; k <= kHarmonics; ++k) {
        const double offset = f0 - kSpacing * k;
        weight[static_cast<std::size_t>(k)] = std::exp(-(offset * offset) / kWidth);
    }
    // Weight 0 (the DC term) is left out, so the filter blocks DC.
    for (int i = 0; i < kTaps; ++i) {
        double s = 0.0;
        for (int k = 1; k <= kHarmonics; ++k)
            s += weight[static_cast<std::size_t>(k)] *
                 std::cos(k * (i - kCentreTap) * kMixTwoPi / kTaps);
        taps_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(kTapScale * s + 0.5);
    }
}

std::int32_t GaussianFir::accumulate(int x) {
    const int q = writeIndex_;
    history_[static_cast<std::size_t>(q)] = x;
    // Tap k weighs history[(q + k) mod 480], which the doubled copy holds
    // at q + k without the wrap: one run of 480 products. Integer sums are
    // exact in any order, so the loop may run several lanes at once.
    unrolled_[static_cast<std::size_t>(q)] = x;
    unrolled_[static_cast<std::size_t>(q + kTaps)] = x;
    const std::int32_t* h = unrolled_.data() + q;
    std::int32_t y = 0;
    for (int k = 0; k < kTaps; ++k) y += taps_[static_cast<std::size_t>(k)] * h[k];
    writeIndex_ = (q + 1) % kTaps;
    return y;
}

}  // namespace selvane::demod
