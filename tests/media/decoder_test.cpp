// Decoders against ffmpeg's own decode of the same clips (the oracle), byte for byte.
#include "media/codec/annexb.h"
#include "app/cli/cli_decode.h"
#include "media/codec/decoder.h"
#include "media/codec/h264_decoder.h"
#include "media/codec/h265_decoder.h"
#include "media/codec/yuy2_pack.h"
#include "media_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

namespace lp {
namespace {

// codecByte is what CreateDecoder is given to pick a decoder; w and h are the size announced to
// Init and the size the oracle frames are split by.
struct Clip {
    const char* name;
    int codecByte;
    int w, h;
};

VideoCodec CodecOf(const Clip& c) { return IsH265CodecByte(c.codecByte) ? VideoCodec::H265 : VideoCodec::H264; }

// Bytes 3 and 4 give H.265; 362x202 and 330x186 are multiples of 16 in neither dimension.
const Clip kClips[] = {
    {"cam_704x576.h264", 0, 704, 576},  {"cam_1280x720.h264", 1, 1280, 720}, {"cam_362x202.h264", 2, 362, 202},
    {"cam_704x576.h265", 3, 704, 576},  {"cam_1280x720.h265", 4, 1280, 720}, {"cam_330x186.h265", 4, 330, 186},
};
// Index 0 and 3 are the two 704x576 clips, one per codec.
const Clip& H264Clip() { return kClips[0]; }
const Clip& H265Clip() { return kClips[3]; }

struct Loaded {
    std::vector<uint8_t> data;
    std::vector<std::span<const uint8_t>> units;
    std::vector<uint8_t> oracle;
    size_t frames = 0;
};

// The oracle is ffmpeg's frames back to back in I420, so dividing by one picture's I420 size
// counts them; an empty oracle gives 0 frames and REQUIRE_ORACLE skips.
Loaded Load(const Clip& c) {
    Loaded l;
    l.data = test::ReadFile(test::Fixture(c.name));
    AccessUnitCutter cutter(l.data, CodecOf(c));
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) l.units.push_back(au);
    l.oracle = test::OracleFrames(c.name);
    l.frames = l.oracle.size() / test::I420Bytes(c.w, c.h);
    return l;
}

// A failed Init is only an EXPECT, so the decoder is still returned and the test goes on.
std::unique_ptr<CDecoder> Open(const Clip& c, DecoderOpenLock& lock) {
    auto d = CreateDecoder(c.codecByte, lock);
    EXPECT_TRUE(d->Init(c.w, c.h));
    return d;
}

// A null picture never matches; ref.size() bytes, one packed reference frame, are compared.
bool SamePicture(const uint8_t* pic, const std::vector<uint8_t>& ref) {
    return pic && std::memcmp(pic, ref.data(), ref.size()) == 0;
}

// Skips without ffmpeg, then stops the test if the clip cut into no units; it expands to two bare
// statements, not one.
#define REQUIRE_ORACLE(l)                                                                  \
    if ((l).oracle.empty()) GTEST_SKIP() << "ffmpeg command-line tool not available";     \
    ASSERT_FALSE((l).units.empty())

TEST(DecoderSelection, CodecByteChoosesTheDecoderAndHandsOverTheLock) {
    DecoderOpenLock lock;
    // Every byte tried here other than 3 and 4, including 255 and -1, gets the H.264 decoder, and
    // each decoder keeps a pointer to the lock it was created with.
    for (int b : {0, 1, 2, 5, 255, -1}) {
        auto d = CreateDecoder(b, lock);
        EXPECT_NE(nullptr, dynamic_cast<CNew264DecodeEx*>(d.get())) << b;
        EXPECT_EQ(&lock, d->Lock());
    }
    for (int b : {3, 4}) {
        auto d = CreateDecoder(b, lock);
        EXPECT_NE(nullptr, dynamic_cast<CH265Decode*>(d.get())) << b;
        EXPECT_EQ(&lock, d->Lock());
    }
}

// Every access unit gives its picture in the same call (no decoder delay), equal to ffmpeg's
// decode packed by the reference packer; includes widths that are not multiples of 16.
TEST(DecoderOracle, EveryFrameEqualsFfmpegForBothCodecs) {
    DecoderOpenLock lock;
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.name);
        auto l = Load(c);
        REQUIRE_ORACLE(l);
        // One access unit per oracle frame: the cutter must neither merge nor split pictures.
        ASSERT_EQ(l.units.size(), l.frames);
        auto d = Open(c, lock);
        for (size_t i = 0; i < l.units.size(); ++i) {
            const uint8_t* pic = nullptr;
            EXPECT_EQ(1, d->Decode(l.units[i].data(), l.units[i].size(), pic));
            ASSERT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c.w, c.h, i))) << "frame " << i;
        }
    }
}

size_t FirstPictureNal(std::span<const uint8_t> au, VideoCodec codec) {
    // FindStartCode returns the offset of the 00 00 01 even inside a four-byte start code, so the
    // NAL header byte is at sc + 3; the next search begins past those three bytes.
    for (size_t sc = FindStartCode(au, 0); sc < au.size(); sc = FindStartCode(au, sc + 3)) {
        // A start code in the last three bytes has no header byte to read.
        if (sc + 3 >= au.size()) break;
        const uint8_t h = au[sc + 3];
        // H.264 slice types are 1 to 5 (0x65 & 0x1F is 5, a slice; 0x67 gives 7, skipped); H.265
        // takes the type from bits 1 to 6 and counts 0 to 31 (0x26 gives 19, 0x40 gives 32,
        // skipped).
        const bool vcl = codec == VideoCodec::H264 ? ((h & 0x1F) >= 1 && (h & 0x1F) <= 5) : ((h >> 1) & 0x3F) <= 31;
        if (vcl) return sc;
    }
    return au.size();
}

TEST(DecoderUnits, ParameterSetsOnlyLeavePictureNull) {
    DecoderOpenLock lock;
    for (const Clip* c : {&H264Clip(), &H265Clip()}) {
        SCOPED_TRACE(c->name);
        auto l = Load(*c);
        REQUIRE_ORACLE(l);
        // The first unit has parameter sets before its first slice, so cut must lie strictly
        // inside it, as both asserts require.
        const auto first = l.units[0];
        const size_t cut = FirstPictureNal(first, CodecOf(*c));
        ASSERT_GT(cut, 0u);
        ASSERT_LT(cut, first.size());
        auto d = Open(*c, lock);
        const uint8_t* pic = nullptr;
        // Parameter sets alone are accepted with 1 but give no picture.
        EXPECT_EQ(1, d->Decode(first.data(), cut, pic));
        EXPECT_EQ(nullptr, pic);
        // The picture's slices alone then decode on those parameter sets.
        EXPECT_EQ(1, d->Decode(first.data() + cut, first.size() - cut, pic));
        EXPECT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c->w, c->h, 0)));
    }
}

TEST(DecoderUnits, SeveralPicturesInOneUnitLeaveTheLast) {
    DecoderOpenLock lock;
    for (const Clip* c : {&H264Clip(), &H265Clip()}) {
        SCOPED_TRACE(c->name);
        auto l = Load(*c);
        REQUIRE_ORACLE(l);
        // Units are contiguous in data, so units 0 to 4 are one run of five pictures; decoding it
        // in one call must leave frame 4.
        const auto* begin = l.units[0].data();
        const auto* end = l.units[4].data() + l.units[4].size();
        auto d = Open(*c, lock);
        const uint8_t* pic = nullptr;
        EXPECT_EQ(1, d->Decode(begin, static_cast<size_t>(end - begin), pic));
        EXPECT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c->w, c->h, 4)));
    }
}

// Garbage in place of an access unit gives no picture (a noisy key slice is reported as damaged);
// the decoder carries on with the next unit and is exact again from the next key frame.
TEST(DecoderUnits, CorruptUnitIsReportedAndDecodingGoesOn) {
    DecoderOpenLock lock;
    // Fixed seed, so the random bytes are the same every run.
    std::mt19937 rng(4);
    for (const Clip* c : {&H264Clip(), &H265Clip()}) {
        SCOPED_TRACE(c->name);
        auto l = Load(*c);
        REQUIRE_ORACLE(l);
        const bool h265 = CodecOf(*c) == VideoCodec::H265;
        // A key-picture slice whose data is noise (H.264: decoded with concealment), a slice naming
        // a parameter set that cannot exist (H.265: pps id 100), and plain noise.
        std::vector<uint8_t> slice = h265 ? std::vector<uint8_t>{0, 0, 0, 1, 0x26, 0x01, 0x80, 0xCB}
                                          : std::vector<uint8_t>{0, 0, 0, 1, 0x65, 0x88, 0x84};
        // OR-ing 0x01 makes each noise byte non-zero, so no start code can form inside the slice
        // and it stays one NAL.
        for (int i = 0; i < 300; ++i) slice.push_back(static_cast<uint8_t>(rng() | 0x01));
        std::vector<uint8_t> noise(500);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());

        auto d = Open(*c, lock);
        const uint8_t* pic = nullptr;
        // Two good units first, so the garbage reaches a decoder already holding parameter sets
        // and pictures.
        for (size_t i = 0; i < 2; ++i) d->Decode(l.units[i].data(), l.units[i].size(), pic);
        pic = nullptr;
        // Plain noise must give no picture; the noisy slice after it must report -1.
        d->Decode(noise.data(), noise.size(), pic);
        EXPECT_EQ(nullptr, pic);
        EXPECT_EQ(-1, d->Decode(slice.data(), slice.size(), pic));
        const size_t key = 20;  // the clips' GOP
        // Units 2 to 20 must each give a picture, the last equal to ffmpeg's frame 20.
        for (size_t i = 2; i <= key; ++i) {
            pic = nullptr;
            d->Decode(l.units[i].data(), l.units[i].size(), pic);
            ASSERT_NE(nullptr, pic) << "unit " << i;
        }
        EXPECT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c->w, c->h, key)));
    }
}

// A unit that lost the end of its slice data (one lost packet) is repaired by error concealment:
// that picture is shown, so the pane moves on and looks damaged instead of standing still, and the
// pictures after it keep coming.
TEST(DecoderUnits, ConcealedPictureIsShown) {
    DecoderOpenLock lock;
    auto l = Load(H264Clip());
    REQUIRE_ORACLE(l);
    auto d = Open(H264Clip(), lock);
    const uint8_t* pic = nullptr;
    for (size_t i = 0; i < 5; ++i) ASSERT_EQ(1, d->Decode(l.units[i].data(), l.units[i].size(), pic)) << i;
    const auto& cut = l.units[5];
    pic = nullptr;
    // Half of unit 5 ends mid slice; the decoder reports -1 yet still sets pic.
    EXPECT_EQ(-1, d->Decode(cut.data(), cut.size() / 2, pic)) << "the damage is reported";
    ASSERT_NE(nullptr, pic) << "the concealed picture is shown";
    for (size_t i = 6; i < 9; ++i) {
        pic = nullptr;
        d->Decode(l.units[i].data(), l.units[i].size(), pic);
        EXPECT_NE(nullptr, pic) << "unit " << i;
    }
}

// Random bytes with start codes and plausible NAL headers: no crash, no overflow (ASan), and the
// decoder still decodes the clip exactly afterwards.
TEST(DecoderUnits, RandomUnitsNeverBreakTheDecoder) {
    DecoderOpenLock lock;
    std::mt19937 rng(11);
    for (const Clip* c : {&H264Clip(), &H265Clip()}) {
        SCOPED_TRACE(c->name);
        auto l = Load(*c);
        REQUIRE_ORACLE(l);
        auto d = Open(*c, lock);
        for (int round = 0; round < 80; ++round) {
            // Units of 1 to 3000 random bytes, with four 00 00 01 start codes and random header
            // bytes written at random offsets, clipped at the end of the unit.
            std::vector<uint8_t> unit(1 + rng() % 3000);
            for (auto& b : unit) b = static_cast<uint8_t>(rng());
            for (int k = 0; k < 4; ++k) {
                const size_t at = rng() % unit.size();
                const uint8_t sc[] = {0, 0, 1, static_cast<uint8_t>(rng())};
                for (size_t j = 0; j < 4 && at + j < unit.size(); ++j) unit[at + j] = sc[j];
            }
            const uint8_t* pic = nullptr;
            d->Decode(unit.data(), unit.size(), pic);
        }
        const uint8_t* pic = nullptr;
        // Unit 0 opens the clip with its parameter sets, so an exact frame 0 shows no state left
        // over from the random rounds.
        d->Decode(l.units[0].data(), l.units[0].size(), pic);
        EXPECT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c->w, c->h, 0)));
    }
}

TEST(DecoderSize, StreamLargerOrSmallerThanAnnouncedStaysInBounds) {
    DecoderOpenLock lock;
    const Clip& c = H264Clip();  // 704 x 576
    auto l = Load(c);
    REQUIRE_ORACLE(l);
    const auto full = test::ReferenceFrame(l.oracle, c.w, c.h, 0);
    // 352x288 announces less than the 704x576 stream, 1280x720 more.
    for (auto [w, h] : {std::pair{352, 288}, std::pair{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        auto d = CreateDecoder(c.codecByte, lock);
        ASSERT_TRUE(d->Init(w, h));
        const uint8_t* pic = nullptr;
        d->Decode(l.units[0].data(), l.units[0].size(), pic);
        ASSERT_NE(nullptr, pic);
        // Rows are two bytes per pixel at stride w * 2. For 1280x720, rows 0 to 575 match the
        // reference's first 704 pixels and every byte pair beyond them, and all of rows 576 to
        // 719, must be 16 and 128; for 352x288 each row is a cropped copy.
        for (int r = 0; r < h; ++r) {
            const uint8_t* row = pic + static_cast<size_t>(r) * w * 2;
            const int overlap = r < c.h ? std::min(w, c.w) : 0;
            if (overlap) {
                ASSERT_EQ(0, memcmp(row, &full[static_cast<size_t>(r) * c.w * 2], overlap * 2u)) << r;
            }
            for (int x = overlap; x < w; ++x) ASSERT_TRUE(row[2 * x] == 16 && row[2 * x + 1] == 128) << r << "," << x;
        }
    }
}

TEST(DecoderLifecycle, InitRejectsImpossibleSizesAndResetKeepsOrChangesSize) {
    DecoderOpenLock lock;
    for (int b : {0, 3}) {
        SCOPED_TRACE(b);
        // Zero, negative and 100000-square sizes fail Init, and such a decoder then returns -1
        // with no picture.
        for (auto [w, h] : {std::pair{0, 576}, std::pair{704, -1}, std::pair{100000, 100000}}) {
            auto d = CreateDecoder(b, lock);
            EXPECT_FALSE(d->Init(w, h));
            const uint8_t* pic = nullptr;
            const uint8_t unit[] = {0, 0, 1, 0x65};
            EXPECT_EQ(-1, d->Decode(unit, sizeof unit, pic));
            EXPECT_EQ(nullptr, pic);
        }
        auto d = CreateDecoder(b, lock);
        ASSERT_TRUE(d->Init(704, 576));
        // Reset to the size already held returns 0.
        EXPECT_EQ(0, d->Reset(704, 576));
    }
    // A new size re-opens; the H.264 decoder reports 1, the H.265 decoder 0.
    const Clip& c = H264Clip();
    auto l = Load(c);
    REQUIRE_ORACLE(l);
    CNew264DecodeEx h264;
    // Built directly rather than by CreateDecoder, so the lock is set by hand.
    h264.SetLock(&lock);
    ASSERT_TRUE(h264.Init(352, 288));
    EXPECT_EQ(1, h264.Reset(c.w, c.h));
    const uint8_t* pic = nullptr;
    h264.Decode(l.units[0].data(), l.units[0].size(), pic);
    EXPECT_TRUE(SamePicture(pic, test::ReferenceFrame(l.oracle, c.w, c.h, 0)));
    CH265Decode h265;
    ASSERT_TRUE(h265.Init(352, 288));
    EXPECT_EQ(0, h265.Reset(704, 576));
    // The new size shows in the H.265 parameters; a zero size is refused with -1.
    EXPECT_EQ(704, h265.Params().width);
    EXPECT_EQ(-1, h265.Reset(0, 0));
}

TEST(DecoderH265Params, LargePictureFlagFrom3840x2160Up) {
    const struct { int w, h, large; } cases[] = {
        {3840, 2160, 1}, {1920, 1080, 0}, {4096, 2160, 1}, {3840, 2159, 0}, {704, 576, 0}};
    for (auto c : cases) {
        const H265InitParams p = MakeH265InitParams(c.w, c.h);
        EXPECT_EQ(c.large, p.largePicture) << c.w << "x" << c.h;
        EXPECT_EQ(c.w, p.width);
        EXPECT_EQ(c.h, p.height);
    }
    // The callbacks work: a block comes from the heap and goes back (ASan sees a mismatch), and a
    // log line is taken without output.
    const H265InitParams p = MakeH265InitParams(1920, 1080);
    ASSERT_TRUE(p.alloc && p.release && p.log);
    void* block = p.alloc(0, 64);
    ASSERT_NE(nullptr, block);
    // Writing the whole block lets ASan catch an allocation shorter than asked.
    std::memset(block, 0xA5, 64);
    p.release(0, block);
    p.log(0, "discarded");

    // The flag decides threading: 4K uses slice threads where there is more than one core, smaller
    // pictures decode on the caller's thread.
    CH265Decode small, large;
    ASSERT_TRUE(small.Init(1920, 1080));
    ASSERT_TRUE(large.Init(3840, 2160));
    EXPECT_EQ(1, small.Session().ActiveThreadCount());
    if (std::thread::hardware_concurrency() > 1)
        EXPECT_GT(large.Session().ActiveThreadCount(), 1);
    else
        EXPECT_EQ(1, large.Session().ActiveThreadCount());
}

// The planar output is the same picture as the packed one, unpacked, and it has the size the
// stream carries whatever was announced.
TEST(DecoderPlanar, PlanarPicturesMatchThePackedOnes) {
    DecoderOpenLock lock;
    // kClips[2] is the 362x202 H.264 clip.
    for (const Clip* c : {&kClips[2], &H265Clip()}) {
        SCOPED_TRACE(c->name);
        auto l = Load(*c);
        REQUIRE_ORACLE(l);
        auto packed = Open(*c, lock);
        auto planar = CreateDecoder(c->codecByte, lock);
        // Told 8192x8192, the planar decoder must still report the stream's own size.
        ASSERT_TRUE(planar->Init(8192, 8192));  // announced larger than the stream
        for (size_t i = 0; i < l.units.size(); ++i) {
            const uint8_t* pic = nullptr;
            const PlanarPicture* pp = nullptr;
            packed->Decode(l.units[i].data(), l.units[i].size(), pic);
            EXPECT_EQ(1, planar->DecodePlanar(l.units[i].data(), l.units[i].size(), pp));
            ASSERT_NE(nullptr, pic);
            ASSERT_NE(nullptr, pp);
            ASSERT_EQ(c->w, pp->width);
            ASSERT_EQ(c->h, pp->height);
            std::vector<uint8_t> repacked(static_cast<size_t>(c->w) * c->h * 2);
            // Repacking the planes at stride w * 2 must give the packed decoder's picture byte for
            // byte.
            PackYuy2(pp->y, pp->yStride, pp->u, pp->v, pp->cStride, repacked.data(), c->w, c->h, c->w * 2);
            ASSERT_EQ(0, memcmp(repacked.data(), pic, repacked.size())) << "frame " << i;
        }
    }
}

TEST(DecoderCli, DecodesAClipAndWritesThePackedFrames) {
    const Clip& c = kClips[2];  // 362 x 202
    auto l = Load(c);
    REQUIRE_ORACLE(l);
    // The process id keeps concurrent runs of this test from writing the same file.
    const std::string out = test::BinaryDir() + "/media_cli_" + std::to_string(::getpid()) + ".yuyv";
    std::ostringstream o, e;
    ASSERT_EQ(0, RunDecodeCli({test::Fixture(c.name), "--codec", "h264", "--size", "362x202", "--out", out}, o, e))
        << e.str();
    EXPECT_NE(std::string::npos, o.str().find("frames decoded: 40\n")) << o.str();
    EXPECT_NE(std::string::npos, o.str().find("time per frame: ")) << o.str();
    const auto written = test::ReadFile(out);
    std::filesystem::remove(out);
    // Every frame packed at 2 bytes per pixel, 40 * 362 * 202 * 2 here, ending with the oracle's
    // last frame.
    ASSERT_EQ(l.frames * c.w * c.h * 2, written.size());
    const auto last = test::ReferenceFrame(l.oracle, c.w, c.h, l.frames - 1);
    EXPECT_EQ(0, memcmp(written.data() + written.size() - last.size(), last.data(), last.size()));

    // No arguments, no options, an unknown codec, a size without x or with a zero side, and an
    // unknown flag each exit 2 with usage text.
    const std::vector<std::vector<std::string>> bad = {
        {}, {test::Fixture(c.name)}, {test::Fixture(c.name), "--codec", "vp8", "--size", "362x202"},
        {test::Fixture(c.name), "--codec", "h264", "--size", "362"}, {test::Fixture(c.name), "--codec", "h264", "--size", "0x5"},
        {test::Fixture(c.name), "--codec", "h264", "--size", "362x202", "--bogus"}};
    for (const auto& args : bad) {
        std::ostringstream o2, e2;
        EXPECT_EQ(2, RunDecodeCli(args, o2, e2));
        EXPECT_NE(std::string::npos, e2.str().find("usage:"));
    }
    std::ostringstream o3, e3;
    // An input file that cannot be read exits 1 instead.
    EXPECT_EQ(1, RunDecodeCli({"/nonexistent/clip.h264", "--codec", "h264", "--size", "704x576"}, o3, e3));
}

}  // namespace
}  // namespace lp
