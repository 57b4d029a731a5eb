#include "app/qt/lanprobe_dlg.h"

#include "app/control_ids.h"
#include "app/layout.h"
#include "app/qt/device_list_model.h"
#include "app/qt/set_net_window.h"
#include "app/qt/video_wall_view.h"
#include "command/command_socket.h"
#include "config_ui/qt/ptz_dlg.h"
#include "media/render/video_renderer.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace lp {

namespace {
// The window's own layout for screens without a fixed arrangement.
constexpr QRect kVideoRect(8, 8, 800, 600);
constexpr QSize kButtonSize(150, 30);
constexpr int kWindowWidth = 1290;
constexpr int kWindowHeight = 690;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Runs fn with the wait cursor shown, as the window's long blocking commands do.
void UnderWaitCursor(const std::function<void()>& fn) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fn();
    QApplication::restoreOverrideCursor();
}
}  // namespace

CLanProbeDlg::CLanProbeDlg(CoreOptions options, QWidget* parent)
    : QDialog(parent), core_(std::make_unique<LanProbeCore>(*this, std::move(options))) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(LanProbeCore::kTitle));
    resize(kWindowWidth, kWindowHeight);
}

CLanProbeDlg::~CLanProbeDlg() {
    delete set_net_;  // waits for its worker while the core is still there
    if (full_screen_) ToggleFullScreen();  // the wall is our child again, and deleted with us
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
    video_normal_rect_ = video_->geometry();
    CreateRenderer();
    core_->InitAfterLayout();
    if (!core_->startup_warnings().empty()) {
        QStringList lines;
        for (const auto& w : core_->startup_warnings()) lines << Q(w);
        warning_->setText(lines.join('\n'));
        warning_->show();
    }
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

    const TextTable& t = core_->text();
    QStringList headers{Q(t.Utf8(TextId::ListColumn1)), Q(t.Utf8(TextId::ListColumn2)), "MAC 地址", "SD卡信息",
                        "当前版本", "最新版本", "类型", Q(t.Utf8(TextId::ListColumn3)), Q(t.Utf8(TextId::ListColumn4))};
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
            [this](int row) { UnderWaitCursor([&] { core_->OnRowDoubleClicked(row); }); });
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
        UnderWaitCursor([&] { core_->OnPlayAllButton(); });
        video_->update();
    });
    connect(buttons_[kIdStopAll], &QPushButton::clicked, this, [this] {
        UnderWaitCursor([&] { core_->OnStopAllButton(); });
        video_->update();
    });
    connect(buttons_[kIdFullScreen], &QPushButton::clicked, this, [this] { ToggleFullScreen(); });
    connect(buttons_[kIdReassignIp], &QPushButton::clicked, this, [this] { core_->net().OnReassignIpButton(); });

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
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1366, 768);
    const int sw = whole.width(), sh = whole.height();
    // The taskbar is whatever the desktop keeps out of the available area.
    const int taskbar = screen ? std::max(0, whole.height() - screen->availableGeometry().height()) : 0;
    SetColumnWidths(sw);

    if (IsFixedScreen(sw, sh)) {
        const Rect r = FixedScreenWindowRect(sw, sh, taskbar);
        move(r.left, r.top);
        resize(r.width(), r.height());
    }
    const QPoint origin = IsFixedScreen(sw, sh) ? QPoint(0, 0) : pos();
    const Rect surface{origin.x() + video_->x(), origin.y() + video_->y(), origin.x() + video_->x() + video_->width(),
                       origin.y() + video_->y() + video_->height()};
    const LargeLayout l = ComputeLargeLayout(sw, sh, taskbar, surface, Size{kButtonSize.width(), kButtonSize.height()});
    if (!l.applies) return;
    auto to_client = [&](const Rect& r) {
        return QRect(r.left - origin.x(), r.top - origin.y(), r.width(), r.height());
    };
    side_frame_->hide();
    video_->setGeometry(to_client(l.video_surface));
    list_->setGeometry(to_client(l.device_list));
    for (const ButtonPlacement& b : l.buttons)
        if (auto* button = buttons_[b.id]) button->move(b.position.x - origin.x(), b.position.y - origin.y());
    // The alarm-voice buttons are not part of the arrangement; keep them under the second column.
    const QPoint last = buttons_[kIdFullScreen]->pos();
    buttons_[kIdAlarmVoiceOff]->move(last.x() - kButtonSize.width() - 50, last.y() + kButtonSize.height() + 6);
    buttons_[kIdAlarmVoiceOn]->move(last.x(), last.y() + kButtonSize.height() + 6);
    warning_->setGeometry(video_->x(), video_->geometry().bottom() + 4, video_->width(), 40);
    // Screens that keep the window's size (1920 x 1200, say) still get a window that holds every control.
    if (!IsFixedScreen(sw, sh)) {
        const QRect used = childrenRect();
        resize(std::max(width(), used.right() + 8), std::max(height(), used.bottom() + 8));
    }
}

void CLanProbeDlg::OnUi(std::function<void()> fn) {
    if (QThread::currentThread() == thread()) fn();
    else QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CLanProbeDlg::ShowMessage(const std::string& text, const std::string& caption) {
    // From a worker the box is queued, never awaited: a worker must not hold up shutdown.
    OnUi([this, text, caption] {
        QMessageBox box(QMessageBox::NoIcon, caption.empty() ? windowTitle() : Q(caption), Q(text), QMessageBox::Ok, this);
        run_box(box);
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

void CLanProbeDlg::EnableControl(int id, bool enabled) {
    OnUi([this, id, enabled] {
        if (QWidget* w = control(id)) w->setEnabled(enabled);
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
            add(e, (e.command == kCmdPtzList && !core_->selection().ip.empty()) || core_->OperationAvailable(e.command));
    } else if (menu_id == kMenuPane) {
        const int pane = wall ? wall->MenuPane() : -1;
        for (const auto& e : kPaneMenu) {
            const bool busy = wall && wall->PaneBusy(pane);
            QAction* a = add(e, e.command == kCmdFullScreen ||
                                    ((e.command == kCmdListen || e.command == kCmdPtzPane || e.command == kCmdNetworkConfig) &&
                                     busy));
            if (e.command == kCmdListen) {
                a->setCheckable(true);
                a->setChecked(wall && pane >= 0 && wall->listened_pane() == pane);
            }
        }
    } else if (menu_id == kMenuFullScreen) {
        for (const auto& e : kFullScreenMenu) add(e, true);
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
    case kCmdListen:
        if (wall) wall->ToggleListen(wall->MenuPane());
        break;
    case kCmdNetworkSettings:
        OpenNetworkSettings();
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
    default:
        break;
    }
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
    if (full_screen_) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1366, 768);
        video_->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        video_->setGeometry(whole);
    } else {
        video_->setParent(this, Qt::Widget);
        video_->setGeometry(video_normal_rect_);
    }
    video_->show();  // the surface follows its new size: the renderer is laid out again
}

void CLanProbeDlg::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape never close the window.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CLanProbeDlg::reject() {}

void CLanProbeDlg::closeEvent(QCloseEvent* e) {
    if (full_screen_) ToggleFullScreen();
    core_->Shutdown();
    e->accept();
    done(0);
}

}  // namespace lp
