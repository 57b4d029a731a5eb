// Helpers of the wall tests: solid YUY2 pictures, their expected RGB, pixel access and counting.
#pragma once

#include "media/render/video_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lp::test {

inline std::vector<uint8_t> SolidYuy2(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    // Row by row: an odd width ends each row with a lone Y U pair.
    std::vector<uint8_t> p(size_t(w) * h * 2);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.data() + (size_t(r) * w + x) * 2;
            px[0] = y;
            px[1] = x % 2 ? v : u;
        }
    return p;
}

// A solid planar 4:2:0 picture in planes padded like a decoder's (strides a multiple of 64, room
// to read past each row). yuv() points into the object, which must outlive its use.
struct SolidPlanes {
    std::vector<uint8_t> data;
    YuvPlanes planes;
    SolidPlanes(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
        const int ys = (w + 63) / 64 * 64, cs = ((w + 1) / 2 + 63) / 64 * 64, ch = (h + 1) / 2;
        data.assign(size_t(ys) * h + size_t(cs) * ch * 2 + 64, v);
        std::fill_n(data.begin(), size_t(ys) * h, y);
        std::fill_n(data.begin() + ptrdiff_t(ys) * h, size_t(cs) * ch, u);
        planes = {data.data(), data.data() + size_t(ys) * h, data.data() + size_t(ys) * h + size_t(cs) * ch,
                  ys, cs, w, h};
    }
    const YuvPlanes& yuv() const { return planes; }
};

// Video-range BT.601, what a YUY2 picture means on screen.
inline uint32_t ExpectedRgb(int y, int u, int v) {
    const double c = 1.164 * (y - 16);
    auto clamp = [](double x) { return uint32_t(std::clamp(int(std::lround(x)), 0, 255)); };
    const uint32_t r = clamp(c + 1.596 * (v - 128));
    const uint32_t g = clamp(c - 0.813 * (v - 128) - 0.391 * (u - 128));
    const uint32_t b = clamp(c + 2.018 * (u - 128));
    return 0xFF000000u | r << 16 | g << 8 | b;
}

inline bool Near(uint32_t a, uint32_t b, int tol) {
    for (int s = 0; s <= 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
    return true;
}

struct Image {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    explicit Image(const CVideoRenderer& r) { px = r.Snapshot(&w, &h); }
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
    // Pixels inside rect r that satisfy pred.
    int Count(const RenderRect& r, const std::function<bool(uint32_t)>& pred) const {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) n += pred(at(x, y));
        return n;
    }
};

inline bool IsGreen(uint32_t p) { return ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 90 && (p & 0xFF) < 90; }
inline bool IsRed(uint32_t p) { return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }

// A renderer laid out k x k with every pane ready for pictures of pw x ph, zoom pause off.
inline void Prepare(CVideoRenderer& r, int k, int pw, int ph) {
    r.SetZoomPause(std::chrono::milliseconds(0));
    r.SetLayout(k * k);
    for (int i = 0; i < k * k; ++i) r.SetPaneSize(pw, ph, i);
    ASSERT_EQ(r.CreateSurfaces(), 0);
}

}  // namespace lp::test
