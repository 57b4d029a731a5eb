// The main window: video surface on the left, the device list on the right, the fleet buttons
// below it. It is the view of LanProbeCore and the core's operator port.
#pragma once

#include "app/lanprobe_core.h"

#include <QDialog>
#include <QMargins>
#include <QMessageBox>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QLabel;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;

namespace lp {

class CSetNet;
class CMotionConfig;
class CVideoRenderer;
class DeviceListModel;
class SortableListView;
class VideoWallView;
class SleepInhibitor;

class CLanProbeDlg : public QDialog, public OperatorPort {
    Q_OBJECT
public:
    // Asked when the window is closed while an operation runs that closing would cut.
    static constexpr const char* kCloseWhileRunningFormat =
        "%s正在进行，现在关闭程序会中断它，摄像机可能因此无法使用。确定要关闭吗？";

    explicit CLanProbeDlg(CoreOptions options, QWidget* parent = nullptr);
    ~CLanProbeDlg() override;

    // The start-up sequence: PC addresses, first-use question, captions, layout, list, discovery,
    // first search, workers.
    void Initialise();
    LanProbeCore& core() { return *core_; }
    // A control by its id (buttons, 1003 list, 1073 video surface, 1082 frame, 99 progress bar).
    QWidget* control(int id) const;
    SortableListView* list() const { return list_; }
    DeviceListModel* model() const { return model_.get(); }
    VideoWallView* wall_view() const { return video_; }
    CVideoRenderer* renderer() const { return renderer_.get(); }
    bool full_screen() const { return full_screen_; }
    CSetNet* set_net() const { return set_net_; }
    // Menu "网络设置" / "网络配置": the selected camera's network settings window.
    void OpenNetworkSettings();

    // The popup menus 142, 140 and 129, built as they would be shown now (entries whose operation
    // does not exist yet are disabled). The caller owns the menu.
    QMenu* BuildMenu(int menu_id);
    // Runs a menu command as if chosen.
    void RunCommand(int command);
    void ToggleFullScreen();
    // "参数设置" / "参数配置": the parameter dialog of one camera, run modally.
    void OpenParamDialog(const std::string& ip);
    // Tests drive the open dialog instead of running it (null: exec).
    std::function<void(CMotionConfig&)> on_param_dialog;
    // The About box (window menu entry "关于 ...").
    void ShowAbout();
    SleepInhibitor* sleep_inhibitor() const { return inhibitor_; }

    // "升级版本" from the device-list menu (from_pane false) or the video-pane menu.
    void OpenUpgradeDialog(bool from_pane);
    // Runs a message box; tests replace it to answer without a person.
    std::function<int(QMessageBox&)> run_box = [](QMessageBox& box) { return box.exec(); };
    // Runs a dialog the window opened (PTZ, ...); tests replace it to drive the dialog themselves.
    std::function<void(QDialog&)> on_dialog;
    // Shows a popup menu and returns the chosen entry (null: none); tests replace it likewise.
    std::function<QAction*(QMenu&, QPoint)> run_menu;

    // OperatorPort; callable from any thread.
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void EnableControl(int id, bool enabled) override;
    void SetBusy(bool busy) override;
    void ShowProgress(int min, int max) override;
    void SetProgress(int position) override;
    void HideProgress() override;
    void PostNotice(int notice, int param) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void BuildControls();
    void ShowWarnings();  // the core's start-up warnings under the video surface
    void CreateRenderer();
    void ShowMenu(int menu_id, QPoint global_pos);
    // "云台设置" on a camera: the modal PTZ dialog.
    void OpenPtz(const std::string& ip);
    void ApplyScreenLayout();
    void SetColumnWidths(int screen_width);
    // Runs fn on the UI thread: at once when already there, else queued.
    void OnUi(std::function<void()> fn);

    std::unique_ptr<LanProbeCore> core_;
    std::unique_ptr<DeviceListModel> model_;
    std::unique_ptr<CVideoRenderer> renderer_;
    SortableListView* list_ = nullptr;
    VideoWallView* video_ = nullptr;
    QRect video_normal_rect_;
    QMargins layout_frame_;  // the window frame the layout was made for
    bool full_screen_ = false;
    QWidget* side_frame_ = nullptr;
    QLabel* warning_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::map<int, QPushButton*> buttons_;
    CSetNet* set_net_ = nullptr;
    SleepInhibitor* inhibitor_ = nullptr;
    std::deque<std::pair<std::string, std::string>> pending_boxes_;  // text, caption; shown in order
    bool box_open_ = false;
};

}  // namespace lp
