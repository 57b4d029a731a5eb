#include "widgets/pane_preview.h"

#include "media/stream/stream_client.h"

#include <QMetaObject>
#include <QMouseEvent>

#include <chrono>

namespace lp {

PanePreview::PanePreview(int width, int height, QWidget* parent) : VideoSurface(parent) {
    setFixedSize(width, height);
    SetFollowSize(false);
    auto r = std::make_unique<CVideoRenderer>(nullptr, width, height);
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

void PanePreview::StartOwn(const std::string& ip, int port, int stream, DecoderOpenLock* lock,
                           std::function<void(bool)> opened) {
    if (!pane_renderer_ || own_ || borrowed_) return;
    own_ = std::make_unique<CIPCamClientEx>(pane_renderer_.get(), nullptr, ip, port, 0, stream, "admin", "");
    if (lock) own_->SetDecoderLock(lock);
    opened_ = std::move(opened);
    CIPCamClientEx* c = own_.get();
    // Login and stream set-up wait on the camera: a worker does them, the window goes on painting.
    opener_ = std::jthread([this, c] {
        bool ok = c->OpenStream();
        if (ok) ok = c->StartWorkers();
        QMetaObject::invokeMethod(this, [this, ok] { OnOwnOpened(ok); }, Qt::QueuedConnection);
    });
}

void PanePreview::OnOwnOpened(bool ok) {
    if (opener_.joinable()) opener_.join();
    if (!own_) return;
    if (!ok) {
        own_->CloseStream();
        own_.reset();
    }
    own_open_ = ok;
    if (opened_) opened_(ok);
}

void PanePreview::Borrow(CIPCamClientEx* client) {
    if (!pane_renderer_ || !client || own_ || borrowed_) return;
    client->EnableMirrorRenderer(0);
    pane_renderer_->SetPaneSize(client->GetWidth(), client->GetHeight(), 0);
    pane_renderer_->RecreatePane(0);
    client->SetMirrorRenderer(pane_renderer_.get());
    client->EnableMirrorRenderer(1);
    borrowed_ = client;
}

void PanePreview::Stop() {
    if (opener_.joinable()) opener_.join();  // bounded by the client's connect and login waits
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
