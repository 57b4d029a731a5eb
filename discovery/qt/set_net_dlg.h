// The network settings window "网络设置修改" (dialog 130): modeless, made once hidden and top-most,
// re-used for every camera. Reading the camera's block and the OK checks run on a worker; the window
// keeps painting and shows the wait cursor meanwhile.
#pragma once

#include "discovery/net_settings.h"
#include "widgets/ip_address_edit.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lp {

// The message for an address field whose text is not an address (empty for kNone); label is the
// field's caption ("IP 地址:"), text what the operator typed.
std::string AddressProblemText(std::string label, const std::string& text, IpAddressEdit::Problem problem);

// Captions set when the window is made (the caption table's texts).
struct SetNetCaptions {
    std::string title = "网络设置修改";
    std::string ip = "IP 地址:", mask = "子网掩码:", gateway = "网关:", dns = "DNS 服务器:";
    std::string user = "用户名:", password = "密码:", ok = "确定", exit = "退出";
    std::string password_error = "用户名密码错误";
};

class CSetNet : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdOk = 1,
        kIdExit = 2,
        kIdIp = 1004,
        kIdMask = 1005,
        kIdGateway = 7021,
        kIdDns = 7022,
        kIdHttpPort = 1047,
        kIdUser = 1008,
        kIdPassword = 1009,
        kIdIpLabel = 1011,
        kIdMaskLabel = 1012,
        kIdGatewayLabel = 1013,
        kIdDnsLabel = 1014,
        kIdUserLabel = 1015,
        kIdPasswordLabel = 1016,
    };

    CSetNet(NetSettings& logic, SetNetCaptions captions, QWidget* parent = nullptr);
    ~CSetNet() override;

    // Opening for a camera: asks for its block on a worker (up to 1 s), then fills the fields and
    // shows the window; without an answer a message instead.
    void OpenFor(const NetSetTarget& target);
    // Copies a block into the fields; the user name becomes "admin", the password stays.
    void Fill(const NetParams& p);
    QWidget* control(int id) const;
    bool busy() const { return busy_; }
    const std::optional<NetParams>& current_block() const { return current_; }

    // Runs a message box; tests replace it to answer without a person.
    std::function<int(QMessageBox&)> run_box = [](QMessageBox& box) { return box.exec(); };
    // After a block was sent (UI thread): the camera leaves the list.
    std::function<void(const std::string& ip)> on_applied;
    // Told when a worker finished (UI thread), after its outcome was handled.
    std::function<void()> on_idle;

protected:
    void accept() override;  // OK
    void reject() override;  // exit button, Escape, close box: hide

private:
    void OnOK();
    void Message(const std::string& text);
    // Runs work on a worker under the wait cursor, then done on the UI thread.
    template <class R>
    void RunOnWorker(std::function<R()> work, std::function<void(R)> done);
    void SetBusy(bool busy);
    void CentreOnScreen();

    NetSettings& logic_;
    SetNetCaptions captions_;
    std::map<int, QWidget*> controls_;
    IpAddressEdit* ip_ = nullptr;
    IpAddressEdit* mask_ = nullptr;
    IpAddressEdit* gateway_ = nullptr;
    IpAddressEdit* dns_ = nullptr;
    QLineEdit* http_port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* dhcp_ = nullptr;
    NetSetTarget target_;
    std::optional<NetParams> current_;  // the block last read from (or sent to) the camera
    bool busy_ = false;
    std::jthread worker_;
};

}  // namespace lp
