// An IPv4 address field: four decimal octets separated by dots. A blank or missing octet reads as 0.
#pragma once

#include <QLineEdit>

#include <array>
#include <cstdint>

namespace lp {

class IpAddressEdit : public QLineEdit {
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    void SetOctets(const std::array<uint8_t, 4>& octets);
    std::array<uint8_t, 4> Octets() const;
};

}  // namespace lp
