// `lanprobe-cli decode`: decodes a captured Annex-B elementary stream through the tool's decoders.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

// args: FILE --codec h264|h265 --size WxH [--out FILE.yuyv]. Returns the process exit status.
int RunDecodeCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lp
