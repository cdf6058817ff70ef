#pragma once
// Reading tones back out of generated audio: the Goertzel recurrence over a
// stretch of samples at the generator's rate.
#include <cmath>
#include <cstddef>
#include <vector>

#include "siggen/dsp.h"

namespace selvane::siggen::test {

// Power of frequency f in x[begin .. begin+len), in the recurrence's units.
inline double goertzel(const std::vector<float>& x, std::size_t begin, std::size_t len, double f) {
    const double coeff = 2.0 * std::cos(2.0 * kPi * f / kSampleRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t n = begin; n < begin + len; ++n) {
        const double s = x[n] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Peak amplitude of a steady tone of frequency f in the same stretch.
inline double amplitudeAt(const std::vector<float>& x, std::size_t begin, std::size_t len,
                          double f) {
    return 2.0 * std::sqrt(goertzel(x, begin, len, f)) / static_cast<double>(len);
}

}  // namespace selvane::siggen::test
