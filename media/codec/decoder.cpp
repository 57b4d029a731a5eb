/*
 * Builds the decoder for a stream's codec byte: H.265 for the two H.265 bytes, H.264 for any
 * other, with the shared open lock already set.
 */
#include "media/codec/decoder.h"

#include "media/codec/h264_decoder.h"
#include "media/codec/h265_decoder.h"

namespace lp {

std::unique_ptr<CDecoder> CreateDecoder(int codecByte, DecoderOpenLock& lock) {
    std::unique_ptr<CDecoder> d;
    if (IsH265CodecByte(codecByte))
        d = std::make_unique<CH265Decode>();
    else
        d = std::make_unique<CNew264DecodeEx>();
    d->SetLock(&lock);
    return d;
}

}  // namespace lp
