/*
 * Converts packed YUY2 or planar 4:2:0 pictures to RGB32 rows through one cached libswscale
 * context, in two steps. ScaleIntoRows and ScalePlanarIntoRows check their input and call Run,
 * which rebuilds the context and an aligned row buffer whenever the format or either size differs
 * from the last call, then scales into that buffer. CopyRows then copies exactly dst_w x dst_h
 * pixels out, and Scale and ScalePlanar chain the two steps. rows_valid_ is cleared when a scaling
 * starts and set only by a complete sws_scale output; it gates both CopyRows and rows().
 */
#include "media/render/render_scaler.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace lp {
namespace {
// Any value that is not one of the three named filters falls through to SWS_FAST_BILINEAR.
int SwsFlags(Yuy2Scaler::Filter f) {
    switch (f) {
        case Yuy2Scaler::Filter::kBilinear: return SWS_BILINEAR;
        case Yuy2Scaler::Filter::kArea: return SWS_AREA;
        case Yuy2Scaler::Filter::kPoint: return SWS_POINT;
        case Yuy2Scaler::Filter::kFastBilinear: break;
    }
    return SWS_FAST_BILINEAR;
}
}  // namespace

Yuy2Scaler::~Yuy2Scaler() { Reset(); }

// format_ = -1 makes the next Run mismatch and rebuild. Since ctx_ is nulled after it is freed, a
// second Reset frees nothing again.
void Yuy2Scaler::Reset() {
    if (ctx_) sws_freeContext(ctx_);
    ctx_ = nullptr;
    format_ = -1;
    src_w_ = src_h_ = dst_w_ = dst_h_ = 0;
    rows_.reset();
    rows_stride_ = 0;
    scaled_w_ = 0;
    rows_valid_ = false;
}

bool Yuy2Scaler::Scale(const uint8_t* src, int src_w, int src_h, int src_stride, uint32_t* dst, int dst_w, int dst_h,
                       int dst_stride) {
    // The dst check comes before scaling, so a null dst never costs a scaling. On any failure
    // nothing is copied.
    if (!dst || !ScaleIntoRows(src, src_w, src_h, src_stride, dst_w, dst_h)) return false;
    CopyRows(dst, dst_stride);
    return true;
}

bool Yuy2Scaler::ScalePlanar(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int c_stride,
                             int src_w, int src_h, uint32_t* dst, int dst_w, int dst_h, int dst_stride) {
    if (!dst || !ScalePlanarIntoRows(y, u, v, y_stride, c_stride, src_w, src_h, dst_w, dst_h)) return false;
    CopyRows(dst, dst_stride);
    return true;
}

bool Yuy2Scaler::ScaleIntoRows(const uint8_t* src, int src_w, int src_h, int src_stride, int dst_w, int dst_h) {
    // Cleared first, so a failed call leaves CopyRows and rows() empty even when an earlier
    // scaling succeeded.
    rows_valid_ = false;
    // YUY2 comes in pixel pairs: an odd last column has a Y and a U but no V, and swscale would
    // read that V from beyond the row, so the column is left out.
    if (src_w > 1) src_w &= ~1;
    // Packed YUY2 is a single plane; the unused plane entries stay null with stride 0.
    const uint8_t* const planes[3] = {src, nullptr, nullptr};
    const int strides[3] = {src_stride, 0, 0};
    return src && Run(AV_PIX_FMT_YUYV422, planes, strides, src_w, src_h, dst_w, dst_h);
}

bool Yuy2Scaler::ScalePlanarIntoRows(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                                     int c_stride, int src_w, int src_h, int dst_w, int dst_h) {
    rows_valid_ = false;
    if (!y || !u || !v) return false;
    const uint8_t* const planes[3] = {y, u, v};
    const int strides[3] = {y_stride, c_stride, c_stride};
    return Run(AV_PIX_FMT_YUV420P, planes, strides, src_w, src_h, dst_w, dst_h);
}

void Yuy2Scaler::CopyRows(uint32_t* dst, int dst_stride) const {
    if (!dst || !rows_valid_) return;
    // Copies only dst_w_ pixels of each row, leaving out the extra column of an odd width and the
    // stride padding.
    for (int y = 0; y < dst_h_; ++y)
        std::memcpy(dst + ptrdiff_t(y) * dst_stride, rows_.get() + ptrdiff_t(y) * rows_stride_, size_t(dst_w_) * 4);
}

bool Yuy2Scaler::Run(int format, const uint8_t* const planes[3], const int strides[3], int src_w, int src_h,
                     int dst_w, int dst_h) {
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return false;
    // The context is keyed on format and both sizes only; strides and plane pointers may differ on
    // every call.
    if (!ctx_ || format != format_ || src_w != src_w_ || src_h != src_h_ || dst_w != dst_w_ || dst_h != dst_h_) {
        Reset();
        // Whole groups of 16 pixels plus one more group: room for any overrun, 64-byte rows.
        scaled_w_ = dst_w + (dst_w & 1);
        // Example: dst_w 241 gives scaled_w_ 242, rounded to 256, plus 16, so 272 pixels (1088
        // bytes) a row. That is always a multiple of 64 bytes, which aligned_alloc needs the total
        // size to be.
        rows_stride_ = (scaled_w_ + 15) / 16 * 16 + 16;
        rows_.reset(static_cast<uint32_t*>(std::aligned_alloc(64, size_t(rows_stride_) * 4 * dst_h)));
        // Each failure resets everything, so the next call tries the whole set-up again.
        if (!rows_) {
            Reset();
            return false;
        }
        // AV_PIX_FMT_RGB32 is 0xAARRGGBB in the machine's byte order, i.e. our pixel words.
        ctx_ = sws_getContext(src_w, src_h, static_cast<AVPixelFormat>(format), scaled_w_, dst_h, AV_PIX_FMT_RGB32,
                              SwsFlags(filter_), nullptr, nullptr, nullptr);
        if (!ctx_) {
            Reset();
            return false;
        }
        // The sizes are recorded only after both allocations succeed, so a half-built state never
        // matches.
        format_ = format;
        src_w_ = src_w;
        src_h_ = src_h;
        dst_w_ = dst_w;
        dst_h_ = dst_h;
    }
    const uint8_t* const src_planes[4] = {planes[0], planes[1], planes[2], nullptr};
    const int src_strides[4] = {strides[0], strides[1], strides[2], 0};
    uint8_t* const dst_planes[4] = {reinterpret_cast<uint8_t*>(rows_.get()), nullptr, nullptr, nullptr};
    // swscale takes strides in bytes, so the pixel stride is multiplied by 4.
    const int dst_strides[4] = {rows_stride_ * 4, 0, 0, 0};
    // sws_scale returns the number of rows it wrote; anything short of dst_h leaves the rows
    // invalid.
    rows_valid_ = sws_scale(ctx_, src_planes, src_strides, 0, src_h, dst_planes, dst_strides) == dst_h;
    return rows_valid_;
}

}  // namespace lp
