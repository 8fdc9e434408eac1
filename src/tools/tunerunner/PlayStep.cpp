#include "tools/tunerunner/PlayStep.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <thread>

#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/MatchResult.h"
#include "tools/tunerunner/Pairings.h"
#include "tools/tunerunner/StepLoop.h"
#include "tools/tunerunner/TunerFiles.h"
#include "tools/tunerunner/TunerSettings.h"

namespace zandrel {

std::string showOptionalScore(const std::optional<MatchScore>& score) {
    return score ? "Just " + showMatchScore(*score) : "Nothing";
}

std::string timeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    return std::string(buf, std::strftime(buf, sizeof buf, "%H:%M:%S", &local));
}

namespace {

// The parameters the state gives a player; none for a player it lists
// without them.
std::vector<double> paramsOf(const EvolveState& s, const std::string& name) {
    const auto it = std::find_if(s.evPParams.begin(), s.evPParams.end(),
                                 [&](const PlayerParams& p) { return p.first == name; });
    return it == s.evPParams.end() ? std::vector<double>{} : it->second;
}

}  // namespace

EvolveState playStep(const EvolveState& s, const MatchSettings& settings, PlayMemory& memory, std::ostream& out,
                     std::ostream& err) {
    if (!s.evCurTour) fatal("playStep: no current tournament");
    const Tournament& t = *s.evCurTour;
    const auto rest = std::find_if(t.games.begin(), t.games.end(), isUnplayed);
    if (rest == t.games.end()) {
        EvolveState next = s;
        next.evPhase = EvolvePhase::Prepare;
        return next;
    }
    const auto [i, j] = rest->pair;
    for (const int32_t index : {i, j})
        if (index < 0 || static_cast<size_t>(index) >= t.players.size())
            fatal("playStep: player index " + std::to_string(index) + " outside the " +
                  std::to_string(t.players.size()) + " players of " + t.event);
    const std::string& a = t.players[i];
    const std::string& b = t.players[j];
    const std::string fileA = requireCandidateFile(a, paramsOf(s, a));
    const std::string fileB = requireCandidateFile(b, paramsOf(s, b));

    out << timeOfDay() << ": playing " << a << " against " << b << std::endl;
    const MatchOutcome outcome = playMatch(settings, {i, j, a, b, t.event}, memory.told, out, err);
    // The result line's numbers are read here, before anything is saved.
    const std::optional<MatchScore> score = outcome.scoreLine ? parseScoreLine(*outcome.scoreLine, a, b) : std::nullopt;
    if (outcome.scoreLine && !score)
        err << "tunerunner: no counts W - L - D after \"Score of " << a << " vs " << b << ":\" in the result line \""
            << *outcome.scoreLine << "\": nothing is booked for the match" << std::endl;
    out << "Match " << a << " against " << b << " ended: " << showOptionalScore(score) << std::endl;
    // An engine started after a file went (one per game, or a restart)
    // played without it.
    requireCandidateFileKept(a, fileA);
    requireCandidateFileKept(b, fileB);
    memory.couldNotPlay = outcome.couldNotPlay ? memory.couldNotPlay + 1 : 0;
    if (memory.couldNotPlay >= runnerFailuresToStop)
        fatal("the match runner \"" + settings.runner + "\" could not play " + std::to_string(memory.couldNotPlay) +
              " times in a row (its messages are above): nothing was saved for the match of " + a + " against " + b +
              "; check " + tunerRunnerVariable + " and the arguments the runner is given");
    if (!score) {
        // A runner that fails at once must not make the loop spin.
        std::this_thread::sleep_for(settings.retryPause);
        return s;
    }

    EvolveState next = s;
    next.evPhase = EvolvePhase::Play;
    std::vector<Pairing>& games = next.evCurTour->games;
    const auto at = games.begin() + (rest - t.games.begin());
    Pairing played = *at;
    played.result = score;
    games.erase(at);
    games.insert(games.begin(), played);
    return next;
}

}  // namespace zandrel
