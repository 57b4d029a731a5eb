// Planar YUV 4:2:0 -> packed YUY2 (Y0 U Y1 V, 4:2:2) conversion: the last step of every decoder,
// producing the picture the renderer uploads unchanged.
//
// Exact for every size: a row covers exactly `width` pixels (an odd width ends with the pair
// Y U of its last pixel, so nothing is written past width * 2 bytes), and an odd last row uses
// its chroma row (height - 1) / 2. Luma rows 2k and 2k+1 share chroma row k.
#pragma once

#include <cstdint>

namespace lp {

// Converts one picture. Uses the widest SIMD path the CPU offers (AVX2, else SSE2) for whole
// blocks and the plain path for the right-hand tail.
void PackYuy2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
              uint8_t* dst, int width, int height, int dstStride);

// The individual paths, for tests and benchmarks. The plain one is the reference.
void PackYuy2Plain(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                   uint8_t* dst, int width, int height, int dstStride);
void PackYuy2Sse2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                  uint8_t* dst, int width, int height, int dstStride);
// Only call when Yuy2HasAvx2() is true.
void PackYuy2Avx2(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                  uint8_t* dst, int width, int height, int dstStride);

bool Yuy2HasAvx2();
// Name of the path PackYuy2 takes on this CPU ("avx2" or "sse2").
const char* Yuy2PathName();

}  // namespace lp
