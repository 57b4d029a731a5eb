// The video wall window: the renderer's surface plus the wall's mouse handling (current pane,
// zoom on double-click, the pane and full-screen menus) and its white grid lines.
#pragma once

#include "widgets/video_surface.h"

#include <functional>

namespace lp {

class VideoWall;

class VideoWallView : public VideoSurface {
    Q_OBJECT
public:
    explicit VideoWallView(QWidget* parent = nullptr);
    void SetWall(VideoWall* wall) { wall_ = wall; }
    // Repaints one pane's rectangle (a stream ended there).
    void RepaintPane(int pane);

signals:
    // Right button released over the wall: the owner shows the full-screen or the pane menu.
    void menuRequested(QPoint global_pos);
    // A double-click changed the zoom state.
    void zoomToggled();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    int PaneAt(QPoint p) const;
    VideoWall* wall_ = nullptr;
};

}  // namespace lp
