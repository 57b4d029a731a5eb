// The decode-only limit of an N-pane wall: one clip decoded by N libavcodec contexts set up as the
// stream clients set theirs up (one thread each, low delay), fed one access unit each in turn,
// contexts spread round-robin over one thread per core. No receiving, no packing, no drawing: what
// is left is the price of N decoders and their cold caches on this machine.
//
//   decode_limit CLIP h264|h265 PANES [SECONDS] [FPS]      (default 20 s, flat out)
//
// With FPS, each thread decodes its round of contexts once every 1/FPS s and sleeps in between, as a
// wall whose panes all play at FPS would: the limit at the wall's pace instead of flat out.
//
// Prints CPU per frame, frames per second in total and per pane, and the cores used.
#include "media/codec/annexb.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

double ProcessCpuS() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Context {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    size_t next = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: decode_limit CLIP h264|h265 PANES [SECONDS]\n");
        return 2;
    }
    const bool h265 = std::string(argv[2]) == "h265";
    const int panes = std::atoi(argv[3]);
    const double seconds = argc > 4 ? std::atof(argv[4]) : 20;
    const double fps = argc > 5 ? std::atof(argv[5]) : 0;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::span<const uint8_t>> units;
    lp::AccessUnitCutter cutter(data, h265 ? lp::VideoCodec::H265 : lp::VideoCodec::H264);
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) units.push_back(au);
    if (units.empty() || panes < 1) {
        std::fprintf(stderr, "decode_limit: no access units in %s\n", argv[1]);
        return 1;
    }
    const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    std::vector<Context> ctxs(static_cast<size_t>(panes));
    for (size_t i = 0; i < ctxs.size(); ++i) {
        Context& c = ctxs[i];
        c.ctx = avcodec_alloc_context3(codec);
        c.ctx->thread_count = 1;
        c.ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(c.ctx, codec, nullptr) < 0) return 1;
        c.next = 0;  // every pane starts at the clip's first key frame
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> frames{0};
    const double cpu0 = ProcessCpuS();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            uint64_t mine = 0;
            auto due = std::chrono::steady_clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                if (fps > 0) {
                    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(1 / fps));
                    std::this_thread::sleep_until(due);
                }
                // One access unit for each of this thread's contexts in turn, like panes at equal rates.
                for (size_t i = t; i < ctxs.size(); i += threads) {
                    Context& c = ctxs[i];
                    const auto au = units[c.next];
                    c.next = (c.next + 1) % units.size();
                    c.pkt->data = const_cast<uint8_t*>(au.data());
                    c.pkt->size = static_cast<int>(au.size());
                    avcodec_send_packet(c.ctx, c.pkt);
                    while (avcodec_receive_frame(c.ctx, c.frame) == 0) {
                        ++mine;
                        av_frame_unref(c.frame);
                    }
                }
            }
            frames.fetch_add(mine);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (auto& w : workers) w.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuS() - cpu0;
    const double n = static_cast<double>(frames.load());
    std::printf("decode limit: panes %d threads %u frames %.0f in %.1f s\n", panes, threads, n, wall);
    std::printf("decode limit cpu per frame: %.3f ms\n", n ? 1e3 * cpu / n : 0.0);
    std::printf("decode limit fps: total %.1f per pane %.2f (cores used %.2f)\n", n / wall, n / wall / panes, cpu / wall);
    for (Context& c : ctxs) {
        avcodec_free_context(&c.ctx);
        av_packet_free(&c.pkt);
        av_frame_free(&c.frame);
    }
    return 0;
}
