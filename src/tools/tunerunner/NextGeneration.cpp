/*
 * Turns a finished tournament into the state for the next round of play. prepareStep ranks the
 * players, splits them into survivors and retired by survivorCount, and hands the parameter
 * vectors of the best survivors to updateDistribution, whose result the new candidates are drawn
 * from. Apart from the ranking file, files are moved or written only after the draws. The new
 * state is built on a copy, so the caller's state stays unchanged.
 */
#include "tools/tunerunner/NextGeneration.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Eval/TuningParams.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/Ranking.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

int32_t survivorCount(int32_t n) {
    // 64 bits keep n * 50 from overflowing. An odd n rounds up: 7 gives 400 / 100 = 4, while 6
    // gives 350 / 100 = 3. The minimum of 2 can exceed n itself, so a caller must not assume that
    // many players exist.
    const int64_t v = int64_t{n} * 50 + 50;
    // Division rounding down, also for a negative count.
    const int64_t q = v >= 0 ? v / 100 : -((-v + 99) / 100);
    return static_cast<int32_t>(std::max<int64_t>(2, q));
}

ParamDistrib updateDistribution(const ParamDistrib& d, const std::vector<std::vector<double>>& elite) {
    if (elite.empty()) return d;
    size_t len = d.count <= 0 ? 0 : static_cast<size_t>(d.count);
    for (const auto& v : elite) len = std::min(len, v.size());
    const double ne = static_cast<double>(elite.size());

    std::vector<double> mean(len);
    std::vector<double> halfMean(len);
    for (size_t j = 0; j < len; ++j) {
        double sum = 0.0;
        for (const auto& v : elite) sum += v[j];
        mean[j] = sum / ne;
        halfMean[j] = halveValue(mean[j]);
    }
    ParamDistrib next = d;
    next.centres = blendValues(d.centres, halfMean);
    // The variance below divides by ne - 1, which would be zero for a single vector.
    if (elite.size() < 2) return next;

    std::vector<double> halfVar(len);
    for (size_t j = 0; j < len; ++j) {
        double sum = 0.0;
        for (const auto& v : elite) sum += squaredDiff(mean[j], v[j]);
        halfVar[j] = halveValue(sum / (ne - 1.0));
    }
    next.spreads = blendValues(d.spreads, halfVar);
    return next;
}

void retirePlayers(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string from = candidateFilePath(name);
        const std::string to = joinPath(playersDirName, name);
        if (std::rename(from.c_str(), to.c_str()) == 0) continue;
        // Saved at once, since the stat calls below may overwrite errno. ENOENT alone does not
        // prove an earlier move, as a missing target directory gives it too; so the source must be
        // gone and a regular file stand at the target.
        const int e = errno;
        struct stat st;
        if (e == ENOENT && ::stat(from.c_str(), &st) != 0 && ::stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            continue;
        fatal("cannot move \"" + from + "\" to \"" + to + "\": " + systemReason(e));
    }
}

EvolveState prepareStep(const EvolveState& s, UniformSource& src, std::ostream& out) {
    if (!s.evCurTour) fatal("prepareStep: no current tournament");
    const Tournament& t = *s.evCurTour;
    const std::vector<RankingEntry> ranking = rankTournament(t, s.evActSucc, s.evWitness);
    const int32_t g = nextCycle(s);

    const size_t k = static_cast<size_t>(survivorCount(s.evPopCount));
    const size_t m = static_cast<size_t>(eliteCount(static_cast<int32_t>(k)));
    std::vector<std::string> survivors;
    std::vector<std::string> retired;
    // The split relies on the ranking's order, best first. With ten ranked players and a
    // population of ten, k is 5 and m is 3: the first five survive, and the first three of them
    // are the elite.
    for (const RankingEntry& e : ranking) (survivors.size() < k ? survivors : retired).push_back(e.name);
    const std::vector<std::string> elite(survivors.begin(), survivors.begin() + std::min(m, survivors.size()));

    writeRankingFile(t.event, ranking);
    printElite(elite, out);

    std::vector<PlayerParams> kept;
    for (const PlayerParams& p : s.evPParams)
        if (std::find(retired.begin(), retired.end(), p.first) == retired.end()) kept.push_back(p);
    std::vector<std::vector<double>> eliteVectors;
    // An elite player without a vector in the state is passed over, so updateDistribution may get
    // fewer than m.
    for (const std::string& name : elite) {
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const PlayerParams& p) { return p.first == name; });
        if (it != kept.end()) eliteVectors.push_back(it->second);
    }
    const ParamDistrib distrib = updateDistribution(s.evDistrib, eliteVectors);
    const int64_t count = int64_t{s.evPopCount} - static_cast<int64_t>(retired.size());
    const std::vector<std::vector<double>> vectors = newCandidates(src, distrib,
                                                                   static_cast<int32_t>(std::max<int64_t>(count, 0)));

    retirePlayers(retired);
    const std::vector<PlayerParams> fresh = nameCandidates(s.evName, g, vectors);
    writeCandidates(fresh);

    EvolveState next = s;
    next.evPhase = EvolvePhase::Play;
    next.evDistrib = distrib;
    next.evCycle = g;
    next.evPParams = kept;
    next.evPParams.insert(next.evPParams.end(), fresh.begin(), fresh.end());
    // Rebuilt from the ranking, so retired players keep an entry here although evPParams drops
    // them.
    next.evActSucc.clear();
    for (const RankingEntry& e : ranking) next.evActSucc.push_back(totalSuccess(e));
    std::vector<std::string> players;
    for (const auto& [name, _] : fresh) {
        next.evActSucc.emplace_back(name, Fraction{});
        players.push_back(name);
    }
    players.insert(players.end(), survivors.begin(), survivors.end());
    next.evCurTour = newTournament(s.evName, g, std::move(players));
    return next;
}

}  // namespace zandrel
