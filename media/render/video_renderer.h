// CVideoRenderer: the k x k video wall. Stream clients draw decoded pictures (planar 4:2:0 straight
// from the decoder, or packed YUY2) into their pane from their own play worker threads; the
// renderer scales each picture into the pane's rectangle of one composed RGB32 image (planar
// pictures with its own AVX2 scaler where the CPU has it, everything else with libswscale), writes
// the caption, the optional label and the region outlines over it, and tells its RenderTarget
// which rectangle changed. The target (the Qt widget in widgets/video_surface.h) repaints from the
// image later, on its own thread; a draw never waits for the screen. Without a target the
// renderer draws offscreen (command line, tests).
//
// Typical use:
//   CVideoRenderer r(&surface, w, h);  r.SetLetterbox(false);  r.SetLayout(k * k);
//   if (r.CreateSurfaces() != 0) -> "Display Card not support this mode!"
//   per client: r.SetPaneSize(pw, ph, pane); r.RecreatePane(pane); then r.DrawPicture(pic, pane, ...)
//
// Threads: DrawPicture may run from any number of threads at once. Each pane's picture is copied
// and scaled (into the pane's own rows, at the size of its rectangle) under that pane's lock; only
// placing those rows into the image, the text and the outlines run under the one draw lock, which
// also guards the composed image, so Snapshot/CopyRect/SavePng always see whole pictures. A draw
// whose rectangle changed while it scaled (layout, window size, zoom) scales again under the draw
// lock, so it always lands where the pane is now. The layout, zoom and
// flag setters are meant for the user-interface thread but are safe from anywhere. Invalidate is
// called outside the draw lock.
//
// Texts (caption, label) are UTF-8; a string that is not valid UTF-8 is read as GBK, the encoding
// of the camera protocol and the text table.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lp {

struct RenderRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right/bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const RenderRect&, const RenderRect&) = default;
};

// Where a renderer presents: the window (a Qt widget) or nothing (offscreen). Thread-safe; never
// blocks (beyond a short internal lock): it only records the rectangle and schedules a repaint.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual void Invalidate(const RenderRect& r) = 0;  // "this part of the image changed"
};

// A planar 4:2:0 picture (Y plane, then U and V at half width and height; U and V share c_stride),
// as a decoder holds it.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int y_stride = 0, c_stride = 0;
    int width = 0, height = 0;
};

class CVideoRenderer {
public:
    static constexpr int kMaxPanes = 64;
    static constexpr int kMaxPictureSide = 8192;         // larger pictures are refused
    static constexpr uint32_t kBackground = 0xFF0A0A0A;  // window background RGB(10,10,10)
    static constexpr uint32_t kNormalColour = 0xFF00FF00;
    static constexpr uint32_t kHighlightColour = 0xFFFF0000;
    static constexpr uint32_t kOutlineColour = 0xFFFF0000;

    // target may be null (offscreen: the CLI, tests). client_w/h: the window's client size.
    CVideoRenderer(RenderTarget* target, int client_w, int client_h);
    ~CVideoRenderer();
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    // Replaces the target. Returns only when no Invalidate on the old target is still running, so
    // a widget calls SetTarget(nullptr) before it goes away.
    void SetTarget(RenderTarget* target);

    // The window changed size (full screen); call SetLayout after. The image is cleared to the
    // background; panes are redrawn from their last pictures by SetLayout.
    void Resize(int client_w, int client_h);
    // n = k*k, k = 1..8: stores n, computes the rectangles for the current client size and redraws
    // the panes' last pictures into them. Other n: rectangles and count unchanged.
    void SetLayout(int n);
    // Prepares every pane's picture at its picture size. 0 = success; nonzero when the window or
    // one of the n pane rectangles is empty or a picture size is unusable (the caller's "Display
    // Card not support this mode!" case); a pane that failed draws nothing until RecreatePane.
    int CreateSurfaces();
    // Stores the size of the pictures the pane will receive (10 x 10 until called).
    void SetPaneSize(int width, int height, int pane);
    // Rebuilds one pane's picture at its picture size (0 = success). While zoomed, the pane is then
    // drawn black (which shows only if it is the zoomed pane).
    int RecreatePane(int pane);

    // The pane's client stopped: forgets its last picture and texts (nothing draws them again after
    // a layout or zoom change) and paints its rectangle, or the whole window while it is the zoomed
    // pane, with the background.
    void ClearPane(int pane);

    // Draws one picture of the pane's picture size (SetPaneSize), packed YUY2 of width * 2 bytes a
    // row. Ignored for a pane outside 0..n-1, while drawing is paused, and while zoomed on another
    // pane. caption and label may be null (label null: none).
    void DrawPicture(const uint8_t* yuy2, int pane, bool highlight, const char* caption, const char* label,
                     bool force_whole);
    // Same, for a picture whose size the caller states (e.g. a mirror of another client's picture);
    // the pane follows that size, so a picture never is read beyond its own end.
    void DrawPicture(const uint8_t* yuy2, int width, int height, int pane, bool highlight, const char* caption,
                     const char* label, bool force_whole);

    // Same for a planar 4:2:0 picture (the stream clients draw the decoder's own picture this way,
    // without packing it); the pane follows the picture's size. Without kept pictures it is scaled
    // straight from the caller's planes, which must allow reads up to 64 bytes past each row's end
    // (libavcodec's frames do).
    void DrawPlanar(const YuvPlanes& picture, int pane, bool highlight, const char* caption, const char* label,
                    bool force_whole);

    // Wall <-> pane filling the window. Drawing is paused for the zoom pause (100 ms) after the
    // switch, without blocking the caller; the image is repainted from the last pictures at once.
    void ToggleZoom(int pane);
    void SetZoomPause(std::chrono::milliseconds pause);  // tests use 0

    // On (the default): a draw first copies the picture into the pane's own picture outside the
    // draw lock, scales from that copy, and can draw it again after a layout or zoom change.
    // Off: a planar picture, or a YUY2 picture whose rows are whole 64-byte blocks (704, 352,
    // 1280 ... wide), is scaled straight from the caller's buffer, saving the
    // copy; after a layout or zoom change such a pane stays empty until its next picture.
    void SetKeepPictures(bool on);

    void SetSelectedPane(int pane);  // -1 = none; outlines are drawn on this pane only
    void SetOutlinesShown(bool on);
    // Outline index 0..3 (others ignored), in the pane's pixel coordinates. All-zero = not drawn.
    void SetRegionOutline(int left, int top, int right, int bottom, int index);
    void ClearRegionOutline(int index);
    void ClearRegionOutlines();
    void SetLetterbox(bool on);

    bool zoomed() const;
    int zoomed_pane() const;
    int pane_count() const;
    int selected_pane() const;
    bool outlines_shown() const;
    bool letterbox() const;
    int client_width() const;
    int client_height() const;
    void PaneSize(int pane, int* width, int* height) const;  // the stored picture size
    uint64_t DrawnCount(int pane) const;                   // pictures that reached the image
    RenderRect PaneRect(int pane) const;                   // empty for pane outside 0..63
    RenderRect WholeRect() const;
    // Where the zoomed pane was last drawn (the whole window or the letterbox band).
    RenderRect ZoomDestination() const;

    // The composed window image, RGB32 (0xFFRRGGBB), row-major, client_w * client_h; a consistent copy.
    std::vector<uint32_t> Snapshot(int* width, int* height) const;
    // Paints part of the image (clipped to it) into a caller's buffer whose pixel (0,0) stands for
    // image pixel (r.left, r.top), without copying the whole image.
    void CopyRect(const RenderRect& r, uint32_t* dest, int dest_stride_pixels) const;
    // Writes the image (pane -1) or one pane's rectangle (the zoom destination for the zoomed
    // pane) as an RGB PNG. False on an unknown pane, an empty rectangle or a write error.
    bool SavePng(const std::string& path, int pane = -1) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lp
