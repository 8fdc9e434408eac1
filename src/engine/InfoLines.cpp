#include "engine/InfoLines.h"

#include "engine/Replies.h"

namespace zandrel {

// A mate score is mateScore less the plies to the mate, negated when the side
// to move is mated: its text is the moves to the mate (the last half move
// counted whole), negative when the side to move is mated. A score beyond
// the mate value (a bound the search's window left past it) is a mate all
// the same, for the same side: the nearest one.
std::string scoreText(int32_t score) {
    if (score > mateScore) return " score mate 1";
    if (score < -mateScore) return " score mate -1";
    if (score >= mateThreshold) return " score mate " + std::to_string(floorDiv(mateScore + 1 - int64_t{score}, 2));
    if (score <= -mateThreshold) return " score mate " + std::to_string(floorDiv(-mateScore - int64_t{score}, 2));
    return " score cp " + std::to_string(score);
}

namespace {

// " depth D time T nodes N" and, after some time, " nps X".
std::string measuresText(const Info& i) {
    std::string text = " depth " + std::to_string(i.infoDepth) + " time " + std::to_string(i.infoTime) + " nodes " +
                       std::to_string(i.infoNodes);
    // Whole thousands: the division first, as the GUI has always seen it.
    if (i.infoTime != 0) text += " nps " + std::to_string(floorDiv(i.infoNodes, i.infoTime) * 1000);
    return text;
}

}  // namespace

std::string fallbackLineText(const std::optional<Info>& measures, int32_t score, Move m) {
    return "info" + scoreText(score) + (measures ? measuresText(*measures) : std::string()) + " pv " + showMove(m);
}

std::string emptyPvText(int32_t score) { return "info depth 0" + scoreText(score) + " string empty pv"; }

std::optional<std::string> infoLineText(const InfoToGui& message) {
    if (const auto* i = std::get_if<Info>(&message))
        return "info" + scoreText(i->infoScore) + measuresText(*i) + " pv" + pvMovesText(i->infoPv);
    if (const auto* d = std::get_if<InfoD>(&message)) return "info depth " + std::to_string(d->infoDepth);
    if (const auto* c = std::get_if<InfoCM>(&message))
        return "info currmove " + showMove(c->infoMove) + " currmovenumber " + std::to_string(c->infoCurMove);
    if (const auto* s = std::get_if<InfoS>(&message)) return "info string " + s->infoString;
    return std::nullopt;
}

namespace {

// Runs under the info queue's handling lock, so that whoever answers the
// search after taking that lock sees every line sent and the last line shown.
void writeProgressLine(const InfoToGui& message, Ctx& ctx) {
    if (!readChg(ctx).working) return;
    if (const auto* best = std::get_if<Info>(&message))
        modifyChg(
            [&](const Chg& c) {
                Chg n = c;
                n.shownPv = best->infoPv;
                return n;
            },
            ctx);
    if (std::optional<std::string> line = infoLineText(message)) answerLine(std::move(*line), ctx);
}

}  // namespace

void infoLoop(Ctx& ctx) {
    while (ctx.infoQueue.takeOne([&ctx](const InfoToGui& message) { writeProgressLine(message, ctx); })) {
    }
}

void flushProgressLines(Ctx& ctx) {
    ctx.infoQueue.takeAll([&ctx](const InfoToGui& message) { writeProgressLine(message, ctx); });
}

}  // namespace zandrel
