/*
 * Keeps the field to digits and dots, and judges its text as a dotted IPv4 address without
 * changing it: Check splits on dots and reports the first fault it meets, or fills the four
 * octets.
 */
#include "widgets/ip_address_edit.h"

#include <QRegularExpressionValidator>

namespace lp {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    // Only what can belong to an address is typed at all; every digit typed stays.
    static const QRegularExpression kDigitsAndDots(R"(^[0-9.]*$)");
    setValidator(new QRegularExpressionValidator(kDigitsAndDots, this));
}

void IpAddressEdit::SetOctets(const std::array<uint8_t, 4>& o) {
    setText(QString("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]));
}

IpAddressEdit::Problem IpAddressEdit::Check(const QString& text, std::array<uint8_t, 4>* octets) {
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() != 4) return Problem::kIncomplete;
    std::array<uint8_t, 4> o{};
    bool too_large = false;
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty()) return Problem::kIncomplete;
        for (QChar c : part)
            if (c < '0' || c > '9') return Problem::kIncomplete;
        qsizetype first = 0;  // leading zeros are allowed ("010")
        while (first + 1 < part.size() && part[first] == '0') ++first;
        // Leading zeros go, but the last digit stays, so "010" becomes "10" and "000" becomes "0".
        const QString significant = part.sliced(first);
        // More than three significant digits is past 255 anyway, so 256 stands in and toUInt never
        // sees a long number such as "99999999999".
        const unsigned v = significant.size() > 3 ? 256 : significant.toUInt();
        if (v > 255) too_large = true;
        else o[i] = static_cast<uint8_t>(v);
    }
    // An incomplete octet returns at once, even after a large one, so "300.1.1." is kIncomplete.
    if (too_large) return Problem::kOctetTooLarge;
    if (octets) *octets = o;
    return Problem::kNone;
}

}  // namespace lp
