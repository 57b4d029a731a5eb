#include "widgets/pane_preview.h"

#include "media/stream/stream_client.h"

#include <QMetaObject>
#include <QMouseEvent>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lp {

namespace {

std::mutex g_abandoned_mu;
std::condition_variable g_abandoned_cv;
int g_abandoned = 0;

}  // namespace

// What the opener thread and the widget share while an own client opens.
struct PanePreview::Opening {
    std::shared_ptr<CVideoRenderer> renderer;  // alive for as long as the client may draw
    std::unique_ptr<CIPCamClientEx> client;
    std::mutex mu;
    bool finished = false;   // the opener is done and has handed the client to the widget
    bool abandoned = false;  // the widget stopped first: the opener closes the client itself
};

PanePreview::PanePreview(int width, int height, QWidget* parent) : VideoSurface(parent) {
    setFixedSize(width, height);
    SetFollowSize(false);
    auto r = std::make_shared<CVideoRenderer>(nullptr, width, height);
    r->SetOutlinesShown(true);
    r->SetPaneSize(704, 576, 0);
    r->SetLayout(1);
    r->SetSelectedPane(0);
    if (r->CreateSurfaces() == 0) {
        pane_renderer_ = std::move(r);
        SetRenderer(pane_renderer_.get());
    }
}

PanePreview::~PanePreview() {
    Stop();
    SetRenderer(nullptr);
}

int PanePreview::AbandonedOpens() {
    std::lock_guard lock(g_abandoned_mu);
    return g_abandoned;
}

bool PanePreview::WaitAbandonedOpens(int limit_ms) {
    std::unique_lock lock(g_abandoned_mu);
    return g_abandoned_cv.wait_for(lock, std::chrono::milliseconds(limit_ms), [] { return g_abandoned == 0; });
}

void PanePreview::StartOwn(const std::string& ip, int port, int stream, DecoderOpenLock* lock,
                           std::function<void(bool)> opened) {
    if (!pane_renderer_ || own_ || opening_ || borrowed_) return;
    auto o = std::make_shared<Opening>();
    o->renderer = pane_renderer_;
    o->client = std::make_unique<CIPCamClientEx>(pane_renderer_.get(), nullptr, ip, port, 0, stream, "admin", "");
    if (lock) o->client->SetDecoderLock(lock);
    opened_ = std::move(opened);
    opening_ = o;
    // Login and stream set-up wait on the camera (up to ~17 s): a thread of its own does them, and
    // the window never waits for it.
    std::thread([this, o] {
        bool ok = o->client->OpenStream();
        if (ok) ok = o->client->StartWorkers();
        {
            std::lock_guard lock(o->mu);
            if (!o->abandoned) {
                o->finished = true;
                // The widget is alive while we hold the lock; a queued call to a widget deleted
                // meanwhile is dropped by Qt.
                QMetaObject::invokeMethod(this, [this, o, ok] { OnOwnOpened(o, ok); }, Qt::QueuedConnection);
                return;
            }
        }
        o->client->SetState(CIPCamClientEx::kStateStopped);
        o->client->CloseStream();
        o->client.reset();
        o->renderer.reset();
        std::lock_guard lock(g_abandoned_mu);
        --g_abandoned;
        g_abandoned_cv.notify_all();
    }).detach();
}

void PanePreview::OnOwnOpened(const std::shared_ptr<Opening>& opening, bool ok) {
    if (opening != opening_) return;  // stopped meanwhile
    opening_.reset();
    own_ = std::move(opening->client);
    if (!ok) {
        own_->CloseStream();
        own_.reset();
    }
    own_open_ = ok;
    if (opened_) opened_(ok);
}

void PanePreview::Borrow(CIPCamClientEx* client) {
    if (!pane_renderer_ || !client || own_ || opening_ || borrowed_) return;
    client->EnableMirrorRenderer(0);
    pane_renderer_->SetPaneSize(client->GetWidth(), client->GetHeight(), 0);
    pane_renderer_->RecreatePane(0);
    client->SetMirrorRenderer(pane_renderer_.get());
    client->EnableMirrorRenderer(1);
    borrowed_ = client;
}

void PanePreview::Stop() {
    if (opening_) {
        std::lock_guard lock(opening_->mu);
        if (opening_->finished) {
            own_ = std::move(opening_->client);  // its result is on its way to us: ours to close
        } else {
            opening_->abandoned = true;  // the opener closes it when the camera answers or gives up
            std::lock_guard count(g_abandoned_mu);
            ++g_abandoned;
        }
    }
    opening_.reset();
    if (own_) {
        own_->SetState(CIPCamClientEx::kStateStopped);
        own_->CloseStream();
        own_.reset();
        own_open_ = false;
    }
    if (borrowed_) {
        borrowed_->EnableMirrorRenderer(0);
        // A picture already on its way into the mirror finishes before the renderer can go.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        borrowed_->SetMirrorRenderer(nullptr);
        borrowed_ = nullptr;
    }
}

void PanePreview::SetOutline(int left, int top, int right, int bottom, int index) {
    if (pane_renderer_) pane_renderer_->SetRegionOutline(left, top, right, bottom, index);
}

void PanePreview::ClearOutlines() {
    if (pane_renderer_) pane_renderer_->ClearRegionOutlines();
}

void PanePreview::mousePressEvent(QMouseEvent* e) {
    if (on_press) on_press(e);
}
void PanePreview::mouseMoveEvent(QMouseEvent* e) {
    if (on_move) on_move(e);
}
void PanePreview::mouseReleaseEvent(QMouseEvent* e) {
    if (on_release) on_release(e);
}

}  // namespace lp
