// VideoSurface: the window a CVideoRenderer presents into. Play workers report changed rectangles
// from their own threads (Invalidate); the surface gathers them and asks for at most one repaint
// per event-loop turn, and its paintEvent copies only the changed parts of the renderer's image
// onto the screen. A worker never waits for painting: it records a rectangle and, when no repaint
// is pending yet, posts one.
//
// The renderer is not owned. Construct it with the surface as its target (or call SetRenderer,
// which makes the surface its target), and detach it with SetRenderer(nullptr) before the renderer
// is deleted. The surface detaches itself when it is deleted first.
// A wall that draws more (grid lines) derives from this class and paints after PaintImage.
#pragma once

#include "media/render/video_renderer.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <vector>

namespace lp {

class VideoSurface : public QWidget, public RenderTarget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    void SetRenderer(CVideoRenderer* renderer);
    CVideoRenderer* renderer() const { return renderer_; }

    // On (the default): when the widget changes size the renderer is resized to it and laid out
    // again with its pane count.
    void SetFollowSize(bool on) { follow_size_ = on; }

    // Any thread. Records the rectangle and schedules one repaint for all rectangles gathered.
    void Invalidate(const RenderRect& r) override;

    // For tests and diagnostics: repaints requested from the event loop, and paint events handled.
    uint64_t flush_count() const { return flushes_.load(); }
    uint64_t paint_count() const { return paints_.load(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Paints the renderer's image (or the background where it has none) inside `region`.
    void PaintImage(QPainter& painter, const QRegion& region);

private:
    void FlushPending();

    CVideoRenderer* renderer_ = nullptr;
    bool follow_size_ = true;
    QImage frame_;  // the parts of the renderer's image copied for painting

    std::mutex pending_mu_;
    std::vector<QRect> pending_;
    bool flush_posted_ = false;

    std::atomic<uint64_t> flushes_{0};
    std::atomic<uint64_t> paints_{0};
};

}  // namespace lp
