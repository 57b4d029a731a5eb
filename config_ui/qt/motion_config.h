// CMotionConfig: the parameter dialog of one camera ("<IP> - 参数设置"). It loads the camera's
// parameters on its command connection's worker (ParamSession), shows live video in its picture
// area (PanePreview, with a client of its own on the sub stream or a video cell's client borrowed),
// sends each change at once or with its group's "设置", lets the operator draw up to four detection
// areas on the picture, and copies any group to every camera of the list on a worker. Nothing here
// waits on the camera on the window's thread: closing returns at once (the connection is shut, a
// stream still opening is left to end on its own, an apply-to-all run goes on to its end and its
// message goes to the main window). Nothing is sent before the load has ended, and a control whose
// value the camera did not give stays disabled.
#pragma once

#include "config_ui/apply_all.h"
#include "config_ui/detect_area_editor.h"
#include "config_ui/param_change_record.h"
#include "config_ui/param_groups.h"
#include "config_ui/param_session.h"
#include "config_ui/param_values.h"
#include "media/codec/decoder_lock.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QRect;
class QScrollArea;
class QSlider;

namespace lp {

class CIPCamClientEx;

class PanePreview;

class CMotionConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 141;
    static constexpr int kPictureWidth = 352, kPictureHeight = 288;

    struct Context {
        // IP texts of the device list rows in display order (read on the window's thread).
        std::function<std::vector<std::string>()> row_ips;
        // Caption fields of the text table; empty result keeps the template caption.
        std::function<std::string(const std::string& field)> caption;
        std::function<void(bool)> set_busy;  // the main window's wait cursor
        // Shows the message of an apply-to-all run that ended after the dialog closed (on the
        // window's thread); unset: a message box over the dialog's parent.
        std::function<void(const std::string&)> show_result;
        // Registers an apply-to-all run with what the station is running: a token whose release
        // ends the entry, or null when a running operation refuses it (the operator has been told).
        // Unset: runs are not registered (tests without a window).
        std::function<std::shared_ptr<void>()> begin_apply;
        DecoderOpenLock* decoder_lock = nullptr;
        ParamSession::Options session;
        ApplyAllOptions apply;
        bool live_view = true;
    };

    explicit CMotionConfig(Context ctx, QWidget* parent = nullptr);
    ~CMotionConfig() override;

    // The target: IP text with port 5505 and a client of our own, or a video cell's client, borrowed.
    void SetTarget(const std::string& ip, uint16_t port = kCommandPort);
    void SetTarget(CIPCamClientEx* borrowed);
    // Connects and loads on the worker; the controls are filled when the load is back.
    void Start();

    // Tests and the window.
    QWidget* control(int id) const;
    const std::string& target_ip() const { return ip_; }
    bool loaded() const { return loaded_; }
    bool connected() const { return connected_; }
    PanePreview* preview() const { return preview_; }
    DetectAreaEditor& areas() { return *areas_; }
    ParamSession& session() { return *session_; }
    ParamValues Gather() const;  // what the controls show now
    // Called after the load has been applied to the controls (tests wait for it).
    std::function<void()> on_loaded;
    // Called after an apply-to-all run's message was shown.
    std::function<void()> on_applied;
    // Runs a message box; tests replace it to answer without a person.
    std::function<int(QMessageBox&)> run_box = [](QMessageBox& box) { return box.exec(); };
    bool applying() const { return apply_running_; }
    // Fits the dialog into `available` (a screen's free area): the groups scroll where they do not fit.
    void FitInto(const QRect& available);

    // The group's "应用到所有摄像机" button.
    void ApplyToAll(ParamGroup g);

    // Ends the dialog: the connection is shut and the station record gets the groups changed.
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    QGroupBox* BuildColour();
    QGroupBox* BuildNight();
    QGroupBox* BuildMotion();
    QGroupBox* BuildIrCut();
    QGroupBox* BuildRestartGroup();
    QGroupBox* BuildOsd();
    QGroupBox* BuildWhiteBalance();
    QGroupBox* BuildMtu();
    QGroupBox* BuildNtp();
    QGroupBox* BuildReboot();
    QGroupBox* BuildQualityKeyframe();
    QPushButton* ApplyButton(ParamGroup g);

    QSlider* Slider(QGridLayout* grid, int row, const char* label, int id, int edit_id, int lo, int hi,
                    std::function<void()> on_release);
    template <class W> W* Reg(int id, W* w);
    void SetDefaults();
    void ApplyCaptions();
    void OnLoaded(ParamSession::LoadResult r);
    void Fill(const ParamValues& v);
    void StartLiveView();
    void LoadAreas();
    void SendAreas();
    void Send(SetFrame f);
    void Message(const std::string& text);
    void UpdateEnables();
    void SetBusy(bool busy);
    void Closing();
    void OnIrCutClicked(int id);
    void OnResolutionChosen(bool main);

    Context ctx_;
    std::string ip_;
    uint16_t port_ = kCommandPort;
    CIPCamClientEx* borrowed_ = nullptr;
    ParamChangeRecord changes_;  // outlives the session, whose worker reports to it
    std::unique_ptr<ParamSession> session_;
    bool loaded_ = false, connected_ = false, filling_ = false;
    ParamValues last_;  // as last read (resolution lists, version)
    std::map<int, QWidget*> controls_;
    PanePreview* preview_ = nullptr;
    std::unique_ptr<DetectAreaEditor> areas_;
    bool apply_running_ = false;
    int busy_ = 0;  // wait cursors this dialog has put up and not yet taken down
    QScrollArea* scroll_ = nullptr;
    bool fitted_ = false;
};

}  // namespace lp
