/*
 * Encodes an image of 32-bit pixel words as an 8-bit RGB PNG and writes it to a file. Each row is
 * unpacked to red, green and blue bytes behind a leading filter byte, and the whole image is
 * deflated by one zlib call. The signature and the IHDR, IDAT and IEND chunks are then built in
 * memory, each framed by PutChunk, and written to the file at once.
 */
#include "media/render/render_png.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace lp {
namespace {

// Writes v most significant byte first, the byte order PNG uses for every integer.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Frames one chunk: length, type, data, CRC. The CRC covers the type and the data but not the
// length, so it starts at `start`.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t len) {
    PutBe32(out, uint32_t(len));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + len);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, uInt(out.size() - start));
    PutBe32(out, uint32_t(crc));
}

}  // namespace

bool WritePngRgb32(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
    // Keep the raw image below what one zlib call and one chunk length can take.
    if (!pixels || width <= 0 || height <= 0 || stride < width || int64_t{width} * height > (int64_t{1} << 28))
        return false;
    // Each row is one filter byte plus three bytes a pixel; a width of 2 gives 7 bytes.
    const size_t row_bytes = size_t(width) * 3 + 1;
    std::vector<uint8_t> raw(row_bytes * height);
    for (int y = 0; y < height; ++y) {
        uint8_t* o = raw.data() + row_bytes * y;
        *o++ = 0;  // filter: none
        const uint32_t* p = pixels + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            *o++ = uint8_t(p[x] >> 16);
            *o++ = uint8_t(p[x] >> 8);
            *o++ = uint8_t(p[x]);
        }
    }
    // compressBound is zlib's worst case for this input; compress2 then lowers zlen to the real
    // compressed size, which the IDAT chunk uses.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", ihdr.data(), ihdr.size());
    PutChunk(png, "IDAT", z.data(), zlen);
    PutChunk(png, "IEND", nullptr, 0);

    // The deleter closes the file on the early return when it cannot be opened.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
    // release() hands the file to an explicit fclose so its result is seen, since buffered data
    // may only fail to reach the file when it is closed.
    if (std::fclose(f.release()) != 0 || !ok) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace lp
