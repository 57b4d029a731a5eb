#include "platform/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace lp {
namespace {

// Owns one iconv descriptor; a fresh one per call keeps the helpers thread-safe without locks.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `c` (1 for a stray byte, so we always move on).
size_t Utf8SequenceLength(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

// Converts `in`; on a bad or incomplete input sequence appends `replacement` and skips what
// `skip` says, so any input ends in a bounded number of steps.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    Skip skip) {
    std::string out;
    Iconv cv(to, from);
    if (!cv.ok()) return out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());  // iconv's signature is not const-correct
    size_t src_left = in.size();
    char buf[512];
    while (src_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t rc = iconv(cv.get(), &src, &src_left, &dst, &dst_left);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: mark the spot and step over the offending bytes.
        out.append(replacement);
        size_t n = skip(std::string_view(src, src_left));
        src += n;
        src_left -= n;
        iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    return Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", [](std::string_view rest) -> size_t {
        // A lead byte with a valid trail that iconv still refused is an unassigned pair: drop both.
        if (rest.size() >= 2 && IsGbkLeadByte(static_cast<unsigned char>(rest[0])) &&
            IsGbkTrailByte(static_cast<unsigned char>(rest[1]))) return 2;
        return 1;
    });
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, "?", [](std::string_view rest) -> size_t {
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
        if (n > rest.size()) return rest.size();
        for (size_t i = 1; i < n; ++i) {
            // A malformed sequence: skip only the bytes before the first non-continuation byte.
            if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return i;
        }
        return n;
    });
}

size_t GbkSafeCut(std::string_view gbk, size_t max_bytes) {
    size_t i = 0;
    while (i < gbk.size()) {
        size_t step = 1;
        if (IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() &&
            IsGbkTrailByte(static_cast<unsigned char>(gbk[i + 1]))) step = 2;
        if (i + step > max_bytes) break;
        i += step;
    }
    return i;
}

}  // namespace lp
