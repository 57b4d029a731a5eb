#include "media/cli_decode.h"

namespace lp {

// Decoding is not provided: each call reports it on err and returns 2.
int RunDecodeCli(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "decode: not available yet\n";
    return 2;
}

}  // namespace lp
