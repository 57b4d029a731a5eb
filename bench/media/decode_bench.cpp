// Per-frame cost of CDecoder (libavcodec decode + PackYuy2) against libavcodec decode alone with
// the same settings (one thread, low delay), over camera-like clips. One iteration decodes the
// whole clip once; items/s = frames/s.
#include "media/codec/annexb.h"
#include "media/codec/decoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Clip {
    const char* file;
    lp::VideoCodec codec;
    int w, h;
    int kbps;  // 0: a committed test clip; else made here at a camera-like bit rate
};
// The committed clips are tiny (a few hundred kbit/s), which makes decoding unusually cheap; the
// generated ones carry what cameras send at these sizes.
const Clip kClips[] = {
    {"cam_704x576.h264", lp::VideoCodec::H264, 704, 576, 0},
    {"cam_1280x720.h264", lp::VideoCodec::H264, 1280, 720, 0},
    {"cam_704x576.h265", lp::VideoCodec::H265, 704, 576, 0},
    {"cam_1280x720.h265", lp::VideoCodec::H265, 1280, 720, 0},
    {"bench_704x576_1m.h264", lp::VideoCodec::H264, 704, 576, 1000},
    {"bench_1920x1080_4m.h264", lp::VideoCodec::H264, 1920, 1080, 4000},
    {"bench_704x576_1m.h265", lp::VideoCodec::H265, 704, 576, 1000},
    {"bench_1920x1080_4m.h265", lp::VideoCodec::H265, 1920, 1080, 4000},
};
constexpr int kClipCount = sizeof(kClips) / sizeof(kClips[0]);

struct Units {
    std::vector<uint8_t> data;
    std::vector<std::span<const uint8_t>> units;
};

std::string SourceDir() {
    const char* s = std::getenv("LP_SOURCE_DIR");
    return s ? s : LP_SOURCE_DIR;
}

// Camera-like clip (no B-frames, GOP 25, parameter sets before every key frame) made once per
// build directory with the ffmpeg command-line tool.
std::string GeneratedClip(const Clip& c) {
    const std::string dir = std::string(LP_BINARY_DIR) + "/media_bench_clips";
    const std::string path = dir + "/" + c.file;
    if (std::ifstream(path).good()) return path;
    const bool h265 = c.codec == lp::VideoCodec::H265;
    const std::string rate = std::to_string(c.kbps) + "k";
    const std::string enc = h265 ? "-c:v libx265 -x265-params bframes=0:keyint=25:min-keyint=25:scenecut=0:repeat-headers=1:log-level=error -f hevc"
                                 : "-c:v libx264 -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 -x264-params repeat-headers=1 -f h264";
    const std::string cmd = "mkdir -p '" + dir + "' && ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                            std::to_string(c.w) + "x" + std::to_string(c.h) + ":rate=25 -frames:v 50 -pix_fmt yuv420p -preset veryfast -b:v " +
                            rate + " -maxrate " + rate + " -bufsize " + rate + " " + enc + " '" + path + ".tmp' && mv '" + path + ".tmp' '" + path + "'";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
}

Units LoadUnits(const Clip& c) {
    Units u;
    const std::string path = c.kbps ? GeneratedClip(c) : SourceDir() + "/tests/fixtures/media/" + c.file;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return u;
    u.data.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(u.data.data()), static_cast<std::streamsize>(u.data.size()));
    lp::AccessUnitCutter cutter(u.data, c.codec);
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) u.units.push_back(au);
    return u;
}

// The baseline: libavcodec alone, set up as the tool's decoders set it up (one thread, low delay).
class Baseline {
public:
    explicit Baseline(lp::VideoCodec codec) {
        const AVCodec* c = avcodec_find_decoder(codec == lp::VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        ctx_ = avcodec_alloc_context3(c);
        ctx_->thread_count = 1;
        ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        open_ = avcodec_open2(ctx_, c, nullptr) >= 0;
    }
    ~Baseline() {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
    }
    bool open() const { return open_; }
    // Decodes every unit; returns the frames that came out.
    int64_t DecodeAll(const Units& u) {
        int64_t frames = 0;
        for (auto au : u.units) {
            pkt_->data = const_cast<uint8_t*>(au.data());
            pkt_->size = static_cast<int>(au.size());
            avcodec_send_packet(ctx_, pkt_);
            while (avcodec_receive_frame(ctx_, frame_) == 0) {
                ++frames;
                benchmark::DoNotOptimize(frame_->data[0]);
                av_frame_unref(frame_);
            }
        }
        return frames;
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = av_packet_alloc();
    AVFrame* frame_ = av_frame_alloc();
    bool open_ = false;
};

// Decodes and packs every unit through the tool's decoder; returns the pictures that came out.
int64_t DecodeAll(lp::CDecoder& dec, const Units& u) {
    int64_t frames = 0;
    for (auto au : u.units) {
        const uint8_t* pic = nullptr;
        dec.Decode(au.data(), au.size(), pic);
        frames += pic != nullptr;
        benchmark::DoNotOptimize(pic);
    }
    return frames;
}

// The clip's units, or an error on the benchmark when the clip is missing.
Units LoadOrSkip(benchmark::State& state, const Clip& c) {
    state.SetLabel(c.file);
    Units u = LoadUnits(c);
    if (u.units.empty()) state.SkipWithError("clip missing (set LP_SOURCE_DIR; generated clips need ffmpeg)");
    return u;
}

std::unique_ptr<lp::CDecoder> OurDecoder(const Clip& c, lp::DecoderOpenLock& lock) {
    auto dec = lp::CreateDecoder(c.codec == lp::VideoCodec::H265 ? lp::kCodecByteH265 : 0, lock);
    return dec->Init(c.w, c.h) ? std::move(dec) : nullptr;
}

void BM_DecodeAndPack(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Units u = LoadOrSkip(state, c);
    if (u.units.empty()) return;
    lp::DecoderOpenLock lock;
    auto dec = OurDecoder(c, lock);
    if (!dec) return state.SkipWithError("Init failed");
    int64_t frames = 0;
    for (auto _ : state) frames += DecodeAll(*dec, u);
    state.SetItemsProcessed(frames);
}

void BM_LibavcodecDecodeOnly(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Units u = LoadOrSkip(state, c);
    if (u.units.empty()) return;
    Baseline base(c.codec);
    if (!base.open()) return state.SkipWithError("open failed");
    int64_t frames = 0;
    for (auto _ : state) frames += base.DecodeAll(u);
    state.SetItemsProcessed(frames);
}

// Both paths in turn on the same clip within each iteration, timed with the thread's CPU clock, so
// other load on the machine affects both alike. Counters: ms per frame of each path and the cost
// the packing adds in percent.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_PackOverhead(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Units u = LoadOrSkip(state, c);
    if (u.units.empty()) return;
    lp::DecoderOpenLock lock;
    auto dec = OurDecoder(c, lock);
    Baseline base(c.codec);
    if (!dec || !base.open()) return state.SkipWithError("open failed");
    double rawMs = 0, oursMs = 0;
    int64_t rawFrames = 0, ourFrames = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuMs();
        rawFrames += base.DecodeAll(u);
        const double t1 = ThreadCpuMs();
        ourFrames += DecodeAll(*dec, u);
        const double t2 = ThreadCpuMs();
        rawMs += t1 - t0;
        oursMs += t2 - t1;
    }
    if (rawFrames && ourFrames) {
        state.counters["decode_ms"] = rawMs / rawFrames;
        state.counters["decode_pack_ms"] = oursMs / ourFrames;
        state.counters["pack_adds_pct"] = 100.0 * ((oursMs / ourFrames) / (rawMs / rawFrames) - 1.0);
    }
}

BENCHMARK(BM_PackOverhead)->Name("PackOverhead")->DenseRange(0, kClipCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavcodecDecodeOnly)->Name("LibavcodecDecodeOnly")->DenseRange(0, kClipCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndPack)->Name("CDecoderDecodeAndPack")->DenseRange(0, kClipCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
