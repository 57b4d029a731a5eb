// The process-wide lock that serialises opening and closing codecs.
#pragma once

#include <mutex>

namespace lp {

using DecoderOpenLock = std::mutex;

}  // namespace lp
