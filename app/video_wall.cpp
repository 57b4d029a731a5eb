#include "app/video_wall.h"

#include "media/render/video_renderer.h"

#include <algorithm>

namespace lp {

VideoWall::VideoWall(int grid, PaneClientFactory factory, CVideoRenderer* renderer, std::function<uint64_t()> tick_ms,
                     WallHooks hooks)
    : grid_(std::clamp(grid, 1, 8)),
      pane_count_(std::min(grid_ * grid_, kMaxPanes)),
      factory_(std::move(factory)),
      renderer_(renderer),
      tick_ms_(std::move(tick_ms)),
      hooks_(std::move(hooks)),
      slots_(kMaxPanes),
      inline_jobs_(!hooks_.wake) {
    if (!inline_jobs_) worker_ = std::jthread([this](std::stop_token st) { WorkerLoop(st); });
}

VideoWall::~VideoWall() { Shutdown(); }

int VideoWall::PaneAt(int x, int y, int w, int h) const {
    if (x < kHitMargin || y < kHitMargin || x > w - kHitMargin || y > h - kHitMargin) return -1;
    const int cw = w / grid_, ch = h / grid_;
    if (cw <= 0 || ch <= 0) return -1;
    const int pane = (y / ch) * grid_ + x / cw;
    return pane < pane_count_ ? pane : -1;
}

void VideoWall::Submit(Job job) {
    if (outstanding_++ == 0 && !inline_jobs_ && hooks_.busy) {
        busy_shown_ = true;
        hooks_.busy(true);
    }
    if (inline_jobs_) {
        const bool r = job.work();
        --outstanding_;
        if (job.done) job.done(r);
        return;
    }
    {
        std::lock_guard g(jobs_mu_);
        queue_.push_back(std::move(job));
    }
    jobs_cv_.notify_all();
}

void VideoWall::WorkerLoop(std::stop_token st) {
    for (;;) {
        Job job;
        {
            std::unique_lock g(jobs_mu_);
            // At a stop request the queue is still worked off: it holds the closes of the clients.
            jobs_cv_.wait(g, st, [this] { return !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        const bool r = job.work();
        job.work = nullptr;  // a client captured by the work is released here, on the worker
        {
            std::lock_guard g(jobs_mu_);
            completed_.emplace_back(std::move(job.done), r);
        }
        if (hooks_.wake) hooks_.wake();
    }
}

void VideoWall::DeliverCompleted() {
    for (;;) {
        std::pair<std::function<void(bool)>, bool> c;
        {
            std::lock_guard g(jobs_mu_);
            if (completed_.empty()) return;
            c = std::move(completed_.front());
            completed_.pop_front();
        }
        if (c.first) c.first(c.second);
        if (--outstanding_ == 0 && busy_shown_) {
            busy_shown_ = false;
            hooks_.busy(false);
        }
    }
}

void VideoWall::CloseLater(std::shared_ptr<PaneClient> client, int pane, bool clear) {
    CVideoRenderer* renderer = renderer_;
    Submit({[client = std::move(client), pane, clear, renderer]() mutable {
                client->Close();
                client.reset();
                // The client no longer draws: nothing of its last picture or caption may stay.
                if (clear && renderer) renderer->ClearPane(pane);
                return true;
            },
            nullptr});
}

void VideoWall::FreePane(int pane) {
    if (pane < 0 || pane >= kMaxPanes || !slots_[pane].client) return;
    Slot& s = slots_[pane];
    if (listened_ == pane) listened_ = -1;
    if (s.cancel) s.cancel->store(true);
    std::shared_ptr<PaneClient> client = std::move(s.client);
    const bool opening = s.opening;
    s = Slot{nullptr, nullptr, false, s.ticket + 1};
    // An open still under way closes its client itself when it ends (see StartIn).
    if (!opening) CloseLater(std::move(client), pane, true);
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
        if (slots_[p].client && slots_[p].client->Address() == ip) return p;
    return -1;
}

bool VideoWall::StartIn(int pane, const std::string& ip, bool reused) {
    std::shared_ptr<PaneClient> client(factory_ ? factory_(ip, pane) : nullptr);
    if (!client) return false;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Slot& s = slots_[pane];
    s.client = client;
    s.cancel = cancel;
    s.opening = true;
    const uint64_t ticket = s.ticket;
    auto opened = std::make_shared<bool>(false);
    Submit({[client, cancel] {
                if (cancel->load() || !client->Open() || cancel->load()) {
                    client->Close();
                    return false;
                }
                client->Start();
                return true;
            },
            [this, client, pane, ticket, reused, opened](bool ok) mutable {
                Slot& slot = slots_[pane];
                if (slot.ticket != ticket) {
                    // Stopped while it opened: close it now, and clear the pane unless another
                    // camera took it meanwhile.
                    if (ok) CloseLater(std::move(client), pane, !slot.client);
                    return;
                }
                if (!ok) {
                    slot = Slot{nullptr, nullptr, false, ticket + 1};  // the pane stays free
                    return;
                }
                slot.opening = false;
                slot.cancel.reset();
                *opened = true;
                if (reused) reuse_ = (reuse_ + 1) % pane_count_;
            }});
    // With the work on this thread the outcome is known now; otherwise the pane is taken.
    return inline_jobs_ ? *opened : true;
}

int VideoWall::ToggleLiveView(const std::string& ip) {
    if (ip.empty() || shut_down_) return -1;
    if (const int p = PaneOf(ip, pane_count_); p >= 0) {
        if (zoomed_ && zoomed_pane_ == p) LeaveZoom();
        FreePane(p);
        return p;
    }
    int pane = -1;
    for (int p = 0; p < pane_count_ && pane < 0; ++p)
        if (!slots_[p].client) pane = p;
    const bool reused = pane < 0;
    if (reused) pane = reuse_;
    FreePane(pane);
    // A camera that cannot be opened told the operator why; its pane stays free.
    return StartIn(pane, ip, reused) ? pane : -1;
}

void VideoWall::PlayAll(const std::vector<std::string>& ips) {
    StopAll();
    const size_t n = std::min(ips.size(), static_cast<size_t>(pane_count_));
    for (size_t i = 0; i < n; ++i)
        if (PaneOf(ips[i], pane_count_) < 0) ToggleLiveView(ips[i]);  // a second row of one IP must not stop it
}

void VideoWall::StopAll() {
    LeaveZoom();
    for (auto& s : slots_)
        if (s.client && !s.opening) s.client->SetStopped();
    for (int p = 0; p < kMaxPanes; ++p) FreePane(p);
    current_ = 0;
}

bool VideoWall::ToggleZoom() {
    const uint64_t now = tick_ms_();
    if (zoom_toggled_ && now - last_zoom_ms_ < kZoomGuardMs) return false;
    auto switch_to = [this](int pane, int index) {
        const Slot& s = slots_[pane];
        if (!s.client || s.opening) return;
        Submit({[client = s.client, index] { return client->SwitchStream(index); }, nullptr});
    };
    if (zoomed_) {
        switch_to(zoomed_pane_, 1);
        LeaveZoom();
    } else {
        if (current_ < 0 || current_ >= pane_count_ || !slots_[current_].client || slots_[current_].opening)
            return false;
        zoomed_ = true;
        zoomed_pane_ = current_;
        switch_to(current_, 0);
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
    if (pane < 0 || pane >= pane_count_ || !slots_[pane].client) return;
    if (listened_ == pane) {
        slots_[pane].client->SetListen(false);
        listened_ = -1;
        return;
    }
    for (int p = 0; p < kMaxPanes; ++p)
        if (p != pane && slots_[p].client) slots_[p].client->SetListen(false);
    slots_[pane].client->SetListen(true);
    listened_ = pane;
}

std::string VideoWall::PaneAddress(int pane) const {
    if (pane < 0 || pane >= kMaxPanes || !slots_[pane].client) return {};
    return slots_[pane].client->Address();
}

bool VideoWall::PaneBusy(int pane) const { return pane >= 0 && pane < kMaxPanes && slots_[pane].client != nullptr; }

bool VideoWall::PaneOpening(int pane) const { return PaneBusy(pane) && slots_[pane].opening; }

int VideoWall::RemoveDevice(const std::string& ip) {
    if (zoomed_) {
        const int p = zoomed_pane_;
        if (!slots_[p].client || slots_[p].client->Address() != ip) return -1;
        LeaveZoom();
        FreePane(p);
        return p;
    }
    const int p = PaneOf(ip, kMaxPanes);
    if (p < 0) return -1;
    FreePane(p);
    return p;
}

void VideoWall::Shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    for (auto& s : slots_) {
        if (!s.client) continue;
        if (s.cancel) s.cancel->store(true);
        if (s.opening) continue;
        s.client->SetListen(false);
        s.client->SetStopped();
    }
    for (int p = 0; p < kMaxPanes; ++p) FreePane(p);
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();  // works off the queue: the open under way ends, every close runs
    }
    inline_jobs_ = true;  // what the deliveries still ask for runs here
    DeliverCompleted();
}

}  // namespace lp
