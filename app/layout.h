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

// Screens (in device pixels) on which the main window fills the desktop's free area.
bool IsFixedScreen(int w, int h);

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
    Size button;  // the buttons' size: button 1002's, narrower where the list is too narrow for it
};

// In the window's client coordinates. `screen_w`: the screen's width in device pixels (which
// arrangement); `client`: the client area the window has; `video_surface`: the surface's current
// rectangle (its left and top are kept); `button`: the size of button 1002. The wall is as high as
// the client area and 4:3 wide, the list beside it, the two button columns and the alarm-voice pair
// under the list with a margin below; where the columns would leave the list's width they are
// centred under it, never touching. Gives applies = false and the surface unchanged for other widths.
LargeLayout ComputeLargeLayout(int screen_w, Size client, Rect video_surface, Size button);

// The screen the window opens on, as the window system reports it: logical pixels, plus how many
// device pixels make one (display scaling). The device-pixel size names the station's screen, so a
// scaled 1920 x 1080 screen keeps its arrangement.
struct ScreenGeometry {
    Rect screen;     // the whole screen
    Rect available;  // without the taskbar and docks
    double scale = 1.0;
};
Size DeviceSize(const ScreenGeometry& s);

// What the window manager adds around the client area (title bar and borders), logical pixels.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowPlan {
    bool fill = false;    // the window fills the free area; otherwise it is centred in it
    Point frame_origin;   // where the frame's top-left goes
    Size client;          // the client area
    LargeLayout large;    // client coordinates
};

// The main window on a screen: on the station's fixed screens and the large-screen widths the
// window with its frame fills the free area (above the taskbar); elsewhere it keeps `fallback`,
// cut to what the free area holds, and is centred in it. Nothing of the window lies outside the free area.
WindowPlan PlanMainWindow(const ScreenGeometry& screen, FrameMargins frame, Size fallback, Rect video_surface,
                          Size button);

}  // namespace lp
