#include "app/video_wall.h"

#include "media/render/video_renderer.h"

#include <algorithm>

namespace lp {

VideoWall::VideoWall(int grid, PaneClientFactory factory, CVideoRenderer* renderer, std::function<uint64_t()> tick_ms)
    : grid_(std::clamp(grid, 1, 8)),
      pane_count_(std::min(grid_ * grid_, kMaxPanes)),
      factory_(std::move(factory)),
      renderer_(renderer),
      tick_ms_(std::move(tick_ms)),
      panes_(kMaxPanes) {}

VideoWall::~VideoWall() { Shutdown(); }

int VideoWall::PaneAt(int x, int y, int w, int h) const {
    if (x < kHitMargin || y < kHitMargin || x > w - kHitMargin || y > h - kHitMargin) return -1;
    const int cw = w / grid_, ch = h / grid_;
    if (cw <= 0 || ch <= 0) return -1;
    const int pane = (y / ch) * grid_ + x / cw;
    return pane < pane_count_ ? pane : -1;
}

void VideoWall::FreePane(int pane) {
    if (pane < 0 || pane >= kMaxPanes || !panes_[pane]) return;
    if (listened_ == pane) listened_ = -1;
    panes_[pane]->Close();
    panes_[pane].reset();
}

void VideoWall::LeaveZoom() {
    if (!zoomed_) return;
    if (renderer_) {
        renderer_->SetOutlinesShown(false);
        renderer_->SetSelectedPane(-1);
        renderer_->ToggleZoom(zoomed_pane_);
    }
    zoomed_ = false;
    zoomed_pane_ = -1;
}

int VideoWall::PaneOf(const std::string& ip, int limit) const {
    for (int p = 0; p < limit; ++p)
        if (panes_[p] && panes_[p]->Address() == ip) return p;
    return -1;
}

int VideoWall::ToggleLiveView(const std::string& ip) {
    if (ip.empty()) return -1;
    if (const int p = PaneOf(ip, pane_count_); p >= 0) {
        if (zoomed_ && zoomed_pane_ == p) LeaveZoom();
        FreePane(p);
        return p;
    }
    int pane = -1;
    for (int p = 0; p < pane_count_ && pane < 0; ++p)
        if (!panes_[p]) pane = p;
    const bool reused = pane < 0;
    if (reused) pane = reuse_;
    FreePane(pane);
    auto client = factory_ ? factory_(ip, pane) : nullptr;
    if (!client || !client->Open()) return -1;  // the client told the operator why; the pane stays free
    client->Start();
    panes_[pane] = std::move(client);
    if (reused) reuse_ = (reuse_ + 1) % pane_count_;
    return pane;
}

void VideoWall::PlayAll(const std::vector<std::string>& ips) {
    StopAll();
    const size_t n = std::min(ips.size(), static_cast<size_t>(pane_count_));
    for (size_t i = 0; i < n; ++i)
        if (PaneOf(ips[i], pane_count_) < 0) ToggleLiveView(ips[i]);  // a second row of one IP must not stop it
}

void VideoWall::StopAll() {
    LeaveZoom();
    for (auto& c : panes_)
        if (c) c->SetStopped();
    for (int p = 0; p < kMaxPanes; ++p) FreePane(p);
    current_ = 0;
}

bool VideoWall::ToggleZoom() {
    const uint64_t now = tick_ms_();
    if (zoom_toggled_ && now - last_zoom_ms_ < kZoomGuardMs) return false;
    if (zoomed_) {
        if (panes_[zoomed_pane_]) panes_[zoomed_pane_]->SwitchStream(1);
        LeaveZoom();
    } else {
        if (current_ < 0 || current_ >= pane_count_ || !panes_[current_]) return false;
        zoomed_ = true;
        zoomed_pane_ = current_;
        panes_[current_]->SwitchStream(0);
        if (renderer_) {
            renderer_->SetOutlinesShown(true);
            renderer_->ToggleZoom(current_);
        }
    }
    zoom_toggled_ = true;
    last_zoom_ms_ = now;
    return true;
}

void VideoWall::ToggleListen(int pane) {
    if (pane < 0 || pane >= pane_count_ || !panes_[pane]) return;
    if (listened_ == pane) {
        panes_[pane]->SetListen(false);
        listened_ = -1;
        return;
    }
    for (int p = 0; p < kMaxPanes; ++p)
        if (p != pane && panes_[p]) panes_[p]->SetListen(false);
    panes_[pane]->SetListen(true);
    listened_ = pane;
}

std::string VideoWall::PaneAddress(int pane) const {
    if (pane < 0 || pane >= kMaxPanes || !panes_[pane]) return {};
    return panes_[pane]->Address();
}

bool VideoWall::PaneBusy(int pane) const { return pane >= 0 && pane < kMaxPanes && panes_[pane] != nullptr; }

int VideoWall::RemoveDevice(const std::string& ip) {
    if (zoomed_) {
        const int p = zoomed_pane_;
        if (!panes_[p] || panes_[p]->Address() != ip) return -1;
        FreePane(p);
        LeaveZoom();
        return p;
    }
    const int p = PaneOf(ip, kMaxPanes);
    if (p < 0) return -1;
    FreePane(p);
    return p;
}

void VideoWall::Shutdown() {
    for (auto& c : panes_) {
        if (!c) continue;
        c->SetListen(false);
        c->SetStopped();
    }
    for (int p = 0; p < kMaxPanes; ++p) FreePane(p);
}

}  // namespace lp
