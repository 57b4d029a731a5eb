// Start-up geometry of the main window on the station's usual screens, as plain arithmetic so the
// Qt window only moves controls. All rectangles are in screen coordinates, right/bottom exclusive
// in the Windows manner (right = left + width).
#pragma once

#include <array>

namespace lp {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Screens on which the main window is moved to (0, 0) and sized to the screen minus the taskbar.
bool IsFixedScreen(int w, int h);
Rect FixedScreenWindowRect(int screen_w, int screen_h, int taskbar_h);

// Screen widths that get the large-screen layout, whatever the height.
bool IsLargeScreenWidth(int w);

// Control ids of the main window's buttons that the large-screen layout moves.
inline constexpr std::array<int, 5> kLayoutFirstColumn = {1002, 1079, 1078, 1010, 5};
inline constexpr std::array<int, 5> kLayoutSecondColumn = {1081, 1083, 7617, 7620, 1077};

struct ButtonPlacement {
    int id = 0;
    Point position;  // top-left; the size stays that of button 1002
};

struct LargeLayout {
    bool applies = false;  // false: not a large-screen width, leave the resource layout alone
    Rect video_surface;
    Rect device_list;
    // First column top to bottom, then the second column top to bottom.
    std::array<ButtonPlacement, 10> buttons{};
};

// `video_surface` is the surface's current rectangle (its left and top are kept); `button` is the
// size of button 1002. Gives applies = false and the surface unchanged for other widths.
LargeLayout ComputeLargeLayout(int screen_w, int screen_h, int taskbar_h, Rect video_surface, Size button);

}  // namespace lp
