// suiteprobe [DEPTH [FEN...]]: searches the built-in test positions, or the
// one FEN given, to DEPTH (6 by default) and prints the moves found.
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/suiteprobe/SuiteProbe.h"

int main(int argc, char** argv) {
    using namespace zandrel::suiteprobe;
    try {
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        static const ProbeCtxMon ctx;
        return probeMain(args, {zandrel::searchEntry(ctx)}, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "suiteprobe: " << e.what() << '\n';
        return 1;
    }
}
