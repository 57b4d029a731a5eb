#include "widgets/video_surface.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace lp {
namespace {
// Beyond this many separate rectangles one bounding rectangle repaints just as well.
constexpr size_t kMaxPendingRects = 64;
}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the image: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

VideoSurface::~VideoSurface() {
    // Waits for Invalidate calls already running on play workers; none can start afterwards.
    if (renderer_) renderer_->SetTarget(nullptr);
}

void VideoSurface::SetRenderer(CVideoRenderer* renderer) {
    if (renderer_ == renderer) return;
    if (renderer_) renderer_->SetTarget(nullptr);
    renderer_ = renderer;
    if (renderer_) {
        renderer_->SetTarget(this);
        if (follow_size_ && (renderer_->client_width() != width() || renderer_->client_height() != height())) {
            renderer_->Resize(width(), height());
            renderer_->SetLayout(renderer_->pane_count());
        }
    }
    update();
}

void VideoSurface::Invalidate(const RenderRect& r) {
    const QRect q(r.left, r.top, r.width(), r.height());
    if (q.isEmpty()) return;
    bool post = false;
    {
        std::lock_guard g(pending_mu_);
        if (std::find(pending_.begin(), pending_.end(), q) == pending_.end()) {
            if (pending_.size() >= kMaxPendingRects) {
                QRect all = q;
                for (const QRect& p : pending_) all |= p;
                pending_.assign(1, all);
            } else {
                pending_.push_back(q);
            }
        }
        post = !flush_posted_;
        flush_posted_ = true;
    }
    // Posting only queues an event for the widget's thread; it never waits for it.
    if (post) QMetaObject::invokeMethod(this, &VideoSurface::FlushPending, Qt::QueuedConnection);
}

void VideoSurface::FlushPending() {
    std::vector<QRect> rects;
    {
        std::lock_guard g(pending_mu_);
        rects.swap(pending_);
        flush_posted_ = false;
    }
    flushes_.fetch_add(1);
    // update() merges the rectangles into one paint event of this turn.
    for (const QRect& r : rects) update(r);
}

void VideoSurface::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (follow_size_ && renderer_) {
        renderer_->Resize(width(), height());
        renderer_->SetLayout(renderer_->pane_count());
    }
}

void VideoSurface::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    PaintImage(painter, e->region());
    paints_.fetch_add(1);
}

void VideoSurface::PaintImage(QPainter& painter, const QRegion& region) {
    const QColor background = QColor::fromRgb(CVideoRenderer::kBackground);
    if (!renderer_) {
        for (const QRect& r : region) painter.fillRect(r, background);
        return;
    }
    if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
    if (frame_.isNull()) return;
    const RenderRect whole = renderer_->WholeRect();
    const QRect image_rect(whole.left, whole.top, whole.width(), whole.height());
    for (const QRect& r : region) {
        const QRect c = r & frame_.rect();
        if (c.isEmpty()) continue;
        // Parts of the widget the renderer's image does not cover (its size lags a resize) show
        // the background.
        if (!image_rect.contains(c)) frame_.fill(background);
        auto* dest = reinterpret_cast<uint32_t*>(frame_.scanLine(c.top())) + c.left();
        renderer_->CopyRect({c.left(), c.top(), c.right() + 1, c.bottom() + 1}, dest,
                            int(frame_.bytesPerLine() / 4));
        painter.drawImage(c, frame_, c);
    }
}

}  // namespace lp
