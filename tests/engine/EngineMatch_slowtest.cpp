// Real games against real engines, and against a second copy of the engine,
// through the project's match runner: no illegal move, no loss on time, no
// crash or hang, and one "bestmove" for every "go" (counted in the engine's
// own log files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/EngineProcess.h"
#include "support/OutsideProgram.h"

using namespace zandrel::testing;
namespace fs = std::filesystem;

#ifdef ZANDREL_MATCHRUNNER_PROGRAM

namespace {

struct Opponent {
    const char* name;                   // also the program's name, unless it is ours
    std::vector<std::string> settings;  // more -engine settings
    bool ours = false;                  // a second copy of the engine: its faults and answers count too
};

struct Clocks {
    std::string ours = "4+0.35", theirs = "4+0.2";
    int concurrency = 10;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "go" commands and the "bestmove" answers in the log files of one
// directory of engine runs.
std::pair<long, long> gosAndAnswers(const fs::path& dir) {
    long gos = 0, answers = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".log") continue;
        std::istringstream log(readFile(entry.path()));
        for (std::string line; std::getline(log, line);) {
            gos += line.find(" [Info]: Go: ") != std::string::npos;
            answers += line.find(" [Output]: bestmove ") != std::string::npos;
        }
    }
    return {gos, answers};
}

// Plays `games` games and checks them; the score line is returned.
std::string playMatch(const Opponent& opp, const std::string& program, int games, const Clocks& clocks) {
    std::string pattern = (fs::temp_directory_path() / "zandrel-match-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const fs::path dir = pattern, ours = dir / "zandrel", theirs = dir / "opponent", pgn = dir / "games.pgn";
    fs::create_directories(ours);
    fs::create_directories(theirs);

    std::vector<std::string> args = {"-engine",
                                     std::string("cmd=") + ZANDREL_ENGINE_PROGRAM,
                                     "name=Zandrel",
                                     "dir=" + ours.string(),
                                     "tc=" + clocks.ours,
                                     "-engine",
                                     "cmd=" + program,
                                     std::string("name=") + opp.name,
                                     "dir=" + theirs.string(),
                                     "tc=" + clocks.theirs};
    args.insert(args.end(), opp.settings.begin(), opp.settings.end());
    for (const char* a : {"-each", "proto=uci", "-games"}) args.emplace_back(a);
    args.push_back(std::to_string(games));
    args.emplace_back("-concurrency");
    args.push_back(std::to_string(clocks.concurrency));
    args.emplace_back("-pgnout");
    args.push_back(pgn.string());

    EngineProcess runner(ZANDREL_MATCHRUNNER_PROGRAM, args);
    runner.closeInput();
    const std::vector<std::string> out = runner.readRest(240000);
    EXPECT_EQ(runner.waitExit(10000), 0) << opp.name;
    std::string score;
    for (const std::string& l : out)
        if (l.starts_with("Score of ")) score = l;

    // Every game's end: our engine never faults.
    const std::string text = readFile(pgn);
    const std::regex game(
        R"re(\[White "([^"]*)"\][\s\S]*?\[Black "([^"]*)"\][\s\S]*?\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*))re");
    int played = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), game), end; it != end; ++it) {
        ++played;
        const std::string white = (*it)[1], reason = (*it)[3];
        const std::string ourColour = white == "Zandrel" ? "White" : "Black";
        for (const char* fault : {"illegal", "on time", "disconnects", "does not answer"})
            EXPECT_FALSE((opp.ours || reason.starts_with(ourColour)) && reason.find(fault) != std::string::npos)
                << opp.name << ": " << reason;
        EXPECT_NE((*it)[4], "*") << reason;
    }
    EXPECT_EQ(played, games) << opp.name;

    // One answer per search, over all our engine's runs.
    for (const fs::path& d : opp.ours ? std::vector{ours, theirs} : std::vector{ours}) {
        const auto [gos, answers] = gosAndAnswers(d);
        EXPECT_GT(gos, 0);
        EXPECT_EQ(gos, answers) << opp.name;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return score;
}

// Ten games a match, run at once, with an increment that covers the engine's
// 200 ms a move under 8 s, so that these games test the play rather than
// the clock.
void checkMatch(const Opponent& opp, int games = 10, const Clocks& clocks = {}) {
    std::string program = ZANDREL_ENGINE_PROGRAM;
    if (!opp.ours) {
        ZANDREL_OUTSIDE_PROGRAM(outside, opp.name);
        program = outside;
    }
    const std::string score = playMatch(opp, program, games, clocks);
    EXPECT_FALSE(score.empty()) << opp.name;
    std::printf("%s\n", score.c_str());
}

}  // namespace

TEST(EngineMatch, AgainstGlaurung) { checkMatch({"glaurung", {}}); }

TEST(EngineMatch, AgainstStrengthLimitedStockfish) {
    checkMatch({"stockfish", {"option.UCI_LimitStrength=true", "option.UCI_Elo=1350"}});
}

// The fast clock of engine testers and the tuner: 1 s and 10 ms a move on
// both sides, so that both copies soon play on the last of their clocks. The
// move overhead they keep has to cover every delay of four games at once.
TEST(EngineMatch, AgainstItselfAtOneSecondAndTenMilliseconds) {
    checkMatch({"Zandrel-2", {}, true}, 4, {"1+0.01", "1+0.01", 4});
}

#endif
