/*
 * Adapts the CDecoder calls to one AvVideoDecoder session opened for H.264 on the calling thread,
 * handing the decoder's open lock through to it.
 */
#include "media/codec/h264_decoder.h"

namespace lp {

bool CNew264DecodeEx::Init(int width, int height) {
    AvDecoderOptions o;
    o.codec = VideoCodec::H264;
    o.width = width;
    o.height = height;
    o.threadCount = 1;
    o.lock = lock_;
    return session_.Open(o);
}

int CNew264DecodeEx::Decode(const uint8_t* data, size_t length, const uint8_t*& picture) {
    // Null data counts as accepted without touching the session, and picture stays as the caller
    // set it.
    if (!data) return 1;
    return session_.Decode({data, length}, picture);
}

int CNew264DecodeEx::DecodePlanar(const uint8_t* data, size_t length, const PlanarPicture*& picture) {
    if (!data) return 1;
    return session_.DecodePlanar({data, length}, picture);
}

int CNew264DecodeEx::Reset(int width, int height) {
    // Open closes the old session itself, so a size change needs no explicit Close.
    if (session_.IsOpen() && width == session_.Width() && height == session_.Height()) return 0;
    return Init(width, height) ? 1 : -1;
}

}  // namespace lp
