#include "tools/tunerunner/Ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/MatchResult.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

std::vector<RankingEntry> rankTournament(const Tournament& t, const std::vector<PlayerSuccess>& actSucc,
                                         const std::optional<std::string>& witness) {
    auto scores = gameScores(t.games);
    for (const auto& [index, _] : scores)
        if (index < 0 || static_cast<size_t>(index) >= t.players.size())
            fatal("rankTournament: player index " + std::to_string(index) + " outside the " +
                  std::to_string(t.players.size()) + " players of " + t.event);

    // Half-points summed per player, in index order.
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int32_t, int64_t>> sums;
    for (const auto& [index, half] : scores) {
        if (!sums.empty() && sums.back().first == index)
            sums.back().second += half;
        else
            sums.emplace_back(index, half);
    }
    // Highest sum first; equal sums then stand in descending index order,
    // which the final reverse turns back into ascending order.
    std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::reverse(sums.begin(), sums.end());

    std::vector<RankingEntry> ranking;
    for (const auto& [index, half] : sums) {
        RankingEntry e{t.players[index], makeFraction(half, 2), Fraction{}};
        const auto prev = std::find_if(actSucc.begin(), actSucc.end(),
                                       [&](const auto& s) { return s.first == e.name; });
        if (prev != actSucc.end()) e.previous = prev->second;
        if (witness && *witness == e.name) continue;
        ranking.push_back(std::move(e));
    }
    std::stable_sort(ranking.begin(), ranking.end(), [](const RankingEntry& a, const RankingEntry& b) {
        return a.points != b.points ? a.points < b.points : a.previous < b.previous;
    });
    std::reverse(ranking.begin(), ranking.end());
    return ranking;
}

PlayerSuccess totalSuccess(const RankingEntry& e) { return {e.name, e.points + e.previous}; }

std::string rankingNumber(double v) {
    char buf[64];
    const double a = std::fabs(v);
    if (v == 0.0 || (a >= 0.1 && a < 1e7)) {
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return buf;
    }
    if (!std::isfinite(v)) return showTuningReal(v);
    // "%.1e" gives "5.0e-02"; the exponent is written without sign padding.
    std::snprintf(buf, sizeof buf, "%.1e", v);
    std::string s = buf;
    const size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    return s.substr(0, e + 1) + std::to_string(exponent);
}

std::string rankingLine(int place, const std::string& name, const Fraction& points, const Fraction& previous) {
    auto padLeft = [](std::string s, size_t width) {
        return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
    };
    auto padRight = [](std::string s, size_t width) {
        return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
    };
    return padLeft(std::to_string(place), 2) + ". " + padRight(name, 30) + " " +
           padLeft(rankingNumber(fractionToDouble(points)), 4) + " " +
           padLeft(rankingNumber(fractionToDouble(previous)), 6);
}

std::string rankingFileName(const std::string& event) { return joinPath(gamesDirName, event + ".txt"); }

void writeRankingFile(const std::string& event, const std::vector<RankingEntry>& ranking) {
    std::string text;
    for (size_t i = 0; i < ranking.size(); ++i) {
        const RankingEntry& e = ranking[i];
        text += rankingLine(static_cast<int>(i + 1), e.name, e.points, e.previous) + "\n";
    }
    writeTextFile(rankingFileName(event), text);
}

void printElite(const std::vector<std::string>& names, std::ostream& out) {
    out << "Elite:";
    for (const std::string& n : names) out << ' ' << n;
    out << std::endl;
}

}  // namespace zandrel
