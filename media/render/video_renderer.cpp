#include "media/render/video_renderer.h"

#include "media/render/pixel_rows.h"
#include "media/render/planar_scaler.h"
#include "media/render/render_layout.h"
#include "media/render/render_png.h"
#include "media/render/render_scaler.h"
#include "media/render/render_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace lp {
namespace {

using Clock = std::chrono::steady_clock;

// Larger windows than any screen are refused so a bad size cannot ask for gigabytes.
constexpr int kMaxClientSide = 8192;
constexpr int kCaptionHeight = 18;
constexpr RenderRect kCaptionBox{1, 2, 300, 50};

bool ValidPictureSize(int w, int h) {
    return w > 0 && h > 0 && w <= CVideoRenderer::kMaxPictureSide && h <= CVideoRenderer::kMaxPictureSide;
}

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Row pitch of a plane of a pane's picture copy: aligned for swscale's vector loads, with room to
// spare so a reader that rounds the width up never leaves the buffer.
int AlignedStride(int bytes) { return (bytes + 63) / 64 * 64; }
constexpr size_t kPictureTail = 64;

// A picture to scale: the pane's own copy or, without copies, the caller's picture. Packed YUY2
// (data, stride) or planar 4:2:0 (data = Y at stride, u and v at c_stride).
struct Source {
    const uint8_t* data = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int w = 0, h = 0, stride = 0, c_stride = 0;
    bool planar = false;
};

// A wall pane is usually much smaller than its picture (64 panes of 240 x 135 from 704 x 576).
// swscale filters every source row horizontally before it scales vertically, so a source at least
// twice the pane's height is read every 2nd (4th, ...) row: the same fast-bilinear picture at a
// fraction of the cost. Rows are dropped in whole 4:2:0 pairs, so luma and chroma stay aligned.
Source SkipRows(Source s, int dest_h) {
    int f = 1;
    while (dest_h * f * 2 <= s.h) f *= 2;
    if (f == 1) return s;
    int h = s.h / f;
    if (s.planar) {
        const int chroma_rows = (s.h + 1) / 2;
        while (h > 1 && ((h + 1) / 2 - 1) * f >= chroma_rows) --h;
        s.c_stride *= f;
    }
    s.stride *= f;
    s.h = h;
    return s;
}

// A scaled picture waiting to be placed: rows of its destination's width, `stride` pixels apart.
struct Scaled {
    const uint32_t* px = nullptr;
    int stride = 0;
};

struct Outline {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool set() const { return left || top || right || bottom; }
};

}  // namespace

struct CVideoRenderer::Impl {
    struct Pane {
        // Guards the stored picture size, the picture copy and the scalers. Taken before the draw lock.
        std::mutex mu;
        int want_w = 10, want_h = 10;  // SetPaneSize
        // The last picture, YUY2 at `stride` bytes a row, or planar (Y at `stride`, then U and V at
        // `c_stride`). Allocated by the first picture kept, at that picture's size: a stream
        // description alone never makes a pane allocate.
        std::vector<uint8_t> picture;
        int pic_w = 0, pic_h = 0, stride = 0, c_stride = 0;
        bool pic_planar = false;
        bool failed = false;       // the last rebuild failed: draws have no effect
        bool has_picture = false;  // picture holds a real picture that can be drawn again

        // The scalers: swscale for YUY2 (its rows hold the last picture at its destination's
        // size), the planar scaler for the decoders' pictures. One pair for the wall, one zoomed.
        Yuy2Scaler wall_scaler, zoom_scaler;
        PlanarScaler wall_planar, zoom_planar;

        void ResetScalers() {
            wall_scaler.Reset();
            zoom_scaler.Reset();
            wall_planar.Reset();
            zoom_planar.Reset();
        }

        // Guarded by the draw lock: what the last draw wrote, to draw it again after a layout change.
        std::string caption, label;
        bool highlight = false, force_whole = false;

        std::atomic<uint64_t> drawn{0};

        // Forgets the picture and prepares for pictures of w x h; false for an unusable size.
        bool Allocate(int w, int h) {
            picture.clear();
            picture.shrink_to_fit();
            has_picture = false;
            pic_planar = false;
            if (!ValidPictureSize(w, h)) {
                pic_w = pic_h = stride = c_stride = 0;
                return false;
            }
            pic_w = w;
            pic_h = h;
            return true;
        }

        // Copies a picture of a valid size into `picture` and returns the copy as a source.
        Source Keep(const Source& s) {
            const int ch = (s.h + 1) / 2, cw = (s.w + 1) / 2;
            const int st = AlignedStride(s.planar ? s.w : s.w * 2), cst = s.planar ? AlignedStride(cw) : 0;
            const size_t bytes = size_t(st) * s.h + size_t(cst) * ch * 2 + kPictureTail;
            if (picture.size() != bytes) picture.assign(bytes, 0);
            pic_w = s.w, pic_h = s.h, stride = st, c_stride = cst, pic_planar = s.planar;
            uint8_t* y = picture.data();
            const int row = s.planar ? s.w : s.w * 2;
            for (int r = 0; r < s.h; ++r) std::memcpy(y + size_t(r) * st, s.data + ptrdiff_t(r) * s.stride, size_t(row));
            if (s.planar) {
                uint8_t* u = y + size_t(st) * s.h;
                uint8_t* v = u + size_t(cst) * ch;
                for (int r = 0; r < ch; ++r) {
                    std::memcpy(u + size_t(r) * cst, s.u + ptrdiff_t(r) * s.c_stride, size_t(cw));
                    std::memcpy(v + size_t(r) * cst, s.v + ptrdiff_t(r) * s.c_stride, size_t(cw));
                }
            }
            has_picture = true;
            return Kept();
        }

        Source Kept() const {
            if (!has_picture) return {};
            Source k{picture.data(), nullptr, nullptr, pic_w, pic_h, stride, c_stride, pic_planar};
            if (pic_planar) {
                k.u = picture.data() + size_t(stride) * pic_h;
                k.v = k.u + size_t(c_stride) * ((pic_h + 1) / 2);
            }
            return k;
        }
    };

    // Invalidate calls run under this lock so SetTarget can wait for them to end.
    std::mutex target_mu;
    RenderTarget* target = nullptr;

    // The draw lock: the image, the layout, the zoom state, the flags, the outlines, the text.
    mutable std::mutex draw_mu;
    int w = 0, h = 0;
    std::vector<uint32_t> image;
    PaneRects rects{};
    std::array<Outline, 4> outlines{};
    bool outlines_shown = false;
    bool letterbox = true;
    int selected = -1;
    RenderRect zoom_dest{};
    TextPainter text{kCaptionHeight};

    // Read without the draw lock by DrawPicture's early exits; written under it.
    std::atomic<int> n{0};
    std::atomic<bool> zoomed{false};
    std::atomic<int> zoomed_pane{0};
    std::atomic<int64_t> paused_until_ns{0};
    std::atomic<int64_t> zoom_pause_ns{100'000'000};
    std::atomic<bool> keep_pictures{true};

    std::array<Pane, kMaxPanes> panes;

    void ResizeImage(int cw, int ch) {
        w = std::clamp(cw, 0, kMaxClientSide);
        h = std::clamp(ch, 0, kMaxClientSide);
        image.assign(size_t(w) * h, kBackground);
        zoom_dest = {0, 0, w, h};
    }

    RenderRect whole() const { return {0, 0, w, h}; }

    bool Ignored(int pane) const {
        if (pane < 0 || pane >= n.load()) return true;
        if (NowNs() < paused_until_ns.load()) return true;
        return zoomed.load() && pane != zoomed_pane.load();
    }

    void Fill(const RenderRect& r, uint32_t colour) {
        const RenderRect c = Intersect(r, whole());
        for (int y = c.top; y < c.bottom; ++y)
            std::fill_n(image.data() + size_t(y) * w + c.left, c.width(), colour);
    }

    void HLine(int x0, int x1, int y, const RenderRect& clip) {
        if (y < clip.top || y >= clip.bottom) return;
        if (x0 > x1) std::swap(x0, x1);
        x0 = std::max(x0, clip.left);
        x1 = std::min(x1, clip.right - 1);
        for (int x = x0; x <= x1; ++x) image[size_t(y) * w + x] = kOutlineColour;
    }
    void VLine(int x, int y0, int y1, const RenderRect& clip) {
        if (x < clip.left || x >= clip.right) return;
        if (y0 > y1) std::swap(y0, y1);
        y0 = std::max(y0, clip.top);
        y1 = std::min(y1, clip.bottom - 1);
        for (int y = y0; y <= y1; ++y) image[size_t(y) * w + x] = kOutlineColour;
    }

    // Scales the pane's picture to dest's size. A planar picture goes through the planar scaler
    // into this thread's buffer (reused by every pane the thread draws, so it stays in the cache
    // until it is placed) where the CPU has AVX2; there it takes 40 to 50 % of
    // swscale's time (bench/render). Elsewhere, and for YUY2, swscale scales into its own rows.
    // Needs only the pane's lock: the scalers belong to the pane, and the image is not touched.
    static Scaled ScaleRows(Pane& p, const Source& src, const RenderRect& dest, bool zoom) {
        if (dest.empty() || !src.data) return {};
        const int dw = dest.width(), dh = dest.height();
        if (src.planar && PlanarScaler::HasAvx2()) {
            thread_local std::vector<uint32_t> rows;
            const size_t need = size_t(dw) * dh;
            // A zoomed picture's buffer is let go once this thread draws only panes again.
            if (rows.size() < need || rows.size() > 4 * need + (1u << 20)) {
                rows.clear();
                rows.shrink_to_fit();
                rows.resize(need);
            }
            PlanarScaler& scaler = zoom ? p.zoom_planar : p.wall_planar;
            if (!scaler.Scale(src.data, src.u, src.v, src.stride, src.c_stride, src.w, src.h, rows.data(), dw, dh, dw))
                return {};
            return {rows.data(), dw};
        }
        Yuy2Scaler& scaler = zoom ? p.zoom_scaler : p.wall_scaler;
        const Source s = SkipRows(src, dh);
        const bool scaled = s.planar ? scaler.ScalePlanarIntoRows(s.data, s.u, s.v, s.stride, s.c_stride, s.w, s.h, dw, dh)
                                     : scaler.ScaleIntoRows(s.data, s.w, s.h, s.stride, dw, dh);
        if (!scaled) return {};
        return {scaler.rows(), scaler.rows_stride()};
    }

    // Copies the scaled picture into dest and draws the texts and outlines over it. Draw lock and
    // the pane's lock held; dest lies inside the image and is the size the rows were scaled to.
    void Place(int index, Pane& p, const RenderRect& dest, const Scaled& rows) {
        CopyPixelRows(image.data() + size_t(dest.top) * w + dest.left, w, rows.px, rows.stride, dest.width(),
                      dest.height());
        const uint32_t colour = p.highlight ? kHighlightColour : kNormalColour;
        const int dw = dest.width(), dh = dest.height();
        auto at = [&](int l, int t, int r, int b) {
            return RenderRect{dest.left + l, dest.top + t, dest.left + r, dest.top + b};
        };
        if (!p.caption.empty())
            text.Draw(p.caption, at(kCaptionBox.left, kCaptionBox.top, kCaptionBox.right, kCaptionBox.bottom),
                      TextPainter::Align::kLeft, colour, image.data(), w, dest);
        if (!p.label.empty())
            text.Draw(p.label, at(dw - 50, dh - 30, dw - 10, dh - 5), TextPainter::Align::kRight, colour, image.data(),
                      w, dest);
        if (outlines_shown && index == selected) {
            for (const Outline& o : outlines) {
                if (!o.set()) continue;
                const int l = dest.left + o.left, t = dest.top + o.top, r = dest.left + o.right,
                          b = dest.top + o.bottom;
                HLine(l, r, t, dest);
                VLine(r, t, b, dest);
                HLine(l, r, b, dest);
                VLine(l, t, b, dest);
            }
        }
    }

    // Where a picture of the pane goes now; empty when it goes nowhere.
    RenderRect Destination(int index, bool force_whole, const Source& src) {
        if (zoomed.load()) {
            if (index != zoomed_pane.load()) return {};
            return lp::ZoomDestination(whole(), src.w, src.h, force_whole, letterbox);
        }
        if (index >= n.load()) return {};
        const RenderRect r = rects[index];
        // Between Resize and SetLayout a rectangle may lie outside the new image: skip until laid out.
        if (r.empty() || Intersect(r, whole()) != r) return {};
        return r;
    }

    // Draws one pane under the draw lock (pane lock held). `scaled` holds the picture already
    // scaled outside the draw lock for the rectangle `scaled_for` (none: not scaled); when the
    // picture goes elsewhere now (the layout, the window or the zoom changed meanwhile) it is
    // scaled again here. Returns the rectangle to present.
    RenderRect DrawLocked(int index, Pane& p, const Source& src, const RenderRect& scaled_for = {},
                          Scaled scaled = {}) {
        const RenderRect dest = Destination(index, p.force_whole, src);
        if (dest.empty() || !src.data) return {};
        const bool zoom = zoomed.load();
        if (dest != scaled_for || !scaled.px) scaled = ScaleRows(p, src, dest, zoom);
        if (!scaled.px) return {};
        RenderRect presented = dest;
        if (zoom && dest != zoom_dest) {
            // The band and the whole window alternate: clear what the last zoomed picture left.
            Fill(whole(), kBackground);
            zoom_dest = dest;
            presented = whole();
        }
        Place(index, p, dest, scaled);
        return presented;
    }

    static Source Kept(const Pane& p) { return p.Kept(); }

    // DrawPicture and DrawPlanar: keeps or borrows the picture, then draws it.
    void Draw(int pane, const Source& given, bool highlight, const char* caption, const char* label,
              bool force_whole);

    // Clears the image and draws every pane's last picture again (after a layout or zoom change).
    // One pane at a time, each under its own lock and then the draw lock (the order every draw
    // takes), so at most two locks are held: a draw that slips in between sees the cleared image
    // and its pane is drawn again from the same (or a newer) picture.
    void Redraw() {
        {
            std::lock_guard g(draw_mu);
            Fill(whole(), kBackground);
            zoom_dest = whole();
        }
        for (int i = 0; i < kMaxPanes; ++i) {
            std::lock_guard pl(panes[i].mu);
            std::lock_guard g(draw_mu);
            const bool shown = zoomed.load() ? i == zoomed_pane.load() : i < n.load();
            if (shown) DrawLocked(i, panes[i], Kept(panes[i]));
        }
    }

    void Present(const RenderRect& r) {
        if (r.empty()) return;
        std::lock_guard g(target_mu);
        if (target) target->Invalidate(r);
    }
};

CVideoRenderer::CVideoRenderer(RenderTarget* target, int client_w, int client_h) : impl_(std::make_unique<Impl>()) {
    impl_->target = target;
    impl_->ResizeImage(client_w, client_h);
}

CVideoRenderer::~CVideoRenderer() = default;

void CVideoRenderer::SetTarget(RenderTarget* target) {
    std::lock_guard g(impl_->target_mu);
    impl_->target = target;
}

void CVideoRenderer::Resize(int client_w, int client_h) {
    {
        std::lock_guard g(impl_->draw_mu);
        impl_->ResizeImage(client_w, client_h);
    }
    impl_->Present(WholeRect());
}

void CVideoRenderer::SetLayout(int n) {
    {
        std::lock_guard g(impl_->draw_mu);
        if (!ComputePaneRects(n, impl_->w, impl_->h, impl_->rects)) return;
        impl_->n.store(n);
    }
    impl_->Redraw();
    impl_->Present(WholeRect());
}

int CVideoRenderer::CreateSurfaces() {
    int result = 0;
    {
        std::lock_guard g(impl_->draw_mu);
        if (impl_->w <= 0 || impl_->h <= 0) result = -1;
    }
    const int n = impl_->n.load();
    for (int i = 0; i < kMaxPanes; ++i) {
        Impl::Pane& p = impl_->panes[i];
        std::lock_guard pl(p.mu);
        std::lock_guard g(impl_->draw_mu);
        p.ResetScalers();
        if (i >= n) {
            // Panes outside the layout hold nothing until a layout includes them.
            p.Allocate(0, 0);
            p.failed = false;
            continue;
        }
        const bool ok = !impl_->rects[i].empty() && p.Allocate(p.want_w, p.want_h);
        p.failed = !ok;
        if (!ok) result = -1;
    }
    {
        std::lock_guard g(impl_->draw_mu);
        impl_->Fill(impl_->whole(), kBackground);
    }
    impl_->Present(WholeRect());
    return result;
}

void CVideoRenderer::SetPaneSize(int width, int height, int pane) {
    if (pane < 0 || pane >= kMaxPanes) return;
    Impl::Pane& p = impl_->panes[pane];
    std::lock_guard g(p.mu);
    p.want_w = width;
    p.want_h = height;
}

int CVideoRenderer::RecreatePane(int pane) {
    if (pane < 0 || pane >= kMaxPanes) return -1;
    Impl::Pane& p = impl_->panes[pane];
    int w = 0, h = 0;
    {
        std::lock_guard pl(p.mu);
        std::lock_guard g(impl_->draw_mu);
        p.ResetScalers();
        p.failed = !p.Allocate(p.want_w, p.want_h);
        if (p.failed) return -1;
        w = p.pic_w;
        h = p.pic_h;
    }
    if (impl_->zoomed.load()) {
        // Black (Y 0, U and V 128) of the pane's size: one row of each plane, read for every row,
        // so a large announced size costs no memory.
        std::vector<uint8_t> black(size_t(w) * 2 + kPictureTail, 128);
        std::fill_n(black.begin(), w, uint8_t{0});
        DrawPlanar(YuvPlanes{black.data(), black.data() + w, black.data() + w, 0, 0, w, h}, pane, false, nullptr,
                   nullptr, true);
    }
    return 0;
}

void CVideoRenderer::ClearPane(int pane) {
    if (pane < 0 || pane >= kMaxPanes) return;
    Impl::Pane& p = impl_->panes[pane];
    RenderRect cleared;
    {
        std::lock_guard pl(p.mu);
        std::lock_guard g(impl_->draw_mu);
        p.has_picture = false;
        p.caption.clear();
        p.label.clear();
        if (impl_->zoomed.load()) {
            if (pane == impl_->zoomed_pane.load()) cleared = impl_->whole();
        } else if (pane < impl_->n.load()) {
            cleared = Intersect(impl_->rects[pane], impl_->whole());
        }
        impl_->Fill(cleared, kBackground);
    }
    impl_->Present(cleared);
}

void CVideoRenderer::DrawPicture(const uint8_t* yuy2, int pane, bool highlight, const char* caption,
                                 const char* label, bool force_whole) {
    if (pane < 0 || pane >= kMaxPanes) return;
    int w = 0, h = 0;
    {
        Impl::Pane& p = impl_->panes[pane];
        std::lock_guard g(p.mu);
        w = p.want_w;
        h = p.want_h;
    }
    // The size may change between here and the copy only if the pane's owner resizes it while it
    // draws, which it does not; the sized draw below never reads beyond w x h either way.
    DrawPicture(yuy2, w, h, pane, highlight, caption, label, force_whole);
}

void CVideoRenderer::DrawPicture(const uint8_t* yuy2, int width, int height, int pane, bool highlight,
                                 const char* caption, const char* label, bool force_whole) {
    if (!yuy2) return;
    impl_->Draw(pane, Source{yuy2, nullptr, nullptr, width, height, width * 2, 0, false}, highlight, caption, label,
                force_whole);
}

void CVideoRenderer::DrawPlanar(const YuvPlanes& pic, int pane, bool highlight, const char* caption, const char* label,
                                bool force_whole) {
        // A stride of 0 repeats one row (a solid picture); any other stride must hold a whole row.
    auto fits = [](int stride, int row) { return stride == 0 || stride >= row; };
    if (!pic.y || !pic.u || !pic.v || !fits(pic.y_stride, pic.width) || !fits(pic.c_stride, (pic.width + 1) / 2))
        return;
    impl_->Draw(pane, Source{pic.y, pic.u, pic.v, pic.width, pic.height, pic.y_stride, pic.c_stride, true}, highlight,
                caption, label, force_whole);
}

void CVideoRenderer::Impl::Draw(int pane, const Source& given, bool highlight, const char* caption, const char* label,
                                bool force_whole) {
    if (Ignored(pane) || !ValidPictureSize(given.w, given.h)) return;
    Pane& p = panes[pane];
    RenderRect presented;
    {
        // The pane's lock is held throughout, so a layout change redraws this pane, and ClearPane
        // clears it, only before or after this whole draw. The draw lock is taken twice, briefly:
        // to find where the picture goes, and to put it there. The scaling runs in between, so
        // other panes draw meanwhile.
        std::lock_guard pl(p.mu);
        if (p.failed) return;
        Source src = given;
        // Without copies a picture is scaled straight from the caller's buffer, which must allow
        // swscale's vector reads past the row's end: decoder planes always do (libavcodec pads its
        // frames), packed rows only when they are whole 64-byte blocks.
        const bool borrow = !keep_pictures.load() && (given.planar || given.stride % 64 == 0);
        if (!borrow) {
            if (p.pic_w != given.w || p.pic_h != given.h || p.pic_planar != given.planar) {
                // A pane laid out for another size (or kind) follows the picture it is given.
                p.ResetScalers();
            }
            src = p.Keep(given);
        } else {
            p.has_picture = false;  // nothing to draw again after a layout change
        }

        RenderRect dest;
        bool zoom = false;
        {
            std::lock_guard g(draw_mu);
            if (Ignored(pane)) return;
            dest = Destination(pane, force_whole, src);
            zoom = zoomed.load();
        }
        // What the scaling depends on is the rectangle alone: if it is still the same under the
        // draw lock, the scaled rows are right whatever changed in between.
        const Scaled scaled = ScaleRows(p, src, dest, zoom);

        std::lock_guard g(draw_mu);
        if (Ignored(pane)) return;  // the layout or zoom changed meanwhile
        p.highlight = highlight;
        p.force_whole = force_whole;
        p.caption.assign(caption ? caption : "");
        p.label.assign(label ? label : "");
        presented = DrawLocked(pane, p, src, dest, scaled);
        if (!presented.empty()) p.drawn.fetch_add(1, std::memory_order_relaxed);
    }
    Present(presented);
}

void CVideoRenderer::ToggleZoom(int pane) {
    {
        std::lock_guard g(impl_->draw_mu);
        if (!impl_->zoomed.load()) {
            impl_->zoomed_pane.store(pane);
            impl_->zoomed.store(true);
        } else {
            impl_->zoomed.store(false);
        }
        impl_->paused_until_ns.store(NowNs() + impl_->zoom_pause_ns.load());
    }
    impl_->Redraw();
    impl_->Present(WholeRect());
}

void CVideoRenderer::SetZoomPause(std::chrono::milliseconds pause) {
    impl_->zoom_pause_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(pause).count());
}

void CVideoRenderer::SetKeepPictures(bool on) { impl_->keep_pictures.store(on); }

void CVideoRenderer::SetSelectedPane(int pane) {
    std::lock_guard g(impl_->draw_mu);
    impl_->selected = pane;
}

void CVideoRenderer::SetOutlinesShown(bool on) {
    std::lock_guard g(impl_->draw_mu);
    impl_->outlines_shown = on;
}

void CVideoRenderer::SetRegionOutline(int left, int top, int right, int bottom, int index) {
    if (index < 0 || index > 3) return;
    std::lock_guard g(impl_->draw_mu);
    // Far beyond any window, so the drawing's additions cannot overflow.
    auto c = [](int v) { return std::clamp(v, -kMaxClientSide, 2 * kMaxClientSide); };
    impl_->outlines[index] = {c(left), c(top), c(right), c(bottom)};
}

void CVideoRenderer::ClearRegionOutline(int index) {
    if (index < 0 || index > 3) return;
    std::lock_guard g(impl_->draw_mu);
    impl_->outlines[index] = {};
}

void CVideoRenderer::ClearRegionOutlines() {
    std::lock_guard g(impl_->draw_mu);
    impl_->outlines = {};
}

void CVideoRenderer::SetLetterbox(bool on) {
    std::lock_guard g(impl_->draw_mu);
    impl_->letterbox = on;
}

bool CVideoRenderer::zoomed() const { return impl_->zoomed.load(); }
int CVideoRenderer::zoomed_pane() const { return impl_->zoomed_pane.load(); }
int CVideoRenderer::pane_count() const { return impl_->n.load(); }

int CVideoRenderer::selected_pane() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->selected;
}
bool CVideoRenderer::outlines_shown() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->outlines_shown;
}
bool CVideoRenderer::letterbox() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->letterbox;
}
int CVideoRenderer::client_width() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->w;
}
int CVideoRenderer::client_height() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->h;
}

void CVideoRenderer::PaneSize(int pane, int* width, int* height) const {
    int w = 0, h = 0;
    if (pane >= 0 && pane < kMaxPanes) {
        std::lock_guard g(impl_->panes[pane].mu);
        w = impl_->panes[pane].want_w;
        h = impl_->panes[pane].want_h;
    }
    if (width) *width = w;
    if (height) *height = h;
}

uint64_t CVideoRenderer::DrawnCount(int pane) const {
    if (pane < 0 || pane >= kMaxPanes) return 0;
    return impl_->panes[pane].drawn.load(std::memory_order_relaxed);
}

RenderRect CVideoRenderer::PaneRect(int pane) const {
    if (pane < 0 || pane >= kMaxPanes) return {};
    std::lock_guard g(impl_->draw_mu);
    return impl_->rects[pane];
}

RenderRect CVideoRenderer::WholeRect() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->whole();
}

RenderRect CVideoRenderer::ZoomDestination() const {
    std::lock_guard g(impl_->draw_mu);
    return impl_->zoom_dest;
}

std::vector<uint32_t> CVideoRenderer::Snapshot(int* width, int* height) const {
    std::lock_guard g(impl_->draw_mu);
    if (width) *width = impl_->w;
    if (height) *height = impl_->h;
    return impl_->image;
}

void CVideoRenderer::CopyRect(const RenderRect& r, uint32_t* dest, int dest_stride_pixels) const {
    if (!dest) return;
    std::lock_guard g(impl_->draw_mu);
    const RenderRect c = Intersect(r, impl_->whole());
    for (int y = c.top; y < c.bottom; ++y)
        std::memcpy(dest + ptrdiff_t(y - r.top) * dest_stride_pixels + (c.left - r.left),
                    impl_->image.data() + size_t(y) * impl_->w + c.left, size_t(c.width()) * 4);
}

bool CVideoRenderer::SavePng(const std::string& path, int pane) const {
    RenderRect r;
    std::vector<uint32_t> pixels;
    {
        std::lock_guard g(impl_->draw_mu);
        if (pane == -1) {
            r = impl_->whole();
        } else if (pane >= 0 && pane < kMaxPanes) {
            r = impl_->zoomed.load() && pane == impl_->zoomed_pane.load() ? impl_->zoom_dest : impl_->rects[pane];
        } else {
            return false;
        }
        r = Intersect(r, impl_->whole());
        if (r.empty()) return false;
        pixels.resize(size_t(r.width()) * r.height());
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(pixels.data() + size_t(y - r.top) * r.width(),
                        impl_->image.data() + size_t(y) * impl_->w + r.left, size_t(r.width()) * 4);
    }
    return WritePngRgb32(path, pixels.data(), r.width(), r.height(), r.width());
}

}  // namespace lp
