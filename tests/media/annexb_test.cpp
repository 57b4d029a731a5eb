/*
 * Tests Annex B start-code search and the cutting of a byte stream into access units.
 * FindStartCode gives the offset of the next 00 00 01 at or after a position, or the length when
 * there is none. Cut drains an AccessUnitCutter until it hands back an empty span. The camera
 * clips must split into contiguous units covering every byte, and bytes without a start code must
 * stay one unit.
 */
#include "media/codec/annexb.h"
#include "media_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace lp {
namespace {

std::vector<std::span<const uint8_t>> Cut(std::span<const uint8_t> data, VideoCodec c) {
    std::vector<std::span<const uint8_t>> units;
    AccessUnitCutter cutter(data, c);
    for (auto au = cutter.Next(); !au.empty(); au = cutter.Next()) units.push_back(au);
    return units;
}

TEST(MediaAnnexB, FindStartCode) {
    const std::vector<uint8_t> d = {7, 0, 0, 1, 9, 0, 0, 0, 1, 0, 0, 2, 0, 0};
    EXPECT_EQ(1u, FindStartCode(d, 0));
    // Six, not 5: in the run 0 0 0 1 at 5..8 the offset of its final 00 00 01 is returned; from 7
    // neither 0 0 2 nor the trailing 0 0 counts, so the size, 14, comes back.
    EXPECT_EQ(6u, FindStartCode(d, 2));
    EXPECT_EQ(d.size(), FindStartCode(d, 7));
    EXPECT_EQ(0u, FindStartCode(std::vector<uint8_t>{}, 0));
}

TEST(MediaAnnexB, CameraClipsCutIntoOnePictureEachCoveringEveryByte) {
    struct Case { const char* clip; VideoCodec codec; } cases[] = {
        {"cam_704x576.h264", VideoCodec::H264}, {"cam_704x576.h265", VideoCodec::H265}};
    for (auto c : cases) {
        SCOPED_TRACE(c.clip);
        const auto data = test::ReadFile(test::Fixture(c.clip));
        ASSERT_FALSE(data.empty());
        const auto units = Cut(data, c.codec);
        EXPECT_EQ(40u, units.size());  // the clips hold 40 pictures
        const uint8_t* expect = data.data();
        for (auto u : units) {
            // Each unit must start where the one before ended, so no byte is dropped or repeated.
            EXPECT_EQ(expect, u.data());
            expect = u.data() + u.size();
        }
        EXPECT_EQ(data.data() + data.size(), expect);
    }
}

TEST(MediaAnnexB, RunWithoutStartCodeIsOneUnit) {
    const std::vector<uint8_t> junk = {1, 2, 3, 0, 0, 2, 0xFF};
    const auto units = Cut(junk, VideoCodec::H264);
    ASSERT_EQ(1u, units.size());
    EXPECT_EQ(junk.size(), units[0].size());
    EXPECT_TRUE(Cut({}, VideoCodec::H265).empty());
}

}  // namespace
}  // namespace lp
