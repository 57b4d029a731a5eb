// CPTZDlg: the modal pan/tilt/zoom dialog of one camera ("<IP> - 云台设置"). Every control sends
// through a PtzControl that lives on the dialog's own worker, so a camera that answers slowly never
// freezes the window and the camera sees the frames in the order the operator pressed. Input that
// sends nothing says why on the status line under the controls.
#pragma once

#include "text/text_table.h"
#include "config_ui/ptz_control.h"
#include "media/codec/decoder_lock.h"
#include "platform/task_queue.h"

#include <QDialog>

#include <map>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace lp {

class PanePreview;

class CPTZDlg : public QDialog {
    Q_OBJECT
public:
    // The camera's IP text and command port (5505, or the port of a pane's stream client). With a
    // decoder lock the picture area shows the camera's main stream once the connection is up.
    CPTZDlg(const TextTable& text, std::string ip, uint16_t port, DecoderOpenLock* decoder_lock = nullptr,
            QWidget* parent = nullptr);
    ~CPTZDlg() override;

    // A control by its id; null for an unknown id.
    QWidget* control(int id) const;
    // The last reason an input sent nothing (empty after a sent action).
    QString status() const;
    // Runs fn on the worker after everything queued before it; for tests that wait for the camera.
    void AfterQueued(std::function<void()> fn);

signals:
    // The worker finished the connection and the first fill of the list and the cruise time.
    void ready(bool connected);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls(const TextTable& text);
    // Queues op on the worker; its result (why nothing was sent, or empty) and the list it leaves
    // come back to the UI thread, and on_sent runs there when it sent.
    void Queue(std::function<std::string(PtzControl&)> op, bool refresh_list = false,
               std::function<void()> on_sent = {});
    void ShowResult(const std::string& why, const std::vector<std::string>* rows);
    // Text of the selected preset row; empty when none.
    std::string SelectedName() const;

    std::string ip_;
    uint16_t port_;
    std::map<int, QWidget*> controls_;
    QTableWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    PanePreview* preview_ = nullptr;
    PtzControl ptz_;  // used on the worker only
    std::unique_ptr<TaskQueue> worker_;  // last: stops before the control it uses
};

}  // namespace lp
