/*
 * Computes the video wall's geometry with integer arithmetic on RenderRect: square grid sides,
 * pane rectangles, the zoom target, and Intersect to clip that target to the window.
 */
#include "media/render/render_layout.h"

#include <algorithm>

namespace lp {

std::optional<int> GridSide(int n) {
    for (int k = 1; k <= 8; ++k)
        if (k * k == n) return k;
    return std::nullopt;
}

bool ComputePaneRects(int n, int w, int h, PaneRects& rects) {
    auto k = GridSide(n);
    if (!k) return false;
    if (*k == 1) {
        rects[0] = {1, 1, w - 1, h - 1};
        return true;
    }
    // Example: w = 800, h = 600, k = 2 gives cells of 400 x 300; cell (1, 1) becomes {402, 302,
    // 799, 599}.
    const int cw = w / *k, ch = h / *k;
    for (int r = 0; r < *k; ++r)
        for (int c = 0; c < *k; ++c)
            rects[r * *k + c] = {2 + c * cw, 2 + r * ch, 2 + c * cw + cw - 3, 2 + r * ch + ch - 3};
    return true;
}

RenderRect ZoomDestination(const RenderRect& whole, int pic_w, int pic_h, bool force_whole, bool letterbox) {
    // 64-bit: a hostile picture size must not overflow the ratio test.
    const bool wide = pic_h > 0 && int64_t{pic_w} * 10 / pic_h > 14;
    if (force_whole || !letterbox || !wide) return whole;
    const int w = whole.width(), h = whole.height();
    const int band = w * 9 / 16;
    // Example: a 1000 x 800 window gives a band of 562 rows starting 119 rows down.
    const int top = (h - band) / 2;
    // A window taller than 16:9 wide keeps the band inside it.
    return Intersect(whole, {whole.left, whole.top + top, whole.right, whole.top + top + band});
}

RenderRect Intersect(const RenderRect& a, const RenderRect& b) {
    RenderRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Non-overlapping inputs give a default RenderRect rather than inverted edges.
    if (r.empty()) return {};
    return r;
}

}  // namespace lp
