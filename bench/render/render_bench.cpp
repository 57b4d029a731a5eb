// What a drawn picture costs the wall: the whole DrawPicture of a 704 x 576 (or 352 x 288) sub
// stream picture into a 237 x 132 pane of a 1920 x 1080 8 x 8 wall with its caption, and its parts
// (the copy into the pane's picture, the scaling per filter, the caption), plus the copy a window
// repaint takes. Run: render_bench --benchmark_counters_tabular=true
#include "media/render/render_scaler.h"
#include "media/render/render_text.h"
#include "media/render/video_renderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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
