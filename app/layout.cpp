/*
 * Computes where the main window opens and, on large-screen widths, where its wall, device list
 * and buttons go. PlanMainWindow turns the screen into device pixels to choose between filling the
 * free area and centring a fallback size, then hands the resulting client size to
 * ComputeLargeLayout. That function sizes the wall from the client height at 4:3, gives the device
 * list the rest of the width down to the button block, and places two columns of five buttons
 * under the list.
 */
#include "app/layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lp {

namespace {
constexpr int kListGapX = 3;
constexpr int kListGapY = 2;
constexpr int kListRightMargin = 6;
constexpr int kFirstButtonGap = 10;
constexpr int kButtonSpacing = 6;
constexpr int kColumnGap = 50;
constexpr int kMinColumnGap = 20;  // two columns never closer than this
constexpr int kButtonRows = 6;     // the five of each column and the alarm-voice pair under them
constexpr int kBottomMargin = 8;   // below the last row, so its lower border shows

// Left inset of the first button column from the list's left edge, per screen width; any other
// width starts the column at the list's edge.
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
    // Example: a client height of 1000 gives right = 1333 (integer division) and bottom = 1000;
    // the left and top of the given surface are kept.
    out.video_surface.right = b * 4 / 3;
    out.video_surface.bottom = b;

    Rect& list = out.device_list;
    list.left = out.video_surface.right + kListGapX;
    list.top = out.video_surface.top + kListGapY;
    list.right = client.width - kListRightMargin;
    // Leaves room for six button rows under the list. With 25-pixel buttons: 10 + 6*25 + 5*6 + 8 =
    // 198 pixels above the client's bottom.
    list.bottom = b - (kFirstButtonGap + kButtonRows * button.height + (kButtonRows - 1) * kButtonSpacing + kBottomMargin);

    out.button = button;
    int x1 = list.left + FirstColumnMargin(screen_w);
    int gap = kColumnGap + (screen_w == 1440 ? 15 : 0);
    // Example of the narrow case: a list 300 wide and 120-wide buttons give gap = max(20, 60/3) =
    // 20, width = min(120, 140) = 120 and x1 = list.left + (300 - 240 - 20)/2 = list.left + 20.
    if (x1 + 2 * button.width + gap > list.right) {
        // A narrow list (1440 wide, scaling, a wide frame): both columns centred under the list,
        // apart by a third of the room left, and narrower buttons where even that is not there.
        gap = std::max(kMinColumnGap, (list.width() - 2 * button.width) / 3);
        out.button.width = std::min(button.width, std::max(1, (list.width() - gap) / 2));
        x1 = list.left + std::max(0, (list.width() - 2 * out.button.width - gap) / 2);
    }
    const int x2 = x1 + out.button.width + gap;
    for (std::size_t row = 0; row < kLayoutFirstColumn.size(); ++row) {
        // Rows step by the unchanged button height, because only the width is ever narrowed.
        const int y = list.bottom + kFirstButtonGap + static_cast<int>(row) * (button.height + kButtonSpacing);
        out.buttons[row] = {kLayoutFirstColumn[row], {x1, y}};
        out.buttons[row + kLayoutFirstColumn.size()] = {kLayoutSecondColumn[row], {x2, y}};
    }
    return out;
}

Size DeviceSize(const ScreenGeometry& s) {
    // A scale of zero or below counts as 1, so the device size never collapses to zero.
    const double k = s.scale > 0 ? s.scale : 1.0;
    return {static_cast<int>(std::lround(s.screen.width() * k)), static_cast<int>(std::lround(s.screen.height() * k))};
}

WindowPlan PlanMainWindow(const ScreenGeometry& screen, FrameMargins frame, Size fallback, Rect video_surface,
                          Size button) {
    const Size device = DeviceSize(screen);
    const Size room{std::max(0, screen.available.width() - frame.left - frame.right),
                    std::max(0, screen.available.height() - frame.top - frame.bottom)};
    WindowPlan plan;
    // The choice uses device pixels, so a 1280 x 720 logical screen at scale 1.5 counts as 1920 x
    // 1080 and still fills.
    plan.fill = IsFixedScreen(device.width, device.height) || IsLargeScreenWidth(device.width);
    if (plan.fill) {
        plan.frame_origin = {screen.available.left, screen.available.top};
        plan.client = room;
    } else {
        // Because the client is cut to the room, the centring offsets below are never negative.
        plan.client = {std::min(fallback.width, room.width), std::min(fallback.height, room.height)};
        plan.frame_origin = {screen.available.left + (room.width - plan.client.width) / 2,
                             screen.available.top + (room.height - plan.client.height) / 2};
    }
    plan.large = ComputeLargeLayout(device.width, plan.client, video_surface, button);
    return plan;
}

}  // namespace lp
