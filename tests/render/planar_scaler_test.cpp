// The planar scaler against swscale's bilinear scaling of a real camera picture: close in every
// size (odd ones, one-pixel panes, magnified), never writing outside its destination nor reading
// past a row, and the AVX2 path byte for byte the plain one.
#include "media/render/planar_scaler.h"

#include "media/codec/annexb.h"
#include "media/codec/decoder.h"
#include "media/codec/decoder_lock.h"
#include "media/render/render_scaler.h"

#include "render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace lp {
namespace {

// A picture in planes of exactly the stated strides and rows: nothing after the last row, so a
// read past it is caught by the address sanitizer.
struct Picture {
    int w = 0, h = 0, ys = 0, cs = 0;
    std::unique_ptr<uint8_t[]> y, u, v;  // separate blocks, each exactly its plane's size
    Picture(int width, int height, int y_stride, int c_stride) : w(width), h(height), ys(y_stride), cs(c_stride) {
        y.reset(new uint8_t[size_t(ys) * h]);
        u.reset(new uint8_t[size_t(cs) * ((h + 1) / 2)]);
        v.reset(new uint8_t[size_t(cs) * ((h + 1) / 2)]);
    }
};

// The first picture of the 704 x 576 camera clip, as the decoder gives it.
const Picture& Camera() {
    static const Picture pic = [] {
        std::ifstream in(std::string(LP_SOURCE_DIR) + "/tests/fixtures/media/cam_704x576.h264", std::ios::binary);
        const std::vector<uint8_t> clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        DecoderOpenLock lock;
        auto dec = CreateDecoder(2, lock);
        const PlanarPicture* pp = nullptr;
        if (dec->Init(704, 576)) {
            AccessUnitCutter cut(clip, VideoCodec::H264);
            for (auto unit = cut.Next(); !unit.empty() && !pp; unit = cut.Next())
                dec->DecodePlanar(unit.data(), unit.size(), pp);
        }
        Picture p(704, 576, 704, 352);
        if (pp) {
            for (int r = 0; r < 576; ++r) std::memcpy(p.y.get() + r * 704, pp->y + r * pp->yStride, 704);
            for (int r = 0; r < 288; ++r) {
                std::memcpy(p.u.get() + r * 352, pp->u + r * pp->cStride, 352);
                std::memcpy(p.v.get() + r * 352, pp->v + r * pp->cStride, 352);
            }
        }
        return p;
    }();
    return pic;
}

// The camera picture's top-left w x h in planes of the given strides (at least the row sizes).
Picture Crop(int w, int h, int ys, int cs) {
    const Picture& cam = Camera();
    Picture p(w, h, ys, cs);
    std::memset(p.y.get(), 0, size_t(ys) * h);
    for (int r = 0; r < h; ++r) std::memcpy(p.y.get() + size_t(r) * ys, cam.y.get() + r * cam.ys, size_t(w));
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int r = 0; r < ch; ++r) {
        std::memcpy(p.u.get() + size_t(r) * cs, cam.u.get() + r * cam.cs, size_t(cw));
        std::memcpy(p.v.get() + size_t(r) * cs, cam.v.get() + r * cam.cs, size_t(cw));
    }
    return p;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a[i] >> s) & 0xFF) - double((b[i] >> s) & 0xFF);
            se += d * d;
        }
    const double mse = se / (3.0 * double(a.size()));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

constexpr int kGuard = 3;
constexpr uint32_t kGuardPixel = 0x12345678;

// Scales into the middle of a guarded buffer; returns the dw x dh pixels, checks the guard.
std::vector<uint32_t> Scaled(PlanarScaler& s, const Picture& p, int dw, int dh) {
    const int stride = dw + 2 * kGuard + 5;
    std::vector<uint32_t> buf(size_t(stride) * (dh + 2 * kGuard), kGuardPixel);
    uint32_t* origin = buf.data() + size_t(kGuard) * stride + kGuard;
    EXPECT_TRUE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, p.w, p.h, origin, dw, dh, stride));
    std::vector<uint32_t> out;
    int outside = 0;
    for (int y = 0; y < dh + 2 * kGuard; ++y)
        for (int x = 0; x < stride; ++x) {
            const bool in = y >= kGuard && y < kGuard + dh && x >= kGuard && x < kGuard + dw;
            const uint32_t px = buf[size_t(y) * stride + x];
            if (in)
                out.push_back(px);
            else
                outside += px != kGuardPixel;
        }
    EXPECT_EQ(outside, 0) << "pixels written outside the destination";
    return out;
}

TEST(planar_scaler, CloseToSwscaleBilinearInEverySize) {
    // The clip is a colour-bar pattern with hard saturated edges, where any two filters differ
    // most: against swscale's bilinear (which widens its filter when it shrinks) the scaler
    // measures 24.3, 27.3, 41.0, 34.2, 23.3 and 17.9 dB in the cases below; the fast-bilinear
    // scaling from every 2nd / 4th row pair that the wall used before it measured 19.1, 26.2,
    // 29.5, 34.2, 19.1 and 13.1 dB.
    struct Case {
        int sw, sh, ys, cs;  // source (the camera picture's top-left) and its strides
        int dw, dh;
        double min_psnr;  // 0: too small to compare
    } cases[] = {
        {704, 576, 704, 352, 237, 132, 22},    // 64-pane wall
        {704, 576, 768, 384, 477, 267, 25},    // 16-pane wall, strides past the rows
        {704, 576, 704, 352, 1920, 1080, 38},  // zoomed, magnified
        {352, 288, 352, 176, 477, 267, 32},    // CIF into a 16-pane wall
        {703, 575, 705, 353, 235, 131, 21},    // odd picture and pane
        {701, 301, 701, 351, 99, 17, 15},      // odd, far smaller
        {704, 576, 704, 352, 1, 1, 0},         // one-pixel panes
        {704, 576, 704, 352, 1, 40, 0},
        {704, 576, 704, 352, 40, 1, 0},
        {1, 1, 1, 1, 5, 3, 0},                 // one-pixel picture
        {3, 5, 3, 2, 2, 2, 0},
        {17, 9, 64, 64, 16, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const Picture p = Crop(c.sw, c.sh, c.ys, c.cs);
        PlanarScaler fast, plain;
        plain.UsePlain(true);
        const auto a = Scaled(fast, p, c.dw, c.dh);
        const auto b = Scaled(plain, p, c.dw, c.dh);
        EXPECT_EQ(a, b) << "the AVX2 and the plain path differ";
        EXPECT_EQ(Scaled(fast, p, c.dw, c.dh), a) << "a second picture through the same set-up";
        if (c.min_psnr == 0) continue;
        Yuy2Scaler ref(Yuy2Scaler::Filter::kBilinear);
        std::vector<uint32_t> want(size_t(c.dw) * c.dh);
        ASSERT_TRUE(ref.ScalePlanar(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, p.w, p.h, want.data(), c.dw, c.dh, c.dw));
        const double psnr = Psnr(a, want);
        EXPECT_GT(psnr, c.min_psnr);
    }
}

TEST(planar_scaler, SolidColoursConvertLikeTheDisplay) {
    // Extreme and ordinary colours, including values whose conversion leaves 0..255.
    const uint8_t colours[][3] = {{16, 128, 128}, {235, 128, 128}, {145, 54, 34}, {0, 0, 0}, {255, 255, 255},
                                  {81, 90, 240}, {255, 0, 255}, {0, 255, 0}};
    for (bool plain : {false, true})
        for (const auto& c : colours) {
            SCOPED_TRACE(testing::Message() << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << " plain " << plain);
            test::SolidPlanes pic(40, 30, c[0], c[1], c[2]);
            PlanarScaler s;
            s.UsePlain(plain);
            std::vector<uint32_t> out(13 * 7);
            const YuvPlanes& q = pic.yuv();
            ASSERT_TRUE(s.Scale(q.y, q.u, q.v, q.y_stride, q.c_stride, q.width, q.height, out.data(), 13, 7, 13));
            const uint32_t want = test::ExpectedRgb(c[0], c[1], c[2]);
            for (uint32_t px : out) ASSERT_TRUE(test::Near(px, want, 2)) << std::hex << px << " want " << want;
        }
}

TEST(planar_scaler, RefusesWhatItCannotScale) {
    const Picture& p = Camera();
    PlanarScaler s;
    std::vector<uint32_t> out(16, kGuardPixel);
    EXPECT_FALSE(s.Scale(nullptr, p.u.get(), p.v.get(), p.ys, p.cs, 704, 576, out.data(), 4, 4, 4));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), nullptr, p.ys, p.cs, 704, 576, out.data(), 4, 4, 4));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, 0, 576, out.data(), 4, 4, 4));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, 704, 576, out.data(), 0, 4, 4));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, 704, 576, out.data(), 4, -1, 4));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, 704, 576, out.data(), 4, 4, 3));
    EXPECT_FALSE(s.Scale(p.y.get(), p.u.get(), p.v.get(), p.ys, p.cs, 704, 576, nullptr, 4, 4, 4));
    for (uint32_t px : out) EXPECT_EQ(px, kGuardPixel);
}

}  // namespace
}  // namespace lp
