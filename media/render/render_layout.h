// Geometry of the video wall: the k x k pane rectangles inside a window, and where a zoomed
// picture goes (the whole window, or a 16:9 band for wide pictures). Pure functions, no state.
#pragma once

#include "media/render/video_renderer.h"

#include <array>
#include <optional>

namespace lp {

using PaneRects = std::array<RenderRect, CVideoRenderer::kMaxPanes>;

// The grid side k for n = k * k with k = 1..8, or nothing for any other n.
std::optional<int> GridSide(int n);

// Rectangles of a k x k wall in a client area of w x h. k = 1: one pane inset by 1 pixel;
// k >= 2: cell (r, c) of size (w/k, h/k) gives (2 + c*cw, 2 + r*ch, c*cw + cw - 1, r*ch + ch - 1),
// i.e. 2 pixels in from the cell's corner and 3 pixels before the next cell. Panes beyond k*k
// are left as they are in `rects`. Returns false (rects untouched) when n is not such a square.
bool ComputePaneRects(int n, int w, int h, PaneRects& rects);

// The rectangle a zoomed picture of pic_w x pic_h fills in a whole window `whole`: the whole
// window, except for a picture wider than 1.4 : 1 with letterbox on and force_whole off, which
// fills a band of the full width and height W * 9 / 16 centred vertically.
RenderRect ZoomDestination(const RenderRect& whole, int pic_w, int pic_h, bool force_whole, bool letterbox);

// Intersection of two rectangles (empty when they do not overlap).
RenderRect Intersect(const RenderRect& a, const RenderRect& b);

}  // namespace lp
