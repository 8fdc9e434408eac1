#include "engine/InfoLines.h"

#include "engine/Replies.h"

namespace zandrel {

namespace {

constexpr int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int32_t mateBound = 19745;

}  // namespace

std::string scoreText(int32_t score) {
    if (score >= mateBound) return " score mate " + std::to_string(floorDiv(20001 - int64_t{score}, 2));
    if (score <= -mateBound) return " score mate " + std::to_string(floorDiv(-20000 - int64_t{score}, 2));
    return " score cp " + std::to_string(score);
}

std::optional<std::string> infoLineText(const InfoToGui& message) {
    if (const auto* i = std::get_if<Info>(&message)) {
        std::string line = "info" + scoreText(i->infoScore) + " depth " + std::to_string(i->infoDepth) + " time " +
                           std::to_string(i->infoTime) + " nodes " + std::to_string(i->infoNodes);
        // Whole thousands: the division first, as the GUI has always seen it.
        if (i->infoTime != 0) line += " nps " + std::to_string(floorDiv(i->infoNodes, i->infoTime) * 1000);
        return line + " pv" + pvMovesText(i->infoPv);
    }
    if (const auto* d = std::get_if<InfoD>(&message)) return "info depth " + std::to_string(d->infoDepth);
    if (const auto* c = std::get_if<InfoCM>(&message))
        return "info currmove " + showMove(c->infoMove) + " currmovenumber " + std::to_string(c->infoCurMove);
    if (const auto* s = std::get_if<InfoS>(&message)) return "info string " + s->infoString;
    return std::nullopt;
}

namespace {

void writeProgressLine(const InfoToGui& message, Ctx& ctx) {
    if (!readChg(ctx).working) return;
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
