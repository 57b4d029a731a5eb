// The detection areas drawn with the mouse on the parameter dialog's picture: up to four rectangles
// in picture-area pixels, the drag that draws the next one, and the outlines the renderer shows.
// Mouse points are relative to the picture area. Every operation that changes what the camera
// should hold returns true; the caller then sends Fractions() with the function's set command.
#pragma once

#include "command/param_structs.h"

#include <array>
#include <functional>
#include <optional>

namespace lp {

struct AreaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const AreaRect&) const = default;
};

class DetectAreaEditor {
public:
    // Draws outline `index` (all zero: erase). The dialog passes the renderer's SetRegionOutline.
    using OutlineSink = std::function<void(const AreaRect& r, int index)>;
    using ClearSink = std::function<void()>;  // ClearRegionOutlines

    DetectAreaEditor(int width, int height, OutlineSink outline = {}, ClearSink clear = {});

    // A loaded reply (already checked usable, or nullopt): erases the outlines, converts the fractions
    // to pixels, counts the areas with a non-empty extent and draws them; a count of 4 starts over at 0.
    void Load(const std::optional<DetectAreas>& reply);

    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    // True when an area was stored (drag wider and taller than 2 pixels): send the areas.
    bool MouseUp(int x, int y);
    void AllArea();  // then send
    void Clear();    // then send

    // The four areas as fractions of the picture size; a count of 4 starts over at 0 first, so the
    // next drawn area replaces area 0.
    DetectAreas Fractions();
    DetectAreas FractionsNoReset() const;

    bool drawing() const { return drawing_; }
    int count() const { return count_; }
    const std::array<AreaRect, 4>& areas() const { return areas_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void Outline(const AreaRect& r, int index) const {
        if (outline_) outline_(r, index);
    }
    void Clamp(int& x, int& y) const;

    int width_, height_;
    OutlineSink outline_;
    ClearSink clear_;
    std::array<AreaRect, 4> areas_{};
    int count_ = 0;
    bool drawing_ = false;
    int start_x_ = 0, start_y_ = 0;
};

}  // namespace lp
