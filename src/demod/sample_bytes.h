#pragma once
// The 8-bit unsigned audio bytes as the signed samples the demodulators work
// on: byte - 128. With SSE2 sixteen at a time.
#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace selvane::demod {

inline void bytesToSamples(const std::uint8_t* bytes, int* x, std::size_t count) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi32(128);
    for (; i + 16 <= count; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i lo = _mm_unpacklo_epi8(b, zero);
        const __m128i hi = _mm_unpackhi_epi8(b, zero);
        auto* out = reinterpret_cast<__m128i*>(x + i);
        _mm_storeu_si128(out, _mm_sub_epi32(_mm_unpacklo_epi16(lo, zero), offset));
        _mm_storeu_si128(out + 1, _mm_sub_epi32(_mm_unpackhi_epi16(lo, zero), offset));
        _mm_storeu_si128(out + 2, _mm_sub_epi32(_mm_unpacklo_epi16(hi, zero), offset));
        _mm_storeu_si128(out + 3, _mm_sub_epi32(_mm_unpackhi_epi16(hi, zero), offset));
    }
#endif
    for (; i < count; ++i) x[i] = static_cast<int>(bytes[i]) - 128;
}

}  // namespace selvane::demod
