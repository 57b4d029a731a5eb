// Copying a scaled picture's rows into the wall image, under the draw lock. While the decoders
// run, the image's lines are seldom still cached when a pane is drawn again, and plain stores
// first read every line they write; streaming stores do not. Measured in the wall of 704 x 576
// streams (bench/stream/wall_bench.sh): 16 panes 0.17 instead of 0.24 ms of drawing a frame,
// 64 panes 0.09 to 0.12 instead of 0.11 to 0.13. (Where the image stays in the cache, as in
// bench/render, plain stores are faster.)
#pragma once

#include <cstdint>

namespace lp {

// Copies h rows of w pixels. The streamed stores are fenced before it returns, so whoever takes
// the lock after the caller sees every pixel.
void CopyPixelRows(uint32_t* dst, int dst_stride, const uint32_t* src, int src_stride, int w, int h);

}  // namespace lp
