// The video wall's bookkeeping: which camera plays in which of the N x N panes, the current,
// zoomed and listened-to panes, the reuse counter, and the zoom and listening rules. Plain C++;
// the Qt wall widget turns mouse events into these calls and paints the grid lines.
//
// Opening, switching and closing a camera's stream wait on the network (a silent camera costs its
// time-outs), so a wall with a `wake` hook runs that work on a few workers of its own: the
// bookkeeping changes at once on the caller's (UI) thread, a pane is marked as opening until its
// stream is up, and each job's outcome comes back to the UI thread through DeliverCompleted, which
// the wake hook has the UI thread call. Up to kOpenWorkers jobs run at once, but the jobs of one
// pane run one after another in the order asked for (a pane is closed before another camera opens
// in it), so a camera that does not answer holds up only its own pane. What a client has to tell
// the operator about its open is held until every open asked for before it has ended, so the
// messages come in the order of the panes. An open or a stream switch that is no longer wanted is
// abandoned: its client is told to give up (its sockets are shut, a connect under way too), its
// outcome is dropped, and nobody waits for it.
// A stopped pane is cleared to the background once its client has stopped drawing. Without a wake
// hook the work runs on the caller's thread.
#pragma once

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lp {

class CVideoRenderer;

// What the wall needs of one pane's stream client. Open, Start, Close and SwitchStream may run on
// the wall's workers; SetStopped, SetListen, Address and Abort on the UI thread meanwhile.
class PaneClient {
public:
    virtual ~PaneClient() = default;
    // Logs in and starts receiving. What it has to tell the operator is held until
    // ShowHeldMessages (called once, in the order the opens were asked for).
    virtual bool Open() = 0;
    virtual void ShowHeldMessages() {}
    // Any thread, never waits: an Open or SwitchStream under way (or a later one) gives up at once
    // and silently (its sockets are shut, a connect under way too). The client is then only closed.
    virtual void Abort() {}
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
    // Stream jobs running at once (opens of silent cameras among them).
    static constexpr int kOpenWorkers = 8;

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

    // Double-click on the wall. Ignored within 1100 ms of the previous toggle, and on a pane whose
    // stream is not up (opening, or still switching streams). Leaving the zoom while the switch to
    // the main stream is still under way abandons that switch and opens the pane's camera afresh.
    // Returns whether the zoom state changed.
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
    // At shutdown: silences and stops every client, abandons the opens (those not begun never
    // begin), waits for the jobs under way and closes every client. Idempotent.
    void Shutdown();

private:
    // One open: whether it is still wanted, and its place among the opens for the messages.
    struct OpenState {
        std::atomic<bool> cancel{false};
        uint64_t seq = 0;
        bool reported = false;  // under order_mu_
    };
    struct Slot {
        std::shared_ptr<PaneClient> client;
        std::shared_ptr<OpenState> open;  // while opening
        bool opening = false;
        uint64_t ticket = 0;  // changes whenever the slot is given up
        int switches = 0;     // stream switches asked for and not yet delivered back
    };
    struct Job {
        int pane = -1;                     // jobs of one pane run in order; -1: any time
        std::function<bool()> work;        // on a worker (or inline)
        std::function<void(bool)> done;    // on the UI thread with work's result
    };

    // First pane below `limit` that shows ip, or -1.
    int PaneOf(const std::string& ip, int limit) const;
    void FreePane(int pane);  // hands its client to a close job; a listened pane is no longer heard
    void LeaveZoom();
    // Asks the pane's client for the main (0) or sub (1) stream on the pane's worker.
    void SwitchPane(int pane, int index);
    bool StartIn(int pane, const std::string& ip, bool reused);
    void CloseLater(std::shared_ptr<PaneClient> client, int pane, bool clear);
    void Submit(Job job);
    void WorkerLoop();
    // The first queued job whose pane has no job running or queued before it (jobs_mu_ held).
    std::deque<Job>::iterator NextRunnable();
    // The open has ended (or was abandoned); shows the held messages of every open whose turn has
    // come, in order. client null: nothing to show. Never on the UI thread with a wake hook.
    void OpenEnded(OpenState& open, std::shared_ptr<PaneClient> client);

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
    std::condition_variable jobs_cv_;
    std::deque<Job> queue_;                                    // waiting for a worker
    std::bitset<kMaxPanes> running_panes_;                     // a job of the pane runs
    bool stopping_ = false;                                    // workers end once the queue is empty
    std::deque<std::pair<std::function<void(bool)>, bool>> completed_;  // waiting for the UI thread
    std::vector<std::thread> workers_;

    std::mutex order_mu_;
    uint64_t next_seq_ = 0;     // UI thread
    uint64_t next_shown_ = 0;   // the open whose messages come next
    bool showing_ = false;      // a thread is showing messages (one at a time keeps the order)
    std::map<uint64_t, std::shared_ptr<PaneClient>> ended_;  // ended opens waiting for their turn
};

}  // namespace lp
