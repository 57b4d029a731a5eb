// Per-frame cost of CDecoder (libavcodec decode + PackYuy2) against libavcodec decode alone with
// the same settings (one thread, low delay), over the committed camera clips. One iteration
// decodes the whole clip once; items/s = frames/s.
#include "media/annexb.h"
#include "media/decoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Clip {
    const char* file;
    lp::VideoCodec codec;
    int w, h;
};
const Clip kClips[] = {
    {"cam_704x576.h264", lp::VideoCodec::H264, 704, 576},
    {"cam_1280x720.h264", lp::VideoCodec::H264, 1280, 720},
    {"cam_704x576.h265", lp::VideoCodec::H265, 704, 576},
    {"cam_1280x720.h265", lp::VideoCodec::H265, 1280, 720},
};

struct Units {
    std::vector<uint8_t> data;
    std::vector<std::span<const uint8_t>> units;
};

std::string SourceDir() {
    const char* s = std::getenv("LP_SOURCE_DIR");
    return s ? s : LP_SOURCE_DIR;
}

Units LoadUnits(const Clip& c) {
    Units u;
    std::ifstream in(SourceDir() + "/tests/fixtures/media/" + c.file, std::ios::binary | std::ios::ate);
    if (!in) return u;
    u.data.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(u.data.data()), static_cast<std::streamsize>(u.data.size()));
    lp::AccessUnitCutter cutter(u.data, c.codec);
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) u.units.push_back(au);
    return u;
}

void BM_DecodeAndPack(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    state.SetLabel(c.file);
    const Units u = LoadUnits(c);
    if (u.units.empty()) {
        state.SkipWithError("fixture clip missing (set LP_SOURCE_DIR)");
        return;
    }
    lp::DecoderOpenLock lock;
    auto dec = lp::CreateDecoder(c.codec == lp::VideoCodec::H265 ? lp::kCodecByteH265 : 0, lock);
    if (!dec->Init(c.w, c.h)) {
        state.SkipWithError("Init failed");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (auto au : u.units) {
            const uint8_t* pic = nullptr;
            dec->Decode(au.data(), au.size(), pic);
            frames += pic != nullptr;
            benchmark::DoNotOptimize(pic);
        }
    }
    state.SetItemsProcessed(frames);
}

void BM_LibavcodecDecodeOnly(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    state.SetLabel(c.file);
    const Units u = LoadUnits(c);
    if (u.units.empty()) {
        state.SkipWithError("fixture clip missing (set LP_SOURCE_DIR)");
        return;
    }
    const AVCodec* codec = avcodec_find_decoder(c.codec == lp::VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("open failed");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    for (auto _ : state) {
        for (auto au : u.units) {
            pkt->data = const_cast<uint8_t*>(au.data());
            pkt->size = static_cast<int>(au.size());
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++frames;
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame);
            }
        }
    }
    state.SetItemsProcessed(frames);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

BENCHMARK(BM_LibavcodecDecodeOnly)->Name("LibavcodecDecodeOnly")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndPack)->Name("CDecoderDecodeAndPack")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
