// search FEN DEPTH [off]: searches FEN to each depth from 1 to DEPTH through
// the search entry, as the engine's iterative deepening does (random root
// choice off, no time limit), and prints one line per depth:
// "depth D score S nodes N pv M1 M2 ...", then "bestmove M". With "off" the
// origin labels are not built.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "Search/SearchBridge.h"
#include "support/Deepen.h"
#include "support/NodeFixture.h"

int main(int argc, char** argv) {
    using namespace zandrel;
    int depth = -1;
    const std::string_view depthText = argc >= 3 ? argv[2] : "";
    const auto [end, ec] = std::from_chars(depthText.data(), depthText.data() + depthText.size(), depth);
    const bool originsOff = argc == 4 && std::string_view(argv[3]) == "off";
    if (argc < 3 || argc > 4 || (argc == 4 && !originsOff) || ec != std::errc{} ||
        end != depthText.data() + depthText.size() || depth < 1 || depth > 40) {
        std::fprintf(stderr, "usage: search FEN DEPTH [off] (DEPTH 1 to 40)\n");
        return 2;
    }
    try {
        ensureMagicTables();
        testing::NodeFixture f(argv[1]);
        const SearchResult last = testing::deepenSearch(
            f.node, f.state, depth, originsOff ? Origins::Off : Origins::On,
            [](int d, const SearchResult& r, int64_t nodes) {
                std::string line = "depth " + std::to_string(d) + " score " + std::to_string(r.score) + " nodes " +
                                   std::to_string(nodes) + " pv";
                for (Move m : r.pv) line += " " + showMove(m);
                std::printf("%s\n", line.c_str());
            });
        std::printf("bestmove %s\n", last.pv.empty() ? "(none)" : showMove(last.pv.front()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search: %s\n", e.what());
        return 1;
    }
    return 0;
}
