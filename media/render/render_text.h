// Text over video: a bold sans-serif line drawn into an RGB32 image with FreeType, as the wall
// draws captions ("IP : 23 - H265") and labels ("监听"). Latin text comes from a bold face; any
// character that face lacks (the Chinese label) from a CJK face, made bold synthetically. Glyphs
// are rendered once and kept, so a caption costs only the blending of its pixels.
//
// Not thread-safe: the renderer uses one painter under its draw lock. When no font can be found
// the painter draws nothing (ok() is false) rather than failing the picture.
#pragma once

#include "media/render/video_renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

// The code points of a text that is UTF-8, or else GBK (the protocol's encoding). At most
// max_chars are returned; bytes that decode to nothing become U+FFFD.
std::vector<char32_t> DecodeDisplayText(std::string_view text, size_t max_chars = 256);

class TextPainter {
public:
    enum class Align { kLeft, kRight };

    // cell_height: ascender + descender in pixels (the way a window system sizes a font by height).
    explicit TextPainter(int cell_height = 18);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Fonts are opened on first use; false when no usable font exists on this machine.
    bool ok();
    // Files of the bold face and the CJK fallback in use (empty when none), for diagnostics.
    std::string primary_font_file();
    std::string fallback_font_file();

    // Draws one line of text top-aligned in `box`, left- or right-aligned, in `colour`
    // (0xFFRRGGBB), clipped to `box` and to `clip`. `image` is the top-left pixel of an image of
    // `stride` pixels a row that covers `clip` (image coordinates). Nothing is drawn outside `clip`.
    void Draw(std::string_view text, const RenderRect& box, Align align, uint32_t colour, uint32_t* image,
              int stride, const RenderRect& clip);

    // Width in pixels of the text's advance (what right alignment aligns).
    int Measure(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lp
