/*
 * Builds the network settings window with captions taken from the core's text table. It also
 * forwards each applied camera address to core.net().Applied through the window's on_applied
 * callback.
 */
#include "app/qt/set_net_window.h"

#include "app/lanprobe_core.h"

namespace lp {

CSetNet* CreateSetNetWindow(LanProbeCore& core, QWidget* parent) {
    const TextTable& t = core.text();
    SetNetCaptions c;
    c.title = t.Utf8(TextId::NetworkSettingsCaption);
    c.ip = t.Utf8(TextId::IpLabel);
    c.mask = t.Utf8(TextId::MaskLabel);
    c.gateway = t.Utf8(TextId::GatewayLabel);
    c.dns = t.Utf8(TextId::DnsLabel);
    c.user = t.Utf8(TextId::UserLabel);
    c.password = t.Utf8(TextId::PasswordLabel);
    c.ok = t.Utf8(TextId::Ok);
    c.exit = t.Utf8(TextId::Exit);
    c.password_error = t.Utf8(TextId::PasswordError);
    auto* w = new CSetNet(core.net().net_settings(), c, parent);
    // The callback keeps a reference to core, so the core must outlive the window.
    w->on_applied = [&core](const std::string& ip) { core.net().Applied(ip); };
    return w;
}

}  // namespace lp
