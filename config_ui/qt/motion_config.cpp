/*
 * Builds and runs a camera parameter dialog. Build lays out four scrolling columns of groups and
 * registers their controls by numeric id in controls_, and SetDefaults fills placeholder values.
 * Start opens a ParamSession whose load result is queued back to the GUI thread in OnLoaded. Fill
 * writes the loaded values while filling_ is set, so change handlers stay silent, and
 * UpdateEnables enables a control only once its get has answered. User edits build a set frame,
 * usually from Gather's overlay of control state on the last loaded values, and Send passes it to
 * changes_ only after the load; ApplyToAll copies one group to every listed camera on a detached
 * thread.
 */
#include "config_ui/qt/motion_config.h"

#include "command/value_maps.h"
#include "config_ui/param_sets.h"
#include "media/stream/stream_client.h"
#include "widgets/pane_preview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <thread>

namespace lp {

namespace {

// Both overloads read their text as UTF-8, so the Chinese literals throughout the file come out as
// written.
QString U(const char* s) { return QString::fromUtf8(s); }
QString U(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kPositions[] = {"左上角", "右上角", "左下角", "右下角"};
// Sub-stream bit rates by list position; SetDefaults selects position 7, the 1024 Kbps entry.
constexpr const char* kSubRates[] = {"16   Kbps", "32   Kbps", "64   Kbps", "128  Kbps", "256  Kbps",
                                     "512  Kbps", "768  Kbps", "1024 Kbps", "2048 Kbps"};
// Seven weekdays starting on Sunday, then an eighth entry at index 7 for every day; the list
// position is what goes into reboot_day.
constexpr const char* kDays[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "每天"};

// Captions the text table overrides when the dialog opens: control id -> field.
constexpr std::pair<int, const char*> kCaptionFields[] = {
    {7055, "S_MOTION_INFO"}, {7046, "S_MOTION_BRIGHT"}, {7047, "S_MOTION_SHARP"}, {7048, "S_MOTION_SATURATION"},
    {7049, "S_MOTION_CONTRAST"}, {7050, "S_MOTION_HUE"}, {7051, "S_MOTION_NOISE"}, {7052, "S_MOTION_BR"},
    {7056, "S_MOTION_ALL"}, {7057, "S_MOTION_CLEAR"}, {7061, "S_MOTION_OUTDOOR"}, {7062, "S_MOTION_INDOOR"},
    {7044, "S_MOTION_COLOR_TOWB"}, {7403, "S_MOTION_SUPERNIGHT_CHECK"}, {7404, "S_MOTION_DEFAULT_EXPOSURE"},
    {7419, "S_MOTION_FUNSEL"}, {7399, "S_MOTION_DENOISE"}, {7420, "S_MOTION_EXPCOM"}, {7071, "S_IDC_MIRROR_CHECK"},
    {7072, "S_IDC_FLIP_CHECK"}, {7091, "S_MOTION_SMALL_BIT"}, {7054, "S_MOTION_BIT"}, {7395, "S_MAIN_RES"},
    {7080, "S_WHITE_LIGHT"}, {7089, "S_WDR"}, {7396, "S_IRCUT"}, {7085, "S_MANUAL"}, {7086, "S_AUTO"},
    {7087, "S_DAY"}, {7088, "S_NIGHT"}, {7545, "S_ENCODE_TYPE"}, {7423, "S_SUBRES_CHOOSE"},
    {7548, "S_AUDIO_CODEC_TYPE"}, {7549, "S_AUDIO_SWITCH"}, {7551, "S_AUDIO_SWITCH_OPEN"},
    {7555, "S_AUDIO_SWITCH_CLOSE"}, {7400, "S_MOTION_EXPTIME"}, {7421, "S_MOTION_SENSITIVITY"}};

// The get whose answer each control shows (with the "设置" button that sends it): the control stays
// disabled until that get has answered, so nothing the camera never gave is sent back. Controls that
// follow another (a position list its "显示" box, the IR day/night radios "手动") are in UpdateEnables.
constexpr std::pair<int, const char*> kControlGets[] = {
    {7031, "GetColour"}, {7032, "GetColour"}, {7034, "GetColour"}, {7036, "GetColour"}, {7038, "GetColour"},
    {7040, "GetNoiseLevel"}, {7041, "GetSceneBrightness"}, {7043, "GetStream"}, {7042, "GetStream"},
    {7068, "GetStream/1"}, {7058, "GetStream/1"}, {7044, "GetAutoMono"}, {7080, "GetWhiteLight"},
    {7071, "GetMirror"}, {7072, "GetFlip"}, {7089, "GetWideDynamic"}, {7403, "GetNightBoost"},
    {7404, "GetDefaultExposure"}, {7397, "GetAnalogGain"}, {7398, "GetExposureTime"}, {7401, "GetExposureComp"},
    {7411, "GetNightSensitivity"}, {7408, "GetMotionSensitivity"}, {7056, "GetMotionAreas"},
    {7057, "GetMotionAreas"}, {7085, "GetIrCut"}, {7086, "GetIrCut"}, {7081, "GetMainResolutions"},
    {7422, "GetSubResolutions"}, {7546, "GetVideoCodec"}, {7547, "GetAudioCodec"}, {7551, "GetAudioSwitch"},
    {7555, "GetAudioSwitch"}, {7102, "GetTitle"}, {1099, "GetTitle"}, {1097, "GetTitlePos"},
    {1098, "GetTimePos"}, {7609, "GetWhiteBalance"}, {1112, "GetMtu"}, {1114, "GetMtu"}, {1116, "GetNtp"},
    {1122, "GetNtp"}, {1101, "GetAutoReboot"}, {7607, "GetAutoReboot"}, {1123, "GetQualityMode"},
    {1124, "GetQualityMode"}, {7612, "GetKeyframeInterval"}, {7618, "GetKeyframeInterval"}};

}  // namespace

// Names the widget after its id and records it in controls_, so control() and ApplyCaptions can
// find it later; registering the same id again replaces the earlier entry.
template <class W>
W* CMotionConfig::Reg(int id, W* w) {
    w->setObjectName(QString::number(id));
    controls_[id] = w;
    return w;
}

// Build must run before SetDefaults, because SetDefaults looks up controls by id and casts them
// without checking for null.
CMotionConfig::CMotionConfig(Context ctx, QWidget* parent) : QDialog(parent), ctx_(std::move(ctx)) {
    setObjectName(QString::number(kTemplateId));
    session_ = std::make_unique<ParamSession>(ctx_.session);
    Build();
    SetDefaults();
}

// SetBusy(false) is repeated until busy_ is back at zero, so ctx_.set_busy gets one release for
// every SetBusy(true) still outstanding.
CMotionConfig::~CMotionConfig() {
    // Nothing here waits on the camera: the connection is shut (the worker drops the rest of its
    // queue), a stream still opening is left to end on its own, and a running apply-to-all goes on
    // without us and reports to the main window.
    Closing();
    if (preview_) preview_->Stop();
    while (busy_ > 0) SetBusy(false);
}

// Runs from done and again from the destructor, shutting the session and the change tracker for
// ip_.
void CMotionConfig::Closing() {
    session_->Close();
    changes_.Close(ip_);
}

void CMotionConfig::done(int r) {
    // The connection is shut before the base class ends the dialog.
    Closing();
    QDialog::done(r);
}

void CMotionConfig::SetBusy(bool busy) {
    busy_ += busy ? 1 : -1;
    if (ctx_.set_busy) ctx_.set_busy(busy);
}

// Returns null for an id Build never registered; most callers cast the result directly, so every
// id they use must exist.
QWidget* CMotionConfig::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CMotionConfig::SetTarget(const std::string& ip, uint16_t port) {
    // Keeps at most 47 characters of the address; a 50-character string keeps its first 47. A
    // direct target also drops any borrowed client, so StartLiveView opens a stream of its own.
    ip_ = ip.substr(0, std::min<size_t>(ip.size(), 47));
    port_ = port;
    borrowed_ = nullptr;
}

void CMotionConfig::SetTarget(CIPCamClientEx* borrowed) {
    // A null client leaves the current target unchanged. Otherwise address and port come from the
    // client, and the live view later reuses that client instead of opening one.
    if (!borrowed) return;
    std::string ip = borrowed->GetAddress();
    ip_ = ip.substr(0, std::min<size_t>(ip.size(), 47));
    port_ = static_cast<uint16_t>(borrowed->GetPort());
    borrowed_ = borrowed;
}

// ---- layout ----

QSlider* CMotionConfig::Slider(QGridLayout* grid, int row, const char* label, int id, int edit_id, int lo, int hi,
                               std::function<void()> on_release) {
    auto* s = Reg(id, new QSlider(Qt::Horizontal));
    s->setRange(lo, hi);
    auto* e = Reg(edit_id, new QLineEdit);
    e->setReadOnly(true);
    e->setFixedWidth(40);
    // setRange clamps the slider's initial 0 into range, so for 1..128 the read-only edit starts
    // at 1.
    e->setText(QString::number(s->value()));
    grid->addWidget(new QLabel(U(label)), row, 0);
    grid->addWidget(s, row, 1);
    grid->addWidget(e, row, 2);
    // During a drag, valueChanged only updates the edit and sliderReleased does the send. Fill's
    // programmatic setValue is kept quiet by filling_.
    connect(s, &QSlider::valueChanged, this, [s, e, this, on_release](int v) {
        e->setText(QString::number(v));
        // A keyboard or wheel change has no release: it counts as one.
        if (!filling_ && !s->isSliderDown()) on_release();
    });
    connect(s, &QSlider::sliderReleased, this, [this, on_release] {
        if (!filling_) on_release();
    });
    return s;
}

QPushButton* CMotionConfig::ApplyButton(ParamGroup g) {
    // The button id comes from GroupInfo(g). UpdateEnables enables these buttons through the same
    // ParamGroups table.
    auto* b = Reg(GroupInfo(g).button, new QPushButton(U(kApplyAllCaption)));
    connect(b, &QPushButton::clicked, this, [this, g] { ApplyToAll(g); });
    return b;
}

QGroupBox* CMotionConfig::BuildColour() {
    // The box is registered so that ApplyCaptions can retitle it under id 7055.
    auto* box = Reg(7055, new QGroupBox(U("图像色彩/码流/帧率参数")));
    auto* g = new QGridLayout(box);
    // Every colour slider sends the whole colour set, gathered from all five sliders at once.
    auto colour = [this] { Send(ColourSet(Gather())); };
    Slider(g, 0, "亮度:", 7031, 7107, -5, 5, colour);
    Slider(g, 1, "锐度:", 7032, 7112, -5, 5, colour);
    Slider(g, 2, "饱和度:", 7034, 7033, -5, 5, colour);
    Slider(g, 3, "对比度:", 7036, 7035, -5, 5, colour);
    Slider(g, 4, "白平衡:", 7038, 7037, -5, 5, colour);
    // Starts at 0..2; Fill later widens the range to the camera's noise_max.
    Slider(g, 5, "降噪等级:", 7040, 7039, 0, 2, [this] { Send(NoiseSet(Gather())); });
    auto* amb = Reg(7041, new QComboBox);
    constexpr std::pair<const char*, const char*> kAmbient[] = {{"S_MOTION_DARKEST", "The darkest"},
                                                                {"S_MOTION_DIMLY", "Dimly"},
                                                                {"S_MOTION_GENERAL", "General"},
                                                                {"S_MOTION_SLGHTER", "Slightly brighter"},
                                                                {"S_MOTION_EST", "The brightest"}};
    for (auto [field, fallback] : kAmbient) {
        // With no caption callback, or an empty caption, the English fallback is kept.
        std::string t = ctx_.caption ? ctx_.caption(field) : std::string();
        amb->addItem(U(t.empty() ? std::string(fallback) : t));
    }
    g->addWidget(new QLabel(U("环境亮度:")), 6, 0);
    g->addWidget(amb, 6, 1, 1, 2);
    connect(amb, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) Send(SceneBrightnessSet(Gather()));
    });
    // Main rates are 1..20 Mbps at positions 0..19, and sub rates follow kSubRates. Frame rates
    // run 5..25 fps at positions 0..20, so SetDefaults' position 20 means 25 fps.
    auto rates = [&](int rate_id, int fps_id, bool main, int row) {
        auto* rate = Reg(rate_id, new QComboBox);
        if (main)
            for (int m = 1; m <= 20; ++m) rate->addItem(QString::asprintf("%d  Mbps", m));
        else
            for (const char* t : kSubRates) rate->addItem(U(t));
        auto* fps = Reg(fps_id, new QComboBox);
        for (int f = 5; f <= 25; ++f) fps->addItem(QString::asprintf("%2d  帧", f));
        g->addWidget(new QLabel(U(main ? "主码流:" : "子码流:")), row, 0);
        auto* h = new QHBoxLayout;
        h->addWidget(rate);
        h->addWidget(fps);
        g->addLayout(h, row, 1, 1, 2);
        for (QComboBox* c : {rate, fps})
            connect(c, &QComboBox::currentIndexChanged, this, [this, main] {
                // Changing either list of a stream sends that stream's whole setting, with index 0
                // for main and 1 for sub.
                if (!filling_) Send(StreamSet(Gather(), main ? 0 : 1));
            });
    };
    rates(7043, 7042, true, 7);
    rates(7068, 7058, false, 8);
    g->addWidget(ApplyButton(ParamGroup::kColour), 9, 0, 1, 3);
    return box;
}

QGroupBox* CMotionConfig::BuildNight() {
    auto* box = new QGroupBox(U("图像夜视/效果参数"));
    auto* g = new QGridLayout(box);
    struct Check { int id; const char* text; const char* set; };
    // Each box sends its own setter, 1 when it is checked and 0 otherwise.
    const Check kChecks[] = {{7044, "自动彩变黑", "SetAutoMono"},     {7080, "启用白光灯", "SetWhiteLight"},
                             {7071, "图像是否镜像", "SetMirror"},     {7072, "图像是否反转", "SetFlip"},
                             {7089, "启用宽动态", "SetWideDynamic"},  {7403, "夜视增强", "SetNightBoost"},
                             {7404, "默认曝光处理", "SetDefaultExposure"}};
    int i = 0;
    for (const Check& c : kChecks) {
        auto* cb = Reg(c.id, new QCheckBox(U(c.text)));
        // Two boxes per row: i=5 lands at row 2, column 2, and the seventh box (i=6) sits at row
        // 3, column 0, next to the note label.
        g->addWidget(cb, i / 2, i % 2 * 2, 1, 2);
        std::string set = c.set;
        connect(cb, &QCheckBox::clicked, this, [this, cb, set] {
            if (!filling_) Send(MakeSetU32(set, cb->isChecked() ? 1 : 0));
        });
        ++i;
    }
    g->addWidget(new QLabel(U("(* 需单独设置)")), 3, 2, 1, 2);
    int row = 4;
    // The slider is read by id when on_release fires, so the value sent is the one the user let go
    // at.
    auto u32 = [this](const char* set, int id) {
        return [this, set, id] { Send(MakeSetU32(set, static_cast<uint32_t>(static_cast<QSlider*>(control(id))->value()))); };
    };
    auto* sg = new QGridLayout;
    Slider(sg, 0, "模拟增益:", 7397, 7557, 1, 128, u32("SetAnalogGain", 7397));
    Slider(sg, 1, "曝光时间:", 7398, 7577, 1, 40, u32("SetExposureTime", 7398));
    Slider(sg, 2, "曝光补偿:", 7401, 7402, 1, 40, u32("SetExposureComp", 7401));
    Slider(sg, 3, "夜视灵敏度:", 7411, 7122, 1, 5, u32("SetNightSensitivity", 7411));
    g->addLayout(sg, row, 0, 1, 4);
    // Indoor / outdoor: present but not visible; loading enables them in manual mode.
    auto* out = Reg(7061, new QRadioButton(U("户外")));
    auto* in = Reg(7062, new QRadioButton(U("室内")));
    out->setVisible(false);
    in->setVisible(false);
    // Outdoor sends scene mode 0 and indoor sends 1; Fill checks one of them only when
    // scene_radios_enabled is set.
    connect(out, &QRadioButton::clicked, this, [this] { Send(SceneModeSet(0)); });
    connect(in, &QRadioButton::clicked, this, [this] { Send(SceneModeSet(1)); });
    g->addWidget(ApplyButton(ParamGroup::kNight), row + 1, 0, 1, 4);
    return box;
}

QGroupBox* CMotionConfig::BuildMotion() {
    auto* box = new QGroupBox(U("移动侦测/遮挡参数"));
    auto* v = new QVBoxLayout(box);
    // The preview is registered under 7563 like every other control.
    preview_ = Reg(7563, new PanePreview(kPictureWidth, kPictureHeight));
    v->addWidget(preview_);
    areas_ = std::make_unique<DetectAreaEditor>(
        kPictureWidth, kPictureHeight,
        [this](const AreaRect& r, int i) { preview_->SetOutline(r.left, r.top, r.right, r.bottom, i); },
        [this] { preview_->ClearOutlines(); });
    // Without a working renderer the editor is rebuilt without drawing callbacks, so nothing tries
    // to draw outlines on a missing surface.
    if (!preview_->ok()) areas_ = std::make_unique<DetectAreaEditor>(kPictureWidth, kPictureHeight);
    preview_->on_press = [this](QMouseEvent* e) {
        if (!loaded_ || !last_.Answered("GetMotionAreas")) return;  // the areas were never read
        areas_->MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        if (areas_->drawing()) {
            // While a rectangle is being drawn, the mouse is grabbed so the release still arrives
            // when the pointer leaves the preview.
            preview_->grabMouse(Qt::CrossCursor);
        }
    };
    preview_->on_move = [this](QMouseEvent* e) { areas_->MouseMove(e->position().toPoint().x(), e->position().toPoint().y()); };
    preview_->on_release = [this](QMouseEvent* e) {
        if (!areas_->drawing()) return;
        preview_->releaseMouse();
        // Areas are sent only when MouseUp reports a change.
        if (areas_->MouseUp(e->position().toPoint().x(), e->position().toPoint().y())) SendAreas();
    };
    auto* row = new QHBoxLayout;
    auto* fn = Reg(7405, new QComboBox);
    for (const char* f : {"S_MOTION_COM", "S_COVER_AREA"}) {
        std::string t = ctx_.caption ? ctx_.caption(f) : std::string();
        // Without captions the list reads Detect, Cover. Position 1 means cover areas in
        // LoadAreas, SendAreas and Gather.
        fn->addItem(t.empty() ? U(f == std::string("S_MOTION_COM") ? "Detect" : "Cover") : U(t));
    }
    connect(fn, &QComboBox::currentIndexChanged, this, [this] {
        // Switching the function reloads the other set of areas from the camera.
        if (!filling_) LoadAreas();
    });
    auto* all = Reg(7056, new QPushButton(U("All area")));
    auto* clear = Reg(7057, new QPushButton(U("Clear")));
    // All and Clear both change the editor first, then send the result at once.
    connect(all, &QPushButton::clicked, this, [this] {
        areas_->AllArea();
        SendAreas();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        areas_->Clear();
        SendAreas();
    });
    row->addWidget(Reg(7419, new QLabel(U("功能:"))));
    row->addWidget(fn);
    row->addWidget(all);
    row->addWidget(clear);
    v->addLayout(row);
    auto* sg = new QGridLayout;
    // Detection sensitivity ranges over 0..8 and is read from the slider when it is released.
    Slider(sg, 0, "侦测灵敏度：", 7408, 7067, 0, 8, [this] {
        Send(MakeSetU32("SetMotionSensitivity", static_cast<uint32_t>(static_cast<QSlider*>(control(7408))->value())));
    });
    v->addLayout(sg);
    v->addWidget(ApplyButton(ParamGroup::kMotion));
    return box;
}

QGroupBox* CMotionConfig::BuildIrCut() {
    auto* box = new QGroupBox(U("滤光片参数"));
    auto* g = new QGridLayout(box);
    // There are two exclusive groups, mode (manual, auto) and day/night state, and both route by
    // button id to OnIrCutClicked.
    auto* modes = new QButtonGroup(box);
    auto* states = new QButtonGroup(box);
    int col = 0;
    for (auto [id, text] : {std::pair{7085, "手动"}, {7086, "自动"}}) {
        auto* r = Reg(id, new QRadioButton(U(text)));
        modes->addButton(r, id);
        g->addWidget(r, 0, col++);
    }
    col = 0;
    for (auto [id, text] : {std::pair{7087, "白天"}, {7088, "黑夜"}}) {
        auto* r = Reg(id, new QRadioButton(U(text)));
        states->addButton(r, id);
        g->addWidget(r, 1, col++);
    }
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) { OnIrCutClicked(id); });
    connect(states, &QButtonGroup::idClicked, this, [this](int id) { OnIrCutClicked(id); });
    g->addWidget(ApplyButton(ParamGroup::kIrCut), 2, 0, 1, 2);
    return box;
}

QGroupBox* CMotionConfig::BuildRestartGroup() {
    auto* box = new QGroupBox(U("修改后摄像机自动重启"));
    auto* g = new QGridLayout(box);
    // Each row returns its list; the group's apply button sits in the third column.
    auto list = [&](int row, const char* label, int id, ParamGroup apply) {
        auto* c = Reg(id, new QComboBox);
        g->addWidget(new QLabel(U(label)), row, 0);
        g->addWidget(c, row, 1);
        g->addWidget(ApplyButton(apply), row, 2);
        return c;
    };
    // The resolution lists stay empty until Fill adds the candidates the camera offers.
    auto* main = list(0, "主码流分辨率:", 7081, ParamGroup::kMainRes);
    auto* sub = list(1, "子码流分辨率:", 7422, ParamGroup::kSubRes);
    connect(main, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) OnResolutionChosen(true);
    });
    connect(sub, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) OnResolutionChosen(false);
    });
    auto* codec = list(2, "视频编码模式:", 7546, ParamGroup::kCodec);
    // Position 0 is H.264 and 1 is H.265; Gather goes by the item text, not by the position.
    codec->addItems({"H.264", "H.265"});
    connect(codec, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) Send(CodecSet(Gather()));
    });
    auto* audio = list(3, "音频编码:", 7547, ParamGroup::kAudioCodec);
    audio->addItems({"G711A", "G711U"});
    connect(audio, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) Send(AudioCodecSet(Gather()));
    });
    g->addWidget(new QLabel(U("音频开关:")), 4, 0);
    auto* h = new QHBoxLayout;
    auto* on = Reg(7551, new QRadioButton(U("开启")));
    auto* off = Reg(7555, new QRadioButton(U("关闭")));
    // The shared group makes the on and off radios exclusive.
    auto* grp = new QButtonGroup(box);
    grp->addButton(on);
    grp->addButton(off);
    h->addWidget(on);
    h->addWidget(off);
    g->addLayout(h, 4, 1);
    g->addWidget(ApplyButton(ParamGroup::kAudioSwitch), 4, 2);
    connect(on, &QRadioButton::clicked, this, [this] { Send(MakeSetU32("SetAudioSwitch", 1)); });
    connect(off, &QRadioButton::clicked, this, [this] { Send(MakeSetU32("SetAudioSwitch", 0)); });
    return box;
}

QGroupBox* CMotionConfig::BuildOsd() {
    auto* box = new QGroupBox(U("名称/时间参数"));
    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel(U("摄像机名：")), 0, 0);
    auto* name = Reg(7102, new QLineEdit);
    // The title is limited to 40 characters and is sent only by its own set button.
    name->setMaxLength(40);
    g->addWidget(name, 0, 1);
    auto* set = Reg(1099, new QPushButton(U("设置")));
    g->addWidget(set, 0, 2);
    connect(set, &QPushButton::clicked, this, [this, name] { Send(TitleSet(name->text().toStdString())); });
    auto pos = [&](int row, const char* label, int list_id, int check_id, bool title) {
        g->addWidget(new QLabel(U(label)), row, 0);
        auto* l = Reg(list_id, new QComboBox);
        for (const char* p : kPositions) l->addItem(U(p));
        auto* c = Reg(check_id, new QCheckBox(U("显示")));
        g->addWidget(l, row, 1);
        g->addWidget(c, row, 2);
        // The position list follows its show box: an unchecked box disables the list, but the
        // frame still carries the list's current index.
        auto send = [this, l, c, title] {
            if (filling_) return;
            l->setEnabled(c->isChecked());
            Send(OsdSet(title, c->isChecked(), l->currentIndex()));
        };
        connect(l, &QComboBox::currentIndexChanged, this, send);
        connect(c, &QCheckBox::clicked, this, send);
    };
    pos(1, "名称位置:", 1095, 1097, true);
    pos(2, "时间位置:", 1096, 1098, false);
    g->addWidget(ApplyButton(ParamGroup::kOsdPos), 3, 0, 1, 2);
    g->addWidget(ApplyButton(ParamGroup::kTitle), 3, 2);
    // Retitles the button registered as 7603 with 名称 in front of the apply-all caption.
    static_cast<QPushButton*>(control(7603))->setText(U("名称") + U(kApplyAllCaption));
    return box;
}

QGroupBox* CMotionConfig::BuildWhiteBalance() {
    auto* box = new QGroupBox(U("白平衡"));
    auto* g = new QGridLayout(box);
    auto* mode = Reg(7609, new QComboBox);
    mode->addItems({U("自动"), U("手动")});
    g->addWidget(new QLabel(U("模式:")), 0, 0);
    g->addWidget(mode, 0, 1, 1, 2);
    auto send = [this] { Send(WhiteBalanceSet(Gather())); };
    Slider(g, 1, "红增益:", 1107, 1109, 0, 100, send);
    Slider(g, 2, "蓝增益:", 7611, 7613, 0, 100, send);
    // Enables are refreshed before sending, since the gain sliders are enabled only in manual mode
    // (position 1).
    connect(mode, &QComboBox::currentIndexChanged, this, [this, send] {
        if (filling_) return;
        UpdateEnables();
        send();
    });
    g->addWidget(ApplyButton(ParamGroup::kWhiteBalance), 3, 0, 1, 3);
    return box;
}

QGroupBox* CMotionConfig::BuildMtu() {
    auto* box = new QGroupBox(U("MTU最大传输单元"));
    auto* g = new QGridLayout(box);
    auto* mode = Reg(1112, new QComboBox);
    mode->addItems({U("自动适应"), U("手动设置")});
    auto* value = Reg(1113, new QLineEdit);
    // The MTU text is limited to 15 characters. It goes out only through the set button, and the
    // mode list only changes enables.
    value->setMaxLength(15);
    g->addWidget(mode, 0, 0);
    g->addWidget(value, 0, 1);
    g->addWidget(new QLabel(U("取值范围：\n(1024-8192)")), 0, 2);
    auto* set = Reg(1114, new QPushButton(U("设置")));
    g->addWidget(set, 1, 0);
    g->addWidget(ApplyButton(ParamGroup::kMtu), 1, 1, 1, 2);
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnables(); });  // only enables the edit
    connect(set, &QPushButton::clicked, this, [this] { Send(MtuSet(Gather())); });
    return box;
}

QGroupBox* CMotionConfig::BuildNtp() {
    auto* box = new QGroupBox(U("NTP网络同步时间"));
    auto* g = new QGridLayout(box);
    auto* on = Reg(1116, new QCheckBox(U("自动同步时间")));
    auto* zone = Reg(1117, new QComboBox);
    // Twenty-five zone entries, positions 0..24, with their text from TimeZoneText.
    for (int p = 0; p <= 24; ++p) zone->addItem(U(TimeZoneText(p)));
    g->addWidget(on, 0, 0);
    g->addWidget(zone, 0, 1);
    for (int i = 0; i < 3; ++i) {
        // Three server edits with ids 1118..1120, each up to 63 characters, enabled only while
        // auto sync is checked.
        auto* e = Reg(1118 + i, new QLineEdit);
        e->setMaxLength(63);
        g->addWidget(e, 1 + i, 0, 1, 2);
    }
    auto* set = Reg(1122, new QPushButton(U("设置")));
    g->addWidget(set, 4, 0);
    g->addWidget(ApplyButton(ParamGroup::kNtp), 4, 1);
    connect(on, &QCheckBox::clicked, this, [this] { UpdateEnables(); });
    connect(set, &QPushButton::clicked, this, [this] { Send(NtpSet(Gather())); });
    return box;
}

QGroupBox* CMotionConfig::BuildReboot() {
    auto* box = new QGroupBox(U("自动重启"));
    auto* g = new QGridLayout(box);
    auto* on = Reg(1101, new QCheckBox(U("自动重启")));
    auto* day = Reg(7605, new QComboBox);
    for (const char* d : kDays) day->addItem(U(d));
    auto* hour = Reg(1103, new QComboBox);
    // Hours 00:00 to 23:00, so the list position equals the hour.
    for (int h = 0; h < 24; ++h) hour->addItem(QString::asprintf("%02d:00", h));
    g->addWidget(on, 0, 0);
    g->addWidget(new QLabel(U("每周：")), 0, 1);
    g->addWidget(day, 0, 2);
    g->addWidget(hour, 0, 3);
    auto* set = Reg(7607, new QPushButton(U("设置")));
    g->addWidget(set, 1, 0);
    g->addWidget(ApplyButton(ParamGroup::kAutoReboot), 1, 1, 1, 3);
    connect(on, &QCheckBox::clicked, this, [this] { UpdateEnables(); });
    connect(set, &QPushButton::clicked, this, [this] { Send(AutoRebootSet(Gather())); });
    return box;
}

QGroupBox* CMotionConfig::BuildQualityKeyframe() {
    auto* box = new QGroupBox(U("画质/存储参数"));
    auto* g = new QGridLayout(box);
    auto* q = Reg(1123, new QRadioButton(U("画质优先")));
    auto* s = Reg(1124, new QRadioButton(U("存储优先")));
    auto* grp = new QButtonGroup(box);
    grp->addButton(q);
    grp->addButton(s);
    g->addWidget(q, 0, 0);
    g->addWidget(s, 0, 1);
    g->addWidget(ApplyButton(ParamGroup::kQuality), 0, 2);
    // Quality mode 0 favours the picture and 1 favours storage.
    connect(q, &QRadioButton::clicked, this, [this] { Send(MakeSetU32("SetQualityMode", 0)); });
    connect(s, &QRadioButton::clicked, this, [this] { Send(MakeSetU32("SetQualityMode", 1)); });
    g->addWidget(new QLabel(U("关键帧间隔  间隔时间(秒) ：")), 1, 0);
    auto* k = Reg(7612, new QLineEdit);
    k->setMaxLength(31);
    g->addWidget(k, 1, 1);
    auto* set = Reg(7618, new QPushButton(U("设置")));
    g->addWidget(set, 1, 2);
    g->addWidget(ApplyButton(ParamGroup::kKeyframe), 2, 0, 1, 3);
    connect(set, &QPushButton::clicked, this, [this, k] {
        // When KeyframeInterval gives no value, the range message is shown and the refusal is
        // recorded in changes_ instead of sending a frame.
        auto n = KeyframeInterval(k->text().toStdString());
        if (!n) {
            Message(kKeyframeRangeText);
            changes_.Refused(ParamGroup::kKeyframe, kKeyframeRangeText);
            return;
        }
        Send(MakeSetU32("SetKeyframeInterval", *n));
    });
    g->addWidget(new QLabel(U("摄像机版本：")), 3, 0);
    // The version field is read-only and is filled in OnLoaded.
    auto* ver = Reg(1092, new QLineEdit);
    ver->setReadOnly(true);
    g->addWidget(ver, 3, 1, 1, 2);
    return box;
}

void CMotionConfig::Build() {
    // The four columns scroll inside the dialog where the screen is too small for them.
    auto* body = new QWidget;
    auto* top = new QHBoxLayout(body);
    auto* c1 = new QVBoxLayout;
    // Each Build* registers its controls here, before SetDefaults and Fill look them up by id.
    c1->addWidget(BuildMotion());
    c1->addWidget(BuildIrCut());
    c1->addStretch();
    auto* c2 = new QVBoxLayout;
    c2->addWidget(BuildColour());
    c2->addWidget(BuildNight());
    c2->addStretch();
    auto* c3 = new QVBoxLayout;
    c3->addWidget(BuildRestartGroup());
    c3->addWidget(BuildOsd());
    c3->addWidget(BuildWhiteBalance());
    c3->addStretch();
    auto* c4 = new QVBoxLayout;
    c4->addWidget(BuildMtu());
    c4->addWidget(BuildNtp());
    c4->addWidget(BuildReboot());
    c4->addWidget(BuildQualityKeyframe());
    c4->addStretch();
    for (auto* c : {c1, c2, c3, c4}) top->addLayout(c);
    scroll_ = new QScrollArea;
    scroll_->setObjectName("groups");
    scroll_->setWidget(body);
    // A resizable widget lets the body fill the area, while FitInto sizes the dialog from the
    // body's size hint.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
}

void CMotionConfig::FitInto(const QRect& available) {
    // The whole dialog where it fits; else as much as fits, frame included, the rest scrolled to.
    const QSize want = scroll_->widget()->sizeHint() + QSize(scroll_->frameWidth() * 2, scroll_->frameWidth() * 2);
    const QRect frame = frameGeometry(), inner = geometry();
    const int fw = std::max(0, frame.width() - inner.width()), fh = std::max(0, frame.height() - inner.height());
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int max_w = available.width() - fw, max_h = available.height() - fh;
    int w = want.width(), h = want.height();
    // The vertical check comes first because the bar it adds can push the width past the screen,
    // which then needs a horizontal bar.
    if (h > max_h) w += bar;  // room for the vertical bar
    if (w > max_w) h += bar;
    w = std::min(w, max_w);
    h = std::min(h, max_h);
    // The dialog can never be stretched past its content plus both scroll bars.
    setMaximumSize(want.width() + bar, want.height() + bar);
    resize(w, h);
    move(available.left() + std::max(0, (available.width() - w - fw) / 2),
         available.top() + std::max(0, (available.height() - h - fh) / 2));
}

void CMotionConfig::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Fitting happens only on the first show; later shows keep the size and place the user left.
    if (fitted_) return;
    fitted_ = true;
    if (QScreen* sc = screen()) FitInto(sc->availableGeometry());
}

// ---- state ----

void CMotionConfig::SetDefaults() {
    // filling_ keeps the change handlers from sending, and Send would also drop frames before the
    // load anyway.
    filling_ = true;
    static_cast<QComboBox*>(control(7043))->setCurrentIndex(0);
    // Frame-rate position 20 is 25 fps for both streams; main rate position 0 is 1 Mbps.
    static_cast<QComboBox*>(control(7042))->setCurrentIndex(20);
    static_cast<QComboBox*>(control(7058))->setCurrentIndex(20);
    static_cast<QComboBox*>(control(7068))->setCurrentIndex(7);
    static_cast<QComboBox*>(control(7041))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(7405))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(7546))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(7547))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(1095))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(1096))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(1112))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(7609))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(7605))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(1103))->setCurrentIndex(0);
    static_cast<QComboBox*>(control(1117))->setCurrentIndex(kDefaultZonePosition);
    static_cast<QRadioButton*>(control(7551))->setChecked(true);
    for (int id : {7031, 7032, 7034, 7036, 7038}) static_cast<QSlider*>(control(id))->setValue(0);
    filling_ = false;
    // With loaded_ still false, UpdateEnables disables every control in kControlGets, so only
    // placeholders show until the load ends.
    UpdateEnables();
}

void CMotionConfig::ApplyCaptions() {
    // The title uses ip_, so SetTarget has to come before Start.
    setWindowTitle(U(ip_ + " - 参数设置"));
    if (!ctx_.caption) return;
    for (auto [id, field] : kCaptionFields) {
        std::string t = ctx_.caption(field);
        // An empty caption keeps the built-in text.
        if (t.empty()) continue;
        QWidget* w = control(id);
        // An id with no control yields null, which every qobject_cast turns down, so that entry is
        // simply skipped.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(U(t));
        else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(U(t));
        else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(U(t));
    }
}

void CMotionConfig::Start() {
    ApplyCaptions();
    QPointer<CMotionConfig> self(this);
    // self turns the queued OnLoaded into nothing if the dialog was deleted while the load was
    // running.
    session_->Open(ip_, port_, [self](ParamSession::LoadResult r) {
        // Runs on the worker: hand the result to the dialog's thread.
        QMetaObject::invokeMethod(
            qApp, [self, r = std::move(r)]() mutable {
                if (self) self->OnLoaded(std::move(r));
            },
            Qt::QueuedConnection);
    });
    // This SetBusy(true) is matched by the SetBusy(false) at the top of OnLoaded.
    SetBusy(true);
}

void CMotionConfig::OnLoaded(ParamSession::LoadResult r) {
    SetBusy(false);
    connected_ = r.connected;
    if (!r.connected) {
        loaded_ = false;
        UpdateEnables();
        if (on_loaded) on_loaded();
        return;  // defaults stay, disabled: no picture, no keep-alive
    }
    loaded_ = r.loaded;
    // last_ is both the base that Gather overlays and the record of which gets answered, the
    // record UpdateEnables and ApplyToAll check.
    last_ = r.values;
    Fill(r.values);
    static_cast<QLineEdit*>(control(1092))->setText(U(r.values.version));
    // The live picture starts only after a connected load.
    StartLiveView();
    // The areas are loaded after Fill, using the reply that came with the load.
    areas_->Load(r.areas);
    if (on_loaded) on_loaded();
}

void CMotionConfig::Fill(const ParamValues& v) {
    filling_ = true;
    auto slider = [this](int id, int value) { static_cast<QSlider*>(control(id))->setValue(value); };
    auto list = [this](int id, int pos) { static_cast<QComboBox*>(control(id))->setCurrentIndex(pos); };
    auto check = [this](int id, bool on) { static_cast<QAbstractButton*>(control(id))->setChecked(on); };
    slider(7031, v.colour.brightness);
    slider(7032, v.colour.sharpness);
    slider(7034, v.colour.saturation);
    slider(7036, v.colour.contrast);
    slider(7038, v.colour.hue);
    // The range is set before the value: with noise_max 5 and noise 4, the old 0..2 range would
    // clamp the value to 2.
    static_cast<QSlider*>(control(7040))->setRange(0, v.noise_max);
    slider(7040, v.noise);
    list(7041, v.scene_brightness);
    list(7043, v.main_bit_rate);
    list(7042, v.main_frame_rate);
    list(7068, v.sub_bit_rate);
    list(7058, v.sub_frame_rate);
    check(7044, v.auto_mono);
    check(7080, v.white_light);
    check(7071, v.mirror);
    check(7072, v.flip);
    check(7089, v.wide_dynamic);
    check(7403, v.night_boost);
    check(7404, v.default_exposure);
    slider(7397, v.analog_gain);
    slider(7398, v.exposure_time);
    slider(7401, v.exposure_comp);
    slider(7411, v.night_sensitivity);
    // Scene radios are checked only when the camera enables them.
    if (v.scene_radios_enabled) check(v.scene.place ? 7062 : 7061, true);
    slider(7408, v.motion_sensitivity);
    // IR-cut
    check(v.ir_cut.mode ? 7085 : 7086, true);
    if (v.ir_cut.mode) check(v.ir_cut.state ? 7088 : 7087, true);
    // Resolution lists: one entry per offered candidate, the current one selected
    for (auto [id, res, choice] : {std::tuple{7081, &v.main_res, v.main_res_choice}, {7422, &v.sub_res, v.sub_res_choice}}) {
        auto* c = static_cast<QComboBox*>(control(id));
        c->clear();
        // Each item carries its candidate index as data; the text comes from ResolutionText.
        for (uint32_t idx : res->Offered()) c->addItem(U(std::string(ResolutionText(idx))), static_cast<int>(idx));
        // A negative choice clears the selection, and a choice not among the offered items makes
        // findData return -1, which also leaves nothing selected.
        c->setCurrentIndex(choice < 0 ? -1 : c->findData(choice));
    }
    list(7546, v.codec);
    list(7547, v.audio_codec);
    check(v.audio_on ? 7551 : 7555, true);
    static_cast<QLineEdit*>(control(7102))->setText(U(v.title));
    check(1097, v.title_shown);
    list(1095, v.title_pos);
    check(1098, v.time_shown);
    list(1096, v.time_pos);
    list(7609, v.wb_mode);
    slider(1107, v.red_gain);
    slider(7611, v.blue_gain);
    list(1112, v.mtu_mode);
    static_cast<QLineEdit*>(control(1113))->setText(U(v.mtu_text));
    check(1116, v.ntp_enabled);
    list(1117, v.zone_pos);
    for (int i = 0; i < 3; ++i) static_cast<QLineEdit*>(control(1118 + i))->setText(U(v.servers[i]));
    check(1101, v.reboot_enabled);
    list(7605, v.reboot_day);
    list(1103, v.reboot_hour);
    check(v.quality == 0 ? 1123 : 1124, true);
    static_cast<QLineEdit*>(control(7612))->setText(U(v.keyframe_text));
    // filling_ is cleared before UpdateEnables, which sends nothing itself.
    filling_ = false;
    UpdateEnables();
}

void CMotionConfig::UpdateEnables() {
    // True only once the load has ended and that particular get has answered.
    auto read = [this](const char* get) { return loaded_ && last_.Answered(get); };
    for (auto [id, get] : kControlGets) control(id)->setEnabled(read(get));
    // A disabled box counts as off even when it is checked, so its followers are disabled along
    // with it.
    auto on = [this](int id) { return control(id)->isEnabled() && static_cast<QAbstractButton*>(control(id))->isChecked(); };
    // A disabled list reads as -1, so a manual-only follower stays disabled.
    auto pos = [this](int id) {
        auto* c = static_cast<QComboBox*>(control(id));
        return c->isEnabled() ? c->currentIndex() : -1;
    };
    // Followers are set after the table, so they reflect their leader's freshly set enable.
    control(1095)->setEnabled(on(1097));
    control(1096)->setEnabled(on(1098));
    // The day and night radios can be used only in manual mode.
    control(7087)->setEnabled(on(7085));
    control(7088)->setEnabled(on(7085));
    control(1107)->setEnabled(pos(7609) == 1);
    control(7611)->setEnabled(pos(7609) == 1);
    control(1113)->setEnabled(pos(1112) == 1);
    for (int id : {1117, 1118, 1119, 1120}) control(id)->setEnabled(on(1116));
    control(7605)->setEnabled(on(1101));
    control(1103)->setEnabled(on(1101));
    // The function list also needs the camera's function_list_enabled flag.
    control(7405)->setEnabled(read("GetMotionAreas") && last_.function_list_enabled);
    for (int id : {7061, 7062}) control(id)->setEnabled(read("GetSceneMode") && last_.scene_radios_enabled);
    // "应用到所有摄像机": only once the load has ended, only for a group read whole, one run at a time.
    for (const auto& info : ParamGroups())
        control(info.button)->setEnabled(loaded_ && !apply_running_ && GroupLoaded(info.group, last_));
}

ParamValues CMotionConfig::Gather() const {
    // Starting from last_ carries the camera's own values for fields that have no control, such as
    // the resolution candidates.
    ParamValues v = last_;
    auto slider = [this](int id) { return static_cast<QSlider*>(control(id))->value(); };
    auto pos = [this](int id) { return static_cast<QComboBox*>(control(id))->currentIndex(); };
    auto checked = [this](int id) { return static_cast<QAbstractButton*>(control(id))->isChecked(); };
    auto text = [this](int id) { return static_cast<QLineEdit*>(control(id))->text().toStdString(); };
    v.colour = {slider(7031), slider(7036), slider(7034), slider(7038), slider(7032)};
    v.noise = slider(7040);
    // noise_max is read back from the range that Fill set.
    v.noise_max = static_cast<QSlider*>(control(7040))->maximum();
    v.scene_brightness = pos(7041);
    v.main_bit_rate = pos(7043);
    v.main_frame_rate = pos(7042);
    v.sub_bit_rate = pos(7068);
    v.sub_frame_rate = pos(7058);
    v.auto_mono = checked(7044);
    v.white_light = checked(7080);
    v.mirror = checked(7071);
    v.flip = checked(7072);
    v.wide_dynamic = checked(7089);
    v.night_boost = checked(7403);
    v.default_exposure = checked(7404);
    v.analog_gain = slider(7397);
    v.exposure_time = slider(7398);
    v.exposure_comp = slider(7401);
    v.night_sensitivity = slider(7411);
    v.motion_sensitivity = slider(7408);
    v.cover_function = pos(7405) == 1;
    // Auto checked gives mode 0 and anything else gives 1, matching Fill, where a nonzero mode
    // checks manual.
    v.ir_cut.mode = checked(7086) ? 0 : 1;
    v.ir_cut.state = checked(7087) ? 0 : 1;
    auto chosen = [this](int id) {
        auto* c = static_cast<QComboBox*>(control(id));
        // The index is parsed back from the item text; with no selection the result is -1.
        return c->currentIndex() < 0 ? -1 : ResolutionIndex(c->currentText().toStdString());
    };
    v.main_res_choice = chosen(7081);
    v.sub_res_choice = chosen(7422);
    v.codec = static_cast<QComboBox*>(control(7546))->currentText() == "H.265" ? 1 : 0;
    v.audio_codec = static_cast<QComboBox*>(control(7547))->currentText() == "G711U" ? 1 : 0;
    v.audio_on = checked(7551);
    v.title = text(7102);
    v.title_shown = checked(1097);
    v.title_pos = pos(1095);
    v.time_shown = checked(1098);
    v.time_pos = pos(1096);
    v.wb_mode = pos(7609);
    v.red_gain = slider(1107);
    v.blue_gain = slider(7611);
    // Any position above 0 becomes 1, and -1 becomes 0.
    v.mtu_mode = pos(1112) > 0 ? 1 : 0;
    v.mtu_text = text(1113);
    v.ntp_enabled = checked(1116);
    v.zone_pos = pos(1117);
    for (int i = 0; i < 3; ++i) v.servers[i] = text(1118 + i);
    v.reboot_enabled = checked(1101);
    // An unselected day or hour (-1) is sent as 0.
    v.reboot_day = std::max(0, pos(7605));
    v.reboot_hour = std::max(0, pos(1103));
    v.quality = checked(1123) ? 0 : 1;
    v.keyframe_text = text(7612);
    return v;
}

// ---- actions ----

void CMotionConfig::Send(SetFrame f) {
    if (loaded_) changes_.Send(*session_, std::move(f));  // nothing goes out before the load has ended
}

void CMotionConfig::Message(const std::string& text) {
    // The box is shown through run_box, parented to the dialog.
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), U(text), QMessageBox::Ok, this);
    run_box(box);
}

void CMotionConfig::OnIrCutClicked(int id) {
    if (filling_) return;
    switch (id) {
        // Day and night each send manual mode (1) with state 0 or 1.
        case 7087: Send(IrCutSet(1, 0)); break;
        case 7088: Send(IrCutSet(1, 1)); break;
        // Auto disables the state radios and sends mode 0 with state 0.
        case 7086:
            control(7087)->setEnabled(false);
            control(7088)->setEnabled(false);
            Send(IrCutSet(0, 0));
            break;
        case 7085: {
            // Manual: read the camera's state first, then send it back in manual mode.
            if (!connected_) break;
            QPointer<CMotionConfig> self(this);
            // The reply arrives on the worker. A failed query (nullopt) leaves ir
            // default-constructed, and state is taken from that.
            session_->Query("GetIrCut", 0, [self](std::optional<std::vector<uint8_t>> p) {
                IrCutParams ir;
                if (p) Decode(*p, ir);
                const uint8_t state = ir.state ? 1 : 0;
                QMetaObject::invokeMethod(
                    self.data(), [self, state] {
                        if (!self) return;
                        self->control(7087)->setEnabled(true);
                        self->control(7088)->setEnabled(true);
                        // setChecked does not emit clicked, so this does not re-enter
                        // OnIrCutClicked.
                        static_cast<QRadioButton*>(self->control(state ? 7088 : 7087))->setChecked(true);
                        self->Send(IrCutSet(1, state));
                    },
                    Qt::QueuedConnection);
            });
            break;
        }
        default: break;
    }
}

void CMotionConfig::OnResolutionChosen(bool main) {
    auto* c = static_cast<QComboBox*>(control(main ? 7081 : 7422));
    const int chosen = ResolutionIndex(c->currentText().toStdString());
    // Nothing is sent when ResolutionSet yields no frame for this choice.
    if (auto f = ResolutionSet(main, main ? last_.main_res : last_.sub_res, chosen)) Send(std::move(*f));
}

void CMotionConfig::StartLiveView() {
    // Nothing starts without the live-view option or a working preview renderer.
    if (!ctx_.live_view || !preview_->ok()) return;
    // A borrowed client is reused; otherwise the preview opens stream 1 with the context's decoder
    // lock.
    if (borrowed_) preview_->Borrow(borrowed_);
    else preview_->StartOwn(ip_, port_, 1, ctx_.decoder_lock);
}

void CMotionConfig::LoadAreas() {
    // Without a connection the current areas stay as they are.
    if (!connected_) return;
    areas_->Load(std::nullopt);  // erase while the reply is on its way
    const bool cover = static_cast<QComboBox*>(control(7405))->currentIndex() == 1;
    QPointer<CMotionConfig> self(this);
    session_->Query(cover ? "GetCoverAreas" : "GetMotionAreas", 0, [self](std::optional<std::vector<uint8_t>> p) {
        std::optional<DetectAreas> a;
        DetectAreas d;
        // A reply counts only if its size is usable and it decodes; otherwise the editor is loaded
        // with nothing.
        if (p && DetectAreasReplyUsable(p->size()) && Decode(*p, d)) a = d;
        QMetaObject::invokeMethod(
            self.data(), [self, a] {
                if (self) self->areas_->Load(a);
            },
            Qt::QueuedConnection);
    });
}

void CMotionConfig::SendAreas() {
    // List position 1 selects the cover areas, anything else the detection areas.
    const bool cover = static_cast<QComboBox*>(control(7405))->currentIndex() == 1;
    Send(AreasSet(cover, areas_->Fractions()));
}

void CMotionConfig::ApplyToAll(ParamGroup g) {
    // Only values read from this camera are copied, one run at a time (the buttons say so too).
    if (apply_running_ || !loaded_ || !GroupLoaded(g, last_)) return;
    QMessageBox ask(QMessageBox::Question, windowTitle(), U(ConfirmText(g)), QMessageBox::Yes | QMessageBox::No, this);
    // Nothing runs unless the user confirms.
    if (run_box(ask) != QMessageBox::Yes) return;
    if (!ctx_.row_ips) return;  // no device list
    GroupFramesError err = GroupFramesError::kNone;
    // Frames are built from the current controls and areas before any state changes, so an early
    // return leaves the dialog as it was.
    std::vector<SetFrame> frames = GroupFrames(g, Gather(), areas_->FractionsNoReset(), &err);
    if (err == GroupFramesError::kKeyframeRange) {
        Message(kKeyframeRangeText);
        return;
    }
    if (err != GroupFramesError::kNone) return;
    std::shared_ptr<void> entry;
    // begin_apply may refuse by returning null, and then nothing runs. The entry it returns is
    // held until the run ends.
    if (ctx_.begin_apply && !(entry = ctx_.begin_apply())) return;
    // The rows are copied now; the run never reads the device list again.
    std::vector<std::string> rows = ctx_.row_ips();
    // apply_running_ disables every apply button until the result comes back.
    apply_running_ = true;
    UpdateEnables();
    SetBusy(true);
    // The run belongs to no window: closing the dialog neither waits for it nor cuts it, and its
    // message goes to the main window when the dialog is gone.
    QPointer<CMotionConfig> self(this);
    QPointer<QWidget> parent(parentWidget());
    // Everything the run needs is captured by value, so it touches no dialog state until the
    // queued result.
    std::thread([self, parent, show = ctx_.show_result, g, rows = std::move(rows), ip = ip_,
                 frames = std::move(frames), opt = ctx_.apply, entry = std::move(entry)]() mutable {
        const std::string text = ResultText(g, RunApplyAll(g, rows, ip, frames, opt));
        entry.reset();  // the run has ended: what it held is free before its message shows
        QMetaObject::invokeMethod(
            qApp,
            [self, parent, show, text] {
                // With the dialog still open it clears the flag, the busy count and the enables,
                // shows the result and calls on_applied.
                if (self) {
                    self->apply_running_ = false;
                    self->SetBusy(false);
                    self->UpdateEnables();
                    self->Message(text);
                    if (self->on_applied) self->on_applied();
                } else if (show) {
                    show(text);
                } else {
                    // Failing that, a non-modal box is opened on the former parent and deletes
                    // itself when closed.
                    auto* box = new QMessageBox(QMessageBox::NoIcon, U("参数设置"), U(text), QMessageBox::Ok, parent);
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    box->open();
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void CMotionConfig::keyPressEvent(QKeyEvent* e) {
    // Escape and Enter only end the dialog.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // done(0) ends the dialog as rejected, so Enter never triggers a default button.
        done(0);
        return;
    }
    // All other keys get the base dialog's handling.
    QDialog::keyPressEvent(e);
}

}  // namespace lp
