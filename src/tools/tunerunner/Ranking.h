// The ranking of a finished tournament, its ranking file in "Games" and the
// elite line on the console.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

struct RankingEntry {
    std::string name;
    Fraction points;    // this tournament's points
    Fraction previous;  // the accumulated points before it (evActSucc)
    friend bool operator==(const RankingEntry&, const RankingEntry&) = default;
};

// The players with a played pairing, best first: points descending, then
// previous success descending, then their position in `players`; the
// witness is left out. Stops with a FatalError on a player index outside
// `players`.
std::vector<RankingEntry> rankTournament(const Tournament& t, const std::vector<PlayerSuccess>& actSucc,
                                         const std::optional<std::string>& witness);

// (name, points + previous): the accumulated points after the tournament.
PlayerSuccess totalSuccess(const RankingEntry& e);

// A number with one digit after the point: fixed from 0.1 to below 10^7
// (7.5, 12.0, 0.0), else one digit before the point and the exponent
// (5.0e-2, 1.2e7).
std::string rankingNumber(double v);

// "%2d. %-30s %4s %6s" of the place, the name and the two numbers in
// rankingNumber's form; nothing is cut.
std::string rankingLine(int place, const std::string& name, const Fraction& points, const Fraction& previous);

// "Games/<event>.txt", one ranking line per entry with places 1, 2, 3 ...
std::string rankingFileName(const std::string& event);
void writeRankingFile(const std::string& event, const std::vector<RankingEntry>& ranking);

// "Elite:" and each name after a blank, as one line.
void printElite(const std::vector<std::string>& names, std::ostream& out);

}  // namespace zandrel
