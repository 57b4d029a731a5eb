// "<IP> - 摄像机升级": one camera's current version, the package chosen with "浏览", and the upload
// behind "升级" with its gradient bar. The connection is made when the dialog opens and the upload
// runs on a worker thread; the dialog keeps painting and its bar follows the pieces sent.
#pragma once

#include "upgrade/firmware_upgrader.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lp {

class CGradientProgressCtrl;

class CUpGrade : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitleSuffix = "摄像机升级";
    static constexpr const char* kFileFilter = "(*.img) (*.img);;(*.tar.gz) (*.tar.gz);;All Files (*.*) (*)";
    static constexpr const char* kSuccessText = "摄像机正在升级，请不要断电，重新搜到摄像机表示升级完成";
    static constexpr const char* kFailedText = "升级失败";
    // Shown instead of closing while the upload runs (close box, Escape, "关闭").
    static constexpr const char* kCloseDuringUploadText = "正在升级，请等待升级完成后再关闭窗口！";

    explicit CUpGrade(QWidget* parent = nullptr);
    ~CUpGrade() override;

    void SetTarget(uint16_t port, const std::string& ip);
    void SetFirmwarePath(const std::string& path);
    // Where "浏览" opens: the station's package folder.
    void SetPackageFolder(const std::string& folder) { package_folder_ = folder; }
    std::string GetFirmwarePath() const { return upgrader_.GetFirmwarePath(); }
    // Blocking; the dialog calls them on its worker when it opens.
    bool ConnectCamera() { return upgrader_.ConnectCamera(); }
    void QueryVersion() { upgrader_.QueryVersion(); }
    // "升级": checks the package and starts the upload on the worker.
    void UploadInteractive();
    // The same upload without any control, on the caller's thread.
    UploadOutcome UploadSilent() { return upgrader_.UploadSilent(); }

    // Opens the connection and asks for the version on the worker (done when the dialog is shown).
    void Start();
    // "浏览".
    void Browse();

    // Test and front-end hooks: the file dialog (given the folder it opens in) and message boxes.
    std::function<QString(QWidget*, const QString& folder)> choose_file;
    std::function<int(QMessageBox&)> run_box = [](QMessageBox& box) { return box.exec(); };

    QLabel* version_label() const { return version_; }
    QPushButton* upgrade_button() const { return upgrade_; }
    CGradientProgressCtrl* progress() const { return progress_; }
    QLabel* busy_label() const { return busy_; }
    bool upload_running() const { return uploading_; }

    // Closes the dialog unless its upload runs; then says so and stays. True when closed.
    bool TryClose();
    void reject() override;  // Escape's and the window's way out: TryClose

signals:
    void ready(bool connected);  // the opening connection and version query ended
    void finished(int outcome);  // the upload ended (an UploadOutcome)

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Message(const QString& text);
    void Finish(UploadOutcome o, const std::string& reason);

    FirmwareUpgrader upgrader_;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* upgrade_ = nullptr;
    QPushButton* close_ = nullptr;
    CGradientProgressCtrl* progress_ = nullptr;
    QLabel* busy_ = nullptr;
    QLabel* version_ = nullptr;
    bool started_ = false;
    bool attempted_ = false;
    bool uploading_ = false;
    std::string package_folder_;
    std::jthread worker_;
};

}  // namespace lp
