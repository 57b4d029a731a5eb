// What a drawn picture costs the wall: the whole DrawPicture of a 704 x 576 (or 352 x 288) sub
// stream picture into a 237 x 132 pane of a 1920 x 1080 8 x 8 wall with its caption, and its parts
// (the copy into the pane's picture, the scaling per filter, the caption), plus the copy a window
// repaint takes; the planar draw of a decoded camera picture as the window's wall makes it, into
// 64 and 16 panes, from one thread and from two threads drawing different panes at once.
// Run: render_bench --benchmark_counters_tabular=true
#include "media/codec/annexb.h"
#include "media/codec/decoder.h"
#include "media/codec/decoder_lock.h"
#include "media/render/planar_scaler.h"
#include "media/render/render_scaler.h"
#include "media/render/render_text.h"
#include "media/render/video_renderer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace lp {
namespace {

constexpr int kW = 1920, kH = 1080, kPanes = 64;

std::vector<uint8_t> Picture(int w, int h) {
    // A gradient, so the scaler works on real values rather than a constant.
    std::vector<uint8_t> p(size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.data() + (size_t(y) * w + x) * 2;
            px[0] = uint8_t(16 + (x + y) % 220);
            px[1] = uint8_t(x % 2 ? 128 + y % 64 : 128 - x % 64);
        }
    return p;
}

std::unique_ptr<CVideoRenderer> Wall(int pw, int ph) {
    auto r = std::make_unique<CVideoRenderer>(nullptr, kW, kH);
    r->SetLetterbox(false);
    r->SetLayout(kPanes);
    for (int i = 0; i < kPanes; ++i) r->SetPaneSize(pw, ph, i);
    r->CreateSurfaces();
    return r;
}

CVideoRenderer* shared_wall = nullptr;

// Args: picture 704 x 576 (0) or 352 x 288 (1); caption (1) or none (0); pictures kept (1,
// the default) or scaled straight from the caller's buffer (0).
void BM_DrawPicture(benchmark::State& state) {
    const int pw = state.range(0) ? 352 : 704, ph = state.range(0) ? 288 : 576;
    const bool caption = state.range(1);
    if (state.thread_index() == 0) {
        shared_wall = Wall(pw, ph).release();
        shared_wall->SetKeepPictures(state.range(2));
    }
    const auto pic = Picture(pw, ph);
    int pane = state.thread_index();
    for (auto _ : state) {
        // (a barrier is implied: threads start the loop together)
        shared_wall->DrawPicture(pic.data(), pane, false, caption ? "IP : 23 - H264" : nullptr, nullptr, false);
        pane = (pane + state.threads()) % kPanes;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete shared_wall;
        shared_wall = nullptr;
    }
}
BENCHMARK(BM_DrawPicture)->Args({0, 1, 1})->Args({0, 0, 1})->Args({1, 1, 1})->Args({0, 1, 0})->Args({1, 1, 0});
BENCHMARK(BM_DrawPicture)->Args({0, 1, 1})->Args({0, 1, 0})->Threads(2)->UseRealTime();

// A decoded picture in planes padded like a decoder's (64-byte strides, room to read past a row).
struct Planes {
    int w = 0, h = 0, ys = 0, cs = 0;
    std::vector<uint8_t> data;
    const uint8_t* y() const { return data.data(); }
    const uint8_t* u() const { return data.data() + size_t(ys) * h; }
    const uint8_t* v() const { return u() + size_t(cs) * ((h + 1) / 2); }
    YuvPlanes yuv() const { return {y(), u(), v(), ys, cs, w, h}; }
    void Allocate(int pw, int ph) {
        w = pw, h = ph, ys = (pw + 63) / 64 * 64 + 64, cs = ((pw + 1) / 2 + 63) / 64 * 64 + 64;
        data.assign(size_t(ys) * ph + size_t(cs) * ((ph + 1) / 2) * 2 + 64, 128);
    }
};

// The first picture of the 704 x 576 camera clip; 352 x 288 is that picture averaged 2 x 2.
// Without the clip (or a decoder) the gradient stands in.
Planes CameraPicture(bool half) {
    Planes full;
    full.Allocate(704, 576);
    std::ifstream in(std::string(LP_SOURCE_DIR) + "/tests/fixtures/media/cam_704x576.h264", std::ios::binary);
    const std::vector<uint8_t> clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecoderOpenLock lock;
    auto dec = CreateDecoder(2, lock);
    const PlanarPicture* pic = nullptr;
    if (dec && dec->Init(704, 576)) {
        AccessUnitCutter cut(clip, VideoCodec::H264);
        for (auto unit = cut.Next(); !unit.empty() && !pic; unit = cut.Next()) dec->DecodePlanar(unit.data(), unit.size(), pic);
    }
    auto plane = [](uint8_t* d, int ds, const uint8_t* s, int ss, int w, int h) {
        for (int r = 0; r < h; ++r) std::memcpy(d + size_t(r) * ds, s + ptrdiff_t(r) * ss, size_t(w));
    };
    if (pic && pic->width == 704 && pic->height == 576) {
        plane(full.data.data(), full.ys, pic->y, pic->yStride, 704, 576);
        plane(const_cast<uint8_t*>(full.u()), full.cs, pic->u, pic->cStride, 352, 288);
        plane(const_cast<uint8_t*>(full.v()), full.cs, pic->v, pic->cStride, 352, 288);
    } else {
        for (int r = 0; r < 576; ++r)
            for (int x = 0; x < 704; ++x) full.data[size_t(r) * full.ys + x] = uint8_t(16 + (x + r) % 220);
    }
    if (!half) return full;
    Planes h;
    h.Allocate(352, 288);
    auto halve = [](uint8_t* d, int ds, const uint8_t* s, int ss, int w, int hh) {
        for (int r = 0; r < hh; ++r)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = s + ptrdiff_t(2 * r) * ss + 2 * x;
                d[size_t(r) * ds + x] = uint8_t((p[0] + p[1] + p[ss] + p[ss + 1] + 2) / 4);
            }
    };
    halve(h.data.data(), h.ys, full.y(), full.ys, 352, 288);
    halve(const_cast<uint8_t*>(h.u()), h.cs, full.u(), full.cs, 176, 144);
    halve(const_cast<uint8_t*>(h.v()), h.cs, full.v(), full.cs, 176, 144);
    return h;
}

// The window's wall: planar pictures scaled straight from the decoder's planes with a caption.
// Args: picture 704 x 576 (0) or 352 x 288 (1); panes 64 (8 x 8, 237 x 132) or 16 (4 x 4, 477 x 267).
// Each thread draws its own panes, so two threads show what the draw lock costs.
void BM_DrawPlanar(benchmark::State& state) {
    const bool half = state.range(0);
    const int panes = int(state.range(1));
    if (state.thread_index() == 0) {
        shared_wall = new CVideoRenderer(nullptr, kW, kH);
        shared_wall->SetLetterbox(false);
        shared_wall->SetKeepPictures(false);
        shared_wall->SetLayout(panes);
        for (int i = 0; i < panes; ++i) shared_wall->SetPaneSize(half ? 352 : 704, half ? 288 : 576, i);
        shared_wall->CreateSurfaces();
    }
    const Planes pic = CameraPicture(half);
    const YuvPlanes yuv = pic.yuv();
    int pane = state.thread_index();
    for (auto _ : state) {
        shared_wall->DrawPlanar(yuv, pane, false, "IP : 23 - H264", nullptr, false);
        pane = (pane + state.threads()) % panes;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete shared_wall;
        shared_wall = nullptr;
    }
}
BENCHMARK(BM_DrawPlanar)->ArgsProduct({{0, 1}, {64, 16}})->ArgNames({"cif", "panes"});
BENCHMARK(BM_DrawPlanar)->ArgsProduct({{0, 1}, {64, 16}})->ArgNames({"cif", "panes"})->Threads(2)->UseRealTime();

// What a draw costs the others: while a play worker draws planar pictures into its panes without
// pause, the window's repaint copies one pane out of the image (CopyRect, under the draw lock).
// The time per repaint is its own copy plus its wait for the lock. Arg: panes 64 or 16.
void BM_RepaintWhileDrawing(benchmark::State& state) {
    const int panes = int(state.range(0));
    CVideoRenderer wall(nullptr, kW, kH);
    wall.SetLetterbox(false);
    wall.SetKeepPictures(false);
    wall.SetLayout(panes);
    for (int i = 0; i < panes; ++i) wall.SetPaneSize(704, 576, i);
    wall.CreateSurfaces();
    const Planes pic = CameraPicture(false);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int pane = 0; !stop.load(std::memory_order_relaxed); pane = (pane + 1) % panes)
            wall.DrawPlanar(pic.yuv(), pane, false, "IP : 23 - H264", nullptr, false);
    });
    const RenderRect r = wall.PaneRect(0);
    std::vector<uint32_t> dest(size_t(r.width()) * r.height());
    for (auto _ : state) wall.CopyRect(r, dest.data(), r.width());
    stop = true;
    worker.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepaintWhileDrawing)->Arg(64)->Arg(16)->UseRealTime();

// The scaling of a decoded picture alone, as a pane of the window's wall takes it (outside the
// draw lock). Args: picture 704 x 576 (0) or 352 x 288 (1); pane width and height; scaler:
// swscale fast bilinear from every row (1) or every 2nd / 4th row pair (2, 4) as the wall used
// it, or the planar scaler with AVX2 (0) or its plain path (-1).
void BM_ScalePlanar(benchmark::State& state) {
    const Planes pic = CameraPicture(state.range(0));
    const int dw = int(state.range(1)), dh = int(state.range(2)), f = int(state.range(3));
    Yuy2Scaler sws;
    PlanarScaler own;
    own.UsePlain(f < 0);
    std::vector<uint32_t> rows(size_t(dw) * dh);
    for (auto _ : state) {
        if (f > 0)
            sws.ScalePlanarIntoRows(pic.y(), pic.u(), pic.v(), pic.ys * f, pic.cs * f, pic.w, pic.h / f, dw, dh);
        else
            own.Scale(pic.y(), pic.u(), pic.v(), pic.ys, pic.cs, pic.w, pic.h, rows.data(), dw, dh, dw);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScalePlanar)
    ->ArgNames({"cif", "w", "h", "how"})
    ->Args({0, 237, 132, 4})->Args({0, 237, 132, 0})->Args({0, 237, 132, -1})
    ->Args({0, 477, 267, 2})->Args({0, 477, 267, 0})->Args({0, 477, 267, -1})
    ->Args({1, 237, 132, 2})->Args({1, 237, 132, 0})
    ->Args({1, 477, 267, 1})->Args({1, 477, 267, 0})
    ->Args({0, 1920, 1080, 1})->Args({0, 1920, 1080, 0});

// Arg: number of pane pictures written in turn (1: stays in cache; 64: a wall's worth, as in DrawPicture).
void BM_CopyIntoPane(benchmark::State& state) {
    const auto pic = Picture(704, 576);
    std::vector<std::vector<uint8_t>> panes(state.range(0), std::vector<uint8_t>(size_t(1408) * 576 + 64));
    size_t i = 0;
    for (auto _ : state) {
        uint8_t* pane = panes[i++ % panes.size()].data();
        for (int y = 0; y < 576; ++y) std::memcpy(pane + size_t(y) * 1408, pic.data() + size_t(y) * 1408, 1408);
        benchmark::DoNotOptimize(pane);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyIntoPane)->Arg(1)->Arg(64);

// Arg: filter (0 fast bilinear, 1 bilinear, 2 area, 3 point).
void BM_ScalePicture(benchmark::State& state) {
    Yuy2Scaler scaler(static_cast<Yuy2Scaler::Filter>(state.range(0)));
    const auto pic = Picture(704, 576);
    std::vector<uint32_t> image(size_t(kW) * kH);
    for (auto _ : state) {
        scaler.Scale(pic.data(), 704, 576, 1408, image.data() + 2 * kW + 2, 237, 132, kW);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScalePicture)->DenseRange(0, 3);

void BM_Caption(benchmark::State& state) {
    TextPainter text;
    std::vector<uint32_t> image(size_t(kW) * kH, 0xFF000000);
    const RenderRect pane{2, 2, 239, 134};
    for (auto _ : state) {
        text.Draw("IP : 23 - H264", {3, 4, 302, 52}, TextPainter::Align::kLeft, 0xFF00FF00, image.data(), kW, pane);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Caption);

// What one full-window repaint takes from the renderer.
void BM_CopyRectWholeWindow(benchmark::State& state) {
    auto r = Wall(704, 576);
    std::vector<uint32_t> dest(size_t(kW) * kH);
    for (auto _ : state) r->CopyRect({0, 0, kW, kH}, dest.data(), kW);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyRectWholeWindow);

}  // namespace
}  // namespace lp
