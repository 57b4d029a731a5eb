// Captions and labels over the picture (colours, places, Chinese text in UTF-8 and GBK), and the
// PNG snapshots read back with zlib.
#include "media/render/render_text.h"
#include "media/render/video_renderer.h"

#include "render_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <iterator>

namespace lp {
namespace {

using test::Image;
using test::IsGreen;
using test::IsRed;
using test::SolidYuy2;

// Any channel brighter than the black picture's antialiasing noise.
bool Lit(uint32_t p) { return ((p >> 16) & 0xFF) > 32 || ((p >> 8) & 0xFF) > 32 || (p & 0xFF) > 32; }

const char kListenUtf8[] = "\xE7\x9B\x91\xE5\x90\xAC";  // 监听
const char kListenGbk[] = "\xBC\xE0\xCC\xFD";

class render_text : public ::testing::Test {
protected:
    void SetUp() override {
        TextPainter probe;
        if (!probe.ok()) GTEST_SKIP() << "no font on this machine";
        r.SetZoomPause(std::chrono::milliseconds(0));
        r.SetLayout(1);
        r.SetPaneSize(64, 48, 0);
        ASSERT_EQ(r.CreateSurfaces(), 0);
    }
    // Draws a black picture with the texts and returns the pane-relative image.
    Image Draw(bool highlight, const char* caption, const char* label) {
        r.DrawPicture(dark.data(), 0, highlight, caption, label, false);
        return Image(r);
    }
    CVideoRenderer r{nullptr, 402, 302};  // pane 0 = (1, 1, 401, 301): 400 x 300
    std::vector<uint8_t> dark = SolidYuy2(64, 48, 16, 128, 128);
    // Caption and label boxes in image coordinates (pane origin 1, 1).
    const RenderRect caption_box{1 + 1, 1 + 2, 1 + 300, 1 + 50};
    const RenderRect label_box{1 + 350, 1 + 270, 1 + 390, 1 + 295};
};

TEST_F(render_text, CaptionAndLabelInTheirBoxesAndColours) {
    const Image normal = Draw(false, "IP : 23 - H265", kListenUtf8);
    const RenderRect pane = r.PaneRect(0);
    EXPECT_GT(normal.Count(caption_box, IsGreen), 40);
    EXPECT_GT(normal.Count(label_box, IsGreen), 40);
    // Coloured pixels only inside the two boxes.
    const int all = normal.Count(pane, Lit);
    const int boxed = normal.Count(caption_box, Lit) + normal.Count(label_box, Lit);
    EXPECT_EQ(all, boxed);
    // Text starts at the box's left and top edges, and the label ends at its box's right edge.
    EXPECT_GT(normal.Count({caption_box.left, caption_box.top, caption_box.left + 4, caption_box.bottom}, IsGreen), 0);
    EXPECT_GT(normal.Count({label_box.right - 6, label_box.top, label_box.right, label_box.bottom}, IsGreen), 0);
    EXPECT_EQ(normal.Count({label_box.left, label_box.top, label_box.left + 3, label_box.bottom}, IsGreen), 0);

    const Image high = Draw(true, "IP : 23 - H265", kListenUtf8);
    EXPECT_EQ(high.Count(pane, IsGreen), 0);
    EXPECT_EQ(high.Count(caption_box, IsRed), normal.Count(caption_box, IsGreen));
    EXPECT_GT(high.Count(label_box, IsRed), 40);

    // No label: nothing in its box; the same label in GBK looks the same.
    EXPECT_EQ(Draw(false, "IP : 23 - H265", nullptr).Count(label_box, IsGreen), 0);
    EXPECT_EQ(Draw(false, "IP : 23 - H265", kListenGbk).px, normal.px);
    // An empty caption draws nothing.
    EXPECT_EQ(Draw(false, "", nullptr).Count(pane, IsGreen), 0);
}

TEST_F(render_text, CaptionsKeepTheirColourWithADarkOutline) {
    // Over a light green-yellow picture (a test chart's bars) the green caption is edged in dark:
    // the dark pixels hug the glyphs (each within one pixel of a caption pixel) and there are
    // plenty of them; the glyphs keep their colour, and nothing dark lies outside the text.
    const std::vector<uint8_t> light = SolidYuy2(64, 48, 200, 60, 110);
    r.DrawPicture(light.data(), 0, false, "IP : 31 - 704 x 576 - H264 - G711A", kListenUtf8, false);
    const Image img(r);
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; };
    const RenderRect pane = r.PaneRect(0);
    const int glyphs = img.Count(caption_box, IsGreen);
    const int edge = img.Count(caption_box, dark);
    ASSERT_GT(glyphs, 100);
    EXPECT_GT(edge, glyphs / 2);
    EXPECT_GT(img.Count(label_box, dark), 20);
    EXPECT_EQ(img.Count(pane, dark), edge + img.Count(label_box, dark));
    auto near_glyph = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (IsGreen(img.at(x + dx, y + dy))) return true;
        return false;
    };
    int stray = 0;
    for (int y = caption_box.top; y < caption_box.bottom; ++y)
        for (int x = caption_box.left; x < caption_box.right; ++x)
            if (dark(img.at(x, y)) && !near_glyph(x, y)) ++stray;
    EXPECT_EQ(stray, 0);
    // The glyphs themselves look as they do over a black picture.
    const int on_black = Draw(false, "IP : 31 - 704 x 576 - H264 - G711A", kListenUtf8).Count(caption_box, IsGreen);
    EXPECT_NEAR(glyphs, on_black, on_black / 20);
}

TEST_F(render_text, EachTextIsOneDrawingInItsPlace) {
    // The texts over a picture are exactly one drawing of each, where it belongs: a caption drawn
    // twice, or an outline pass drawn off its glyphs, changes the blended edge pixels. Checked
    // after repeated pictures, after a layout change (the pane is drawn again from its kept
    // picture) and zoomed.
    const std::vector<uint8_t> light = SolidYuy2(64, 48, 200, 60, 110);
    const char* caption = "IP : 66 - 1280 x 720 - H264 - G711A";
    // The picture without texts, and a painter of our own drawing each text once over it.
    auto single = [&](const RenderRect& dest) {
        r.DrawPicture(light.data(), 0, false, nullptr, nullptr, false);
        Image img(r);
        TextPainter once(18);
        const int dw = dest.width(), dh = dest.height();
        once.Draw(caption, {dest.left + 1, dest.top + 2, dest.left + 300, dest.top + 50}, TextPainter::Align::kLeft,
                  CVideoRenderer::kNormalColour, img.px.data(), img.w, dest);
        once.Draw(kListenUtf8, {dest.left + dw - 50, dest.top + dh - 30, dest.left + dw - 10, dest.top + dh - 5},
                  TextPainter::Align::kRight, CVideoRenderer::kNormalColour, img.px.data(), img.w, dest);
        return img.px;
    };
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    };

    const std::vector<uint32_t> wall = single(r.PaneRect(0));
    for (int i = 0; i < 3; ++i) r.DrawPicture(light.data(), 0, false, caption, kListenUtf8, false);
    EXPECT_EQ(differing(Image(r).px, wall), 0);
    r.SetLayout(1);
    EXPECT_EQ(differing(Image(r).px, wall), 0) << "after a layout change";

    r.ToggleZoom(0);
    const std::vector<uint32_t> zoomed = single(r.WholeRect());
    r.DrawPicture(light.data(), 0, false, caption, kListenUtf8, false);
    r.DrawPicture(light.data(), 0, false, caption, kListenUtf8, false);
    EXPECT_EQ(differing(Image(r).px, zoomed), 0) << "zoomed";
}

TEST_F(render_text, LongAndBrokenTextStaysInItsBox) {
    const std::string long_caption(600, 'W');
    const std::string junk = "\xFF\xFE\x80\x81\xC0\xAF" + std::string(200, '\x81');
    const Image img = Draw(false, long_caption.c_str(), junk.c_str());
    const RenderRect pane = r.PaneRect(0);
    EXPECT_EQ(img.Count(pane, Lit), img.Count(caption_box, Lit) + img.Count(label_box, Lit));
    EXPECT_GT(img.Count({caption_box.right - 20, caption_box.top, caption_box.right, caption_box.bottom}, IsGreen), 0);
}

TEST(render_text_decode, Utf8OrGbk) {
    EXPECT_EQ(DecodeDisplayText("IP : 23"), (std::vector<char32_t>{'I', 'P', ' ', ':', ' ', '2', '3'}));
    EXPECT_EQ(DecodeDisplayText(kListenUtf8), (std::vector<char32_t>{0x76D1, 0x542C}));
    EXPECT_EQ(DecodeDisplayText(kListenGbk), (std::vector<char32_t>{0x76D1, 0x542C}));
    // A UTF-8 surrogate is no UTF-8: read as GBK, one pair and one stray byte.
    EXPECT_EQ(DecodeDisplayText("\xED\xA0\x80").size(), 2u);
    EXPECT_EQ(DecodeDisplayText(std::string(1000, 'a'), 256).size(), 256u);
    EXPECT_TRUE(DecodeDisplayText("").empty());
}

// Reads an RGB PNG as written by the renderer: chunks, CRCs, one IDAT, filter 0 rows.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& px) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 8 || std::memcmp(f.data(), "\x89PNG\r\n\x1A\n", 8) != 0) return false;
    auto be32 = [&](size_t o) { return uint32_t(f[o]) << 24 | uint32_t(f[o + 1]) << 16 | f[o + 2] << 8 | f[o + 3]; };
    std::vector<uint8_t> idat;
    for (size_t o = 8; o + 12 <= f.size();) {
        const uint32_t len = be32(o);
        if (o + 12 + len > f.size()) return false;
        const std::string type(f.begin() + o + 4, f.begin() + o + 8);
        if (crc32(crc32(0, nullptr, 0), f.data() + o + 4, len + 4) != be32(o + 8 + len)) return false;
        if (type == "IHDR") {
            w = int(be32(o + 8));
            h = int(be32(o + 12));
            if (f[o + 16] != 8 || f[o + 17] != 2) return false;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), f.begin() + o + 8, f.begin() + o + 8 + len);
        }
        o += 12 + len;
    }
    std::vector<uint8_t> raw(size_t(w * 3 + 1) * h);
    uLongf rlen = raw.size();
    if (uncompress(raw.data(), &rlen, idat.data(), idat.size()) != Z_OK || rlen != raw.size()) return false;
    px.clear();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = raw.data() + size_t(w * 3 + 1) * y;
        if (row[0] != 0) return false;
        for (int x = 0; x < w; ++x)
            px.push_back(0xFF000000u | uint32_t(row[1 + 3 * x]) << 16 | uint32_t(row[2 + 3 * x]) << 8 | row[3 + 3 * x]);
    }
    return true;
}

TEST(render_png, WholeImageAndOnePaneReadBack) {
    CVideoRenderer r(nullptr, 160, 120);
    test::Prepare(r, 4, 32, 24);
    const auto pic = SolidYuy2(32, 24, 145, 54, 34);
    r.DrawPicture(pic.data(), 2, false, "7", nullptr, false);
    const auto dir = std::filesystem::temp_directory_path() / ("lp-render-png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(r.SavePng((dir / "all.png").string()));
    ASSERT_TRUE(ReadPng((dir / "all.png").string(), w, h, px));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(px, Image(r).px);

    ASSERT_TRUE(r.SavePng((dir / "pane.png").string(), 2));
    ASSERT_TRUE(ReadPng((dir / "pane.png").string(), w, h, px));
    const RenderRect pr = r.PaneRect(2);
    EXPECT_EQ(w, pr.width());
    EXPECT_EQ(h, pr.height());
    EXPECT_EQ(px[0], Image(r).at(pr.left, pr.top));
    EXPECT_TRUE(test::Near(px.back(), test::ExpectedRgb(145, 54, 34), 4));

    EXPECT_FALSE(r.SavePng((dir / "x.png").string(), 64));
    EXPECT_FALSE(r.SavePng((dir / "x.png").string(), -2));
    EXPECT_FALSE(r.SavePng((dir / "no-such-dir" / "x.png").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lp
