// Interface stub; the drawing lands in the next commit.
#include "media/video_renderer.h"

#include "media/render_layout.h"

namespace lp {

// State behind impl_: the target pointer as given, the client size in w and h, the pane count in n
// and the per-pane rectangles that SetLayout fills.
struct CVideoRenderer::Impl {
    RenderTarget* target = nullptr;
    // n stays 0 until a SetLayout call whose ComputePaneRects succeeds; pane_count returns it as
    // is.
    int w = 0, h = 0, n = 0;
    PaneRects rects{};
};

// Only stores the target and client size; no layout is computed here, so pane_count is 0 and rects
// keep their value-initialised contents until SetLayout.
CVideoRenderer::CVideoRenderer(RenderTarget* target, int client_w, int client_h) : impl_(std::make_unique<Impl>()) {
    impl_->target = target;
    impl_->w = client_w;
    impl_->h = client_h;
}
CVideoRenderer::~CVideoRenderer() = default;
void CVideoRenderer::SetTarget(RenderTarget* target) { impl_->target = target; }
// Stores the new size only; rects keep what was computed for the old size until SetLayout runs
// again.
void CVideoRenderer::Resize(int client_w, int client_h) { impl_->w = client_w; impl_->h = client_h; }
// The rectangles come from the current w and h, so call this after Resize; when ComputePaneRects
// returns false the previous pane count is kept.
void CVideoRenderer::SetLayout(int n) {
    if (ComputePaneRects(n, impl_->w, impl_->h, impl_->rects)) impl_->n = n;
}
int CVideoRenderer::CreateSurfaces() { return 0; }
void CVideoRenderer::SetPaneSize(int, int, int) {}
int CVideoRenderer::RecreatePane(int) { return 0; }
void CVideoRenderer::DrawPicture(const uint8_t*, int, bool, const char*, const char*, bool) {}
void CVideoRenderer::DrawPicture(const uint8_t*, int, int, int, bool, const char*, const char*, bool) {}
void CVideoRenderer::ToggleZoom(int) {}
void CVideoRenderer::SetZoomPause(std::chrono::milliseconds) {}
void CVideoRenderer::SetSelectedPane(int) {}
void CVideoRenderer::SetOutlinesShown(bool) {}
void CVideoRenderer::SetRegionOutline(int, int, int, int, int) {}
void CVideoRenderer::ClearRegionOutline(int) {}
void CVideoRenderer::ClearRegionOutlines() {}
void CVideoRenderer::SetLetterbox(bool) {}
bool CVideoRenderer::zoomed() const { return false; }
int CVideoRenderer::zoomed_pane() const { return 0; }
int CVideoRenderer::pane_count() const { return impl_->n; }
int CVideoRenderer::selected_pane() const { return -1; }
bool CVideoRenderer::outlines_shown() const { return false; }
bool CVideoRenderer::letterbox() const { return true; }
int CVideoRenderer::client_width() const { return impl_->w; }
int CVideoRenderer::client_height() const { return impl_->h; }
void CVideoRenderer::PaneSize(int, int* width, int* height) const { *width = *height = 10; }
uint64_t CVideoRenderer::DrawnCount(int) const { return 0; }
RenderRect CVideoRenderer::PaneRect(int pane) const {
    // The index is checked against kMaxPanes, not the current pane count; an index outside
    // 0..kMaxPanes-1, such as -1, gives RenderRect{}.
    return pane >= 0 && pane < kMaxPanes ? impl_->rects[pane] : RenderRect{};
}
RenderRect CVideoRenderer::WholeRect() const { return {0, 0, impl_->w, impl_->h}; }
RenderRect CVideoRenderer::ZoomDestination() const { return WholeRect(); }
std::vector<uint32_t> CVideoRenderer::Snapshot(int* width, int* height) const {
    *width = impl_->w;
    *height = impl_->h;
    // The size_t cast makes the product in size_t, e.g. 1920 by 1080 gives 2,073,600 pixels, each
    // set to kBackground.
    return std::vector<uint32_t>(size_t(impl_->w) * impl_->h, kBackground);
}
void CVideoRenderer::CopyRect(const RenderRect&, uint32_t*, int) const {}
bool CVideoRenderer::SavePng(const std::string&, int) const { return false; }

}  // namespace lp
