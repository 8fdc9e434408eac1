// Creating the engine context at start-up: queues, tables, the evaluation
// parameters from the parameter file, the start state and the idle change
// record.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Eval/EvalParamFile.h"
#include "Hash/TransTab.h"
#include "Struct/Context.h"

namespace zandrel {

// The completed start position, White to move.
const MyPos& startPosition();

// The evaluation parameters of a run, loaded, limited and defaulted by
// `table`. With arguments only the first counts: an existing file that is not
// a directory is read, and its name goes into the "id name" reply; anything
// else gives the defaults and no name. Without arguments the first present of
// evalParams-0.63-.txt, evalParams-0.63.txt and evalParams.txt is read. The
// file's unknown parameter names come as warnings. Throws EvalParamError
// when the chosen file cannot be read or holds a setting without a value.
EvalParamChoice chooseEvalParams(const ParamTable& table, std::span<const std::string> args);

// Why the file named by the first argument is not read (it does not exist,
// or it is a directory), for a warning; none without arguments or when it
// names a file.
std::optional<std::string> missingParamFile(std::span<const std::string> args);

// The context and the table it searches with: the table owns the block that
// every state's handle points into, so the two live and die together. The
// warnings of the parameter file read are for the user, at start-up.
struct EngineContext {
    TransTab table;
    std::unique_ptr<Ctx> ctx;
    std::vector<std::string> paramWarnings;
};

// The context of a run: an empty log, output and info queue, the table sized
// by "ttSize", a zeroed history table, the parameters of chooseEvalParams,
// the start position, and an idle change record with White to move. Throws
// what chooseEvalParams and the table allocation throw.
EngineContext initContext(const GConfig& config, std::span<const std::string> args, const ParamTable& table);

}  // namespace zandrel
