// The UCI engine: builds the context, starts its threads and reads the GUI's
// commands until "quit" or the end of input.
//
// Built twice: Zandrel loads, limits and defaults its evaluation parameters
// with the engine's table; Zandrel-evo, for the tuner, with the tuning
// tools' table, so that tuned candidates play as they were written.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {
#ifdef ZANDREL_EVOLUTION_BUILD
constexpr const zandrel::ParamTable& paramTable = zandrel::tuningParamTable;
#else
constexpr const zandrel::ParamTable& paramTable = zandrel::engineParamTable;
#endif
}  // namespace

int main(int argc, char** argv) {
    zandrel::ignoreBrokenPipe();
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<zandrel::EngineContext> engine = zandrel::createEngineContext(args, paramTable);
    if (!engine) return 1;
    try {
        zandrel::EngineThreads threads(*engine->ctx, paramTable);
        zandrel::readerLoop(std::cin, *engine->ctx);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Zandrel: %s\n", e.what());
        return 1;
    }
    return 0;
}
