// Type codes reported in search replies and their display names.
#pragma once

#include <string>

namespace lp {

constexpr int kMinDeviceType = 80;
constexpr int kMaxDeviceType = 159;

inline bool IsCameraType(int type) { return type >= kMinDeviceType && type <= kMaxDeviceType; }

// Name shown in the list's last column, UTF-8.
std::string DeviceTypeName(int type);

}  // namespace lp
