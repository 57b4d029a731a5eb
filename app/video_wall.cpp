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
    if (inline_jobs_) return;
    for (int i = 0; i < kOpenWorkers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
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

std::deque<VideoWall::Job>::iterator VideoWall::NextRunnable() {
    std::bitset<kMaxPanes> taken = running_panes_;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->pane < 0) return it;
        if (!taken[it->pane]) return it;
        taken.set(it->pane);  // later jobs of this pane wait for this one
    }
    return queue_.end();
}

void VideoWall::WorkerLoop() {
    std::unique_lock g(jobs_mu_);
    for (;;) {
        auto it = queue_.end();
        // At shutdown the queue is still worked off: it holds the closes of the clients.
        jobs_cv_.wait(g, [&] { return (it = NextRunnable()) != queue_.end() || (stopping_ && queue_.empty()); });
        if (it == queue_.end()) return;
        Job job = std::move(*it);
        queue_.erase(it);
        if (job.pane >= 0) running_panes_.set(job.pane);
        g.unlock();
        const bool r = job.work();
        job.work = nullptr;  // a client captured by the work is released here, on the worker
        g.lock();
        if (job.pane >= 0) running_panes_.reset(job.pane);
        completed_.emplace_back(std::move(job.done), r);
        g.unlock();
        jobs_cv_.notify_all();  // the pane's next job may run now
        if (hooks_.wake) hooks_.wake();
        g.lock();
    }
}

void VideoWall::OpenEnded(OpenState& open, std::shared_ptr<PaneClient> client) {
    std::unique_lock g(order_mu_);
    if (open.reported) return;
    open.reported = true;
    ended_[open.seq] = std::move(client);
    if (showing_) return;  // the thread showing now shows this one too when its turn comes
    showing_ = true;
    while (!ended_.empty() && ended_.begin()->first == next_shown_) {
        std::shared_ptr<PaneClient> c = std::move(ended_.begin()->second);
        ended_.erase(ended_.begin());
        ++next_shown_;
        g.unlock();
        if (c) c->ShowHeldMessages();
        c.reset();
        g.lock();
    }
    showing_ = false;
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
    Submit({pane, [client = std::move(client), pane, clear, renderer]() mutable {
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
    std::shared_ptr<PaneClient> client = std::move(s.client);
    std::shared_ptr<OpenState> open = std::move(s.open);
    s = Slot{nullptr, nullptr, false, s.ticket + 1};
    // Whatever the client is waiting for (a stream switch of the zoom, or its open) gives up at once,
    // so the close queued behind it, and the next camera in this pane, do not wait for the network.
    client->Abort();
    if (!open) {
        CloseLater(std::move(client), pane, true);
        return;
    }
    // An open still under way is abandoned: it closes its client itself when it ends (see StartIn),
    // and its turn for messages passes at once.
    open->cancel.store(true);
    Submit({-1, [this, open] {
                OpenEnded(*open, nullptr);
                return true;
            },
            nullptr});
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
    auto open = std::make_shared<OpenState>();
    open->seq = next_seq_++;
    Slot& s = slots_[pane];
    s.client = client;
    s.open = open;
    s.opening = true;
    const uint64_t ticket = s.ticket;
    auto opened = std::make_shared<bool>(false);
    Submit({pane,
            [this, client, open] {
                const bool ok = !open->cancel.load() && client->Open() && !open->cancel.load();
                OpenEnded(*open, open->cancel.load() ? nullptr : client);
                if (!ok) {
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
                slot.open.reset();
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
    if (zoomed_) {
        SwitchPane(zoomed_pane_, 1);
        LeaveZoom();
    } else {
        if (current_ < 0 || current_ >= pane_count_) return false;
        const Slot& s = slots_[current_];
        if (!s.client || s.opening || s.switches > 0) return false;
        zoomed_ = true;
        zoomed_pane_ = current_;
        SwitchPane(current_, 0);
        if (renderer_) {
            renderer_->SetOutlinesShown(true);
            renderer_->ToggleZoom(current_);
        }
    }
    zoom_toggled_ = true;
    last_zoom_ms_ = now;
    return true;
}

void VideoWall::SwitchPane(int pane, int index) {
    Slot& s = slots_[pane];
    if (!s.client || s.opening) return;
    if (s.switches > 0) {
        // Only leaving the zoom finds a switch under way (entering is refused then): the switch to
        // the main stream has not come back (a camera that stopped answering holds it). Give it up
        // and open the camera afresh, which asks for the sub stream, so nothing waits for it.
        const std::string ip = s.client->Address();
        const bool heard = listened_ == pane;
        FreePane(pane);
        if (!StartIn(pane, ip, false) || !slots_[pane].client) return;
        if (heard) {
            slots_[pane].client->SetListen(true);
            listened_ = pane;
        }
        return;
    }
    ++s.switches;
    const uint64_t ticket = s.ticket;
    Submit({pane, [client = s.client, index] { return client->SwitchStream(index); },
            [this, pane, ticket](bool) {
                if (slots_[pane].ticket == ticket) --slots_[pane].switches;
            }});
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
        if (!s.client || s.opening) continue;
        s.client->SetListen(false);
        s.client->SetStopped();
    }
    for (int p = 0; p < kMaxPanes; ++p) FreePane(p);  // abandons the opens
    {
        std::lock_guard g(jobs_mu_);
        stopping_ = true;
    }
    jobs_cv_.notify_all();
    // The workers work off the queue: abandoned opens end at once, every close runs.
    for (auto& w : workers_) w.join();
    workers_.clear();
    inline_jobs_ = true;  // what the deliveries still ask for runs here
    DeliverCompleted();
}

}  // namespace lp
