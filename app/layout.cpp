#include "app/layout.h"

#include <algorithm>
#include <cmath>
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

bool IsLargeScreenWidth(int w) { return w == 1920 || w == 1600 || w == 1440; }

LargeLayout ComputeLargeLayout(int screen_w, Size client, Rect video_surface, Size button) {
    LargeLayout out;
    out.video_surface = video_surface;
    if (!IsLargeScreenWidth(screen_w)) return out;
    out.applies = true;

    const int b = client.height;  // the wall is as high as the client area
    out.video_surface.right = b * 4 / 3;
    out.video_surface.bottom = b;

    Rect& list = out.device_list;
    list.left = out.video_surface.right + kListGapX;
    list.top = out.video_surface.top + kListGapY;
    list.right = client.width - kListRightMargin;
    list.bottom = b - kListBottomReserve;

    int x1 = list.left + FirstColumnMargin(screen_w);
    int x2 = x1 + button.width + kColumnGap + (screen_w == 1440 ? 15 : 0);
    if (x2 + button.width > list.right) {
        // Narrow client area (scaling, a wide frame): keep both columns under the list.
        x2 = std::max(list.left, list.right - button.width);
        x1 = std::max(list.left, std::min(x1, x2 - button.width - kButtonSpacing));
    }
    for (std::size_t row = 0; row < kLayoutFirstColumn.size(); ++row) {
        const int y = list.bottom + kFirstButtonGap + static_cast<int>(row) * (button.height + kButtonSpacing);
        out.buttons[row] = {kLayoutFirstColumn[row], {x1, y}};
        out.buttons[row + kLayoutFirstColumn.size()] = {kLayoutSecondColumn[row], {x2, y}};
    }
    return out;
}

Size DeviceSize(const ScreenGeometry& s) {
    const double k = s.scale > 0 ? s.scale : 1.0;
    return {static_cast<int>(std::lround(s.screen.width() * k)), static_cast<int>(std::lround(s.screen.height() * k))};
}

WindowPlan PlanMainWindow(const ScreenGeometry& screen, FrameMargins frame, Size fallback, Rect video_surface,
                          Size button) {
    const Size device = DeviceSize(screen);
    const Size room{std::max(0, screen.available.width() - frame.left - frame.right),
                    std::max(0, screen.available.height() - frame.top - frame.bottom)};
    WindowPlan plan;
    plan.fill = IsFixedScreen(device.width, device.height) || IsLargeScreenWidth(device.width);
    if (plan.fill) {
        plan.frame_origin = {screen.available.left, screen.available.top};
        plan.client = room;
    } else {
        plan.client = {std::min(fallback.width, room.width), std::min(fallback.height, room.height)};
    }
    plan.large = ComputeLargeLayout(device.width, plan.client, video_surface, button);
    return plan;
}

}  // namespace lp
