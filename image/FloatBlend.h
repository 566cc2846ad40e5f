#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// out = a x first + b x second for blue, green and red, truncated to bytes: the same float
// products and sum as the scalar rule (in four SSE2 lanes where there are), so the bytes
// never differ. out may be either input.
inline void BlendThreeChannels(uint8_t* out, const uint8_t* first, float a, const uint8_t* second,
                               float b) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto widen = [zero](const uint8_t* p) {
        const __m128i v =
            _mm_cvtsi32_si128(int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
    };
    const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a), widen(first)),
                                  _mm_mul_ps(_mm_set1_ps(b), widen(second)));
    __m128i bytes = _mm_cvttps_epi32(sum);
    bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), zero);
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
    out[0] = static_cast<uint8_t>(packed);
    out[1] = static_cast<uint8_t>(packed >> 8);
    out[2] = static_cast<uint8_t>(packed >> 16);
#else
    const uint8_t x0 = first[0], x1 = first[1], x2 = first[2];
    const uint8_t y0 = second[0], y1 = second[1], y2 = second[2];
    out[0] = static_cast<uint8_t>(a * x0 + b * y0);
    out[1] = static_cast<uint8_t>(a * x1 + b * y1);
    out[2] = static_cast<uint8_t>(a * x2 + b * y2);
#endif
}
