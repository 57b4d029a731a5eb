/*
 * Maps a reply's type code to its display name; unlisted codes get the default name.
 */
#include "discovery/device_types.h"

namespace lp {

std::string DeviceTypeName(int type) {
    switch (type) {
    case 81: case 84: return "5系列摄像机";
    case 82: case 85: return "6系列摄像机";
    case 83: case 86: return "200W摄像机";
    case 89: return "3系列130万";
    case 100: return "高速球摄像机";
    default: return "网络摄像机";
    }
}

}  // namespace lp
