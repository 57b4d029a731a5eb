/*
 * Ties the station together. The constructor loads the settings from the chosen home and builds
 * the operation rules, device registry, record, firmware operations, MAC reassignment and network
 * identity, most of which share port_, registry_ and the Pause wait. Start-up runs in two steps:
 * InitBeforeLayout handles the PC addresses, texts, kernel checks, reply MAC reader and audio;
 * InitAfterLayout opens the discovery sockets, loads the package catalogue, runs the first search,
 * starts the workers and turns the controls on. The workers sleep on wake_ under wake_mu_ until
 * WakeWorkers or a stop request wakes them. Shutdown is idempotent, and the destructor calls it.
 */
#include "app/lanprobe_core.h"

#include "app/control_ids.h"
#include "app/stream_pane_client.h"
#include "discovery/discovery_send.h"
#include "media/codec/audio_objects.h"
#include "platform/arp.h"
#include "platform/clock.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>

namespace lp {

// Returns an empty string when no MAC is known for the address.
static std::string ResolveMacText(const std::string& ip) {
    auto mac = ResolveMac(ip);
    return mac ? FormatMac(*mac) : std::string();
}

// Every callback left empty gets the platform default; the home folder comes from
// ChooseStationHome.
static CoreOptions WithDefaults(CoreOptions o) {
    o.home = ChooseStationHome(o.home, CurrentStationEnvironment());
    if (!o.local_addresses) o.local_addresses = LocalIpv4Addresses;
    if (!o.adapters) o.adapters = ListAdapters;
    if (!o.clock_ms) o.clock_ms = [] { return static_cast<int64_t>(TickMs()); };
    return o;
}

LanProbeCore::LanProbeCore(OperatorPort& port, CoreOptions options)
    : port_(port),
      options_(WithDefaults(std::move(options))),
      settings_(LoadSettings(options_.home)),
      operations_(RunningOperations::ControlRules{settings_.auto_ip != 0, settings_.auto_upgrade != 0,
                                                  [this](int id) { return OperationAvailable(id); },
                                                  [this] { RefreshControls(); }}),
      registry_(options_.mac_resolver ? options_.mac_resolver : ResolveMacText),
      record_(std::make_unique<CoreRecord>(settings_, registry_, port_)),
      discovery_ctx_{registry_, discovery_, [this] { port_.PostNotice(kWmPcIpConflict, 0); }},
      firmware_(std::make_unique<FirmwareOperations>(FirmwareOperations::Context{
          port_, registry_, version_check_done, operations_,
          [this](std::stop_token st, int ms) { return Pause(st, ms); }, [this] { OnStopAllButton(); },
      })),
      mac_reassign_(std::make_unique<MacReassignTask>(
          port_, registry_, settings_, operations_,
          [this](std::stop_token st, int ms) { return Pause(st, ms); })) {
    net_ = std::make_unique<NetIdentity>(*this, port_, [this](std::stop_token st, int ms) { return Pause(st, ms); },
                                         options_.clock_ms);
}

LanProbeCore::~LanProbeCore() { Shutdown(); }

void LanProbeCore::InitBeforeLayout() {
    PcAddressTable pc;
    pc.Fill(options_.adapters());
    registry_.SetPcAddresses(std::move(pc));
    // The first-use mark is written only when the operator answers yes.
    if (FirstUseWanted(settings_) && port_.AskYesNo(std::string(kFirstUseCaption), std::string(kFirstUseText)))
        MarkFirstUseDone(settings_);
    LoadTextTable(text_, language_, LanguageCode(), settings_.program_dir, ShippedDataDirectory());
    CheckMulticastSettings();
    if (!options_.mac_resolver) StartReplyMacs();
    audio_ = AudioObjects::Create(options_.audio_device);
}

void LanProbeCore::InitAfterLayout() {
    // With a reply MAC reader running, each discovery reply's MAC query is routed to it through
    // the sequencer.
    if (reply_macs_)
        discovery_ctx_.sequencer = std::make_shared<ReplySequencer>(
            [macs = reply_macs_.get()](const MacQuery& q, ReplyMacs::Done done) { macs->Resolve(q, std::move(done)); });
    interfaces_ = OpenDiscoverySockets(discovery_ctx_, options_.local_addresses(),
                                       [this](const std::string&, const std::string&) {
                                           port_.ShowMessage(text_.Utf8(TextId::NetworkInitFailure));
                                       });
    firmware_->LoadPackageCatalogue(options_.home);
    // The first search's replies should find the frame reader ready. Until it is (or has failed) the
    // search waits on a thread of its own, not on the caller's; a search that went out meanwhile
    // (the operator's) makes it needless.
    if (reply_macs_ && reply_macs_->frames_starting()) {
        // gen records the registry generation at this point. If it has changed by the time the
        // frames are ready, a search has already gone out and this one is skipped.
        first_search_ = std::jthread([this, gen = registry_.generation()](std::stop_token st) {
            reply_macs_->WaitFrames(st);
            if (!st.stop_requested() && registry_.generation() == gen) Search();
        });
    } else {
        Search();
    }
    // When start_workers is false, no search or format wait ever runs in the background, and
    // OnSearchButton ends its ticket at once.
    if (options_.start_workers) {
        workers_.emplace_back([this](std::stop_token st) { SearchWorker(st); });
        workers_.emplace_back([this](std::stop_token st) { net_->IdentifyWorker(st); });
        workers_.emplace_back([this](std::stop_token st) { net_->ReassignWorker(st); });
        workers_.emplace_back([this](std::stop_token st) { FormatWaitWorker(st); });
    }
    // Set only after everything is in place, so the first RefreshControls reaches the port with
    // every control.
    controls_live_ = true;
    RefreshControls();
}

void LanProbeCore::Shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    // Command workers and coordinators stop first, because they use the registry, the wall and the
    // sockets.
    fleet_.Shutdown();
    if (wall_) wall_->Shutdown();
    firmware_->Shutdown();
    mac_reassign_->Stop();
    for (auto& w : workers_) w.request_stop();
    // Wakes any worker blocked on wake_ so that it sees its stop request and can be joined.
    WakeWorkers();
    workers_.clear();  // joins
    mac_reassign_->Join();
    first_search_ = {};  // stops and joins it
    // The sockets close only after every thread that searches has been joined.
    CloseDiscoverySockets(interfaces_);
    if (reply_macs_) reply_macs_->Stop();
    // The wall's stream clients were given audio_.get(), so audio is released only after the wall
    // has shut down.
    audio_.reset();  // the wall stays (empty): the window may still paint it while closing
}

VideoWall& LanProbeCore::CreateWall(CVideoRenderer* renderer) {
    PaneClientFactory factory = options_.pane_factory;
    // The default factory gets raw pointers to this object, audio_ and decoder_lock_, so these
    // must outlive the wall's clients.
    if (!factory) factory = MakeStreamPaneFactory({renderer, this, audio_.get(), &decoder_lock_});
    // Streams open, switch and close on the wall's worker; the window stays live meanwhile.
    WallHooks hooks{[this] { port_.PostNotice(kWmWallJobsDone, 0); }, [this](bool busy) { port_.SetBusy(busy); }};
    wall_ = std::make_unique<VideoWall>(settings_.grid, std::move(factory), renderer, TickMs, std::move(hooks));
    return *wall_;
}

void LanProbeCore::ShowMessage(const std::string& text) { port_.ShowMessage(text); }

void LanProbeCore::PostStreamLost(int pane) { port_.PostNotice(kWmStreamLost, pane); }

void LanProbeCore::OnPlayAllButton() {
    if (!wall_) return;
    std::vector<std::string> ips;
    // Cameras are passed in list order.
    for (const auto& row : registry_.Rows()) ips.push_back(row.cells[kColIp]);
    wall_->PlayAll(ips);
}

void LanProbeCore::OnStopAllButton() {
    if (wall_) wall_->StopAll();
}

void LanProbeCore::OnRowDoubleClicked(int row) {
    SelectRow(row);
    const std::string ip = selection().ip;
    if (wall_ && !ip.empty()) wall_->ToggleLiveView(ip);
}

bool LanProbeCore::SelectRowOfPane(int pane) {
    if (!wall_) return false;
    const std::string ip = wall_->PaneAddress(pane);
    if (ip.empty()) return false;
    // Selects the first row whose address matches the pane's camera.
    const auto rows = registry_.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cells[kColIp] != ip) continue;
        SelectRow(static_cast<int>(i));
        return true;
    }
    return false;
}

void LanProbeCore::RemoveDevice(const std::string& ip) {
    if (wall_) wall_->RemoveDevice(ip);
    // The removal is told the selected row before the selection is cleared.
    registry_.RemoveDevice(ip, selection().row);
    ClearSelection();
}

// A camera that holds the PC's own address can only be heard when the kernel accepts datagrams
// from a local source address; say so once at start-up rather than never seeing the conflict.
void LanProbeCore::CheckMulticastSettings() {
    std::ifstream f("/proc/sys/net/ipv4/conf/all/accept_local");
    // Defaults to 1, so a file that is missing or unreadable gives no warning.
    int accept_local = 1;
    std::lock_guard lock(warnings_mu_);
    if (f >> accept_local && accept_local == 0)
        warnings_.push_back(
            "net.ipv4.conf.all.accept_local is 0: a camera at this PC's own address cannot be detected. "
            "Enable it with: sysctl -w net.ipv4.conf.all.accept_local=1 net.ipv4.conf.all.rp_filter=0");
    // The buffer warning is added only when ReceiveBufferWarning returns text.
    if (auto w = ReceiveBufferWarning(kGroupReceiveBuffer, GrantedReceiveBuffer(kGroupReceiveBuffer)); !w.empty())
        warnings_.push_back(std::move(w));
}

// Each reply's MAC comes from its own Ethernet frame, read by lanprobe-macwatch; without it, from the
// neighbour table, which gives cameras that share an address one MAC: say so once.
void LanProbeCore::StartReplyMacs() {
    reply_macs_ = std::make_unique<ReplyMacs>();
    // Checked in this order: the environment switch, then whether the program can be found, then
    // the interfaces. Having no interface returns without any warning.
    const char* setting = std::getenv("LANPROBE_MACWATCH");
    const std::string program = options_.macwatch.empty() ? FindMacwatch() : options_.macwatch;
    if (setting && std::string(setting) == "off")
        return AddMacFallbackWarning("switched off by LANPROBE_MACWATCH=off");
    if (program.empty())
        return AddMacFallbackWarning("lanprobe-macwatch is neither beside the program nor in ../libexec/lanprobe/");
    std::vector<std::string> ifnames;
    // Each interface name is passed once, even if it carries several addresses.
    for (const auto& a : options_.local_addresses())
        if (std::find(ifnames.begin(), ifnames.end(), a.ifname) == ifnames.end()) ifnames.push_back(a.ifname);
    if (ifnames.empty()) return;
    // A failure reported later adds the warning and posts kWmWarningsChanged, because it can
    // arrive after start-up.
    reply_macs_->StartFrames(program, ifnames, [this](const std::string& why) {
        AddMacFallbackWarning(why);
        port_.PostNotice(kWmWarningsChanged, 0);
    });
    if (options_.wait_for_frame_reader) reply_macs_->WaitFrames();
}

void LanProbeCore::AddMacFallbackWarning(const std::string& why) {
    std::lock_guard lock(warnings_mu_);
    warnings_.push_back("MAC addresses come from the neighbour table (ARP), so cameras that share an IP address "
                        "show the same MAC: the replies' frames cannot be read (" + why + ")");
}

std::vector<std::string> LanProbeCore::startup_warnings() const {
    std::lock_guard lock(warnings_mu_);
    return warnings_;
}

Selection LanProbeCore::selection() const {
    std::lock_guard lock(selection_mu_);
    return selection_;
}

void LanProbeCore::SelectRow(int row) {
    // The row is read before selection_mu_ is taken. A row that does not exist resets the whole
    // selection to its defaults.
    auto r = registry_.Row(row);
    std::lock_guard lock(selection_mu_);
    selection_.type = 0;
    if (!r) {
        selection_ = Selection{};
        return;
    }
    selection_.ip = r->cells[kColIp];
    selection_.row = row;
    const std::string& t = r->cells[kColType];
    int type = 0;
    // A type cell that is not a number leaves type at 0; for example, "3" gives 3 and "" gives 0.
    std::from_chars(t.data(), t.data() + t.size(), type);
    selection_.type = type;
}

int LanProbeCore::SortRows(int column, bool ascending) {
    // moved maps each old row to its new one. If row 2 was selected and moved[2] is 0, the
    // selection becomes row 0; -1 stays -1.
    const std::vector<int> moved = registry_.Sort(column, ascending);
    std::lock_guard lock(selection_mu_);
    if (selection_.row >= 0 && selection_.row < static_cast<int>(moved.size())) selection_.row = moved[selection_.row];
    return selection_.row;
}

void LanProbeCore::ClearSelection() {
    std::lock_guard lock(selection_mu_);
    selection_.ip.clear();
    selection_.row = -1;
}

bool LanProbeCore::OperationAvailable(int id) const {
    switch (id) {
    case kIdSearch:
    case kIdCheckVersion:
    case kIdUpgradeAll:
    case kIdReassignIp:
    case kCmdNetworkSettings:
    case kCmdNetworkConfig:
    case kCmdParams:
    case kCmdPaneParams:
    case kIdReassignMac:
        return true;
    case kIdPlayAll:
    case kIdStopAll:
    case kIdFullScreen:
        return wall_ != nullptr;
    case kIdCheckSd:
    case kIdFormatAllSd:
    case kIdAlarmVoiceOff:
    case kIdAlarmVoiceOn:
    case kCmdFormatSd:
    case kCmdAlarmVoiceOffOne:
    case kCmdAlarmVoiceOnOne:
    case kCmdRebootSelected:
    case kCmdRebootPane:
        return true;
    default:
        return false;  // arrives with its feature; until then the button stays disabled
    }
}

void LanProbeCore::RefreshControls() {
    if (!controls_live_) return;
    // Under one lock, so the port sees the states in the order they were computed.
    std::lock_guard lock(controls_mu_);
    // shown_controls_ holds the last state sent for each id. The first sighting of an id is always
    // sent, later ones only when the state changes.
    for (const auto& b : kMainButtons) {
        const bool on = ControlEnabled(b.id);
        auto [it, fresh] = shown_controls_.try_emplace(b.id, on);
        if (!fresh && it->second == on) continue;
        it->second = on;
        port_.EnableControl(b.id, on);
    }
}

std::vector<std::string> LanProbeCore::CuttableOperations() const {
    std::vector<std::string> names;
    // Only operations that cut cameras are listed, each name once.
    for (Operation op : operations_.RunningKinds())
        if (RuleOf(op).cuts_cameras && std::find(names.begin(), names.end(), RuleOf(op).name) == names.end())
            names.push_back(RuleOf(op).name);
    return names;
}

void LanProbeCore::OnSearchButton() {
    const RunningOperations::Ticket t = BeginOrSay(operations_, port_, Operation::kSearch);
    if (t == 0) return;
    // The selection and the check flag are reset only once the search has its ticket.
    ClearSelection();
    version_check_done = false;
    if (!options_.start_workers) {  // no search worker (command line, tests) would ever end the entry
        search_requested_ = true;
        operations_.End(t);
        return;
    }
    search_ticket_ = t;  // before the request: the worker ends this entry
    search_requested_ = true;
    WakeWorkers();
}

void LanProbeCore::OnReassignMacButton() { mac_reassign_->Start(); }

void LanProbeCore::Search() { StartSearch(registry_, discovery_, interfaces_); }

void LanProbeCore::BeginFormatWait(RunningOperations::Ticket format_all) {
    // The ticket is stored before the flag is raised, because the format wait ends the ticket it
    // finds once it sees the flag.
    format_ticket_ = format_all;
    format_all_in_progress_ = true;
    WakeWorkers();
}

void LanProbeCore::OnNotice(int notice, int param) {
    if (notice == kWmPcIpConflict) port_.ShowMessage(kPcConflictText);
    // Every notice goes to the fleet commands, which ignore all but their own.
    fleet_.OnNotice(notice, param);
    if (notice == kWmWallJobsDone && wall_) wall_->DeliverCompleted();
}

void LanProbeCore::WakeWorkers() {
    std::lock_guard lock(wake_mu_);
    wake_.notify_all();
}

bool LanProbeCore::Pause(std::stop_token st, int ms) {
    if (options_.pause) return options_.pause(st, ms);
    std::unique_lock lock(wake_mu_);
    // The predicate is always false, so the wait ends only on timeout or stop; WakeWorkers does
    // not shorten a pause. The result is false only when a stop was requested.
    wake_.wait_for(lock, st, std::chrono::milliseconds(ms), [] { return false; });
    return !st.stop_requested();
}

// Waits for a search request, searches, and holds the fleet buttons for the 5-second reply window.
void LanProbeCore::SearchWorker(std::stop_token st) {
    while (!st.stop_requested()) {
        {
            std::unique_lock lock(wake_mu_);
            wake_.wait(lock, st, [this] { return search_requested_.load(); });
        }
        // A stop request also ends the wait, so it is checked before searching.
        if (st.stop_requested()) return;
        Search();
        search_requested_ = false;
        port_.ShowProgress(1, 4);
        for (int pos = 1; pos <= 4; ++pos) {
            if (!Pause(st, 1000)) return;
            port_.SetProgress(pos);
        }
        port_.SetProgress(6);
        // exchange(0) takes the ticket and clears it in one step, so it is ended once.
        operations_.End(search_ticket_.exchange(0));
        port_.HideProgress();
    }
}

// After every camera was told to format its card: 15 s of progress, then the fleet buttons return.
void LanProbeCore::FormatWaitWorker(std::stop_token st) {
    while (!st.stop_requested()) {
        {
            std::unique_lock lock(wake_mu_);
            wake_.wait(lock, st, [this] { return format_all_in_progress_.load(); });
        }
        if (st.stop_requested()) return;
        port_.ShowProgress(0, 10);
        for (int pos = 1; pos <= 15; ++pos) {
            if (!Pause(st, 1000)) return;
            port_.SetProgress(pos);
        }
        port_.SetProgress(17);
        // The flag is cleared before the ticket ends, so the next turn of the loop sleeps until
        // another format is requested.
        format_all_in_progress_ = false;
        operations_.End(format_ticket_.exchange(0));  // 1081, 5 and 1083 come back whatever the configuration
        port_.HideProgress();
        port_.ShowMessage(kFormatDoneText);
    }
}

}  // namespace lp
