// perft FEN DEPTH: the number of leaf positions DEPTH plies below FEN,
// counted through the node layer (its move lists and its legality test).
#include <charconv>
#include <cstdio>
#include <string_view>

#include "support/NodeFixture.h"

int main(int argc, char** argv) {
    using namespace zandrel;
    int depth = -1;
    const std::string_view depthText = argc == 3 ? argv[2] : "";
    const auto [end, ec] = std::from_chars(depthText.data(), depthText.data() + depthText.size(), depth);
    if (argc != 3 || ec != std::errc{} || end != depthText.data() + depthText.size() || depth < 0 || depth > 12) {
        std::fprintf(stderr, "usage: perft FEN DEPTH (DEPTH 0 to 12)\n");
        return 2;
    }
    try {
        ensureMagicTables();
        testing::NodeFixture f(argv[1]);
        std::printf("%lld\n", static_cast<long long>(testing::nodePerft(f.node, depth)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perft: %s\n", e.what());
        return 1;
    }
    return 0;
}
