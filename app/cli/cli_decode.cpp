// `lanprobe-cli decode FILE --codec h264|h265 --size WxH [--out FILE.yuyv]`: feeds a captured
// Annex-B stream access unit by access unit through CreateDecoder, as a stream client would.
#include "app/cli/cli_decode.h"

#include "media/codec/annexb.h"
#include "media/codec/decoder.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>

namespace lp {
namespace {

// Printed after every argument error.
constexpr const char* kUsage = "usage: lanprobe-cli decode FILE --codec h264|h265 --size WxH [--out FILE.yuyv]\n";

// Accepts "WxH" or "WXH" with both sides in 1..8192. sscanf must stop at exactly three fields, so
// trailing text such as "640x480p" fills tail, returns 4 and is refused.
bool ParseSize(const std::string& s, int& w, int& h) {
    char x = 0;
    char tail = 0;
    if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &tail) != 3 || (x != 'x' && x != 'X')) return false;
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

}  // namespace

// Reads the whole file into memory, cuts it into access units and feeds each one to the decoder.
// It counts units, returned pictures and negative return codes, and times only the Decode calls.
// Exit 2 on bad arguments; 1 on a file, output or decoder failure or when no picture came out; 0
// otherwise.
int RunDecodeCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file, codec, size, outPath;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as this option's value and moves i past it; fails when the
        // option is the last argument.
        auto value = [&](std::string& dst) {
            if (i + 1 >= args.size()) return false;
            dst = args[++i];
            return true;
        };
        bool ok = true;
        if (a == "--codec") ok = value(codec);
        else if (a == "--size") ok = value(size);
        else if (a == "--out") ok = value(outPath);
        else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
        else ok = false;
        if (!ok) {
            err << "decode: unexpected argument '" << a << "'\n" << kUsage;
            return 2;
        }
    }
    int width = 0, height = 0;
    if (file.empty() || (codec != "h264" && codec != "h265") || !ParseSize(size, width, height)) {
        err << kUsage;
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "decode: cannot open " << file << "\n";
        return 1;
    }
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream yuyv;
    if (!outPath.empty()) {
        yuyv.open(outPath, std::ios::binary | std::ios::trunc);
        if (!yuyv) {
            err << "decode: cannot write " << outPath << "\n";
            return 1;
        }
    }

    // The lock is held for the whole run. Any codec other than h265 passes 0 to CreateDecoder.
    DecoderOpenLock lock;
    const bool h265 = codec == "h265";
    auto dec = CreateDecoder(h265 ? kCodecByteH265 : 0, lock);
    if (!dec->Init(width, height)) {
        err << "decode: cannot open the " << codec << " decoder at " << width << "x" << height << "\n";
        return 1;
    }
    // Two bytes per pixel, as YUY2 is written: 1920x1080 gives 4147200 bytes, the amount written
    // for each picture.
    const size_t pictureBytes = static_cast<size_t>(width) * height * 2;
    size_t units = 0, frames = 0, errors = 0;
    std::chrono::steady_clock::duration spent{};
    AccessUnitCutter cutter(data, h265 ? VideoCodec::H265 : VideoCodec::H264);
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) {
        ++units;
        const uint8_t* picture = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = dec->Decode(au.data(), au.size(), picture);
        spent += std::chrono::steady_clock::now() - t0;
        // A negative code is counted but does not stop the loop, and the picture is still checked
        // on its own.
        if (rc < 0) ++errors;
        // Units that give no picture only count toward units.
        if (!picture) continue;
        ++frames;
        if (yuyv) yuyv.write(reinterpret_cast<const char*>(picture), static_cast<std::streamsize>(pictureBytes));
    }
    const double ms = std::chrono::duration<double, std::milli>(spent).count();
    out << "access units: " << units << "\n"
        << "frames decoded: " << frames << "\n"
        << "decode errors: " << errors << "\n"
        << std::fixed << std::setprecision(3)
        << "time per frame: " << (frames ? ms / frames : 0.0) << " ms\n";
    if (yuyv) {
        // Flushing before the state check catches write errors that buffered writes would
        // otherwise only show at close.
        yuyv.flush();
        if (!yuyv) {
            err << "decode: write to " << outPath << " failed\n";
            return 1;
        }
        out << "written: " << outPath << " (" << frames << " x " << pictureBytes << " bytes, YUY2)\n";
    }
    return frames > 0 ? 0 : 1;
}

}  // namespace lp
