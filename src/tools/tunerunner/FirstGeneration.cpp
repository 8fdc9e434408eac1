/*
 * Derives a playable state from a copy of the given one, leaving the original untouched. The cycle
 * number is fixed first and goes into the player names and the event alike; a counter at its limit
 * stops the step before anything is drawn or written. The players' files are in place before the
 * new state is returned.
 */
#include "tools/tunerunner/FirstGeneration.h"

#include <limits>

#include "Eval/TuningParams.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/Pairings.h"

namespace zandrel {

int32_t nextCycle(const EvolveState& s) {
    // Tested before adding, since signed overflow is undefined: 2147483647 stops here.
    if (s.evCycle == std::numeric_limits<int32_t>::max())
        fatal("the generation counter cannot grow past " + std::to_string(s.evCycle));
    return s.evCycle + 1;
}

Tournament newTournament(const std::string& runName, int32_t cycle, std::vector<std::string> players) {
    Tournament t;
    t.event = runName + "-" + std::to_string(cycle);
    // The count must be read before players is moved from.
    t.games = tournamentGames(static_cast<int32_t>(players.size()));
    t.players = std::move(players);
    return t;
}

EvolveState initializeStep(const EvolveState& s, UniformSource& src) {
    const int32_t g = nextCycle(s);
    // Every vector is drawn before any file is written.
    const std::vector<PlayerParams> players = nameCandidates(s.evName, g,
                                                             newCandidates(src, s.evDistrib, s.evPopCount));
    writeCandidates(players);

    EvolveState next = s;
    next.evPhase = EvolvePhase::Play;
    next.evCycle = g;
    next.evPParams = players;
    next.evActSucc.clear();
    std::vector<std::string> names;
    for (const auto& [name, _] : players) {
        next.evActSucc.emplace_back(name, Fraction{});
        names.push_back(name);
    }
    next.evCurTour = newTournament(s.evName, g, std::move(names));
    return next;
}

}  // namespace zandrel
