#include "widgets/ip_address_edit.h"

#include <QRegularExpressionValidator>

namespace lp {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    static const QRegularExpression kOctets(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|\d{1,2})?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|\d{1,2})?$)");
    setValidator(new QRegularExpressionValidator(kOctets, this));
}

void IpAddressEdit::SetOctets(const std::array<uint8_t, 4>& o) {
    setText(QString("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]));
}

std::array<uint8_t, 4> IpAddressEdit::Octets() const {
    std::array<uint8_t, 4> o{};
    const QStringList parts = text().split('.');
    for (int i = 0; i < 4 && i < parts.size(); ++i) o[i] = static_cast<uint8_t>(std::min(parts[i].toUInt(), 255u));
    return o;
}

}  // namespace lp
