// The video wall's bookkeeping: which camera plays in which of the N x N panes, the current,
// zoomed and listened-to panes, the reuse counter, and the zoom and listening rules. Plain C++;
// the Qt wall widget turns mouse events into these calls and paints the grid lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lp {

class CVideoRenderer;

// What the wall needs of one pane's stream client.
class PaneClient {
public:
    virtual ~PaneClient() = default;
    virtual bool Open() = 0;       // logs in and starts receiving; reports its own errors
    virtual void Start() = 0;      // starts the workers
    virtual void Close() = 0;      // stops and closes; bounded
    virtual void SetStopped() = 0;
    virtual bool SwitchStream(int index) = 0;  // 0 main, 1 sub
    virtual void SetListen(bool on) = 0;
    virtual std::string Address() const = 0;
};

// Makes the client of `ip` for `pane` (TCP port 5505, user "admin", empty password).
using PaneClientFactory = std::function<std::unique_ptr<PaneClient>(const std::string& ip, int pane)>;

class VideoWall {
public:
    static constexpr int kMaxPanes = 64;
    static constexpr int kHitMargin = 11;
    static constexpr uint64_t kZoomGuardMs = 1100;

    // grid: N of the N x N wall. renderer may be null (no video).
    VideoWall(int grid, PaneClientFactory factory, CVideoRenderer* renderer, std::function<uint64_t()> tick_ms);
    ~VideoWall();

    int grid() const { return grid_; }
    int pane_count() const { return pane_count_; }

    // Pane under (x, y) of a w x h wall; -1 near the edges.
    int PaneAt(int x, int y, int w, int h) const;

    // Double-click on a row: stops the camera if it plays, else starts it in the first free pane or
    // the pane at the reuse counter. Returns the pane touched, -1 when nothing happened.
    int ToggleLiveView(const std::string& ip);
    // "全部播放": stops everything, then plays the first min(rows, panes) addresses in order; an
    // address listed twice plays once.
    void PlayAll(const std::vector<std::string>& ips);
    // "全部停止".
    void StopAll();

    void SetCurrentPane(int pane) { current_ = pane; }
    int current_pane() const { return current_; }
    // The pane the pane menu acts on: the zoomed pane when zoomed, else the current pane.
    int MenuPane() const { return zoomed_ ? zoomed_pane_ : current_; }

    // Double-click on the wall. Ignored within 1100 ms of the previous toggle. Returns whether the
    // zoom state changed.
    bool ToggleZoom();
    bool zoomed() const { return zoomed_; }
    int zoomed_pane() const { return zoomed_pane_; }

    // "监听声音" on a pane: at most one pane is heard.
    void ToggleListen(int pane);
    int listened_pane() const { return listened_; }

    // The camera shown in a pane ("" when free).
    std::string PaneAddress(int pane) const;
    bool PaneBusy(int pane) const;
    int reuse_counter() const { return reuse_; }

    // After a network change: stops the video of ip (only the zoomed pane is looked at while
    // zoomed). Returns the pane freed, or -1.
    int RemoveDevice(const std::string& ip);
    // At shutdown: silences and stops every client, then closes them.
    void Shutdown();

private:
    // First pane below `limit` that shows ip, or -1.
    int PaneOf(const std::string& ip, int limit) const;
    void FreePane(int pane);  // closes its client; a listened pane is no longer heard
    void LeaveZoom();

    int grid_;
    int pane_count_;
    PaneClientFactory factory_;
    CVideoRenderer* renderer_;
    std::function<uint64_t()> tick_ms_;
    std::vector<std::unique_ptr<PaneClient>> panes_;
    int current_ = 0;
    int reuse_ = 0;
    bool zoomed_ = false;
    int zoomed_pane_ = -1;
    int listened_ = -1;
    bool zoom_toggled_ = false;
    uint64_t last_zoom_ms_ = 0;
};

}  // namespace lp
