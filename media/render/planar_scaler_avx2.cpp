// AVX2 steps of the planar scaler; this file alone is compiled with -mavx2 and is only entered
// after a run-time CPU check. Every step gives the same bytes as the plain one.
#include "media/render/planar_scaler.h"

#include <immintrin.h>

#include <cstring>

namespace lp {
namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

void Avg2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    int i = 0;
    // _mm256_avg_epu8 computes (a + b + 1) >> 1 per byte, the plain formula; the leftover bytes go
    // through the scalar loop.
    for (; i + 32 <= n; i += 32) Store(out + i, _mm256_avg_epu8(Load(a + i), Load(b + i)));
    for (; i < n; ++i) out[i] = uint8_t((a[i] + b[i] + 1) >> 1);
}

void Halve(uint8_t* buf, int n) {
    const __m256i ones8 = _mm256_set1_epi8(1), one16 = _mm256_set1_epi16(1);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        // maddubs with ones sums each pair of neighbouring bytes into 16 bits, and the + 1 and >>
        // 1 round as the plain path does.
        const __m256i s0 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(Load(buf + i), ones8), one16), 1);
        const __m256i s1 =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(Load(buf + i + 32), ones8), one16), 1);
        // packus interleaves by 128-bit lane (s0 low, s1 low, s0 high, s1 high); permute 0xD8
        // restores the order. The 32 bytes written at i / 2 have all been loaded already, so
        // in-place use is sound.
        Store(buf + i / 2, _mm256_permute4x64_epi64(_mm256_packus_epi16(s0, s1), 0xD8));
    }
    // Steps by 2 and relies on n being even, as the kernel contract states.
    for (; i < n; i += 2) buf[i / 2] = uint8_t((buf[i] + buf[i + 1] + 1) >> 1);
}

void HScale(const uint8_t* src, const int32_t* start, const uint8_t* shuf, const int8_t* wt, int groups,
            int16_t* out) {
    for (int g = 0; g < groups; g += 2) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + start[g]));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + start[g + 1]));
        // Two groups per iteration, each group's 16-byte window in its own lane; shuffle_epi8
        // picks only within a lane, which is why tap indices stay below 16 and groups is even.
        const __m256i win = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i px = _mm256_shuffle_epi8(win, Load(shuf + 16 * g));
        // maddubs multiplies the unsigned pixels by the signed weights and adds each pair, giving
        // the same int16 values as the plain HScale.
        Store(out + 8 * g, _mm256_maddubs_epi16(px, Load(wt + 16 * g)));
    }
}

void VBlend(const int16_t* a, const int16_t* b, int w512, int16_t* out, int n) {
    const __m256i w = _mm256_set1_epi16(int16_t(w512));
    // Works in whole blocks of 16 up to n rounded up, reading and writing into the padding.
    for (int i = 0; i < n; i += 16) {
        const __m256i va = Load(a + i);
        Store(out + i, _mm256_add_epi16(va, _mm256_mulhrs_epi16(_mm256_sub_epi16(Load(b + i), va), w)));
    }
}

// 16 pixels: the plain path's arithmetic, 16 lanes at a time.
inline void Convert16(const int16_t* y, const int16_t* u, const int16_t* v, uint32_t* out) {
    // The saturating adds and subs below repeat the plain path's Sat after every step, in the same
    // order.
    const __m256i c = _mm256_sub_epi16(Load(y), _mm256_set1_epi16(1024));
    const __m256i up = _mm256_sub_epi16(Load(u), _mm256_set1_epi16(8192));
    const __m256i vp = _mm256_sub_epi16(Load(v), _mm256_set1_epi16(8192));
    const __m256i cy = _mm256_adds_epi16(c, _mm256_mulhrs_epi16(c, _mm256_set1_epi16(5374)));
    __m256i r = _mm256_adds_epi16(cy, vp);
    r = _mm256_adds_epi16(r, _mm256_mulhrs_epi16(vp, _mm256_set1_epi16(19530)));
    __m256i g = _mm256_subs_epi16(cy, _mm256_mulhrs_epi16(vp, _mm256_set1_epi16(26640)));
    g = _mm256_subs_epi16(g, _mm256_mulhrs_epi16(up, _mm256_set1_epi16(12812)));
    __m256i b = _mm256_adds_epi16(cy, up);
    b = _mm256_adds_epi16(b, up);
    b = _mm256_adds_epi16(b, _mm256_mulhrs_epi16(up, _mm256_set1_epi16(590)));
    const __m256i zero = _mm256_setzero_si256(), max = _mm256_set1_epi16(255), half = _mm256_set1_epi16(32);
    auto fin = [&](__m256i x) {
        // Rounds, shifts back to byte scale and clamps to 0..255, as the plain fin does.
        return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(x, half), 6), zero), max);
    };
    // B sits in the low byte and G in the high byte of each 16-bit lane; R is paired with 0xFF for
    // alpha, so interleaving the two gives 0xFFRRGGBB little-endian words.
    const __m256i bg = _mm256_or_si256(fin(b), _mm256_slli_epi16(fin(g), 8));
    const __m256i ra = _mm256_or_si256(fin(r), _mm256_set1_epi16(int16_t(0xFF00)));
    const __m256i p0 = _mm256_unpacklo_epi16(bg, ra);  // pixels 0..3 | 8..11
    const __m256i p1 = _mm256_unpackhi_epi16(bg, ra);  // pixels 4..7 | 12..15
    // Unpacking splits pixels across lanes; 0x20 joins the low lanes (pixels 0..7) and 0x31 the
    // high lanes (pixels 8..15).
    Store(out, _mm256_permute2x128_si256(p0, p1, 0x20));
    Store(out + 8, _mm256_permute2x128_si256(p0, p1, 0x31));
}

void Convert(const int16_t* y, const int16_t* u, const int16_t* v, uint32_t* out, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Convert16(y + i, u + i, v + i, out + i);
    if (i < n) {
        // A partial last block is converted into a local buffer so only n - i pixels reach out;
        // its inputs are read up to the next multiple of 16, inside the padding.
        alignas(32) uint32_t tail[16];
        Convert16(y + i, u + i, v + i, tail);
        std::memcpy(out + i, tail, size_t(n - i) * 4);
    }
}

}  // namespace

const PlanarKernels& Avx2PlanarKernels() {
    static const PlanarKernels k{Avg2, Halve, HScale, VBlend, Convert};
    return k;
}

}  // namespace lp
