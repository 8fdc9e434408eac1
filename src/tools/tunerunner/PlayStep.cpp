#include "tools/tunerunner/PlayStep.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <thread>
#include <variant>

#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/EngineLogs.h"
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

void removeBookedLogs(PlayMemory& memory, std::ostream& err) {
    removeLogs(memory.bookedLogs, err);
    memory.bookedLogs.clear();
}

namespace {

// The parameters the state gives a player; none for a player it lists
// without them.
std::vector<double> paramsOf(const EvolveState& s, const std::string& name) {
    const auto it = std::find_if(s.evPParams.begin(), s.evPParams.end(),
                                 [&](const PlayerParams& p) { return p.first == name; });
    return it == s.evPParams.end() ? std::vector<double>{} : it->second;
}

// The score a match books: from its final result line, with counts for the
// two players that add up to the games of a match. Without one, why not.
std::variant<MatchScore, std::string> bookedScore(const MatchOutcome& outcome, const std::string& a,
                                                  const std::string& b) {
    if (!outcome.scoreLine) return outcome.failure;
    const std::string& line = *outcome.scoreLine;
    const std::optional<MatchScore> score = parseScoreLine(line, a, b);
    if (!score)
        return "no counts W - L - D after \"Score of " + a + " vs " + b + ":\" in the result line \"" + line + "\"";
    const int64_t games = int64_t{score->w} + score->l + score->d;
    if (games != matchGames)
        return "the result line \"" + line + "\" counts " + std::to_string(games) + (games == 1 ? " game" : " games") +
               ", not the match's " +
               std::to_string(matchGames);
    return *score;
}

// A failed match, said with the last lines the runner wrote on its output
// and the logs its engines wrote.
void sayFailure(const std::string& failure, const std::string& a, const std::string& b,
                const std::vector<std::string>& lastLines, const std::vector<std::string>& logs, std::ostream& err) {
    err << "tunerunner: " << failure << ": nothing is booked for the match of " << a << " against " << b << "\n";
    if (lastLines.empty())
        err << "tunerunner: the match runner wrote nothing on its standard output\n";
    else if (lastLines.size() == 1)
        err << "tunerunner: the last line the match runner wrote on its standard output:\n";
    else
        err << "tunerunner: the last " << lastLines.size() << " lines the match runner wrote on its standard output:\n";
    for (const std::string& line : lastLines) err << "    " << line << "\n";
    if (!logs.empty()) {
        err << "tunerunner: the " << (logs.size() == 1 ? "log" : std::to_string(logs.size()) + " logs")
            << " the match's engines wrote, which " << (logs.size() == 1 ? "is" : "are") << " kept:\n";
        for (const std::string& log : logs) err << "    " << log << "\n";
    }
    err.flush();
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
    std::string unlisted;
    const std::optional<std::vector<EngineLog>> logsBefore = engineLogs(currentDirName, unlisted);
    const MatchOutcome outcome = playMatch(settings, {i, j, a, b, t.event}, memory.told, out, err);
    // Matches are played one after the other, and the runner's group has
    // ended: a log new since the match began is one its engines wrote, or
    // one written there by other hands meanwhile.
    // Without both lists the match's logs cannot be told from the others
    // there: none is removed or named.
    const auto cannotList = [&](const char* when) {
        err << "tunerunner: cannot list the engine logs in \"" << currentDirName << "\" " << when << " the match of "
            << a << " against " << b << ": " << unlisted << "; none of its logs is removed" << std::endl;
    };
    std::vector<std::string> logs;
    if (!logsBefore) {
        cannotList("before");
    } else if (const auto logsAfter = engineLogs(currentDirName, unlisted); !logsAfter) {
        cannotList("after");
    } else {
        logs = logsNewSince(*logsBefore, *logsAfter);
        for (std::string& log : logs) log = joinPath(currentDirName, log);
    }
    // The result line's numbers are read here, before anything is saved.
    const std::variant<MatchScore, std::string> booked = bookedScore(outcome, a, b);
    const std::optional<MatchScore> score = std::holds_alternative<MatchScore>(booked)
                                                ? std::optional(std::get<MatchScore>(booked))
                                                : std::nullopt;
    if (!score) sayFailure(std::get<std::string>(booked), a, b, outcome.lastLines, logs, err);
    // An engine started after a file went (one per game, or a restart)
    // played without it.
    requireCandidateFileKept(a, fileA);
    requireCandidateFileKept(b, fileB);
    out << "Match " << a << " against " << b << " ended: " << showOptionalScore(score) << std::endl;
    memory.failedInARow = score ? 0 : memory.failedInARow + 1;
    if (memory.failedInARow >= failedMatchesToStop) {
        const std::string check = "check the match runner \"" + settings.runner + "\" (" + tunerRunnerVariable +
                                  "), the engine (" + tunerEngineVariable + ") and the arguments the runner is given";
        fatal(std::to_string(memory.failedInARow) +
              " failed matches in a row (said above): nothing was saved for the match of " + a + " against " + b +
              "; " + check);
    }
    if (!score) {
        // A runner that fails at once must not make the loop spin.
        std::this_thread::sleep_for(settings.retryPause);
        return s;
    }

    if (!settings.keepLogs) memory.bookedLogs = std::move(logs);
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
