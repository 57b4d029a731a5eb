#include "app/qt/lanprobe_dlg.h"

#include "app/control_ids.h"
#include "app/layout.h"
#include "app/qt/device_list_model.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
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
}  // namespace

CLanProbeDlg::CLanProbeDlg(CoreOptions options, QWidget* parent)
    : QDialog(parent), core_(std::make_unique<LanProbeCore>(*this, std::move(options))) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(LanProbeCore::kTitle));
    resize(kWindowWidth, kWindowHeight);
}

CLanProbeDlg::~CLanProbeDlg() {
    core_->Shutdown();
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
    core_->InitAfterLayout();
    if (!core_->startup_warnings().empty()) {
        QStringList lines;
        for (const auto& w : core_->startup_warnings()) lines << Q(w);
        warning_->setText(lines.join('\n'));
        warning_->show();
    }
}

void CLanProbeDlg::BuildControls() {
    video_ = new QWidget(this);
    video_->setObjectName("VIEW");
    video_->setAutoFillBackground(true);
    QPalette pal = video_->palette();
    pal.setColor(QPalette::Window, QColor(10, 10, 10));
    video_->setPalette(pal);
    video_->setGeometry(kVideoRect);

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
        core_->registry().Sort(column, ascending);
        model_->Refresh();
    });
    connect(list_, &SortableListView::rowClicked, this, [this](int row) { core_->SelectRow(row); });
    connect(list_, &SortableListView::rowRightClicked, this, [this](int row, QPoint) {
        core_->ClearSelection();
        if (row >= 0) core_->SelectRow(row);
    });

    side_frame_ = new QWidget(this);
    side_frame_->setGeometry(list_left, 416, kWindowWidth - list_left - 8, 5 * (kButtonSize.height() + 6) + 8);

    // Two columns as on the large screens, the alarm-voice pair under them.
    const int col1 = list_left + 40, col2 = col1 + kButtonSize.width() + 50;
    auto place = [&](int id, int x, int row) {
        const ButtonSpec* spec = std::find_if(kMainButtons.begin(), kMainButtons.end(),
                                              [id](const ButtonSpec& b) { return b.id == id; });
        auto* button = new QPushButton(QString::fromUtf8(spec->caption), this);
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
    QMetaObject::invokeMethod(this, [this, notice, param] { core_->OnNotice(notice, param); }, Qt::QueuedConnection);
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
    core_->Shutdown();
    e->accept();
    done(0);
}

}  // namespace lp
