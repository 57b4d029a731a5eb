// An IPv4 address field: four decimal octets separated by dots. Whatever digits are typed stay as
// typed; an address that is not four octets of 0-255 is reported, never cut or rounded.
#pragma once

#include <QLineEdit>

#include <array>
#include <cstdint>

namespace lp {

class IpAddressEdit : public QLineEdit {
public:
    enum class Problem {
        kNone,
        kIncomplete,     // not four octets: an empty or missing octet, a stray dot, more than four
        kOctetTooLarge,  // four octets, one of them over 255
    };

    explicit IpAddressEdit(QWidget* parent = nullptr);
    void SetOctets(const std::array<uint8_t, 4>& octets);
    // What is wrong with the text as an address; kNone fills `octets` (when given).
    Problem Check(std::array<uint8_t, 4>* octets = nullptr) const { return Check(text(), octets); }
    static Problem Check(const QString& text, std::array<uint8_t, 4>* octets = nullptr);
};

}  // namespace lp
