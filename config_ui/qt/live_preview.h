// LivePreview: one camera's live picture in a dialog's picture area. A one-pane renderer (704 x 576
// pictures, outlines shown on the pane, background RGB(10,10,10)) on a VideoSurface, fed by a
// stream client of the preview's own. Connecting and logging in run on the preview's worker, so the
// dialog opens at once and paints while the camera is slow; the picture appears when the stream is up.
#pragma once

#include "media/codec/decoder_lock.h"
#include "media/stream/stream_notices.h"
#include "platform/task_queue.h"
#include "widgets/video_surface.h"

#include <memory>
#include <mutex>
#include <string>

namespace lp {

class CIPCamClientEx;

class LivePreview : public VideoSurface, private StreamNotices {
    Q_OBJECT
public:
    explicit LivePreview(QWidget* parent = nullptr);
    // Stops and deletes the client, then the renderer.
    ~LivePreview() override;

    // The renderer the dialog draws outlines with; null when it could not be made for this size.
    CVideoRenderer* preview_renderer() const { return renderer_ok_ ? renderer_.get() : nullptr; }
    // Opens stream `stream` (0 main, 1 sub) of the camera on the worker. Once only.
    void Start(const std::string& ip, uint16_t port, int stream, DecoderOpenLock* lock);

signals:
    // The stream is up (true) or could not be opened (false); message says why.
    void started(bool ok, QString message);

private:
    void ShowMessage(const std::string& text) override;
    void PostStreamLost(int pane) override {}  // the picture simply stands; the dialog stays usable

    std::unique_ptr<CVideoRenderer> renderer_;
    bool renderer_ok_ = false;
    std::mutex mu_;
    std::unique_ptr<CIPCamClientEx> client_;  // guarded by mu_
    std::string last_message_;                // worker only
    std::unique_ptr<TaskQueue> worker_;       // last: joined first
};

}  // namespace lp
