// The process-wide lock that serialises opening and closing codec contexts.
// The application creates one at start-up and hands it to every decoder through CreateDecoder;
// libavcodec's open/close paths touch shared state on some builds, and opening many panes at
// once from different threads must not race there.
#pragma once

#include <mutex>

namespace lp {

using DecoderOpenLock = std::mutex;

}  // namespace lp
