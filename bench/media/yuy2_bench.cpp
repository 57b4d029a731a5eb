// PackYuy2 against libyuv's I420ToYUY2 and libswscale's yuv420p -> yuyv422, one frame per
// iteration on the same planes (in cache as far as the cache holds them). items/s = frames/s.
#include "media/codec/yuy2_pack.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_from.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <ctime>
#include <random>
#include <vector>

namespace {

struct Picture {
    int w, h;
    std::vector<uint8_t> y, u, v, dst;
    // The planes are I420 at full size for Y and a quarter each for U and V, and the destination
    // holds two bytes per pixel; at 704 x 576 that is 405504 bytes of Y, 101376 each of U and V,
    // and 810816 of output.
    Picture(int w_, int h_) : w(w_), h(h_), y(size_t(w_) * h_), u(size_t(w_ / 2) * (h_ / 2)), v(u.size()), dst(size_t(w_) * h_ * 2) {
        // A fixed seed gives every run and every benchmark the same picture content.
        std::mt19937 rng(1);
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
    }
};

// The packer is a template argument, so each PackYuy2 variant is timed through the same loop with
// a direct call.
template <void (*Pack)(const uint8_t*, int, const uint8_t*, const uint8_t*, int, uint8_t*, int, int, int)>
void BM_Pack(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Pack(p.y.data(), p.w, p.u.data(), p.v.data(), p.w / 2, p.dst.data(), p.w, p.h, p.w * 2);
        // DoNotOptimize and ClobberMemory together keep the compiler from dropping or moving the
        // stores into dst, which nothing else reads.
        benchmark::DoNotOptimize(p.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Libyuv_I420ToYUY2(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // libyuv takes separate U and V strides and puts the destination stride before the width
        // and height, so the plane data matches the packer calls exactly.
        libyuv::I420ToYUY2(p.y.data(), p.w, p.u.data(), p.w / 2, p.v.data(), p.w / 2, p.dst.data(), p.w * 2, p.w, p.h);
        benchmark::DoNotOptimize(p.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Flags picks the swscale algorithm; source and destination sizes are equal, so only the format
// conversion is measured.
template <int Flags>
void BM_Swscale(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The context is made once, outside the timed loop, so its setup cost is not counted.
    SwsContext* sws = sws_getContext(p.w, p.h, AV_PIX_FMT_YUV420P, p.w, p.h, AV_PIX_FMT_YUYV422, Flags, nullptr,
                                     nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    // swscale takes arrays of planes and strides; the packed output is one plane of width times
    // two bytes per row.
    const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int srcStride[3] = {p.w, p.w / 2, p.w / 2};
    uint8_t* dst[1] = {p.dst.data()};
    const int dstStride[1] = {p.w * 2};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, p.h, dst, dstStride);
        benchmark::DoNotOptimize(p.dst.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations());
}

// Thread CPU time in microseconds, which leaves out any time the thread is not running.
double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The three packers in turn within each iteration, each timed on the thread's CPU clock, so a
// busy machine slows all of them alike. Each writes its own destination: swscale stores
// non-temporally, which would otherwise push a shared destination out of the cache before the
// next packer runs. Ratios are frames/s relative to ours (> 1: ours faster).
void BM_SideBySide(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> yuvDst(p.dst.size()), swsDst(p.dst.size());
    SwsContext* sws = sws_getContext(p.w, p.h, AV_PIX_FMT_YUV420P, p.w, p.h, AV_PIX_FMT_YUYV422, SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int srcStride[3] = {p.w, p.w / 2, p.w / 2};
    uint8_t* dst[1] = {swsDst.data()};
    const int dstStride[1] = {p.w * 2};
    double ours = 0, yuv = 0, fast = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuUs();
        lp::PackYuy2(p.y.data(), p.w, p.u.data(), p.v.data(), p.w / 2, p.dst.data(), p.w, p.h, p.w * 2);
        // The barrier keeps the compiler from moving the packer's stores past the next clock read.
        benchmark::ClobberMemory();
        const double t1 = ThreadCpuUs();
        libyuv::I420ToYUY2(p.y.data(), p.w, p.u.data(), p.w / 2, p.v.data(), p.w / 2, yuvDst.data(), p.w * 2, p.w, p.h);
        benchmark::ClobberMemory();
        const double t2 = ThreadCpuUs();
        sws_scale(sws, src, srcStride, 0, p.h, dst, dstStride);
        benchmark::ClobberMemory();
        const double t3 = ThreadCpuUs();
        ours += t1 - t0;
        yuv += t2 - t1;
        fast += t3 - t2;
    }
    sws_freeContext(sws);
    // Counters are mean microseconds per iteration; the ratios divide another packer's time by
    // ours, so 300 µs for libyuv against 200 µs for ours gives x_libyuv 1.5.
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["libyuv_us"] = yuv / n;
    state.counters["sws_fast_us"] = fast / n;
    state.counters["x_libyuv"] = yuv / ours;
    state.counters["x_sws_fast"] = fast / ours;
    state.SetLabel(lp::Yuy2PathName());
}

// Every benchmark runs at both sizes; range(0) is the width and range(1) the height.
#define SIZES Args({704, 576})->Args({1920, 1080})
BENCHMARK(BM_SideBySide)->Name("PackSideBySide")->SIZES;
BENCHMARK(BM_Pack<lp::PackYuy2>)->Name("PackYuy2")->SIZES;
BENCHMARK(BM_Pack<lp::PackYuy2Sse2>)->Name("PackYuy2Sse2")->SIZES;
BENCHMARK(BM_Pack<lp::PackYuy2Plain>)->Name("PackYuy2Plain")->SIZES;
BENCHMARK(BM_Libyuv_I420ToYUY2)->Name("Libyuv_I420ToYUY2")->SIZES;
BENCHMARK(BM_Swscale<SWS_FAST_BILINEAR>)->Name("Swscale_FastBilinear")->SIZES;
BENCHMARK(BM_Swscale<SWS_BILINEAR>)->Name("Swscale_Bilinear")->SIZES;

}  // namespace
