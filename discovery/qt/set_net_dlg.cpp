/*
 * Builds the reusable network-settings dialog and drives NetSettings from it. OpenFor and OnOK
 * each hand their blocking step to RunOnWorker, which sets the busy state, runs the step on
 * worker_, and queues the outcome back to the UI thread. busy_ makes both entry points ignore a
 * second call while a step runs. target_ and current_ are set only when a fetch succeeds and are
 * then used by every later OK. Address fields are checked locally before any datagram leaves.
 */
#include "discovery/qt/set_net_dlg.h"

#include "widgets/ip_address_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lp {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::string AddressProblemText(std::string label, const std::string& text, IpAddressEdit::Problem problem) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    switch (problem) {
    case IpAddressEdit::Problem::kNone: return {};
    case IpAddressEdit::Problem::kIncomplete:
        return label + "“" + text + "”不完整，请输入四段 0～255 的数字，如 192.168.1.100！";
    case IpAddressEdit::Problem::kOctetTooLarge:
        return label + "“" + text + "”有误，每段数字不能大于 255！";
    }
    return {};
}

CSetNet::CSetNet(NetSettings& logic, SetNetCaptions captions, QWidget* parent)
    : QDialog(parent), logic_(logic), captions_(std::move(captions)) {
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(Q(captions_.title));
    setObjectName("dialog130");

    auto* grid = new QGridLayout;
    int row = 0;
    // Widgets are registered in controls_ under their ids, and their object names follow the same
    // ids; a label_id of 0 leaves the label unregistered.
    auto add_row = [&](int label_id, const std::string& label_text, int edit_id, QWidget* edit) {
        auto* label = new QLabel(Q(label_text), this);
        if (label_id) {
            label->setObjectName(QString("control%1").arg(label_id));
            controls_[label_id] = label;
        }
        edit->setObjectName(QString("control%1").arg(edit_id));
        controls_[edit_id] = edit;
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    };
    ip_ = new IpAddressEdit(this);
    mask_ = new IpAddressEdit(this);
    gateway_ = new IpAddressEdit(this);
    dns_ = new IpAddressEdit(this);
    http_port_ = new QLineEdit(this);
    http_port_->setReadOnly(true);
    user_ = new QLineEdit(this);
    // Twelve characters matches the 12 bytes EncodeCredentialCheck keeps of each.
    user_->setMaxLength(12);
    password_ = new QLineEdit(this);
    password_->setMaxLength(12);
    password_->setEchoMode(QLineEdit::Password);
    add_row(kIdIpLabel, captions_.ip, kIdIp, ip_);
    add_row(kIdMaskLabel, captions_.mask, kIdMask, mask_);
    add_row(kIdGatewayLabel, captions_.gateway, kIdGateway, gateway_);
    add_row(kIdDnsLabel, captions_.dns, kIdDns, dns_);
    add_row(0, "HTTP端口:", kIdHttpPort, http_port_);
    add_row(kIdUserLabel, captions_.user, kIdUser, user_);
    add_row(kIdPasswordLabel, captions_.password, kIdPassword, password_);

    // Kept from the window's template: hidden and disabled; the DHCP box mirrors the block.
    dhcp_ = new QCheckBox("DHCP", this);
    auto* audio = new QCheckBox(this);
    for (QCheckBox* box : {dhcp_, audio}) {
        box->setEnabled(false);
        box->hide();
    }

    auto* note = new QLabel(kNetNoteText, this);
    note->setObjectName("note");
    auto* ok = new QPushButton(Q(captions_.ok), this);
    auto* exit = new QPushButton(Q(captions_.exit), this);
    ok->setObjectName("control1");
    exit->setObjectName("control2");
    ok->setDefault(true);
    controls_[kIdOk] = ok;
    controls_[kIdExit] = exit;
    // OK goes through accept to OnOK, and exit goes through reject to hide, so the dialog is never
    // destroyed by its buttons and is reused.
    connect(ok, &QPushButton::clicked, this, &CSetNet::accept);
    connect(exit, &QPushButton::clicked, this, &CSetNet::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(note);
    all->addLayout(buttons);
    adjustSize();
    CentreOnScreen();
    // Stays hidden until OpenFor has a block to show.
    hide();
}

CSetNet::~CSetNet() {
    if (worker_.joinable()) worker_.join();  // at most the fixed wait of the step it runs
    if (busy_) QApplication::restoreOverrideCursor();  // its outcome will never be handed back
}

QWidget* CSetNet::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CSetNet::CentreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window stays where it is.
    if (!screen) return;
    const QRect r = screen->availableGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
}

void CSetNet::SetBusy(bool busy) {
    // Repeated calls are ignored, so each setOverrideCursor is matched by exactly one
    // restoreOverrideCursor.
    if (busy == busy_) return;
    busy_ = busy;
    control(kIdOk)->setEnabled(!busy);
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

template <class R>
void CSetNet::RunOnWorker(std::function<R()> work, std::function<void(R)> done) {
    SetBusy(true);
    if (worker_.joinable()) worker_.join();  // finished: it handed back its result before busy_ cleared
    // The queued call runs on the dialog's thread, so done and on_idle touch widgets only on the
    // UI thread.
    worker_ = std::jthread([this, work = std::move(work), done = std::move(done)] {
        R result = work();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done] {
                // busy_ is cleared before done, so a message box shown by done, or a new OK, finds
                // the window usable again.
                SetBusy(false);
                done(result);
                if (on_idle) on_idle();
            },
            Qt::QueuedConnection);
    });
}

void CSetNet::OpenFor(const NetSetTarget& target) {
    // A second open while a fetch or an apply is running is ignored.
    if (busy_) return;
    RunOnWorker<std::optional<NetParams>>([this, target] { return logic_.Fetch(target); },
                                          [this, target](std::optional<NetParams> block) {
                                              if (!block) {
                                                  // target_ and current_ keep their previous values
                                                  // and the window is not shown.
                                                  Message(kNetNotReadText);
                                                  return;
                                              }
                                              target_ = target;
                                              current_ = block;
                                              Fill(*block);
                                              CentreOnScreen();
                                              show();
                                              raise();
                                              activateWindow();
                                          });
}

void CSetNet::Fill(const NetParams& p) {
    ip_->SetOctets(p.ip);
    mask_->SetOctets(p.mask);
    gateway_->SetOctets(p.gateway);
    dns_->SetOctets(p.dns);
    http_port_->setText(QString::number(p.http_port));
    dhcp_->setChecked(p.dhcp != 0);
    // The password field keeps whatever was typed before.
    user_->setText("admin");
}

void CSetNet::accept() { OnOK(); }

void CSetNet::reject() { hide(); }

void CSetNet::OnOK() {
    if (busy_) return;
    NetSetForm form;
    // Each address as typed, or a message and nothing sent.
    const struct {
        IpAddressEdit* edit;
        const std::string& label;
        std::array<uint8_t, 4>& out;
    } fields[] = {{ip_, captions_.ip, form.ip}, {mask_, captions_.mask, form.mask},
                  {gateway_, captions_.gateway, form.gateway}, {dns_, captions_.dns, form.dns}};
    for (const auto& f : fields) {
        const IpAddressEdit::Problem problem = f.edit->Check(&f.out);
        if (problem != IpAddressEdit::Problem::kNone) {
            const std::string text = AddressProblemText(f.label, f.edit->text().toStdString(), problem);
            // The refusal is recorded with the IP field's text as typed, against the camera of the
            // last successful open.
            NetSettings::RecordRefusal(target_, ip_->text().toStdString(), text);
            Message(text);
            f.edit->setFocus();
            return;
        }
    }
    form.http_port = http_port_->text().toStdString();
    form.user = user_->text().toStdString();
    form.password = password_->text().toStdString();
    // The worker gets copies, so it never reads members the UI thread can change.
    const NetSetTarget target = target_;
    const std::optional<NetParams> current = current_;
    RunOnWorker<NetSetResult>([this, target, current, form] { return logic_.Apply(target, current, form); },
                              [this, target](NetSetResult r) {
                                  // Every other outcome, kUnchanged included, shows its message
                                  // and leaves the window open for another try.
                                  if (r.outcome != NetSetOutcome::kSent) {
                                      Message(NetSetMessage(r.outcome, captions_.password_error));
                                      return;
                                  }
                                  // The sent block becomes the one later OKs compare against.
                                  current_ = r.block;
                                  if (on_applied) on_applied(target.ip);
                                  hide();
                              });
}

void CSetNet::Message(const std::string& text) {
    // While the window is hidden, as after a failed open, the box is parented to the dialog's
    // parent; run_box lets tests answer it.
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), Q(text), QMessageBox::Ok, isVisible() ? this : parentWidget());
    run_box(box);
}

}  // namespace lp
