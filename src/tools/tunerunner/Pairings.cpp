/*
 * Builds a tournament's schedule as plain index pairs, and turns every second one round before
 * they become unplayed pairings.
 */
#include "tools/tunerunner/Pairings.h"

namespace zandrel {

std::vector<std::pair<int32_t, int32_t>> roundRobinPairs(const std::vector<int32_t>& xs) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = i + 1; j < xs.size(); ++j) out.emplace_back(xs[i], xs[j]);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> alternateColours(std::vector<std::pair<int32_t, int32_t>> pairs) {
    // Indices count from 0, so the odd ones turn: four players' 01 02 03 12 13 23 become 01 20 03
    // 21 13 32.
    for (size_t i = 1; i < pairs.size(); i += 2) std::swap(pairs[i].first, pairs[i].second);
    return pairs;
}

std::vector<Pairing> tournamentGames(int32_t m) {
    std::vector<int32_t> players;
    for (int32_t i = 0; i < m; ++i) players.push_back(i);
    std::vector<Pairing> games;
    for (const auto& p : alternateColours(roundRobinPairs(players))) games.push_back(mkPairing(p));
    return games;
}

}  // namespace zandrel
