/*
 * Shows one camera's live stream on a VideoSurface through a one-pane renderer built in the
 * constructor. Start opens a stream client as a task on the worker queue and reports the outcome
 * through started on the widget's thread. The destructor joins the worker before it stops the
 * client under mu_.
 */
#include "config_ui/qt/live_preview.h"

#include "media/stream/stream_client.h"

#include <QPointer>

namespace lp {

LivePreview::LivePreview(QWidget* parent) : VideoSurface(parent), worker_(std::make_unique<TaskQueue>()) {
    setMinimumSize(352, 288);
    renderer_ = std::make_unique<CVideoRenderer>(nullptr, 352, 288);
    renderer_->SetOutlinesShown(true);
    renderer_->SetPaneSize(704, 576, 0);
    renderer_->SetLayout(1);
    renderer_->SetSelectedPane(0);
    // CreateSurfaces returning 0 marks success; when it fails, Start reports failure at once and
    // preview_renderer gives null.
    renderer_ok_ = renderer_->CreateSurfaces() == 0;
    SetRenderer(renderer_.get());
}

LivePreview::~LivePreview() {
    worker_.reset();  // an open still in progress finishes first
    {
        std::lock_guard lock(mu_);
        // client_ stays null when no open succeeded, so in that case nothing is stopped here.
        if (client_) {
            client_->SetState(CIPCamClientEx::kStateStopped);
            client_->CloseStream();
            client_.reset();
        }
    }
    SetRenderer(nullptr);
}

void LivePreview::Start(const std::string& ip, uint16_t port, int stream, DecoderOpenLock* lock) {
    if (!renderer_ok_) {
        emit started(false, "no picture area");
        return;
    }
    QPointer<LivePreview> self(this);
    // The task runs on the worker, which the destructor joins first, so this and renderer_ stay
    // valid while it runs; self only guards the queued signal.
    worker_->Post([this, self, ip, port, stream, lock] {
        auto client = std::make_unique<CIPCamClientEx>(renderer_.get(), nullptr, ip, port, 0, stream, "admin", "");
        client->SetNotifyWindow(this);
        if (lock) client->SetDecoderLock(lock);
        const bool ok = client->OpenStream() && client->StartWorkers();
        // A client that failed to open or to start its workers is closed and dies with the task;
        // only a started one is stored in client_.
        if (!ok) client->CloseStream();
        {
            std::lock_guard guard(mu_);
            if (ok) client_ = std::move(client);
        }
        QString message = QString::fromStdString(last_message_);
        QMetaObject::invokeMethod(
            this, [self, ok, message] { if (self) emit self->started(ok, message); }, Qt::QueuedConnection);
    });
}

void LivePreview::ShowMessage(const std::string& text) { last_message_ = text; }

}  // namespace lp
