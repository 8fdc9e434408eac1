/*
 * Pins the exact text of UCI info lines by comparing whole strings, so a changed word, blank or
 * field order fails. One table runs complete messages through infoLineText; the others run bare
 * scores through scoreText, around the edge between centipawns and mate and beyond the mate value.
 */
#include "engine/InfoLines.h"

#include <gtest/gtest.h>

using namespace zandrel;

namespace {
// Squares count from a1 = 0 along the ranks: e2 is 4 + 8 * 1 = 12 and e4 is 28.
constexpr Move e2e4 = makeNormalMove(12, 28), e7e5 = makeNormalMove(52, 36), g1f3 = makeNormalMove(6, 21);
}

TEST(InfoLines, LineOfEachMessage) {
    // The speed is cut to whole nodes per millisecond before it is scaled: 250000 / 1500 gives
    // 166, shown as 166000, and 999 nodes in 1000 ms show 0.
    const std::pair<InfoToGui, std::string> cases[] = {
        {Info{6, 1500, 250000, {e2e4, e7e5, g1f3}, 31},
         "info score cp 31 depth 6 time 1500 nodes 250000 nps 166000 pv e2e4 e7e5 g1f3"},
        {Info{1, 0, 20, {e2e4}, -35}, "info score cp -35 depth 1 time 0 nodes 20 pv e2e4"},  // no speed at time 0
        {Info{3, 3, 10, {}, 0}, "info score cp 0 depth 3 time 3 nodes 10 nps 3000 pv"},      // empty line
        {Info{3, 1000, 999, {e2e4}, 0}, "info score cp 0 depth 3 time 1000 nodes 999 nps 0 pv e2e4"},
        {Info{2, 1, 5, {makePromoMove(Queen, 52, 60)}, 19999},
         "info score mate 1 depth 2 time 1 nodes 5 nps 5000 pv e7e8q"},
        {InfoD{7}, "info depth 7"},
        {InfoCM{makePromoMove(Knight, 52, 60), 3}, "info currmove e7e8n currmovenumber 3"},
        {InfoS{""}, "info string "},
        {InfoS{"empty pv"}, "info string empty pv"},
    };
    for (const auto& [message, line] : cases) EXPECT_EQ(infoLineText(message), line);
    // This message has no line at all, which differs from an empty one.
    EXPECT_EQ(infoLineText(InfoB{{e2e4}, 5}), std::nullopt);
}

TEST(InfoLines, ScoreText) {
    // Mate counts moves, not plies: 19997 is 3 plies short of 20000, so (3 + 1) / 2 = 2. At 255
    // plies 19745 is still mate 128; one ply more is shown as centipawns.
    const std::pair<int32_t, const char*> cases[] = {
        {19744, " score cp 19744"}, {19745, " score mate 128"},   {19999, " score mate 1"},
        {19998, " score mate 1"},   {19997, " score mate 2"},     {20000, " score mate 0"},
        {-35, " score cp -35"},     {-19744, " score cp -19744"}, {-19745, " score mate -128"},
        {-19998, " score mate -1"}, {-19999, " score mate -1"},   {-20000, " score mate 0"},
    };
    for (const auto& [score, text] : cases) EXPECT_EQ(scoreText(score), text) << score;
}

// A bound beyond the mate value stays a mate of the same side: the mated
// side is never shown mating, nor the mating side mated.
TEST(InfoLines, ScoreTextBeyondTheMateValueKeepsItsSide) {
    // INT32_MIN is here because its negation does not fit in 32 bits.
    const std::pair<int32_t, const char*> cases[] = {
        {20001, " score mate 1"},  {20002, " score mate 1"},  {20004, " score mate 1"},
        {20300, " score mate 1"},  {-20001, " score mate -1"}, {-20002, " score mate -1"},
        {-20004, " score mate -1"}, {-20300, " score mate -1"},
        {INT32_MAX, " score mate 1"}, {INT32_MIN, " score mate -1"},
    };
    for (const auto& [score, text] : cases) EXPECT_EQ(scoreText(score), text) << score;
}
