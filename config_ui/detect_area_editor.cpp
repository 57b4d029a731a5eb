/*
 * Keeps up to four detection rectangles in picture pixels and reports each visible change through
 * the outline sink. A drag runs MouseDown, MouseMove, MouseUp in that order. count_ is the slot
 * the next drawn area fills. Once it reaches four, the next press, load or Fractions call wraps it
 * to zero, so new drawing overwrites from area 0.
 */
#include "config_ui/detect_area_editor.h"

#include <algorithm>
#include <cstdlib>

namespace lp {

// The floor of 4 keeps Clamp's range, 1 to size minus 1, non-empty.
DetectAreaEditor::DetectAreaEditor(int width, int height, OutlineSink outline, ClearSink clear)
    : width_(std::max(width, 4)), height_(std::max(height, 4)), outline_(std::move(outline)), clear_(std::move(clear)) {}

void DetectAreaEditor::Clamp(int& x, int& y) const {
    x = std::clamp(x, 1, width_ - 1);
    y = std::clamp(y, 1, height_ - 1);
}

void DetectAreaEditor::Load(const std::optional<DetectAreas>& reply) {
    for (int i = 0; i < 4; ++i) Outline({}, i);
    areas_ = {};
    count_ = 0;
    if (!reply) return;
    for (size_t i = 0; i < 4; ++i) {
        const DetectArea& f = reply->areas[i];
        // Fractions scale by the current picture size and truncate toward zero, so 0.5 of a
        // 352-pixel width gives 176.
        areas_[i] = {static_cast<int>(f.left * width_), static_cast<int>(f.top * height_),
                     static_cast<int>(f.right * width_), static_cast<int>(f.bottom * height_)};
    }
    for (size_t i = 0; i < 4; ++i) {
        const AreaRect& r = areas_[i];
        // Only areas with both a width and a height are counted. Zero-size slots are still passed
        // to Outline, which erases their outline.
        if (r.right != r.left && r.bottom != r.top) ++count_;
        Outline(r, static_cast<int>(i));
    }
    if (count_ == 4) count_ = 0;
}

void DetectAreaEditor::MouseDown(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (count_ == 4) count_ = 0;
    start_x_ = x;
    start_y_ = y;
    drawing_ = true;
}

void DetectAreaEditor::MouseMove(int x, int y) {
    if (!drawing_ || count_ >= 4) return;
    Clamp(x, y);
    // The live outline keeps the press point as its left and top even when the drag goes up or
    // left. MouseUp orders the corners before storing.
    Outline({start_x_, start_y_, x, y}, count_);
}

bool DetectAreaEditor::MouseUp(int x, int y) {
    if (!drawing_) return false;
    drawing_ = false;
    Clamp(x, y);
    // A drag of 2 pixels or less in either direction stores nothing, and the live outline is
    // erased.
    if (std::abs(x - start_x_) > 2 && std::abs(y - start_y_) > 2 && count_ < 4) {
        AreaRect r{std::min(x, start_x_), std::min(y, start_y_), std::max(x, start_x_), std::max(y, start_y_)};
        areas_[count_] = r;
        Outline(r, count_);
        ++count_;
        return true;
    }
    if (count_ < 4) Outline({}, count_);
    return false;
}

void DetectAreaEditor::AllArea() {
    count_ = 0;
    areas_ = {};
    if (clear_) clear_();
    // The area stops three pixels short on the right and bottom, so a 352 by 288 picture gives 1,1
    // to 349,285.
    areas_[0] = {1, 1, width_ - 3, height_ - 3};
    Outline(areas_[0], 0);
    count_ = 1;
}

void DetectAreaEditor::Clear() {
    for (int i = 0; i < 4; ++i) Outline({}, i);
    areas_ = {};
    count_ = 0;
}

DetectAreas DetectAreaEditor::FractionsNoReset() const {
    DetectAreas out;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (size_t i = 0; i < 4; ++i)
        out.areas[i] = {areas_[i].left / w, areas_[i].top / h, areas_[i].right / w, areas_[i].bottom / h};
    return out;
}

DetectAreas DetectAreaEditor::Fractions() {
    if (count_ == 4) count_ = 0;
    return FractionsNoReset();
}

}  // namespace lp
