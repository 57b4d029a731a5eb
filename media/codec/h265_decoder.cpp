/*
 * Sets up H.265 decoding from an H265InitParams block, of which only width, height and
 * largePicture reach the AvVideoDecoder session; the callbacks just wrap malloc and free or drop
 * log text.
 */
#include "media/codec/h265_decoder.h"

#include <cstdlib>

namespace lp {
namespace {

void* HeapAlloc(int32_t, uint32_t size) { return std::malloc(size); }
void HeapRelease(int32_t, void* block) { std::free(block); }
void DiscardLog(int32_t, const char*) {}

}  // namespace

H265InitParams MakeH265InitParams(int width, int height) {
    H265InitParams p;
    p.width = width;
    p.height = height;
    // Example: 3840 x 2160 = 8,294,400 reaches the threshold, so largePicture is 1; the int64 cast
    // keeps the product of two ints from overflowing.
    p.largePicture = static_cast<int64_t>(width) * height >= kH265LargePicturePixels ? 1 : 0;
    p.alloc = &HeapAlloc;
    p.release = &HeapRelease;
    p.log = &DiscardLog;
    return p;
}

bool CH265Decode::Init(int width, int height) {
    params_ = MakeH265InitParams(width, height);
    AvDecoderOptions o;
    o.codec = VideoCodec::H265;
    o.width = params_.width;
    o.height = params_.height;
    // threadCount 0 lets libavcodec choose a slice-thread count for large pictures; others decode
    // on the calling thread.
    o.threadCount = params_.largePicture ? 0 : 1;
    o.lock = lock_;  // libavcodec opens both codecs, so both serialise on the same lock
    return session_.Open(o);
}

int CH265Decode::Decode(const uint8_t* data, size_t length, const uint8_t*& picture) {
    if (!data) return 1;
    return session_.Decode({data, length}, picture);
}

int CH265Decode::DecodePlanar(const uint8_t* data, size_t length, const PlanarPicture*& picture) {
    if (!data) return 1;
    return session_.DecodePlanar({data, length}, picture);
}

int CH265Decode::Reset(int width, int height) {
    if (session_.IsOpen() && width == params_.width && height == params_.height) return 0;
    session_.Close();
    // Unlike the H.264 Reset, a successful re-open also returns 0, so callers cannot tell it from
    // the same-size case.
    return Init(width, height) ? 0 : -1;
}

}  // namespace lp
