/*
 * Draws the video wall on the renderer's surface and turns mouse input into wall actions. A left
 * press makes the pane under the cursor current, a double-click toggles zoom, and a right release
 * picks the pane and asks the owner for a menu. The white grid is painted after the base paint, so
 * it lies over the video; it is skipped when zoomed or with one pane.
 */
#include "app/qt/video_wall_view.h"

#include "app/video_wall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace lp {

VideoWallView::VideoWallView(QWidget* parent) : VideoSurface(parent) {
    setObjectName("VIEW");
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);  // in full screen the wall has the keyboard (Escape leaves)
}

// With no wall attached, every point maps to -1.
int VideoWallView::PaneAt(QPoint p) const { return wall_ ? wall_->PaneAt(p.x(), p.y(), width(), height()) : -1; }

void VideoWallView::RepaintPane(int pane) {
    // With no renderer there is no pane rectangle to ask for, so the whole widget is repainted
    // instead.
    if (!renderer() || pane < 0) {
        update();
        return;
    }
    const RenderRect r = renderer()->PaneRect(pane);
    // RenderRect holds edges, so width is right minus left: a pane from 320 to 640 gives width
    // 320.
    update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void VideoWallView::mousePressEvent(QMouseEvent* e) {
    if (wall_ && e->button() == Qt::LeftButton) wall_->SetCurrentPane(PaneAt(e->position().toPoint()));
    VideoSurface::mousePressEvent(e);
}

void VideoWallView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!wall_ || e->button() != Qt::LeftButton) return;
    // The first click of the pair made this pane current; a synthesised double-click may come alone.
    wall_->SetCurrentPane(PaneAt(e->position().toPoint()));
    const bool changed = wall_->ToggleZoom();  // the stream switch runs on the wall's worker
    update();
    if (changed) emit zoomToggled();
}

void VideoWallView::mouseReleaseEvent(QMouseEvent* e) {
    if (wall_ && e->button() == Qt::RightButton) {
        wall_->SetCurrentPane(PaneAt(e->position().toPoint()));
        emit menuRequested(e->globalPosition().toPoint());
        // The right release is consumed here and not passed to the base class.
        return;
    }
    VideoSurface::mouseReleaseEvent(e);
}

void VideoWallView::paintEvent(QPaintEvent* e) {
    VideoSurface::paintEvent(e);
    if (!wall_ || wall_->grid() < 2 || wall_->zoomed()) return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 2));
    const int w = width(), h = height(), n = wall_->grid();
    painter.drawPolyline(QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h), QPoint(0, 0)}));
    for (int i = 1; i < n; ++i) {
        // Lines sit at multiples of the integer step w / n. With w = 1000 and n = 3 they fall at
        // 333 and 666, which leaves the last column 334 pixels wide.
        painter.drawLine(i * (w / n), 0, i * (w / n), h);
        painter.drawLine(0, i * (h / n), w, i * (h / n));
    }
}

// The wall never closes itself.
void VideoWallView::closeEvent(QCloseEvent* e) { e->ignore(); }

}  // namespace lp
