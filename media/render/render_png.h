// A small PNG writer for snapshots of the wall: 8-bit RGB, one IDAT, zlib-compressed.
#pragma once

#include <cstdint>
#include <string>

namespace lp {

// Writes width x height pixels (0xFFRRGGBB, stride pixels a row) to path. False on a size of
// zero, a size PNG cannot hold, or a write error (a partly written file is removed).
bool WritePngRgb32(const std::string& path, const uint32_t* pixels, int width, int height, int stride);

}  // namespace lp
