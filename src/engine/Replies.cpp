/*
 * Builds reply texts for the GUI, which only answerLine puts into the output queue, and writes the
 * starting evaluation parameters to the log.
 */
#include "engine/Replies.h"

#include <algorithm>

namespace zandrel {

void answerLine(std::string text, Ctx& ctx) { ctx.outQueue.push(std::move(text)); }

// The cast to unsigned char keeps UTF-8 bytes of 0x80 and above, which a signed char would make
// negative and so drop as control characters.
std::vector<std::string> uciReplyLines(std::string_view idSuffix) {
    std::string name(idNameText);
    name += ' ';
    // A control character would end the line early or garble the GUI's view.
    for (const char c : idSuffix)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
    return {std::move(name), std::string(authorText), "uciok"};
}

std::string pvMovesText(const std::vector<Move>& moves) {
    std::string text;
    for (const Move m : moves) {
        text += ' ';
        text += showMove(m);
    }
    return text;
}

void logInitialParams(const ParamTable& table, Ctx& ctx) {
    const Chg chg = readChg(ctx);
    logInCtx("Info", "Initial eval parameters:", ctx);
    const std::vector<double>& values = chg.curState.evalst->esDParams;
    // The shorter length bounds the loop, so neither the names nor the values are read past their
    // end.
    const size_t n = std::min(values.size(), table.size());
    for (size_t i = 0; i < n; ++i) logInCtx("Info", std::string(table[i].name) + "\t" + showReal(values[i]), ctx);
}

}  // namespace zandrel
