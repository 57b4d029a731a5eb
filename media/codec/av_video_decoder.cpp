// libavcodec send/receive loop behind both decoders.
//
// Threading and delay: each pane has its own decoder, so a wall of panes already spreads over all
// cores; frame threading would add (threads - 1) pictures of delay to every pane and multiply
// memory by the number of panes. Decoders therefore run on the calling thread (thread_count 1)
// with AV_CODEC_FLAG_LOW_DELAY, so a picture comes out of the very call that fed its access unit.
// Only very large pictures may ask for slice threads, which add no delay.
#include "media/codec/av_video_decoder.h"

#include "media/codec/yuy2_pack.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace lp {
namespace {

// Shifts every message of the context beyond the most verbose level, so decoders stay silent
// without touching the process-wide log level.
constexpr int kSilenceLogs = AV_LOG_TRACE + 64;

class OptionalLock {
public:
    explicit OptionalLock(DecoderOpenLock* m) : m_(m) { if (m_) m_->lock(); }
    ~OptionalLock() { if (m_) m_->unlock(); }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    DecoderOpenLock* m_;
};

void FillBlack(uint8_t* out, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        out[i] = 16;
        out[i + 1] = 128;
    }
}

}  // namespace

AvVideoDecoder::~AvVideoDecoder() { Close(); }

bool AvVideoDecoder::Open(const AvDecoderOptions& options) {
    Close();
    if (options.width <= 0 || options.height <= 0 || options.width > kMaxPictureSide ||
        options.height > kMaxPictureSide)
        return false;
    const AVCodec* codec =
        avcodec_find_decoder(options.codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!codec) return false;
    opts_ = options;

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    shown_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (!ctx || !frame_ || !shown_ || !pkt_) {
        avcodec_free_context(&ctx);
        Close();
        return false;
    }
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->width = options.width;
    ctx->height = options.height;
    ctx->bit_rate = 0;
    ctx->thread_count = options.threadCount;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->log_level_offset = kSilenceLogs;

    int rc;
    {
        OptionalLock hold(options.lock);
        rc = avcodec_open2(ctx, codec, nullptr);
    }
    if (rc < 0) {
        avcodec_free_context(&ctx);
        Close();
        return false;
    }
    ctx_ = ctx;
    return true;
}

void AvVideoDecoder::Close() {
    if (ctx_) {
        OptionalLock hold(opts_.lock);
        avcodec_free_context(&ctx_);
    }
    av_frame_free(&frame_);
    av_frame_free(&shown_);
    av_packet_free(&pkt_);
    av_buffer_unref(&unit_buf_);
    av_freep(&out_);
    planar_ = {};
}

int AvVideoDecoder::ActiveThreadCount() const { return ctx_ ? ctx_->thread_count : 0; }

bool AvVideoDecoder::PackFrame(const AVFrame& f) {
    if (f.format != AV_PIX_FMT_YUV420P && f.format != AV_PIX_FMT_YUVJ420P) return false;
    if (!f.data[0] || !f.data[1] || !f.data[2] || f.linesize[1] != f.linesize[2]) return false;
    const int w = std::min(f.width, opts_.width);
    const int h = std::min(f.height, opts_.height);
    if (w <= 0 || h <= 0) return false;
    const size_t outBytes = static_cast<size_t>(opts_.width) * opts_.height * 2;
    if (!out_) {
        out_ = static_cast<uint8_t*>(av_malloc(outBytes));
        if (!out_) return false;
        FillBlack(out_, outBytes);
    }
    if (w != opts_.width || h != opts_.height) {
        // The stream is not the announced size: show what overlaps on black rather than read
        // past the decoded planes.
        FillBlack(out_, static_cast<size_t>(opts_.width) * opts_.height * 2);
    }
    PackYuy2(f.data[0], f.linesize[0], f.data[1], f.data[2], f.linesize[1], out_, w, h, OutputStride());
    return true;
}

// Takes every frame libavcodec has ready. Returns 0 or a negative libavcodec error.
int AvVideoDecoder::Drain(const uint8_t*& picture, const PlanarPicture** planar) {
    for (;;) {
        const int rc = avcodec_receive_frame(ctx_, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // A picture patched up by error concealment is shown like any other: a damaged stream
        // must look damaged rather than stand still until the next key frame. The unit still
        // reports the damage.
        if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) concealed_ = true;
        if (planar) {
            if (!KeepPlanar()) return AVERROR_INVALIDDATA;
            *planar = &planar_;
            continue;
        }
        const bool packed = PackFrame(*frame_);
        av_frame_unref(frame_);
        if (!packed) return AVERROR_INVALIDDATA;
        picture = out_;
    }
}

// Moves frame_ into shown_ (the previous picture's buffers go back to libavcodec) and describes it.
bool AvVideoDecoder::KeepPlanar() {
    const AVFrame& f = *frame_;
    const bool usable = (f.format == AV_PIX_FMT_YUV420P || f.format == AV_PIX_FMT_YUVJ420P) && f.data[0] &&
                        f.data[1] && f.data[2] && f.linesize[0] > 0 && f.linesize[1] > 0 &&
                        f.linesize[1] == f.linesize[2] && f.width > 0 && f.height > 0;
    if (!usable) {
        av_frame_unref(frame_);
        return false;
    }
    av_frame_unref(shown_);
    av_frame_move_ref(shown_, frame_);
    planar_ = {shown_->data[0], shown_->data[1], shown_->data[2], shown_->linesize[0], shown_->linesize[1],
               shown_->width, shown_->height};
    return true;
}

int AvVideoDecoder::Decode(std::span<const uint8_t> unit, const uint8_t*& picture) {
    return Feed(unit, picture, nullptr);
}

int AvVideoDecoder::DecodePlanar(std::span<const uint8_t> unit, const PlanarPicture*& picture) {
    const uint8_t* unused = nullptr;
    return Feed(unit, unused, &picture);
}

bool AvVideoDecoder::Stage(std::span<const uint8_t> au) {
    const size_t need = au.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!unit_buf_ || !av_buffer_is_writable(unit_buf_) || unit_buf_->size < need) {
        av_buffer_unref(&unit_buf_);
        // Room to grow, so a stream's key frames do not make a new buffer each time.
        unit_buf_ = av_buffer_alloc(std::max<size_t>(need + need / 2, 64 * 1024));
        if (!unit_buf_) return false;
    }
    std::memcpy(unit_buf_->data, au.data(), au.size());
    std::memset(unit_buf_->data + au.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(pkt_);
    pkt_->buf = av_buffer_ref(unit_buf_);
    if (!pkt_->buf) return false;
    pkt_->data = unit_buf_->data;
    pkt_->size = static_cast<int>(au.size());
    return true;
}

int AvVideoDecoder::Feed(std::span<const uint8_t> unit, const uint8_t*& picture, const PlanarPicture** planar) {
    if (!ctx_) return -1;
    if (unit.empty() || !unit.data()) return 1;
    AccessUnitCutter cutter(unit, opts_.codec);
    concealed_ = false;
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) {
        if (au.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return -1;
        if (!Stage(au)) return -1;
        int rc = avcodec_send_packet(ctx_, pkt_);
        if (rc == AVERROR(EAGAIN)) {  // output pending: take it, then the unit is accepted
            if (Drain(picture, planar) < 0) return -1;
            rc = avcodec_send_packet(ctx_, pkt_);
        }
        av_packet_unref(pkt_);
        // libavcodec's H.264 decoder rejects a packet without any slice ("no frame"), though it
        // took the parameter sets in it: that is not an error of the stream.
        if (rc < 0 && cutter.LastHadPicture()) return -1;
        if (Drain(picture, planar) < 0) return -1;
    }
    return concealed_ ? -1 : 1;
}

}  // namespace lp
