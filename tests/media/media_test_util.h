// Helpers shared by the media tests: fixture clips, ffmpeg's own decode of them as the oracle,
// and an independent per-pixel YUY2 packing to compare against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lp::test {

inline std::string SourceDir() {
    const char* s = std::getenv("LP_SOURCE_DIR");
    return s ? s : LP_SOURCE_DIR;
}
inline std::string BinaryDir() {
    const char* s = std::getenv("LP_BINARY_DIR");
    return s ? s : LP_BINARY_DIR;
}
inline std::string Fixture(const std::string& name) { return SourceDir() + "/tests/fixtures/media/" + name; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> data(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

// Raw yuv420p frames of a clip as decoded by the ffmpeg command-line tool. Made once per build
// directory; written under a temporary name and renamed, so parallel tests never see half a file.
inline std::vector<uint8_t> OracleFrames(const std::string& clip) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(BinaryDir()) / "media_oracle";
    const fs::path out = dir / (clip + ".yuv");
    if (!fs::exists(out)) {
        fs::create_directories(dir);
        const fs::path tmp = dir / (clip + ".yuv." + std::to_string(::getpid()));
        const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + Fixture(clip) +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + tmp.string() + "'";
        if (std::system(cmd.c_str()) != 0) return {};
        fs::rename(tmp, out);
    }
    return ReadFile(out.string());
}

inline size_t I420Bytes(int w, int h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

// Written pixel by pixel from the definition of YUY2, independently of the packer under test.
inline std::vector<uint8_t> ReferenceYuy2(const uint8_t* y, int ys, const uint8_t* u, const uint8_t* v, int cs,
                                          int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
    uint8_t* px = out.data();
    for (int r = 0; r < h; ++r) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(r) * ys;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(r / 2) * cs;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(r / 2) * cs;
        for (int x = 0; x < w; ++x, px += 2) {
            px[0] = yr[x];
            px[1] = (x % 2 == 0) ? ur[x / 2] : vr[x / 2];
        }
    }
    return out;
}

// Frame `i` of an I420 buffer packed by ReferenceYuy2.
inline std::vector<uint8_t> ReferenceFrame(const std::vector<uint8_t>& i420, int w, int h, size_t i) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* y = i420.data() + i * I420Bytes(w, h);
    const uint8_t* u = y + static_cast<size_t>(w) * h;
    const uint8_t* v = u + static_cast<size_t>(cw) * ch;
    return ReferenceYuy2(y, w, u, v, cw, w, h);
}

}  // namespace lp::test
