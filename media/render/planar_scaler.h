// PlanarScaler: a decoder's planar 4:2:0 picture scaled to any size as RGB32 (0xFFRRGGBB,
// video-range BT.601, as swscale converts it), in fixed point; AVX2 where the CPU has it, else a
// plain path that gives the same bytes.
//
// Each plane is scaled on its own to the destination size (chroma too, so every pixel has its own
// chroma). While a plane is at least twice the destination's size, rows and then columns are
// averaged in pairs (one row from up to 4 averaged, further halvings step over rows), so a small
// pane is filtered instead of sampled; what is left (less than 2 : 1, or a magnification) is
// bilinear. A destination row is blended from two reduced rows, which are made once and kept for
// the next destination row.
//
// Reads exactly the picture's rows (never past a row's end) and writes exactly dst_w pixels of
// each of the dst_h destination rows.
#pragma once

#include <cstdint>
#include <vector>

namespace lp {

// The steps one destination row goes through; a plain and an AVX2 set (planar_scaler_avx2.cpp).
// Buffers handed to hscale and vblend are padded (kPad bytes or values past what is used).
struct PlanarKernels {
    // out[i] = (a[i] + b[i] + 1) >> 1 for i < n; out may be a or b.
    void (*avg2)(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
    // In place: buf[i] = (buf[2i] + buf[2i+1] + 1) >> 1 for i < n / 2 (n even).
    void (*halve)(uint8_t* buf, int n);
    // Per group of 8 outputs: out[8g+k] = src[start[g] + shuf[16g+2k]] * wt[16g+2k] +
    // src[start[g] + shuf[16g+2k+1]] * wt[16g+2k+1] (values 64 times the sample). groups is even.
    void (*hscale)(const uint8_t* src, const int32_t* start, const uint8_t* shuf, const int8_t* wt, int groups,
                   int16_t* out);
    // out[i] = a[i] + ((b[i] - a[i]) * w512 + 16384) >> 15 for i < n rounded up to 16.
    void (*vblend)(const int16_t* a, const int16_t* b, int w512, int16_t* out, int n);
    // n pixels from rows of 64 times Y, U, V; reads up to n rounded up to 16, writes exactly n.
    void (*convert)(const int16_t* y, const int16_t* u, const int16_t* v, uint32_t* out, int n);
};

const PlanarKernels& PlainPlanarKernels();
const PlanarKernels& Avx2PlanarKernels();  // only where PlanarScaler::HasAvx2()

class PlanarScaler {
public:
    static constexpr int kPad = 64;

    PlanarScaler();
    PlanarScaler(const PlanarScaler&) = delete;
    PlanarScaler& operator=(const PlanarScaler&) = delete;

    static bool HasAvx2();
    // Plain path even where AVX2 is there (tests compare the two; the benchmark times both).
    void UsePlain(bool on);

    // False for an empty or missing picture or destination (nothing written then). Strides may
    // be 0 (one row repeated).
    bool Scale(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int c_stride, int src_w, int src_h,
               uint32_t* dst, int dst_w, int dst_h, int dst_stride);

    // Forgets the sizes and buffers (the next Scale sets them up again).
    void Reset();

private:
    // One plane's resampling to the destination size, with its two kept reduced rows.
    struct Plane {
        int sw = 0, sh = 0, dw = 0, dh = 0;
        int kx = 0, ky = 0, rw = 0, rh = 0;
        int groups = 0;  // of 8 outputs, even
        std::vector<int32_t> start;
        std::vector<uint8_t> shuf;
        std::vector<int8_t> wt;
        std::vector<int32_t> row;   // per destination row: the first reduced row
        std::vector<int16_t> w512;  // and the second one's weight (0: not needed)
        std::vector<uint8_t> work, work2;
        std::vector<int16_t> kept[2], out;
        int kept_row[2] = {-1, -1};

        void Setup(int src_w, int src_h, int dst_w, int dst_h);
        void NewPicture() { kept_row[0] = kept_row[1] = -1; }
        const int16_t* Row(const PlanarKernels& k, const uint8_t* plane, int stride, int j);
        const int16_t* Reduced(const PlanarKernels& k, const uint8_t* plane, int stride, int r, int avoid);
    };

    const PlanarKernels* kernels_;
    Plane y_, u_, v_;
};

}  // namespace lp
