// The main window's non-visual half: settings, captions, the device registry, discovery, the
// selection, the request flags and the long-lived workers. The Qt window is its view and its
// operator port; lanprobe-cli drives the same object without a window.
#pragma once

#include "app/core_record.h"
#include "app/fleet_commands.h"
#include "app/firmware_operations.h"
#include "app/mac_reassign_task.h"
#include "app/net_identity.h"
#include "app/operator_port.h"
#include "app/running_operations.h"
#include "app/settings.h"
#include "text/text_table.h"
#include "app/video_wall.h"
#include "discovery/device_registry.h"
#include "discovery/discovery_receiver.h"
#include "discovery/discovery_state.h"
#include "discovery/reply_macs.h"
#include "media/codec/audio_objects.h"
#include "media/codec/decoder_lock.h"
#include "media/stream/stream_notices.h"
#include "platform/net_interfaces.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lp {

struct CoreOptions {
    std::string home;  // station folder with config.ini and IpCamlanguage/; empty: ChooseStationHome picks it
    // Waits up to ms unless stop is requested; false when stopping. Tests replace it to run the
    // workers' fixed waits instantly.
    std::function<bool(std::stop_token, int ms)> pause;
    // Monotonic milliseconds of the reply timestamps; tests advance it together with pause.
    std::function<int64_t()> clock_ms;
    std::function<std::vector<LocalAddress>()> local_addresses;
    std::function<std::vector<LocalAdapter>()> adapters;
    // Empty: each reply's MAC from its frame (lanprobe-macwatch), else from the neighbour table.
    DeviceRegistry::MacResolver mac_resolver;
    // Whether start-up waits (up to about 2 s) for the frame reader, so that startup_warnings() already
    // tells whether frames are read. A window does not: the reader then starts beside it, the first
    // search goes out once the reader is ready, and a later warning is announced by kWmWarningsChanged.
    bool wait_for_frame_reader = true;
    std::string macwatch;  // the frame-reading program; empty: FindMacwatch()
    bool start_workers = true;
    std::string audio_device = "default";  // ALSA PCM of the two players
    // Makes the wall's pane clients; empty: real stream clients.
    PaneClientFactory pane_factory;
};

struct Selection {
    std::string ip;  // empty when nothing is selected
    int row = -1;
    int type = 0;
};

class LanProbeCore : private StreamNotices {
public:
    static constexpr const char* kTitle = "zarezazed - (普通版) - V3.2 - 2018080211";
    static constexpr const char* kPcConflictText = "发现摄像机IP地址与电脑冲突，请先处理！";
    static constexpr const char* kFormatDoneText = "所有摄像机的SD卡格式化完成，请稍后重新检查SD卡验证！";
    static constexpr int kSearchWindowMs = 5000;

    LanProbeCore(OperatorPort& port, CoreOptions options = {});
    ~LanProbeCore();
    LanProbeCore(const LanProbeCore&) = delete;
    LanProbeCore& operator=(const LanProbeCore&) = delete;

    // Start-up before the window lays itself out: the PC's addresses, the first-use question and
    // the caption table.
    void InitBeforeLayout();
    // Start-up after the layout: discovery sockets and receivers, the first search, the workers and
    // the buttons' initial states.
    void InitAfterLayout();
    // Stops the wall's clients, the workers, closes the discovery sockets and waits for their
    // receivers, then releases the audio objects. Idempotent.
    void Shutdown();

    // The video wall on a renderer the window made (null renderer: a wall without pictures).
    VideoWall& CreateWall(CVideoRenderer* renderer);
    VideoWall* wall() { return wall_.get(); }
    AudioObjects* audio() { return audio_.get(); }
    // Network settings and IP reassignment.
    NetIdentity& net() { return *net_; }
    DecoderOpenLock& decoder_lock() { return decoder_lock_; }

    const AppSettings& settings() const { return settings_; }
    const TextTable& text() const { return text_; }
    DeviceRegistry& registry() { return registry_; }
    DiscoveryState& discovery() { return discovery_; }
    const std::vector<DiscoveryInterface>& interfaces() const { return interfaces_; }
    int pane_count() const { return PaneCount(settings_); }
    // Things the operator should fix on this PC (shown without blocking).
    std::vector<std::string> startup_warnings() const;

    Selection selection() const;
    // Selects a row (clears the selection when row is out of range).
    void SelectRow(int row);
    // A header click: reorders the rows; the selection follows its row. Returns the selected row's
    // new index (-1 when none).
    int SortRows(int column, bool ascending);
    void ClearSelection();

    // Whether the operation behind a button or menu entry exists here; one without stays disabled.
    bool OperationAvailable(int id) const;
    // What runs now; every long operation is an entry while it runs.
    RunningOperations& operations() { return operations_; }
    // A button's or menu entry's state: available, held by nothing running, allowed by its own rule.
    bool ControlEnabled(int id) const { return operations_.ControlEnabled(id); }
    // Sends every main button whose derived state changed to the port.
    void RefreshControls();
    // The running operations that closing the window would cut (captions, in start order).
    std::vector<std::string> CuttableOperations() const;

    // "搜索摄像机"
    void OnSearchButton();
    // "全部播放": the first rows' cameras on the wall, under the caller's wait cursor.
    void OnPlayAllButton();
    // "全部停止".
    void OnStopAllButton();
    // Double-click on a row: that camera's pane on or off.
    void OnRowDoubleClicked(int row);
    // Pane menu "网络配置": selects the first row showing the pane's camera. False when none does.
    bool SelectRowOfPane(int pane);
    // After a network change: the camera's video stops and the row with its old address goes (the
    // selected one when it shows that address); nothing goes when no row does. Clears the selection.
    void RemoveDevice(const std::string& ip);
    // "重新分配MAC地址": conflict notices, then addresses from the server, on a worker.
    void OnReassignMacButton();
    MacReassignTask& mac_reassign() { return *mac_reassign_; }
    // Empties the list and searches at once, without the button handling.
    void Search();
    // Called by the fleet format operation once every camera got its format command; the wait ends
    // the operation's entry.
    void BeginFormatWait(RunningOperations::Ticket format_all);
    // A queued notice, delivered back on the UI thread.
    void OnNotice(int notice, int param);

    // Reboot, SD check and format, alarm voice (one camera or every row).
    FleetCommands& fleet() { return fleet_; }
    // "检查摄像机版本", "全部升级" and the package catalogue.
    FirmwareOperations& firmware() { return *firmware_; }
    // The station's record of every change made to a camera.
    StationRecord& record() { return record_->record(); }

    bool search_requested() const { return search_requested_; }
    bool format_all_in_progress() const { return format_all_in_progress_; }
    std::atomic<bool> version_check_done{false};

private:
    void ShowMessage(const std::string& text) override;
    void PostStreamLost(int pane) override;
    void SearchWorker(std::stop_token st);
    void FormatWaitWorker(std::stop_token st);
    bool Pause(std::stop_token st, int ms);
    void WakeWorkers();
    void CheckMulticastSettings();
    void StartReplyMacs();
    void AddMacFallbackWarning(const std::string& why);

    OperatorPort& port_;
    CoreOptions options_;
    AppSettings settings_;
    TextTable text_;
    LanguageFile language_;
    RunningOperations operations_;
    std::mutex controls_mu_;
    std::map<int, bool> shown_controls_;  // the state last sent per button
    std::atomic<bool> controls_live_{false};
    std::atomic<RunningOperations::Ticket> search_ticket_{0};
    std::atomic<RunningOperations::Ticket> format_ticket_{0};
    DeviceRegistry registry_;
    std::unique_ptr<CoreRecord> record_;
    DiscoveryState discovery_;
    DiscoveryContext discovery_ctx_;
    std::vector<DiscoveryInterface> interfaces_;
    std::unique_ptr<ReplyMacs> reply_macs_;  // null when a resolver was given (tests)
    DecoderOpenLock decoder_lock_;
    std::unique_ptr<AudioObjects> audio_;
    std::unique_ptr<VideoWall> wall_;
    mutable std::mutex warnings_mu_;
    std::vector<std::string> warnings_;
    std::jthread first_search_;  // waits for the frame reader, then sends the first search
    std::unique_ptr<NetIdentity> net_;

    mutable std::mutex selection_mu_;
    Selection selection_;

    std::atomic<bool> search_requested_{false};
    std::atomic<bool> format_all_in_progress_{false};
    std::mutex wake_mu_;
    std::condition_variable_any wake_;
    std::vector<std::jthread> workers_;
    std::unique_ptr<FirmwareOperations> firmware_;
    bool shut_down_ = false;
    std::unique_ptr<MacReassignTask> mac_reassign_;
    FleetCommands fleet_{port_, *this, options_.pause};  // last: its workers stop first
};

}  // namespace lp
