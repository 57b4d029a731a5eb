// AVX2 path of the YUY2 packer; this file alone is compiled with -mavx2 and is only entered
// after a run-time CPU check.
//
// 256-bit unpacks work per 128-bit lane. Rather than fixing the lane order with permutes (port-5
// shuffles, the bottleneck here), chroma is broadcast to both lanes and blended, and each result
// lane is stored on its own: 6 shuffles per 32 pixels of a row pair instead of 10 for SSE2.
#include "media/codec/yuy2_pack.h"
#include "media/codec/yuy2_rows.h"

#include <immintrin.h>

namespace lp {
namespace {

// 32 pixels of a row pair.
inline void Avx2Block(const RowPair& p, int x) {
    const __m256i cu = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.u + x / 2)));
    const __m256i cv = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.v + x / 2)));
    // chroma 0..7 in the low lane (pixels 0..15), 8..15 in the high lane (pixels 16..31)
    const __m256i uv = _mm256_blend_epi32(_mm256_unpacklo_epi8(cu, cv), _mm256_unpackhi_epi8(cu, cv), 0xF0);
    auto row = [&](const uint8_t* ys, uint8_t* d) {
        const __m256i yv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + x));
        const __m256i a = _mm256_unpacklo_epi8(yv, uv);  // pixels 0..7  | 16..23
        const __m256i b = _mm256_unpackhi_epi8(yv, uv);  // pixels 8..15 | 24..31
        uint8_t* o = d + 2 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm256_extracti128_si256(a, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm256_extracti128_si256(b, 1));
    };
    row(p.y0, p.d0);
    row(p.y1, p.d1);
}

}  // namespace

void PackYuy2Avx2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, uint8_t* dst,
                  int width, int height, int dstStride) {
    PackRows<32>(Avx2Block, y, yStride, u, v, uvStride, dst, width, height, dstStride);
}

}  // namespace lp
