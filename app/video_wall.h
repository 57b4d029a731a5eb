// The video wall's bookkeeping: which camera plays in which of the N x N panes, the current,
// zoomed and listened-to panes, the reuse counter, and the zoom and listening rules. Plain C++;
// the Qt wall widget turns mouse events into these calls and paints the grid lines.
//
// Opening, switching and closing a camera's stream wait on the network (a silent camera costs its
// connect time-out), so a wall with a `wake` hook runs that work on its own worker thread, one job
// at a time in the order asked for: the bookkeeping changes at once on the caller's (UI) thread, a
// pane is marked as opening until its stream is up, and each job's outcome comes back to the UI
// thread through DeliverCompleted, which the wake hook has the UI thread call. Because the jobs
// run in order, the clients' messages come in the order of the panes they were started for, and a
// pane is closed before another camera opens in it. A stopped pane is cleared to the background
// once its client has stopped drawing. Without a wake hook the work runs on the caller's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lp {

class CVideoRenderer;

// What the wall needs of one pane's stream client. Open, Start, Close and SwitchStream may run on
// the wall's worker; SetStopped, SetListen and Address on the UI thread meanwhile.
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

struct WallHooks {
    // Asks the UI thread to call DeliverCompleted soon; called from the wall's worker, must only
    // queue. Empty: stream work runs on the caller's thread.
    std::function<void()> wake;
    // The wait cursor: on when stream work becomes outstanding, off when all of it is done (UI thread).
    std::function<void(bool)> busy;
};

class VideoWall {
public:
    static constexpr int kMaxPanes = 64;
    static constexpr int kHitMargin = 11;
    static constexpr uint64_t kZoomGuardMs = 1100;

    // grid: N of the N x N wall. renderer may be null (no video).
    VideoWall(int grid, PaneClientFactory factory, CVideoRenderer* renderer, std::function<uint64_t()> tick_ms,
              WallHooks hooks = {});
    ~VideoWall();
    VideoWall(const VideoWall&) = delete;
    VideoWall& operator=(const VideoWall&) = delete;

    int grid() const { return grid_; }
    int pane_count() const { return pane_count_; }

    // Pane under (x, y) of a w x h wall; -1 near the edges.
    int PaneAt(int x, int y, int w, int h) const;

    // Double-click on a row: stops the camera if it plays (or is opening), else starts it in the
    // first free pane or the pane at the reuse counter. Returns the pane touched, -1 when nothing
    // happened (with the work on the caller's thread: also when the camera could not be opened).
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

    // The camera shown in a pane, also while it opens ("" when free).
    std::string PaneAddress(int pane) const;
    bool PaneBusy(int pane) const;      // playing or opening
    bool PaneOpening(int pane) const;   // its stream is not up yet
    int reuse_counter() const { return reuse_; }
    // Stream jobs asked for and not yet delivered back.
    int outstanding() const { return outstanding_; }

    // After a network change: stops the video of ip (only the zoomed pane is looked at while
    // zoomed). Returns the pane freed, or -1.
    int RemoveDevice(const std::string& ip);
    // Runs, on the UI thread, what finished stream jobs left to do (the wake hook's answer).
    void DeliverCompleted();
    // At shutdown: silences and stops every client, drops opens not yet begun, waits for the job
    // under way and closes every client. Idempotent.
    void Shutdown();

private:
    struct Slot {
        std::shared_ptr<PaneClient> client;
        std::shared_ptr<std::atomic<bool>> cancel;  // set: the open is no longer wanted
        bool opening = false;
        uint64_t ticket = 0;  // changes whenever the slot is given up
    };
    struct Job {
        std::function<bool()> work;        // on the worker (or inline)
        std::function<void(bool)> done;    // on the UI thread with work's result
    };

    // First pane below `limit` that shows ip, or -1.
    int PaneOf(const std::string& ip, int limit) const;
    void FreePane(int pane);  // hands its client to a close job; a listened pane is no longer heard
    void LeaveZoom();
    bool StartIn(int pane, const std::string& ip, bool reused);
    void CloseLater(std::shared_ptr<PaneClient> client, int pane, bool clear);
    void Submit(Job job);
    void Finished(bool result);
    void WorkerLoop(std::stop_token st);

    int grid_;
    int pane_count_;
    PaneClientFactory factory_;
    CVideoRenderer* renderer_;
    std::function<uint64_t()> tick_ms_;
    WallHooks hooks_;
    std::vector<Slot> slots_;
    int current_ = 0;
    int reuse_ = 0;
    bool zoomed_ = false;
    int zoomed_pane_ = -1;
    int listened_ = -1;
    bool zoom_toggled_ = false;
    uint64_t last_zoom_ms_ = 0;
    int outstanding_ = 0;
    bool shut_down_ = false;
    bool busy_shown_ = false;
    bool inline_jobs_;  // no worker (no wake hook, or after shutdown)

    std::mutex jobs_mu_;
    std::condition_variable_any jobs_cv_;
    std::deque<Job> queue_;                                    // waiting for the worker
    std::deque<std::pair<std::function<void(bool)>, bool>> completed_;  // waiting for the UI thread
    std::jthread worker_;
};

}  // namespace lp
