// The engine's fixed texts and the small replies built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Eval/Eval.h"
#include "Struct/Context.h"

namespace zandrel {

// Every text that names the version carries this one.
inline constexpr std::string_view versionText = "0.63";
inline constexpr std::string_view idNameText = "id name Zandrel 0.63";
inline constexpr std::string_view authorText = "id author Quorvath";
inline constexpr std::string_view logNamePrefix = "zandrel-0.63";
inline constexpr std::string_view notImplementedText = "not implemented: ";
static_assert(idNameText.ends_with(versionText) && logNamePrefix.ends_with(versionText));

// Puts one line for the GUI into the output queue.
void answerLine(std::string text, Ctx& ctx);

// The three lines of the "uci" reply: the name line (the version, a blank and
// the suffix, with any control character of the suffix left out), the author
// line and "uciok".
std::vector<std::string> uciReplyLines(std::string_view idSuffix);

// " e2e4 e7e5" for the moves e2e4, e7e5; "" for none.
std::string pvMovesText(const std::vector<Move>& moves);

// "Initial eval parameters:", then one line per parameter: name, tab, value.
void logInitialParams(const ParamTable& table, Ctx& ctx);

}  // namespace zandrel
