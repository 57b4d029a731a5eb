#include "app/layout.h"

#include <cstddef>

namespace lp {

namespace {
constexpr int kListGapX = 3;
constexpr int kListGapY = 2;
constexpr int kListRightMargin = 6;
constexpr int kListBottomReserve = 220;  // room for the two button columns below the list
constexpr int kFirstButtonGap = 10;
constexpr int kButtonSpacing = 6;
constexpr int kColumnGap = 50;

int FirstColumnMargin(int w) {
    switch (w) {
        case 1920: return 120;
        case 1600: return 70;
        case 1440: return 10;
        default: return 0;
    }
}
}  // namespace

bool IsFixedScreen(int w, int h) {
    return (w == 1920 && h == 1080) || (w == 1600 && h == 900) || (w == 1440 && h == 900);
}

Rect FixedScreenWindowRect(int screen_w, int screen_h, int taskbar_h) {
    return Rect{0, 0, screen_w, screen_h - taskbar_h};
}

bool IsLargeScreenWidth(int w) { return w == 1920 || w == 1600 || w == 1440; }

LargeLayout ComputeLargeLayout(int screen_w, int screen_h, int taskbar_h, Rect video_surface, Size button) {
    LargeLayout out;
    out.video_surface = video_surface;
    if (!IsLargeScreenWidth(screen_w)) return out;
    out.applies = true;

    const int b = screen_h - taskbar_h;  // usable height above the taskbar
    out.video_surface.right = b * 4 / 3;  // a 4:3 wall filling the height
    out.video_surface.bottom = b;

    Rect& list = out.device_list;
    list.left = out.video_surface.right + kListGapX;
    list.top = out.video_surface.top + kListGapY;
    list.right = screen_w - kListRightMargin;
    list.bottom = b - kListBottomReserve;

    const int x1 = list.left + FirstColumnMargin(screen_w);
    const int x2 = x1 + button.width + kColumnGap + (screen_w == 1440 ? 15 : 0);
    for (std::size_t row = 0; row < kLayoutFirstColumn.size(); ++row) {
        const int y = list.bottom + kFirstButtonGap + static_cast<int>(row) * (button.height + kButtonSpacing);
        out.buttons[row] = {kLayoutFirstColumn[row], {x1, y}};
        out.buttons[row + kLayoutFirstColumn.size()] = {kLayoutSecondColumn[row], {x2, y}};
    }
    return out;
}

}  // namespace lp
