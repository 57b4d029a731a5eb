// AVX2 path of the YUY2 packer; this file alone is compiled with -mavx2 and is only entered
// after a run-time CPU check.
#include "media/yuy2_pack.h"
#include "media/yuy2_rows.h"

#include <immintrin.h>

namespace lp {
namespace {

// 64 pixels of a row pair. 256-bit unpacks work per 128-bit lane, so chroma and output are put
// back in order with lane permutes.
inline void Avx2Block(const RowPair& p, int x) {
    const __m256i cu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.u + x / 2));
    const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.v + x / 2));
    const __m256i lo = _mm256_unpacklo_epi8(cu, cv);              // chroma 0..7  | 16..23
    const __m256i hi = _mm256_unpackhi_epi8(cu, cv);              // chroma 8..15 | 24..31
    const __m256i uvA = _mm256_permute2x128_si256(lo, hi, 0x20);  // chroma 0..15  -> pixels 0..31
    const __m256i uvB = _mm256_permute2x128_si256(lo, hi, 0x31);  // chroma 16..31 -> pixels 32..63
    auto half = [](const uint8_t* ys, const __m256i uv, uint8_t* d) {
        const __m256i yv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys));
        const __m256i a = _mm256_unpacklo_epi8(yv, uv);  // pixels 0..7  | 16..23
        const __m256i b = _mm256_unpackhi_epi8(yv, uv);  // pixels 8..15 | 24..31
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(a, b, 0x31));
    };
    half(p.y0 + x, uvA, p.d0 + 2 * x);
    half(p.y0 + x + 32, uvB, p.d0 + 2 * x + 64);
    half(p.y1 + x, uvA, p.d1 + 2 * x);
    half(p.y1 + x + 32, uvB, p.d1 + 2 * x + 64);
}

}  // namespace

void PackYuy2Avx2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, uint8_t* dst,
                  int width, int height, int dstStride) {
    PackRows<64>(Avx2Block, y, yStride, u, v, uvStride, dst, width, height, dstStride);
}

}  // namespace lp
