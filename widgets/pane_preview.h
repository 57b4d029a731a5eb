// PanePreview: live video of one camera in a one-pane renderer on a picture area of a dialog, with
// the renderer's region outlines available for drawing on it. The picture comes from either
//  - a stream client of its own (StartOwn: chosen stream, opened on a worker so the window never
//    waits for the camera), or
//  - a borrowed client, e.g. a video cell's: the client keeps drawing into its cell and mirrors each
//    picture into this pane (Borrow).
// Stop() (also run by the destructor) ends either: an own client is stopped, closed and deleted; a
// borrowed one stops mirroring, is given 200 ms to finish a picture in flight, and forgets us. An own
// client still opening is not waited for: its opener is told to close it when the camera answers or
// its waits run out, and keeps the renderer alive until then.
#pragma once

#include "media/codec/decoder_lock.h"
#include "widgets/video_surface.h"

#include <functional>
#include <memory>
#include <string>

class QMouseEvent;

namespace lp {

class CIPCamClientEx;


class PanePreview : public VideoSurface {
    Q_OBJECT
public:
    static constexpr uint32_t kBackground = 0xFF0A0A0A;

    // The renderer is made at once at the widget's size: one pane of 704 x 576 pictures, outlines
    // shown on pane 0. ok() is false when its surfaces could not be made (no picture, no outlines).
    explicit PanePreview(int width, int height, QWidget* parent = nullptr);
    ~PanePreview() override;

    bool ok() const { return pane_renderer_ != nullptr; }
    // Opens left to end on their own that have not ended yet (process-wide), and a bounded wait for
    // them (tests, so that nothing runs on after them).
    static int AbandonedOpens();
    static bool WaitAbandonedOpens(int limit_ms);
    CVideoRenderer* pane_renderer() const { return pane_renderer_.get(); }

    // Own client on ip:port, stream 0 (main) or 1 (sub), user "admin", empty password. Opening runs
    // on a worker; `opened` (optional) is then called on this widget's thread with the outcome.
    void StartOwn(const std::string& ip, int port, int stream, DecoderOpenLock* lock = nullptr,
                  std::function<void(bool)> opened = {});
    // Mirrors a client that someone else owns and keeps playing.
    void Borrow(CIPCamClientEx* client);
    void Stop();

    bool playing_own() const { return own_ != nullptr && own_open_; }
    bool borrowing() const { return borrowed_ != nullptr; }
    CIPCamClientEx* own_client() const { return own_.get(); }
    bool opening() const { return opening_ != nullptr; }

    // Outlines in pane pixels (the widget's coordinates); all zero erases one.
    void SetOutline(int left, int top, int right, int bottom, int index);
    void ClearOutlines();

    // Mouse input on the picture, in widget coordinates (the dialog draws areas with it).
    std::function<void(QMouseEvent*)> on_press, on_move, on_release;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Opening;
    void OnOwnOpened(const std::shared_ptr<Opening>& opening, bool ok);

    std::shared_ptr<CVideoRenderer> pane_renderer_;  // shared with an opener that was left running
    std::unique_ptr<CIPCamClientEx> own_;            // once open
    bool own_open_ = false;
    std::shared_ptr<Opening> opening_;               // while an own client opens
    std::function<void(bool)> opened_;
    CIPCamClientEx* borrowed_ = nullptr;
};

}  // namespace lp
