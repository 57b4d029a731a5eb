/*
 * Copies a block of 32-bit pixels one row at a time: with SSE2, the 16-byte-aligned middle of each
 * row goes through non-temporal stores, with plain copies before and after it, and one fence ends
 * the whole copy.
 */
#include "media/render/pixel_rows.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lp {

void CopyPixelRows(uint32_t* dst, int dst_stride, const uint32_t* src, int src_stride, int w, int h) {
    for (int y = 0; y < h; ++y) {
        uint32_t* d = dst + ptrdiff_t(y) * dst_stride;
        const uint32_t* s = src + ptrdiff_t(y) * src_stride;
#if defined(__SSE2__)
        int x = 0;
        // Plain copies until d + x is 16-byte aligned, which _mm_stream_si128 requires.
        for (; x < w && (reinterpret_cast<uintptr_t>(d + x) & 15) != 0; ++x) d[x] = s[x];
        for (; x + 4 <= w; x += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
        for (; x < w; ++x) d[x] = s[x];
#else
        std::memcpy(d, s, size_t(w) * 4);
#endif
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace lp
