// YUY2 packing: plain reference path plus SSE2 and AVX2 block paths chosen once at run time.
#include "media/codec/yuy2_pack.h"
#include "media/codec/yuy2_rows.h"

#include <immintrin.h>

#include <cstddef>

namespace lp {
namespace {

// 32 pixels of a row pair with 128-bit unpacks.
inline void Sse2Block(const RowPair& p, int x) {
    // Loads the 16 U and 16 V bytes that serve the 32 pixels starting at x, since each chroma byte
    // covers two neighbouring pixels.
    const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.u + x / 2));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.v + x / 2));
    // Interleaving gives U0 V0 U1 V1 ..., so each U V pair lines up with one pair of luma bytes in
    // the next unpack.
    const __m128i uvLo = _mm_unpacklo_epi8(cu, cv);  // chroma 0..7  -> pixels 0..15
    const __m128i uvHi = _mm_unpackhi_epi8(cu, cv);  // chroma 8..15 -> pixels 16..31
    auto row = [&](const uint8_t* ys, uint8_t* d) {
        const __m128i ya = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x));
        const __m128i yb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x + 16));
        __m128i* out = reinterpret_cast<__m128i*>(d + 2 * x);
        // Unpacking luma with the U V pairs yields Y0 U0 Y1 V0 order; each 16-byte store is 8
        // pixels, so one row writes 64 bytes for its 32 pixels.
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi8(ya, uvLo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(ya, uvLo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(yb, uvHi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(yb, uvHi));
    };
    // Both rows of the pair use the same chroma, as 4:2:0 shares one chroma row between two luma
    // rows.
    row(p.y0, p.d0);
    row(p.y1, p.d1);
}

using PackFn = void (*)(const uint8_t*, int, const uint8_t*, const uint8_t*, int, uint8_t*, int, int, int);

PackFn ChoosePath() { return Yuy2HasAvx2() ? &PackYuy2Avx2 : &PackYuy2Sse2; }

}  // namespace

void PackYuy2Plain(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                   uint8_t* dst, int width, int height, int dstStride) {
    // With a block of 1, PackRows sets its whole-block width to 0, so the empty kernel is never
    // called and PackTail converts every pixel.
    PackRows<1>([](const RowPair&, int) {}, y, yStride, u, v, uvStride, dst, width, height, dstStride);
}

void PackYuy2Sse2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                  uint8_t* dst, int width, int height, int dstStride) {
    // For width 100: three blocks cover pixels 0..95 and PackTail does 96..99.
    PackRows<32>(Sse2Block, y, yStride, u, v, uvStride, dst, width, height, dstStride);
}

bool Yuy2HasAvx2() {
    // A function-local static is initialised once, even with concurrent first calls, so the CPU is
    // queried only once.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

const char* Yuy2PathName() { return Yuy2HasAvx2() ? "avx2" : "sse2"; }

void PackYuy2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, uint8_t* dst,
              int width, int height, int dstStride) {
    // The path is fixed on the first call and reused for every later picture.
    static const PackFn path = ChoosePath();
    path(y, yStride, u, v, uvStride, dst, width, height, dstStride);
}

}  // namespace lp
