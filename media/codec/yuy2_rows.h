// Row-pair driver shared by the YUY2 packing paths. Everything here has internal linkage on
// purpose: the AVX2 file is compiled with -mavx2, and a shared inline copy could otherwise be
// picked by the linker for the SSE2 path and fault on CPUs without AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lp {
namespace {

struct RowPair {
    const uint8_t* y0;
    const uint8_t* y1;  // == y0 for an odd last row
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* d0;
    uint8_t* d1;  // == d0 for an odd last row
};

// Pixels [x, width) of one row pair; x is even.
inline void PackTail(const RowPair& p, int x, int width) {
    for (; x + 1 < width; x += 2) {
        const uint8_t cu = p.u[x / 2];
        const uint8_t cv = p.v[x / 2];
        uint8_t* a = p.d0 + 2 * x;
        uint8_t* b = p.d1 + 2 * x;
        a[0] = p.y0[x]; a[1] = cu; a[2] = p.y0[x + 1]; a[3] = cv;
        b[0] = p.y1[x]; b[1] = cu; b[2] = p.y1[x + 1]; b[3] = cv;
    }
    if (x < width) {  // odd width: the last pixel keeps its Y and U only
        const uint8_t cu = p.u[x / 2];
        p.d0[2 * x] = p.y0[x]; p.d0[2 * x + 1] = cu;
        p.d1[2 * x] = p.y1[x]; p.d1[2 * x + 1] = cu;
    }
}

// Drives a block kernel over all row pairs; Block pixels per kernel call, the rest goes to PackTail.
template <int Block, typename Kernel>
inline void PackRows(Kernel kernel, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                     int uvStride, uint8_t* dst, int width, int height, int dstStride) {
    if (!y || !u || !v || !dst || width <= 0 || height <= 0) return;
    const int whole = Block > 1 ? width / Block * Block : 0;
    for (int r = 0; r < height; r += 2) {
        RowPair p;
        p.y0 = y + static_cast<std::ptrdiff_t>(r) * yStride;
        p.u = u + static_cast<std::ptrdiff_t>(r / 2) * uvStride;
        p.v = v + static_cast<std::ptrdiff_t>(r / 2) * uvStride;
        p.d0 = dst + static_cast<std::ptrdiff_t>(r) * dstStride;
        const bool pair = r + 1 < height;
        p.y1 = pair ? p.y0 + yStride : p.y0;
        p.d1 = pair ? p.d0 + dstStride : p.d0;
        int x = 0;
        for (; x < whole; x += Block) kernel(p, x);
        PackTail(p, x, width);
    }
}

}  // namespace
}  // namespace lp
