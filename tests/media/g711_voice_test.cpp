/*
 * Tests G.711 expansion and the voice frame decoder built on it. The per-code functions
 * ALawToLinear and MuLawToLinear are checked against fixed points, sign symmetry and ordering.
 * CG711Codec's batch expansion, which keeps the samples in Data(), is checked for its cap.
 * CVoiceDecode and the C-style VOICE_ calls are checked for frame validation. Judging by the
 * cases, a voice frame holds a little-endian marker in bytes 0–1, a count n in byte 2, and codes
 * from byte 4, and it yields 2n samples.
 */
#include "media/codec/g711.h"
#include "media/codec/voice_decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace lp {
namespace {

TEST(G711, ReferencePoints) {
    // In both laws bit 0x80 selects the sign, so 0xD5/0x55 and 0x80/0x00 give equal magnitudes of
    // opposite sign.
    EXPECT_EQ(8, ALawToLinear(0xD5));
    EXPECT_EQ(-8, ALawToLinear(0x55));
    EXPECT_EQ(0, MuLawToLinear(0xFF));
    EXPECT_EQ(-32124, MuLawToLinear(0x00));
    EXPECT_EQ(32124, MuLawToLinear(0x80));
    EXPECT_EQ(-32256, ALawToLinear(0x2A));  // largest A-law magnitude
    EXPECT_EQ(32256, ALawToLinear(0xAA));
}

TEST(G711, TablesAreOddSymmetricAndMonotonic) {
    for (int c = 0; c < 256; ++c) {
        // Flipping bit 7 must negate the value for all 256 codes. For µ-law this also pins 0x7F to
        // 0, the partner of 0xFF.
        EXPECT_EQ(-ALawToLinear(static_cast<uint8_t>(c)), ALawToLinear(static_cast<uint8_t>(c ^ 0x80))) << c;
        EXPECT_EQ(-MuLawToLinear(static_cast<uint8_t>(c)), MuLawToLinear(static_cast<uint8_t>(c ^ 0x80))) << c;
    }
    // Positive halves in code order: A-law codes are stored with even bits inverted (xor 0x55);
    // µ-law codes are inverted, so 0xFF is the smallest and 0x80 the largest.
    for (int a = 0x80; a < 0xFF; ++a)
        EXPECT_LT(ALawToLinear(static_cast<uint8_t>(a ^ 0x55)), ALawToLinear(static_cast<uint8_t>((a + 1) ^ 0x55))) << a;
    // k runs 0..126, so each adjacent pair from 0xFF down to 0x80 is compared, covering the whole
    // positive half.
    for (int k = 0; k < 127; ++k)
        EXPECT_LT(MuLawToLinear(static_cast<uint8_t>(0xFF - k)), MuLawToLinear(static_cast<uint8_t>(0xFE - k))) << k;
}

// The payload is 1500 bytes, but only 1024 samples come out. payload[1023] is the last code that
// counts, and Data()[1023] shows that index is still included.
TEST(G711, CodecExpandsAtMost1024Samples) {
    CG711Codec codec;
    std::vector<uint8_t> payload(1500, 0xD5);
    payload[0] = 0x55;
    payload[1023] = 0x00;
    EXPECT_EQ(1024u, codec.ALawToPcm(payload));
    EXPECT_EQ(-8, codec.Data()[0]);
    EXPECT_EQ(8, codec.Data()[1]);
    EXPECT_EQ(ALawToLinear(0x00), codec.Data()[1023]);
    // A second expansion overwrites Data() from index 0. payload[0] is 0x55, read this time as
    // µ-law, and the span limits the count to 320.
    EXPECT_EQ(320u, codec.MuLawToPcm(std::span(payload).first(320)));
    EXPECT_EQ(MuLawToLinear(0x55), codec.Data()[0]);
}

// n is written only when there is a byte 2, so a frame of 3 bytes or fewer can test short headers.
// Byte 3 stays zero. Codes are i*37 mod 256, so samples differ. The default 168 bytes holds 4 +
// 160 codes, enough for n up to 82.
std::vector<uint8_t> VoiceFrame(uint8_t m0, uint8_t m1, uint8_t n, size_t bytes = 168) {
    std::vector<uint8_t> f(bytes, 0);
    f[0] = m0;
    f[1] = m1;
    if (bytes > 2) f[2] = n;
    for (size_t i = 4; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 37);
    return f;
}

TEST(Voice, FrameChecksAndResultCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        int codecType;
        uint32_t code;
        int samples;
    };
    // The cases fix the order of checks: marker, then n, then codec. 0xFDFF passes, so of the
    // marker bits only 0x0100 (set) and 0x0200 (clear) matter here. n must be 1..240 and its 2n
    // bytes must be present; 241 fails even with 486 bytes.
    const Case cases[] = {
        {"marker 0x0100, n 80", VoiceFrame(0x00, 0x01, 80), 1, kVoiceOk, 160},
        {"other marker bits ignored", VoiceFrame(0xFF, 0xFD, 80), 1, kVoiceOk, 160},
        {"marker 0x0200", VoiceFrame(0x00, 0x02, 80), 1, kVoiceBadMarker, 0},
        {"marker 0x0300", VoiceFrame(0x00, 0x03, 80), 1, kVoiceBadMarker, 0},
        {"marker checked before n", VoiceFrame(0x00, 0x00, 0), 1, kVoiceBadMarker, 0},
        {"n 0", VoiceFrame(0x00, 0x01, 0), 1, kVoiceBadLength, 0},
        {"n 0 checked before codec", VoiceFrame(0x00, 0x01, 0), 7, kVoiceBadLength, 0},
        {"n 81", VoiceFrame(0x00, 0x01, 81), 1, kVoiceBadLength, 0},
        {"n 40: 80 samples", VoiceFrame(0x00, 0x01, 40), 1, kVoiceOk, 80},
        {"n 240: 480 samples", VoiceFrame(0x00, 0x01, 240, 484), 1, kVoiceOk, 480},
        {"n 241: 482 samples", VoiceFrame(0x00, 0x01, 241, 486), 1, kVoiceBadLength, 0},
        {"n 240 beyond the bytes given", VoiceFrame(0x00, 0x01, 240, 168), 1, kVoiceBadLength, 0},
        {"header cut short", VoiceFrame(0x00, 0x01, 80, 3), 1, kVoiceBadLength, 0},
        {"µ-law", VoiceFrame(0x00, 0x01, 80), 2, kVoiceOk, 160},
        {"codec never reset", VoiceFrame(0x00, 0x01, 80), 0, kVoiceBadCodec, 0},
        {"codec 3", VoiceFrame(0x00, 0x01, 80), 3, kVoiceBadCodec, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVoiceDecode dec;
        // codecType 0 skips Reset entirely. Codec 3 passes Reset yet fails in Decode.
        if (c.codecType) {
            EXPECT_EQ(kVoiceOk, dec.Reset(c.codecType));
        }
        // The 0x5A5A sentinel and 512 entries leave room past the largest valid 480 samples to
        // detect overruns.
        std::vector<int16_t> out(512, 0x5A5A);
        // Starting at -1 proves Decode stores a count even when it fails.
        int count = -1;
        EXPECT_EQ(c.code, dec.Decode(c.frame, out, count));
        EXPECT_EQ(c.samples, count);
        for (int i = 0; i < c.samples; ++i) {
            const uint8_t b = c.frame[4 + i];
            // Codec 2 means µ-law; every other codec that reaches this point is 1, A-law.
            ASSERT_EQ(c.codecType == 2 ? MuLawToLinear(b) : ALawToLinear(b), out[i]) << i;
        }
        EXPECT_EQ(0x5A5A, out[c.samples]);  // nothing written past the samples
    }
}

// The C entry points reject a null state, an empty frame, an empty output, a null count, and an
// output shorter than 2n samples.
TEST(Voice, MissingArgumentsAndSmallOutput) {
    VoiceDecState st;
    VOICE_DecReset(&st, kVoiceCodecG711A);
    const auto frame = VoiceFrame(0x00, 0x01, 80);
    std::vector<int16_t> out(512);
    int count = 7;
    EXPECT_EQ(kVoiceNoState, VOICE_DecodeFrame(nullptr, frame, out, &count));
    EXPECT_EQ(kVoiceNoState, VOICE_DecReset(nullptr, 1));
    EXPECT_EQ(kVoiceNoFrame, VOICE_DecodeFrame(&st, {}, out, &count));
    EXPECT_EQ(kVoiceNoOutput, VOICE_DecodeFrame(&st, frame, {}, &count));
    EXPECT_EQ(kVoiceNoOutput, VOICE_DecodeFrame(&st, frame, out, nullptr));
    EXPECT_EQ(kVoiceNoOutput, VOICE_DecodeFrame(&st, frame, std::span(out).first(159), &count));
    // count started at 7, so the rejected calls above set it to 0.
    EXPECT_EQ(0, count);
    EXPECT_EQ(kVoiceOk, VOICE_DecodeFrame(&st, frame, std::span(out).first(160), &count));
    EXPECT_EQ(160, count);
}

}  // namespace
}  // namespace lp
