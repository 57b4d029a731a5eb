// camsim: runs a simulated camera fleet described by a JSON fleet file.
#include <cstdio>

int main() {
    std::fprintf(stderr, "camsim: not built yet\n");
    return 1;
}
