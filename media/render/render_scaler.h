// Scaling of packed YUY2 or planar 4:2:0 pictures straight into a rectangle of an RGB32 image with
// libswscale.
// One scaler keeps one swscale context and rebuilds it only when the source or destination size
// changes, so a pane that keeps its stream and rectangle pays for the set-up once.
//
// swscale's vector code writes RGB rows in groups of 8 pixels and so runs up to 6 pixels past a
// destination width that is not a multiple of 8 (measured with this machine's libswscale); the
// panes of a wall are 3 pixels apart. So the scaler writes into its own aligned rows and copies
// exactly the destination width out: a pane-sized copy, small next to the scaling itself.
// The same vector code only runs for even destination widths (an odd width takes swscale's plain C
// path at twice the cost), so an odd width is scaled one pixel wider and its last column dropped.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

struct SwsContext;

namespace lp {

class Yuy2Scaler {
public:
    // The wall uses kFastBilinear (linear filtering, the cheapest of swscale's smooth filters);
    // the others are there to be compared in the benchmark.
    enum class Filter { kFastBilinear, kBilinear, kArea, kPoint };

    explicit Yuy2Scaler(Filter filter = Filter::kFastBilinear) : filter_(filter) {}
    ~Yuy2Scaler();
    Yuy2Scaler(const Yuy2Scaler&) = delete;
    Yuy2Scaler& operator=(const Yuy2Scaler&) = delete;

    // Scales src (src_w x src_h YUY2, src_stride bytes a row) into dst_w x dst_h pixels at dst
    // (0xFFRRGGBB, dst_stride pixels a row) with bilinear filtering. False when swscale refuses
    // the sizes (nothing is written then).
    bool Scale(const uint8_t* src, int src_w, int src_h, int src_stride, uint32_t* dst, int dst_w, int dst_h,
               int dst_stride);
    // Same from a 4:2:0 planar picture (Y, U, V planes; U and V share c_stride). The wall scales
    // the decoder's own picture this way, with no packing in between.
    bool ScalePlanar(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int c_stride, int src_w,
                     int src_h, uint32_t* dst, int dst_w, int dst_h, int dst_stride);

    // The same two scalings in two steps, so the scaling can run without the lock that guards
    // the destination: ...IntoRows scales into the scaler's own rows (dst_w x dst_h, kept until
    // the next scaling or Reset), CopyRows then copies them into dst (dst_stride pixels a row).
    // CopyRows copies nothing unless the last scaling succeeded.
    bool ScaleIntoRows(const uint8_t* src, int src_w, int src_h, int src_stride, int dst_w, int dst_h);
    bool ScalePlanarIntoRows(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int c_stride,
                             int src_w, int src_h, int dst_w, int dst_h);
    void CopyRows(uint32_t* dst, int dst_stride) const;
    // The last scaling's rows (null unless it succeeded), rows_stride() pixels apart.
    const uint32_t* rows() const { return rows_valid_ ? rows_.get() : nullptr; }
    int rows_stride() const { return rows_stride_; }

    // Drops the context (the next Scale builds a new one).
    void Reset();

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    bool Run(int format, const uint8_t* const planes[3], const int strides[3], int src_w, int src_h, int dst_w,
             int dst_h);

    Filter filter_;
    SwsContext* ctx_ = nullptr;
    int format_ = -1;
    int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
    std::unique_ptr<uint32_t, FreeDeleter> rows_;  // the scaled picture, rows_stride_ pixels a row
    int rows_stride_ = 0;
    int scaled_w_ = 0;  // dst_w rounded up to even
    bool rows_valid_ = false;  // rows_ hold the last scaling's dst_w_ x dst_h_ picture
};

}  // namespace lp
