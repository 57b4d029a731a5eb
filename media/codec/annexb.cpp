// Access-unit boundaries follow the usual rule for live streams: a unit ends before a parameter
// set, AUD or SEI that follows a picture's slices, or before a slice that starts a new picture
// (H.264 first_mb_in_slice == 0, H.265 first_slice_segment_in_pic_flag == 1).
#include "media/codec/annexb.h"

#include <cstring>

namespace lp {
namespace {

enum class NalRole { Other, Slice, FirstSlice, Prefix };

NalRole Classify(std::span<const uint8_t> nal, VideoCodec codec) {
    if (nal.empty()) return NalRole::Other;
    if (codec == VideoCodec::H264) {
        const int type = nal[0] & 0x1F;
        if (type == 1 || type == 2 || type == 5) {
            // first_mb_in_slice is ue(v); a value of 0 is the single bit '1'.
            if (nal.size() < 2) return NalRole::Slice;
            return (nal[1] & 0x80) ? NalRole::FirstSlice : NalRole::Slice;
        }
        if (type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18)) return NalRole::Prefix;
        return NalRole::Other;
    }
    const int type = (nal[0] >> 1) & 0x3F;
    if (type <= 31) {
        if (nal.size() < 3) return NalRole::Slice;
        return (nal[2] & 0x80) ? NalRole::FirstSlice : NalRole::Slice;
    }
    if ((type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55))
        return NalRole::Prefix;
    return NalRole::Other;
}

}  // namespace

size_t FindStartCode(std::span<const uint8_t> data, size_t from) {
    const size_t n = data.size();
    size_t i = from;
    while (i + 2 < n) {
        // Skip ahead quickly: a start code needs two zero bytes before the 01.
        if (data[i + 2] > 1) {
            i += 3;
        } else if (data[i + 2] == 0) {
            ++i;
        } else if (data[i] == 0 && data[i + 1] == 0) {
            return i;
        } else {
            i += 3;
        }
    }
    return n;
}

std::span<const uint8_t> AccessUnitCutter::Next() {
    const size_t n = data_.size();
    lastHadPicture_ = false;
    if (pos_ >= n) return {};
    const size_t begin = pos_;
    bool havePicture = false;
    size_t sc = FindStartCode(data_, pos_);
    while (sc < n) {
        const size_t payload = sc + 3;
        const size_t next = FindStartCode(data_, payload);
        const NalRole role = Classify(data_.subspan(payload, next - payload), codec_);
        const bool starts = havePicture && (role == NalRole::Prefix || role == NalRole::FirstSlice);
        if (starts && sc > begin) {
            // A four-byte start code's leading zero belongs to the unit it opens.
            const size_t cut = (sc > begin + 1 && data_[sc - 1] == 0) ? sc - 1 : sc;
            pos_ = cut;
            lastHadPicture_ = true;
            return data_.subspan(begin, cut - begin);
        }
        if (role == NalRole::Slice || role == NalRole::FirstSlice) havePicture = true;
        sc = next;
    }
    pos_ = n;
    lastHadPicture_ = havePicture;
    return data_.subspan(begin, n - begin);
}

}  // namespace lp
