/*
 * Assembles what a run starts from: the search table, the evaluation parameters and an idle change
 * record whose stack holds just the start position. initContext creates the table first, because
 * the start state takes its handle from it, and returns both together so that the handle does not
 * outlive its owner.
 */
#include "engine/EngineContext.h"

#include <filesystem>

#include "engine/Replies.h"
#include "Moves/Board.h"

namespace zandrel {

const MyPos& startPosition() {
    // Built once, on the first call, even when several threads arrive together.
    static const MyPos start = updatePos(startFenPos());
    return start;
}

EvalParamChoice chooseEvalParams(const ParamTable& table, std::span<const std::string> args) {
    if (!args.empty() && !isPresentFile(args.front())) return {"", defaultEvalState(table)};
    return loadEvalParams(table, args, versionText, "");
}

std::optional<std::string> missingParamFile(std::span<const std::string> args) {
    if (args.empty()) return std::nullopt;
    const std::string& name = args.front();
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(name, ec);
    const std::string file = "the parameter file " + name;
    // The type is tested before ec, because ec can be set for a missing file too, which would then
    // be reported as one that cannot be examined.
    if (std::filesystem::is_directory(st)) return file + " is a directory";
    if (st.type() == std::filesystem::file_type::not_found) return file + " does not exist";
    if (ec) return file + " cannot be examined: " + ec.message();
    return std::nullopt;
}

EngineContext initContext(const GConfig& config, std::span<const std::string> args, const ParamTable& table) {
    const WallTime startTime = wallClockNow();
    TransTab tt = newCache(config);
    EvalParamChoice params = chooseEvalParams(table, args);

    Chg chg{config, false, nullptr, MyState{}, std::nullopt, 0, White};
    chg.curState.stack.push_back(startPosition());
    chg.curState.hash = tt.cache();
    chg.curState.hist = newHist();
    chg.curState.evalst = std::make_shared<const EvalState>(std::move(params.state));

    auto ctx = std::make_unique<Ctx>(std::make_unique<LogQueue>(), startTime, config.getIParamDef("logLevel", 0),
                                     std::move(params.name), std::move(chg));
    // curState.hash was taken before this move, so moving a TransTab must leave its block in
    // place.
    return {std::move(tt), std::move(ctx), std::move(params.warnings)};
}

}  // namespace zandrel
