/*
 * Turns display text (UTF-8, or else GBK) into code points and draws it into an RGB32 image with
 * FreeType. The first ok() opens the fonts once: a bold Latin face and a CJK fallback, each taken
 * from fixed paths and then from fontconfig, and both sized to cell_height. GetGlyph renders each
 * code point once into a coverage mask and a halo one pixel wider on each side, and caches both.
 * Measure adds up the advances. Draw blends in two passes, every halo in the outline colour and
 * then every glyph, using coverage as alpha and clipping to both box and clip. Measure and Draw
 * call ok() first because GetGlyph reads primary.face without checking it.
 */
#include "media/render/render_text.h"

#include "media/render/render_layout.h"
#include "platform/gbk.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace lp {
namespace {

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are errors.
bool DecodeUtf8(std::string_view s, std::vector<char32_t>& out, size_t max_chars) {
    out.clear();
    size_t i = 0;
    // Decoding stops once max_chars code points are out, so bytes after the cap are never checked.
    while (i < s.size() && out.size() < max_chars) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0, min = 0;
        // The lead byte fixes the number of continuation bytes. A stray continuation byte
        // (0x80..0xBF) or 0xF8 and above as a lead byte fails.
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else return false;
        // The last continuation byte sits at i + extra, so it must be below s.size().
        if (extra > 0 && i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = s[i + k];
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Example: C3 A9 gives cp (0x03 << 6) | 0x29 = 0xE9, not below min 0x80, so it is kept.
        // The overlong C0 80 gives 0, below 0x80, so it fails.
        if (extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

struct Glyph {
    int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
    int width = 0, rows = 0;
    int advance = 0;  // 26.6
    std::vector<uint8_t> coverage;
    // The coverage grown by one pixel each way ((width + 2) x (rows + 2), one pixel left of and above it):
    // the dark outline that keeps a caption readable over any picture.
    std::vector<uint8_t> halo;
};

// Dark and opaque where the glyph's own pixels are not drawn over it.
constexpr uint32_t kOutlineColour = 0xFF000000;

// Grows the coverage by one pixel each way, keeping the largest value under each 3x3
// neighbourhood. Halo cell (y+dy, x+dx) is glyph pixel (y+dy-1, x+dx-1), because the halo starts
// one pixel left and one above. A 1x1 glyph of coverage 200 gives a 3x3 halo of 200 everywhere.
void MakeHalo(Glyph& g) {
    const int hw = g.width + 2, hh = g.rows + 2;
    g.halo.assign(size_t(hw) * hh, 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            const uint8_t c = g.coverage[size_t(y) * g.width + x];
            if (!c) continue;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    uint8_t& h = g.halo[size_t(y + dy) * hw + (x + dx)];
                    h = std::max(h, c);
                }
        }
}

// Bold sans faces with Latin glyphs, best first; then faces with Chinese glyphs.
constexpr const char* kBoldPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
};
constexpr const char* kCjkPaths[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};

// Asks fontconfig for the best file matching `pattern` (e.g. "sans-serif:bold").
std::string FontconfigMatch(const char* pattern) {
    // Returns an empty string when parsing or matching fails; OpenFace rejects an empty name.
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return file;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<char*>(f);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

}  // namespace

std::vector<char32_t> DecodeDisplayText(std::string_view text, size_t max_chars) {
    std::vector<char32_t> cps;
    if (DecodeUtf8(text, cps, max_chars)) return cps;
    // Not UTF-8: the protocol's and the text table's GBK. The converter never fails; cap its input.
    const std::string utf8 = GbkToUtf8(text.substr(0, std::min(text.size(), max_chars * 2)));
    // If the converted text still does not decode, the result is empty.
    if (!DecodeUtf8(utf8, cps, max_chars)) cps.clear();
    return cps;
}

struct TextPainter::Impl {
    struct Face {
        FT_Face face = nullptr;
        bool synth_bold = false;
        std::string file;
    };
    int cell_height;
    // Open runs its search only once; a failure to find fonts is not retried.
    bool tried = false;
    FT_Library lib = nullptr;
    Face primary, fallback;
    int ascender = 0;  // pixels above the baseline of the primary face
    std::unordered_map<char32_t, Glyph> cache;

    explicit Impl(int h) : cell_height(h) {}
    ~Impl() {
        if (primary.face) FT_Done_Face(primary.face);
        if (fallback.face) FT_Done_Face(fallback.face);
        if (lib) FT_Done_FreeType(lib);
    }

    bool OpenFace(const std::string& file, Face& out) {
        if (file.empty() || !std::filesystem::exists(file)) return false;
        FT_Face f = nullptr;
        if (FT_New_Face(lib, file.c_str(), 0, &f) != 0) return false;
        // Only outline faces are taken, since they are sized by the request below and emboldened
        // as outlines.
        if (!FT_IS_SCALABLE(f)) {
            FT_Done_Face(f);
            return false;
        }
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // REAL_DIM sizes the face so its ascender plus descender equals the height given in 26.6
        // units: cell_height pixels.
        req.height = FT_Long{cell_height} * 64;
        if (FT_Request_Size(f, &req) != 0) {
            FT_Done_Face(f);
            return false;
        }
        out.face = f;
        // A face without the bold style flag gets emboldened glyph by glyph.
        out.synth_bold = !(f->style_flags & FT_STYLE_FLAG_BOLD);
        out.file = file;
        return true;
    }

    bool Open() {
        if (tried) return primary.face != nullptr;
        tried = true;
        if (FT_Init_FreeType(&lib) != 0) {
            lib = nullptr;
            return false;
        }
        for (const char* p : kBoldPaths)
            if (OpenFace(p, primary)) break;
        if (!primary.face) OpenFace(FontconfigMatch("sans-serif:bold"), primary);
        for (const char* p : kCjkPaths)
            if (OpenFace(p, fallback)) break;
        if (!fallback.face) OpenFace(FontconfigMatch("sans-serif:lang=zh-cn"), fallback);
        // With only a CJK face found, it serves as the primary face and there is no fallback.
        if (!primary.face && fallback.face) std::swap(primary, fallback);
        // The 26.6 ascender is rounded up: 1010 gives (1010 + 63) >> 6 = 16 pixels.
        if (primary.face) ascender = int((primary.face->size->metrics.ascender + 63) >> 6);
        return primary.face != nullptr;
    }

    const Glyph& GetGlyph(char32_t cp) {
        auto it = cache.find(cp);
        if (it != cache.end()) return it->second;
        Glyph g;
        Face* face = &primary;
        FT_UInt index = FT_Get_Char_Index(primary.face, cp);
        // Index 0 means the face lacks the character. Only then is the fallback asked; if it lacks
        // it too, glyph 0 of the primary face is drawn.
        if (index == 0 && fallback.face) {
            if (FT_UInt fi = FT_Get_Char_Index(fallback.face, cp)) {
                face = &fallback;
                index = fi;
            }
        }
        FT_Face f = face->face;
        // NO_BITMAP forces the outline, so emboldening and anti-aliased rendering apply to it.
        if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            if (face->synth_bold) FT_GlyphSlot_Embolden(f->glyph);
            if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& bm = f->glyph->bitmap;
                g.left = f->glyph->bitmap_left;
                g.top = f->glyph->bitmap_top;
                // The advance stays in 26.6 units and includes any widening by emboldening.
                g.advance = int(f->glyph->advance.x);
                // Only grayscale bitmaps are kept. Otherwise the glyph keeps its advance but no
                // coverage, and Draw skips it the way it skips a space.
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
                    g.width = int(bm.width);
                    g.rows = int(bm.rows);
                    g.coverage.resize(size_t(g.width) * g.rows);
                    for (int y = 0; y < g.rows; ++y) {
                        // pitch may exceed width, so each row is copied on its own.
                        const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
                        std::copy(src, src + g.width, g.coverage.begin() + ptrdiff_t(y) * g.width);
                    }
                    MakeHalo(g);
                }
            }
        }
        // The cache is bounded by what a caption can hold; a flood of distinct characters resets it.
        if (cache.size() > 4096) cache.clear();
        // A glyph whose load or render failed is cached too, as zeros, so it is not tried again.
        return cache.emplace(cp, std::move(g)).first->second;
    }

    int Measure(const std::vector<char32_t>& cps) {
        int64_t pen = 0;
        for (char32_t cp : cps) pen += GetGlyph(cp).advance;
        // Advances are added in 26.6 and truncated once at the end: two of 600 give 1200 >> 6 = 18
        // pixels.
        return int(pen >> 6);
    }
};

TextPainter::TextPainter(int cell_height) : impl_(std::make_unique<Impl>(cell_height)) {}
TextPainter::~TextPainter() = default;

// Calls Open every time; after the first call it only reports whether a primary face exists.
bool TextPainter::ok() { return impl_->Open(); }
std::string TextPainter::primary_font_file() { return ok() ? impl_->primary.file : std::string(); }
std::string TextPainter::fallback_font_file() { return ok() ? impl_->fallback.file : std::string(); }

int TextPainter::Measure(std::string_view text) {
    if (!ok()) return 0;
    return impl_->Measure(DecodeDisplayText(text));
}

namespace {
// Blends each channel with rounding and forces alpha to opaque. Example: 255 over 0 at a = 128
// gives (32640 + 127) / 255 = 128.
inline uint32_t Blend(uint32_t dst, uint32_t colour, unsigned a) {
    if (a == 255) return colour;
    const unsigned na = 255 - a;
    auto ch = [&](int shift) {
        const unsigned d = (dst >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
        return ((c * a + d * na + 127) / 255) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}
}  // namespace

void TextPainter::Draw(std::string_view text, const RenderRect& box, Align align, uint32_t colour, uint32_t* image,
                       int stride, const RenderRect& clip) {
    if (text.empty() || !image || !ok()) return;
    const RenderRect area = Intersect(box, clip);
    if (area.empty()) return;
    const std::vector<char32_t> cps = DecodeDisplayText(text);
    // The pen is kept in 26.6 so fractional advances add up without drift. Right alignment starts
    // it at box.right minus the measured width.
    int64_t pen = int64_t{box.left} * 64;
    if (align == Align::kRight) pen = int64_t{box.right} * 64 - int64_t{impl_->Measure(cps)} * 64;
    const int baseline = box.top + impl_->ascender;
    // The outlines of every glyph first, then the glyphs, so no outline covers a neighbour's stroke.
    for (const bool outline : {true, false}) {
        // Each pass starts again at the same pen, so halos and glyphs line up.
        int64_t at = pen;
        for (char32_t cp : cps) {
            const Glyph& g = impl_->GetGlyph(cp);
            // The halo is one pixel larger on every side, so it starts one pixel up and left and
            // is two pixels wider.
            const int grow = outline ? 1 : 0;
            const int gx = int(at >> 6) + g.left - grow, gy = baseline - g.top - grow;
            const int gw = g.width + 2 * grow;
            at += g.advance;
            if (gx >= area.right) {
                // Left-aligned text stops at the first glyph past the area's right edge;
                // right-aligned text goes on to the next glyph.
                if (align == Align::kLeft) break;
                continue;
            }
            const std::vector<uint8_t>& cover = outline ? g.halo : g.coverage;
            if (cover.empty()) continue;  // a space
            // Clipping is by intersection with the area, so glyphs partly left of or above it are
            // drawn in part.
            const RenderRect gr = Intersect({gx, gy, gx + gw, gy + g.rows + 2 * grow}, area);
            for (int y = gr.top; y < gr.bottom; ++y) {
                // The coverage pointer starts at the clipped rectangle's offset inside the glyph's
                // or halo's own mask.
                const uint8_t* cov = cover.data() + size_t(y - gy) * gw + (gr.left - gx);
                uint32_t* px = image + ptrdiff_t(y) * stride + gr.left;
                for (int x = gr.left; x < gr.right; ++x, ++cov, ++px)
                    if (*cov) *px = Blend(*px, outline ? kOutlineColour : colour, *cov);
            }
        }
    }
}

}  // namespace lp
