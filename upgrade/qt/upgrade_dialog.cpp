/*
 * Runs the single-camera upgrade dialog. The first show starts a worker thread that connects and
 * asks for the version. Its result comes back to the GUI thread through a queued call that shows
 * the version and enables "升级". Pressing it runs UploadInteractive: the path, connection, package
 * type and file are checked, then a second worker replaces the first to upload. Upload hooks post
 * progress to the bar, and Finish shows the outcome and emits finished. Three flags hold the
 * state: started_ lets the opening run once, attempted_ limits each dialog to one upload, and
 * uploading_ blocks every way of closing.
 */
#include "upgrade/qt/upgrade_dialog.h"

#include "upgrade/batch_upgrade.h"
#include "upgrade/upgrade_record.h"
#include "widgets/gradient_progress_ctrl.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

namespace lp {

CUpGrade::CUpGrade(QWidget* parent) : QDialog(parent) {
    resize(560, 330);
    // Creates a label owned by the dialog at a fixed position, 20 pixels high unless h is given.
    auto label = [this](const char* text, int x, int y, int w, int h = 20) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(x, y, w, h);
        return l;
    };
    label("摄像机当前版本：", 20, 20, 130);
    version_ = label("ver", 150, 20, 300);
    version_->setObjectName("static1037");
    label("升级路径：", 20, 60, 80);
    path_ = new QLineEdit(this);
    path_->setObjectName("edit7104");
    path_->setReadOnly(true);  // only shows the chosen file
    path_->setGeometry(100, 58, 340, 24);
    // Buttons are neither default nor auto-default, so Enter presses none of them.
    auto button = [this](const char* text, const char* name, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setGeometry(x, y, 90, 28);
        return b;
    };
    browse_ = button("浏览", "button7115", 450, 56);
    progress_ = new CGradientProgressCtrl(this);
    progress_->setObjectName("progress7118");
    progress_->setGeometry(20, 100, 520, 22);
    // Colours are BGR integers, so the bar runs from red at its start to green at its end.
    progress_->SetStartColor(0x0000FF);
    progress_->SetEndColor(0x00FF00);
    progress_->SetBkColor(0xD30070);
    progress_->SetTextColor(0);
    progress_->ShowPercent(true);
    progress_->SetPos(0);
    progress_->hide();
    busy_ = label("正在升级......", 20, 126, 200);
    busy_->hide();
    label("* 升级时必须用同类型的升级包，即 升级包的最后两位必须与当前版本最后两位一致，\n"
          "否则会升级出错，导致摄像机无法使用", 20, 156, 520, 40);
    label("* 摄像机版本标示介绍：\n例如：v00.00.02.08, \n中间 02：表示摄像机版本\n最后 08：表示摄像机类型，固定不变",
          20, 200, 520, 76);
    upgrade_ = button("升级", "button1", 340, 290);
    close_ = button("关闭", "button2", 450, 290);
    upgrade_->setEnabled(false);  // until the opening connection attempt ended

    connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
    connect(upgrade_, &QPushButton::clicked, this, [this] { UploadInteractive(); });
    connect(close_, &QPushButton::clicked, this, [this] { TryClose(); });
}

CUpGrade::~CUpGrade() {
    // A running upload is never cut: it goes on to the camera's answer (bounded by the connection's
    // time-outs). Only the opening connection attempt is interrupted.
    if (!uploading_) worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

bool CUpGrade::TryClose() {
    if (uploading_) {
        Message(QString::fromUtf8(kCloseDuringUploadText));
        return false;
    }
    // Calls done directly rather than reject, because reject is overridden to call TryClose and
    // would loop.
    done(QDialog::Rejected);
    return true;
}

void CUpGrade::reject() { TryClose(); }

void CUpGrade::closeEvent(QCloseEvent* e) {
    if (uploading_) {
        // Ignoring the event keeps the window open while the upload runs.
        e->ignore();
        Message(QString::fromUtf8(kCloseDuringUploadText));
        return;
    }
    QDialog::closeEvent(e);
}

void CUpGrade::SetTarget(uint16_t port, const std::string& ip) {
    upgrader_.SetTarget(port, ip);
    setWindowTitle(QString::fromStdString(upgrader_.ip()) + " - " + QString::fromUtf8(kTitleSuffix));
}

void CUpGrade::SetFirmwarePath(const std::string& path) {
    upgrader_.SetFirmwarePath(path);
    path_->setText(QString::fromStdString(path));
}

void CUpGrade::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent can arrive again after a hide, and Start's started_ guard stops a second
    // connection attempt.
    Start();
}

void CUpGrade::Start() {
    if (started_) return;
    started_ = true;
    // The worker blocks in ConnectCamera and QueryVersion. Widgets are touched only in the queued
    // lambda on the GUI thread. The version text is read even when the connection failed.
    worker_ = std::jthread([this](std::stop_token) {
        const bool ok = ConnectCamera();
        if (ok) QueryVersion();
        const QString v = QString::fromStdString(upgrader_.version());
        QMetaObject::invokeMethod(this, [this, ok, v] {
            version_->setText(v);
            // The button stays disabled if an attempt was already recorded.
            upgrade_->setEnabled(!attempted_);
            emit ready(ok);
        }, Qt::QueuedConnection);
    });
}

void CUpGrade::Browse() {
    const QString folder = QString::fromStdString(package_folder_);
    // When the choose_file hook is set, it replaces the file dialog.
    QString file = choose_file ? choose_file(this, folder)
                               : QFileDialog::getOpenFileName(this, QString(), folder, QString::fromUtf8(kFileFilter),
                                                              nullptr, QFileDialog::ReadOnly);
    // Cancelling gives an empty name and leaves the chosen path unchanged.
    if (file.isEmpty()) return;
    SetFirmwarePath(file.toStdString());
}

void CUpGrade::Message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    run_box(box);
}

void CUpGrade::UploadInteractive() {
    if (attempted_) return;
    const std::string& path = upgrader_.GetFirmwarePath();
    // A path with no '/' returns without recording and without setting attempted_, so the button
    // keeps working.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    if (!upgrader_.connected()) {
        // Nothing happens, and nothing can later (the dialog connects when it opens), but the
        // station's record keeps that the camera was out of reach.
        attempted_ = true;
        // Setting attempted_ makes every later press return at once.
        RecordSingleUpgrade(upgrader_, UploadOutcome::kNotConnected, UploadOutcomeName(UploadOutcome::kNotConnected));
        return;
    }
    // A package of another camera type would ruin the camera: refuse before anything is sent.
    if (PackageTypeDiffers(upgrader_.version(), path.substr(slash + 1))) {
        // attempted_ is not set, so the operator can choose another package and press again.
        RecordSingleUpgrade(upgrader_, UploadOutcome::kWrongType, kWrongPackageTypeText);
        Message(QString::fromUtf8(kWrongPackageTypeText));
        return;
    }
    // An unreadable file returns silently, records nothing, and allows another try.
    if (!std::ifstream(path, std::ios::binary)) return;
    attempted_ = true;
    uploading_ = true;
    upgrade_->setEnabled(false);  // one attempt per dialog, whatever the outcome
    if (worker_.joinable()) worker_.join();  // the opening worker has ended: it enabled the button
    UploadHooks hooks;
    hooks.piece_pause_ms = kInteractivePiecePauseMs;
    // Each hook runs on the upload worker and only posts a queued call, so the bar is changed on
    // the GUI thread.
    hooks.on_content = [this](uint32_t range) {
        QMetaObject::invokeMethod(this, [this, range] {
            progress_->SetRange(0, static_cast<int>(range));
            progress_->SetPos(0);
            progress_->show();
            busy_->show();
        }, Qt::QueuedConnection);
    };
    hooks.on_piece = [this](uint32_t count, size_t) {
        QMetaObject::invokeMethod(this, [this, count] { progress_->SetPos(static_cast<int>(count)); },
                                  Qt::QueuedConnection);
    };
    hooks.on_content_end = [this] {
        QMetaObject::invokeMethod(this, [this] {
            progress_->hide();
            busy_->hide();
        }, Qt::QueuedConnection);
    };
    // The hooks are copied into the thread. The stop token goes to the upload, but the destructor
    // requests stop only when uploading_ is false.
    worker_ = std::jthread([this, hooks](std::stop_token st) {
        const UploadOutcome o = UploadAndRecord(upgrader_, hooks, st);
        // The refusal reason is read on the worker right after the upload and captured by value
        // for Finish.
        QMetaObject::invokeMethod(this, [this, o, reason = upgrader_.refusal_reason()] { Finish(o, reason); },
                                  Qt::QueuedConnection);
    });
}

void CUpGrade::Finish(UploadOutcome o, const std::string& reason) {
    // Cleared before any message box opens, so the dialog can be closed once the box is dismissed.
    uploading_ = false;
    if (o == UploadOutcome::kAccepted) Message(QString::fromUtf8(kSuccessText));
    else if (o == UploadOutcome::kContentFailed || o == UploadOutcome::kFileShort) Message(QString::fromUtf8(kFailedText));
    else if (o == UploadOutcome::kRefused)  // the camera said no: never silent
        Message(QString::fromUtf8(kFailedText) + (reason.empty() ? QString() : QString::fromUtf8("：") + QString::fromStdString(reason)));
    emit finished(static_cast<int>(o));
}

void CUpGrade::keyPressEvent(QKeyEvent* e) {
    // Enter does not start the upload and Escape does not close the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace lp
