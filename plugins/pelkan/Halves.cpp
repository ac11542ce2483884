/*
 * Converts arrays of samples between half and float, eight at a time with F16C where the processor
 * has it and one by one otherwise. The block loops return how many samples they did, and the
 * public functions finish the rest with the scalar code. Both paths must give the same bits, since
 * a sample's place in the array decides which one it meets.
 */
#include "plugins/pelkan/Halves.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pelkan {

namespace {

float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16, bits = uint32_t(half & 0x7fffu) << 13;
    const uint32_t exponent = bits & 0x0f800000u;
    uint32_t f = 0;
    if (exponent == 0x0f800000u) {
        f = sign | (bits + 0x70000000u);  // the largest exponent stays the largest
    } else if (exponent == 0) {
        const float subnormal = float(half & 0x3ffu) * 0x1p-24f;
        std::memcpy(&f, &subnormal, sizeof f);
        f |= sign;
    } else {
        // 0x3c00 becomes 0x07800000 + 0x38000000 = 0x3f800000, which is 1.0.
        f = sign | (bits + 0x38000000u);  // rebiased from 15 to 127
    }
    float value;
    std::memcpy(&value, &f, sizeof value);
    return value;
}

uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto sign = uint16_t((bits >> 16) & 0x8000u);
    uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x38800000u) {  // a normal half or beyond
        if (magnitude >= 0x7f800000u) {
            if (magnitude == 0x7f800000u) return sign | 0x7c00u;
            // A NaN keeps the high bits of its payload, and at least one of them.
            const uint32_t payload = (magnitude & 0x7fffffu) >> 13;
            return uint16_t(sign | 0x7c00u | payload | (payload == 0));
        }
        // 0x477ff000 is 65520, halfway between the largest half, 65504, and the next step, so it
        // already rounds to infinity.
        if (magnitude > 0x477fefffu) return sign | 0x7c00u;
        magnitude -= 0x38000000u;
        // Adding 0x0fff carries only above a tie; the kept low bit adds the one that lets a tie
        // carry when the half would be odd.
        return uint16_t(sign | ((magnitude + 0x0fffu + ((magnitude >> 13) & 1u)) >> 13));
    }
    if (magnitude < 0x33000001u) return sign;  // nearer to zero than to the smallest subnormal
    // The shift runs from 14 just below the smallest normal half to 24 near 2^-25, so neither
    // shift reaches 32.
    const uint32_t shift = 0x7eu - (magnitude >> 23), mantissa = 0x800000u | (magnitude & 0x7fffffu);
    const uint32_t rest = mantissa << (32 - shift);
    auto half = uint16_t(sign | (mantissa >> shift));
    // The dropped bits stand at the top of `rest`, where 0x80000000 is a tie. A carry out of 0x3ff
    // gives 0x400, the smallest normal half, as it should.
    if (rest > 0x80000000u || (rest == 0x80000000u && (half & 1u))) ++half;
    return half;
}

#if defined(__x86_64__)
// The processor's conversions round the same way; they only differ on NaNs, which they make quiet, so a block that
// holds one is done again one sample at a time.

__attribute__((target("avx,f16c"))) size_t halvesToFloatsF16c(const uint16_t* in, float* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(halves));
        const __m128i magnitudes = _mm_and_si128(halves, _mm_set1_epi16(0x7fff));
        // The signed comparison works because the sign bits are masked off. The input is read
        // again after the output was written, so the buffers must not overlap.
        if (_mm_movemask_epi8(_mm_cmpgt_epi16(magnitudes, _mm_set1_epi16(0x7c00))))
            for (size_t j = i; j < i + 8; ++j) out[j] = halfToFloat(in[j]);
    }
    return i;
}

__attribute__((target("avx,f16c"))) size_t floatsToHalvesF16c(const float* in, uint16_t* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 floats = _mm256_loadu_ps(in + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(floats, _MM_FROUND_TO_NEAREST_INT));
        if (_mm256_movemask_ps(_mm256_cmp_ps(floats, floats, _CMP_UNORD_Q)))
            for (size_t j = i; j < i + 8; ++j) out[j] = floatToHalf(in[j]);
    }
    return i;
}

bool hasF16c() {
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
    return has;
}
#endif

}  // namespace

void halvesToFloats(const uint16_t* halves, float* floats, size_t count) {
    size_t done = 0;
#if defined(__x86_64__)
    if (hasF16c()) done = halvesToFloatsF16c(halves, floats, count);
#endif
    for (size_t i = done; i < count; ++i) floats[i] = halfToFloat(halves[i]);
}

void floatsToHalves(const float* floats, uint16_t* halves, size_t count) {
    size_t done = 0;
#if defined(__x86_64__)
    if (hasF16c()) done = floatsToHalvesF16c(floats, halves, count);
#endif
    for (size_t i = done; i < count; ++i) halves[i] = floatToHalf(floats[i]);
}

}  // namespace pelkan
