#include "app/qt/lanprobe_dlg.h"

#include "app/control_ids.h"
#include "app/layout.h"
#include "app/list_export.h"
#include "app/qt/app_icon.h"
#include "app/qt/device_list_model.h"
#include "app/qt/set_net_window.h"
#include "app/qt/sleep_inhibitor.h"
#include "app/qt/video_wall_view.h"
#include "config_ui/qt/motion_config.h"
#include "command/command_socket.h"
#include "config_ui/qt/ptz_dlg.h"
#include "media/render/video_renderer.h"
#include "upgrade/qt/upgrade_dialog.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QMoveEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>

namespace lp {

namespace {
// The window's own layout for screens without a fixed arrangement.
constexpr QRect kVideoRect(8, 8, 800, 600);
constexpr QSize kButtonSize(150, 30);
constexpr int kWindowWidth = 1290;
constexpr int kWindowHeight = 690;
constexpr int kCmdExportList = 32850;   // device-list menu "导出列表..."

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The window's thread never waits for the frame reader; its warning, if any, comes later.
CoreOptions WindowOptions(CoreOptions o) {
    o.wait_for_frame_reader = false;
    return o;
}
}  // namespace

CLanProbeDlg::CLanProbeDlg(CoreOptions options, QWidget* parent)
    : QDialog(parent), core_(std::make_unique<LanProbeCore>(*this, WindowOptions(std::move(options)))) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(LanProbeCore::kTitle));
    setWindowIcon(AppIcon());
    resize(kWindowWidth, kWindowHeight);
}

CLanProbeDlg::~CLanProbeDlg() {
    delete set_net_;  // waits for its worker while the core is still there
    core_->Shutdown();  // the wall's clients stop drawing before the renderer goes
    if (video_) video_->SetRenderer(nullptr);
    renderer_.reset();
    model_.reset();
}

QWidget* CLanProbeDlg::control(int id) const {
    if (id == kIdDeviceList) return list_;
    if (id == kIdVideoFrame) return video_;
    if (id == kIdSideFrame) return side_frame_;
    if (id == kIdProgress) return progress_;
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void CLanProbeDlg::Initialise() {
    core_->InitBeforeLayout();
    BuildControls();
    ApplyScreenLayout();
    set_net_ = CreateSetNetWindow(*core_, this);
    set_net_->run_box = [this](QMessageBox& box) { return run_box(box); };
    // A window manager publishes its work area (the taskbar) in its own time: fit again then.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { ApplyScreenLayout(); });
    CreateRenderer();
    core_->InitAfterLayout();
    // The PC must not suspend under a running test station (released when the window closes).
    inhibitor_ = new SleepInhibitor("zarezazed", "camera test station running", this);
    inhibitor_->Acquire();
    ShowWarnings();
}

void CLanProbeDlg::ShowWarnings() {
    QStringList lines;
    for (const auto& w : core_->startup_warnings()) lines << Q(w);
    if (lines.isEmpty() || !warning_) return;
    warning_->setText(lines.join('\n'));
    warning_->show();
}

void CLanProbeDlg::CreateRenderer() {
    renderer_ = std::make_unique<CVideoRenderer>(video_, video_->width(), video_->height());
    video_->SetRenderer(renderer_.get());
    renderer_->SetLetterbox(false);
    // Live panes redraw 25 times a second: scaling straight from the decoder saves a third of the
    // drawing cost; a pane is empty for one frame after a layout change.
    renderer_->SetKeepPictures(false);
    renderer_->SetLayout(core_->pane_count());
    if (renderer_->CreateSurfaces() != 0) ShowMessage("Display Card not support this mode!", " ");
    video_->SetWall(&core_->CreateWall(renderer_.get()));
}

void CLanProbeDlg::BuildControls() {
    video_ = new VideoWallView(this);
    video_->setGeometry(kVideoRect);
    connect(video_, &VideoWallView::menuRequested, this,
            [this](QPoint pos) { ShowMenu(full_screen_ ? kMenuFullScreen : kMenuPane, pos); });

    QStringList headers;
    for (const std::string& caption : ListColumnCaptions(core_->text())) headers << Q(caption);
    model_ = std::make_unique<DeviceListModel>(core_->registry(), headers);
    list_ = new SortableListView(this);
    list_->setObjectName("list1003");
    list_->setModel(model_.get());
    const int list_left = kVideoRect.right() + 8;
    list_->setGeometry(list_left, 8, kWindowWidth - list_left - 8, 400);
    connect(list_, &SortableListView::sortRequested, this, [this](int column, bool ascending) {
        const int selected = core_->SortRows(column, ascending);
        model_->Refresh();
        if (selected >= 0) list_->selectRow(selected);
    });
    connect(list_, &SortableListView::rowClicked, this, [this](int row) { core_->SelectRow(row); });
    connect(list_, &SortableListView::rowDoubleClicked, this,
            [this](int row) { core_->OnRowDoubleClicked(row); });
    connect(list_, &SortableListView::rowRightClicked, this, [this](int row, QPoint pos) {
        core_->ClearSelection();
        if (row < 0) return;
        core_->SelectRow(row);
        ShowMenu(kMenuDeviceList, pos);
    });

    side_frame_ = new QWidget(this);
    side_frame_->setGeometry(list_left, 416, kWindowWidth - list_left - 8, 5 * (kButtonSize.height() + 6) + 8);

    // Two columns as on the large screens, the alarm-voice pair under them.
    const int col1 = list_left + 40, col2 = col1 + kButtonSize.width() + 50;
    auto place = [&](int id, int x, int row) {
        const MainButton* def = std::find_if(kMainButtons.begin(), kMainButtons.end(),
                                              [id](const MainButton& b) { return b.id == id; });
        auto* button = new QPushButton(QString::fromUtf8(def->caption), this);
        button->setObjectName(QString("button%1").arg(id));
        button->setAutoDefault(false);
        button->setDefault(false);
        button->resize(kButtonSize);
        button->move(x, 420 + row * (kButtonSize.height() + 6));
        buttons_[id] = button;
    };
    for (int i = 0; i < 5; ++i) {
        place(kLayoutFirstColumn[i], col1, i);
        place(kLayoutSecondColumn[i], col2, i);
    }
    place(kIdAlarmVoiceOff, col1, 5);
    place(kIdAlarmVoiceOn, col2, 5);
    // The layout places 1002..1077; the two alarm-voice buttons keep their place under the columns.
    connect(buttons_[kIdSearch], &QPushButton::clicked, this, [this] { core_->OnSearchButton(); });
    connect(buttons_[kIdPlayAll], &QPushButton::clicked, this, [this] {
        core_->OnPlayAllButton();
        video_->update();
    });
    connect(buttons_[kIdStopAll], &QPushButton::clicked, this, [this] {
        core_->OnStopAllButton();
        video_->update();
    });
    connect(buttons_[kIdFullScreen], &QPushButton::clicked, this, [this] { ToggleFullScreen(); });
    connect(buttons_[kIdCheckSd], &QPushButton::clicked, this, [this] { core_->fleet().CheckAllSdCards(); });
    connect(buttons_[kIdFormatAllSd], &QPushButton::clicked, this, [this] { core_->fleet().FormatAllSd(); });
    connect(buttons_[kIdAlarmVoiceOff], &QPushButton::clicked, this, [this] { core_->fleet().SetAllAlarmVoice(0); });
    connect(buttons_[kIdAlarmVoiceOn], &QPushButton::clicked, this, [this] { core_->fleet().SetAllAlarmVoice(1); });
    connect(buttons_[kIdCheckVersion], &QPushButton::clicked, this, [this] { core_->firmware().CheckVersions(); });
    connect(buttons_[kIdUpgradeAll], &QPushButton::clicked, this, [this] { core_->firmware().UpgradeAll(); });
    connect(buttons_[kIdReassignIp], &QPushButton::clicked, this, [this] { core_->net().OnReassignIpButton(); });
    connect(buttons_[kIdReassignMac], &QPushButton::clicked, this, [this] { core_->OnReassignMacButton(); });

    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    warning_->setStyleSheet("color: #b00000");
    warning_->setGeometry(kVideoRect.left(), kVideoRect.bottom() + 6, kVideoRect.width(), 24);
    warning_->hide();
}

void CLanProbeDlg::SetColumnWidths(int screen_width) {
    static const int widths[kColumnCount] = {26, 105, 130, 130, 90, 90, 50, 80, 100};
    for (int c = 0; c < kColumnCount; ++c) list_->setColumnWidth(c, widths[c]);
    if (screen_width == 1920 || screen_width == 1600) list_->setColumnWidth(kColSeq, 36);
}

void CLanProbeDlg::ApplyScreenLayout() {
    if (full_screen_) return;  // done again on leaving
    QScreen* screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    auto rect = [](const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; };
    ScreenGeometry g;
    g.screen = g.available = Rect{0, 0, 1366, 768};
    if (screen) {
        g.screen = rect(screen->geometry());
        g.available = rect(screen->availableGeometry());
        g.scale = screen->devicePixelRatio();
    }
    // The window manager's frame is known once it has framed the window; until then none is
    // assumed, and the layout is done again when it arrives (moveEvent).
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    layout_frame_ = m;
    SetColumnWidths(DeviceSize(g).width);
    const WindowPlan plan = PlanMainWindow(g, FrameMargins{m.left(), m.top(), m.right(), m.bottom()},
                                           Size{kWindowWidth, kWindowHeight}, rect(kVideoRect),
                                           Size{kButtonSize.width(), kButtonSize.height()});
    resize(plan.client.width, plan.client.height);
    move(plan.frame_origin.x, plan.frame_origin.y);  // a window's position is its frame's
    const LargeLayout& l = plan.large;
    if (!l.applies) {
        // The resource arrangement; the list and its frame end where the client area does.
        const int list_right = plan.client.width - 8;
        list_->setGeometry(list_->x(), list_->y(), std::max(100, list_right - list_->x()), list_->height());
        side_frame_->setGeometry(side_frame_->x(), side_frame_->y(), std::max(100, list_right - side_frame_->x()),
                                 side_frame_->height());
        if (!full_screen_) video_normal_rect_ = video_->geometry();
        return;
    }
    auto q = [](const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); };
    side_frame_->hide();
    if (!full_screen_) video_->setGeometry(q(l.video_surface));
    video_normal_rect_ = q(l.video_surface);
    list_->setGeometry(q(l.device_list));
    for (const auto& [id, button] : buttons_) button->resize(l.button.width, l.button.height);
    for (const ButtonPlacement& b : l.buttons)
        if (auto* button = buttons_[b.id]) button->move(b.position.x, b.position.y);
    // The alarm-voice buttons are not part of the arrangement; keep them under the two columns.
    const QPoint first = buttons_[kLayoutFirstColumn.back()]->pos(), last = buttons_[kIdFullScreen]->pos();
    buttons_[kIdAlarmVoiceOff]->move(first.x(), first.y() + l.button.height + 6);
    buttons_[kIdAlarmVoiceOn]->move(last.x(), last.y() + l.button.height + 6);
    warning_->setGeometry(l.video_surface.left, 8, l.video_surface.width(), 40);
}

void CLanProbeDlg::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The window manager framed the window (or changed its frame): fit the window again. It may
    // publish the frame's size only after the move that framed it, so look once more a little later.
    auto refit = [this] {
        if (list_ && windowHandle() && windowHandle()->frameMargins() != layout_frame_) ApplyScreenLayout();
    };
    refit();
    QTimer::singleShot(250, this, refit);
}

void CLanProbeDlg::OnUi(std::function<void()> fn) {
    if (QThread::currentThread() == thread()) fn();
    else QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CLanProbeDlg::ShowMessage(const std::string& text, const std::string& caption) {
    // From a worker the box is queued, never awaited: a worker must not hold up shutdown. Boxes are
    // shown one at a time in the order raised: one raised while another is open waits its turn
    // instead of opening on top of it.
    OnUi([this, text, caption] {
        pending_boxes_.push_back({text, caption});
        if (box_open_) return;
        box_open_ = true;
        while (!pending_boxes_.empty()) {
            const auto [t, c] = pending_boxes_.front();
            pending_boxes_.pop_front();
            QMessageBox box(QMessageBox::NoIcon, c.empty() ? windowTitle() : Q(c), Q(t), QMessageBox::Ok, this);
            run_box(box);
        }
        box_open_ = false;
    });
}

bool CLanProbeDlg::AskYesNo(const std::string& caption, const std::string& text) {
    bool yes = false;
    auto ask = [&] {
        QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, this);
        yes = run_box(box) == QMessageBox::Yes;
    };
    if (QThread::currentThread() == thread()) ask();
    else QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
    return yes;
}

void CLanProbeDlg::EnableControl(int id, bool) {
    // The state is read from the core when applied, so a change queued by a worker can never land
    // after a newer one made on this thread.
    OnUi([this, id] {
        if (QWidget* w = control(id)) w->setEnabled(core_->ControlEnabled(id));
    });
}

void CLanProbeDlg::SetBusy(bool busy) {
    OnUi([busy] {
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    });
}

void CLanProbeDlg::ShowProgress(int min, int max) {
    OnUi([this, min, max] {
        delete progress_;
        progress_ = new QProgressBar(this);
        progress_->setTextVisible(false);
        progress_->setRange(min, max);
        progress_->resize(300, 30);
        progress_->move(list_->geometry().center() - QPoint(150, 15));
        progress_->show();
    });
}

void CLanProbeDlg::SetProgress(int position) {
    // Past the range the bar stays full.
    OnUi([this, position] {
        if (progress_) progress_->setValue(std::min(position, progress_->maximum()));
    });
}

void CLanProbeDlg::HideProgress() {
    OnUi([this] {
        delete progress_;
        progress_ = nullptr;
    });
}

void CLanProbeDlg::PostNotice(int notice, int param) {
    QMetaObject::invokeMethod(
        this,
        [this, notice, param] {
            if (notice == kWmStreamLost) video_->RepaintPane(param);
            else if (notice == kWmWarningsChanged) ShowWarnings();
            else core_->OnNotice(notice, param);
        },
        Qt::QueuedConnection);
}

QMenu* CLanProbeDlg::BuildMenu(int menu_id) {
    auto* menu = new QMenu(this);
    auto add = [&](const MenuEntry& e, bool enabled) {
        QAction* a = menu->addAction(QString::fromUtf8(e.text));
        a->setData(e.command);
        a->setEnabled(enabled);
        return a;
    };
    VideoWall* wall = core_->wall();
    if (menu_id == kMenuDeviceList) {
        // Every entry acts on the selected camera through an operation still to come.
        for (const auto& e : kDeviceListMenu)
            add(e, (e.command == kCmdPtzList || e.command == kCmdUpgrade || core_->ControlEnabled(e.command)) &&
                       !core_->selection().ip.empty());
        add(MenuEntry{kCmdExportList, kExportListEntry}, true);
    } else if (menu_id == kMenuPane) {
        const int pane = wall ? wall->MenuPane() : -1;
        for (const auto& e : kPaneMenu) {
            const bool busy = wall && wall->PaneBusy(pane);
            QAction* a = add(e, e.command == kCmdFullScreen || e.command == kCmdPaneUpgrade ||
                                    ((e.command == kCmdListen || e.command == kCmdPtzPane || core_->ControlEnabled(e.command)) && busy));
            if (e.command == kCmdListen) {
                a->setCheckable(true);
                a->setChecked(wall && pane >= 0 && wall->listened_pane() == pane);
            }
        }
    } else if (menu_id == kMenuFullScreen) {
        for (const auto& e : kFullScreenMenu) add(e, true);
    } else if (menu_id == kMenuWindow) {
        add(MenuEntry{kCmdAbout, kAboutEntryText}, true);
    }
    return menu;
}

void CLanProbeDlg::ShowMenu(int menu_id, QPoint global_pos) {
    std::unique_ptr<QMenu> menu(BuildMenu(menu_id));
    QAction* chosen = run_menu ? run_menu(*menu, global_pos) : menu->exec(global_pos);
    if (chosen) RunCommand(chosen->data().toInt());
}

void CLanProbeDlg::RunCommand(int command) {
    VideoWall* wall = core_->wall();
    switch (command) {
    case kCmdFullScreen:
        ToggleFullScreen();
        break;
    case kCmdAbout:
        ShowAbout();
        break;
    case kCmdListen:
        if (wall) wall->ToggleListen(wall->MenuPane());
        break;
    case kCmdRebootSelected: core_->fleet().RebootSelected(); break;
    case kCmdRebootPane: core_->fleet().RebootPaneCamera(); break;
    case kCmdFormatSd: core_->fleet().FormatSelectedSd(); break;
    case kCmdAlarmVoiceOffOne: core_->fleet().SetSelectedAlarmVoice(0); break;
    case kCmdAlarmVoiceOnOne: core_->fleet().SetSelectedAlarmVoice(1); break;
    case kCmdUpgrade:
    case kCmdPaneUpgrade:
        OpenUpgradeDialog(command == kCmdPaneUpgrade);
        break;
    case kCmdNetworkSettings:
        OpenNetworkSettings();
        break;
    case kCmdParams:
        if (!core_->selection().ip.empty()) OpenParamDialog(core_->selection().ip);
        break;
    case kCmdPaneParams:
        if (wall && wall->PaneBusy(wall->MenuPane())) OpenParamDialog(wall->PaneAddress(wall->MenuPane()));
        break;
    case kCmdPtzList:
        OpenPtz(core_->selection().ip);
        break;
    case kCmdPtzPane:
        if (wall) OpenPtz(wall->PaneAddress(wall->MenuPane()));
        break;
    case kCmdNetworkConfig:
        if (wall && core_->SelectRowOfPane(wall->MenuPane())) OpenNetworkSettings();
        break;
    case kCmdExportList: {
        // open(), not exec(): the wall goes on playing while the operator picks the file.
        auto* dlg = new QFileDialog(this, QString::fromUtf8(kExportListEntry), QString(), "CSV (*.csv)");
        dlg->setObjectName("exportListDialog");
        dlg->setAcceptMode(QFileDialog::AcceptSave);
        dlg->setDefaultSuffix("csv");
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        connect(dlg, &QFileDialog::fileSelected, this, [this](const QString& path) {
            std::string error;
            if (!ExportDeviceList(path.toStdString(), ListColumnCaptions(core_->text()), core_->registry().Rows(), &error))
                ShowMessage(kExportListFailed + error, {});
        });
        dlg->open();
        break;
    }
    default:
        break;
    }
}

void CLanProbeDlg::OpenUpgradeDialog(bool from_pane) {
    VideoWall* wall = core_->wall();
    if (from_pane ? !(wall && core_->SelectRowOfPane(wall->MenuPane())) : core_->selection().row < 0) return;
    const Selection sel = core_->selection();
    if (sel.ip.empty()) {
        ShowMessage("请先选择摄像机！", {});
        return;
    }
    if (sel.type == 31 || sel.type == 181) return;  // recorders are not upgraded here
    // Refused (with a message) when the camera is inside a running batch upgrade.
    const RunningOperations::Ticket t = BeginOrSay(core_->operations(), *this, Operation::kSingleUpgrade, {sel.ip});
    if (t == 0) return;
    OperationScope entry(core_->operations(), t);
    CUpGrade dlg(this);
    dlg.run_box = run_box;
    dlg.SetTarget(kCommandPort, sel.ip);
    dlg.SetPackageFolder(core_->firmware().catalogue().folder);
    if (on_dialog) on_dialog(dlg);
    else dlg.exec();
}

void CLanProbeDlg::OpenNetworkSettings() {
    if (auto target = core_->net().SelectedTarget()) set_net_->OpenFor(*target);
}

void CLanProbeDlg::OpenPtz(const std::string& ip) {
    if (ip.empty()) return;
    CPTZDlg dlg(core_->text(), ip, kCommandPort, &core_->decoder_lock(), this);
    if (on_dialog) on_dialog(dlg);
    else dlg.exec();
}

void CLanProbeDlg::ToggleFullScreen() {
    if (!full_screen_ && !core_->OperationAvailable(kIdFullScreen)) return;
    full_screen_ = !full_screen_;
    for (int id : kHiddenInFullScreen)
        if (QWidget* w = control(id)) w->setVisible(!full_screen_);
    // The wall stays our child: the window itself goes full screen and the wall covers it. A wall of
    // its own would be a second top-level window, which the main window's modality (and any message
    // box) blocks, and which the window manager may stack behind us.
    if (full_screen_) {
        video_->raise();
        showFullScreen();
        video_->setGeometry(rect());  // and again when the window manager gives us the screen
        raise();
        activateWindow();
        video_->setFocus(Qt::OtherFocusReason);  // Escape leaves
    } else {
        showNormal();
        video_->setGeometry(video_normal_rect_);
        ApplyScreenLayout();  // what changed meanwhile (the taskbar, the frame)
    }
}

void CLanProbeDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (full_screen_) video_->setGeometry(rect());
}

bool CLanProbeDlg::focusNextPrevChild(bool next) {
    // In full screen the keyboard stays on the wall; the controls under it are out of reach.
    return full_screen_ || QDialog::focusNextPrevChild(next);
}

void CLanProbeDlg::ShowAbout() {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kAboutCaption),
                    QString::fromUtf8(LanProbeCore::kTitle) + "\n\n" +
                        QString::fromUtf8("IP 摄像机产线检测工具：搜索、视频墙、地址分配、升级与维护。"),
                    QMessageBox::Ok, this);
    box.setIconPixmap(AppIcon().pixmap(64, 64));
    run_box(box);
}

void CLanProbeDlg::contextMenuEvent(QContextMenuEvent* e) {
    // The window's background (not the list, the wall or a button) carries the window menu.
    QWidget* under = childAt(e->pos());
    if (under && under != side_frame_ && under != warning_) return;
    ShowMenu(kMenuWindow, e->globalPos());
}

void CLanProbeDlg::keyPressEvent(QKeyEvent* e) {
    if (full_screen_ && e->key() == Qt::Key_Escape) {
        ToggleFullScreen();
        return;
    }
    // Enter and Escape never close the window.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CLanProbeDlg::reject() {}

void CLanProbeDlg::closeEvent(QCloseEvent* e) {
    // Closing stops every operation; one that would leave a camera half-written is named first.
    const std::vector<std::string> cut = core_->CuttableOperations();
    if (!cut.empty()) {
        std::string names;
        for (const auto& n : cut) names += (names.empty() ? "“" : "”、“") + n;
        names += "”";
        char text[1024];
        std::snprintf(text, sizeof text, kCloseWhileRunningFormat, names.c_str());
        if (!AskYesNo(LanProbeCore::kTitle, text)) {
            e->ignore();
            return;
        }
    }
    if (full_screen_) ToggleFullScreen();
    core_->Shutdown();
    if (inhibitor_) inhibitor_->Release();
    e->accept();
    done(0);
}

// The parameter dialog of one camera, with a client of its own on the sub stream. (A video cell's
// client is not lent: the wall may free it while the modal dialog runs.)
void CLanProbeDlg::OpenParamDialog(const std::string& ip) {
    CMotionConfig::Context ctx;
    ctx.row_ips = [this] {
        std::vector<std::string> ips;
        for (const auto& row : core_->registry().Rows()) ips.push_back(row.cells[kColIp]);
        return ips;
    };
    ctx.caption = [this](const std::string& field) {
        for (size_t i = 0; i < kTextIdCount; ++i)
            if (TextFieldOf(static_cast<TextId>(i)).key == field) return core_->text().Utf8(static_cast<TextId>(i));
        return std::string();
    };
    ctx.set_busy = [](bool busy) {
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    };
    ctx.decoder_lock = &core_->decoder_lock();
    // A run may end after the dialog has closed: its result goes through the window's message queue,
    // and its entry is ended on the window's thread while the window (and its core) still exists.
    QPointer<CLanProbeDlg> self(this);
    ctx.show_result = [self](const std::string& text) {
        if (self) self->ShowMessage(text, "参数设置");
    };
    ctx.begin_apply = [this, self]() -> std::shared_ptr<void> {
        const RunningOperations::Ticket t = BeginOrSay(core_->operations(), *this, Operation::kApplyToAll);
        if (t == 0) return nullptr;
        return std::shared_ptr<void>(this, [self, t](void*) {
            QMetaObject::invokeMethod(qApp, [self, t] { if (self) self->core_->operations().End(t); },
                                      Qt::QueuedConnection);
        });
    };
    CMotionConfig dlg(std::move(ctx), this);
    dlg.SetTarget(ip);
    dlg.Start();
    if (on_param_dialog) on_param_dialog(dlg);
    else dlg.exec();
}

}  // namespace lp
