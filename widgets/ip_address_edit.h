// An IPv4 address field: four decimal octets separated by dots. Whatever digits are typed stay as
// typed; an address that is not four octets of 0-255 is reported, never cut or rounded.
#pragma once

#include <QLineEdit>

#include <array>
#include <cstdint>
#include <optional>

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
    // The octets when the text is an address.
    std::optional<std::array<uint8_t, 4>> Octets() const;
    Problem Check() const { return Check(text()); }
    static Problem Check(const QString& text, std::array<uint8_t, 4>* octets = nullptr);
};

}  // namespace lp
