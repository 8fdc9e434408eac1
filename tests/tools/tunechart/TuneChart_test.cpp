#include "tools/tunechart/TuneChart.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Eval/Eval.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/Ranking.h"
#include "support/ChildProcess.h"
#include "support/DocsBlocks.h"

namespace zandrel::tunechart {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::fileText;
using testing::TempDir;

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    ASSERT_TRUE(f.good()) << p;
}

// A ranking line as the tuner writes it, with the points of the place.
std::string placeLine(int place, const std::string& name) {
    return rankingLine(place, name, makeFraction(100 - place, 2), makeFraction(place, 1));
}

// The tools' defaults with some parameters changed, by name.
std::vector<double> paramsWith(const std::map<std::string, double>& changes) {
    std::vector<double> v;
    for (const ParamRow& row : tuningParamTable) {
        const auto it = changes.find(std::string(row.name));
        v.push_back(it == changes.end() ? row.defVal : it->second);
    }
    return v;
}

// A candidate file as the tuner writes it.
std::string candidateText(const std::string& name, const std::vector<double>& values) {
    return candidateFileText(name, values, creationTimeText(std::time(nullptr)));
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
    std::optional<std::string> results;
};

// An evolve directory "run1" with its three folders, in a fresh temporary
// folder that also takes "results.txt".
class ChartDir {
public:
    ChartDir() {
        for (const char* sub : {"Games", "Current", "Players"}) fs::create_directories(dir() / sub);
    }
    ChartDir(const ChartDir&) = delete;
    ChartDir& operator=(const ChartDir&) = delete;

    fs::path root() const { return tmp_.path(); }
    fs::path dir() const { return root() / "run1"; }
    fs::path resultsPath() const { return root() / "results.txt"; }

    // The ranking file of the event, written by the tuner's writer, the
    // players placed in the order given.
    void ranking(const std::string& event, const std::vector<std::string>& names) const {
        std::vector<RankingEntry> entries;
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back({names[i], makeFraction(static_cast<int64_t>(names.size() - i), 1), makeFraction(0, 1)});
        inEvolveDir([&] { writeRankingFile(event, entries); });
    }
    // A candidate file written by the tuner's writer into "Current", and
    // moved to "Players" as the tuner retires a player.
    void candidate(const char* folder, const std::string& name, const std::vector<double>& values) const {
        inEvolveDir([&] { writeCandidates({{name, values}}); });
        if (std::string(folder) == "Players") fs::rename(dir() / "Current" / name, dir() / "Players" / name);
    }

    // The tool on "run1" and the given further arguments.
    RunResult run(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{dir().string()};
        args.insert(args.end(), more.begin(), more.end());
        return runArgs(args);
    }
    RunResult runArgs(const std::vector<std::string>& args) const {
        std::ostringstream out, err;
        RunResult r{runTuneChart(args, out, err, resultsPath().string()), out.str(), err.str(), std::nullopt};
        if (fs::exists(resultsPath())) r.results = fileText(resultsPath());
        return r;
    }

private:
    // The tuner's writers work in the evolve directory.
    template <typename F>
    void inEvolveDir(F write) const {
        testing::CwdGuard back;
        fs::current_path(dir());
        write();
    }

    TempDir tmp_;
};

const std::string header =
    "# materialDiff bishopPair redundanceRook nrCorrection rookPawn kingSafe kingOpenOwn kingOpenAdv kingCenter "
    "lastLinePenalty mobilityKnight mobilityBishop mobilityRook mobilityQueen centerAttacs passPawnBonus passPawn4 "
    "passPawn5 passPawn6 passPawn7\n";

// The console lines of a run that gets through, for the games directory of d.
std::string consoleLines(const fs::path& d, int games, int places, int players) {
    return "Get the games from " + (d / "Games").string() + "\n" + std::to_string(games) + " games found\n" +
           "Read the games results (first " + std::to_string(places) + " places)\n" + std::to_string(players) +
           " distinct players found\nGetting the players patameters\nCompute the averages\n";
}

// A results line: the cycle and the tools' defaults with some values changed.
std::string resultsLine(const std::string& cycle, const std::map<std::string, std::string>& changes) {
    std::string line = cycle;
    for (const ParamRow& row : tuningParamTable) {
        const auto it = changes.find(std::string(row.name));
        line += " " + (it == changes.end() ? showTuningReal(row.defVal) : it->second);
    }
    return line + "\n";
}

std::string nanLine(const std::string& cycle) {
    std::string line = cycle;
    for (size_t i = 0; i < tuningParamTable.size(); ++i) line += " NaN";
    return line + "\n";
}

// Three tournaments listed out of cycle order, a game file beside them, and
// players spread over "Current" and "Players":
//   cycle 1:  A B C D     (k = 3: A B C; C has no file)
//   cycle 2:  A <junk> E F (k = 3: A E)
//   cycle 10: A A B        (A counts twice)
// A stands in both folders with different values; the one in "Current" counts.
void writeThreeTournaments(const ChartDir& e) {
    e.ranking("e1-2", {"e1-1-1.txt", "e1-2-5.txt", "e1-2-6.txt"});
    // A line slipped in after the first place of cycle 2 is no ranking line.
    const fs::path cycle2 = e.dir() / "Games" / "e1-2.txt";
    const std::string text = fileText(cycle2);
    writeFile(cycle2, text.substr(0, text.find('\n') + 1) + "#junk line\n" + text.substr(text.find('\n') + 1));
    e.ranking("e1-10", {"e1-1-1.txt", "e1-1-1.txt", "e1-1-2.txt"});
    e.ranking("e1-1", {"e1-1-1.txt", "e1-1-2.txt", "e1-1-3.txt", "e1-1-4.txt"});
    writeFile(e.dir() / "Games" / "e1-1.pgn", "[Event \"e1-1\"]\n");

    e.candidate("Players", "e1-1-1.txt", paramsWith({{"bishopPair", 100}}));
    e.candidate("Current", "e1-1-1.txt", paramsWith({{"bishopPair", 40}, {"kingSafe", 0.1}}));
    e.candidate("Players", "e1-1-2.txt", paramsWith({{"bishopPair", 70}, {"kingSafe", 0}}));
    e.candidate("Current", "e1-1-4.txt", paramsWith({{"bishopPair", 0}}));
    // Out of limits in the file: clamped to 100 and -30.
    e.candidate("Current", "e1-2-5.txt", paramsWith({{"bishopPair", 1000}, {"rookPawn", -31}}));
    e.candidate("Current", "e1-2-6.txt", paramsWith({{"bishopPair", 0}}));
}

// What tunechart makes of the three tournaments above at 3 places.
void expectThreeTournamentsCharted(const ChartDir& e, const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, consoleLines(e.dir(), 3, 3, 4));
    ASSERT_TRUE(r.results);
    EXPECT_EQ(*r.results, header + resultsLine("1", {{"bishopPair", "55.0"}, {"kingSafe", "5.0e-2"}}) +
                              resultsLine("2", {{"bishopPair", "70.0"}, {"kingSafe", "0.55"}, {"rookPawn", "-22.5"}}) +
                              resultsLine("10", {{"bishopPair", "50.0"}, {"kingSafe", "6.666666666666667e-2"}}));
}

TEST(TuneChart, AveragesTheBestPlayersOfEveryTournamentInCycleOrder) {
    ChartDir e;
    writeThreeTournaments(e);
    const RunResult r = e.run();
    expectThreeTournamentsCharted(e, r);
}

// What an editor leaves beside the ranking files it has open or saved: a
// swap file (of a file that exists, and of one that does not) and a backup
// holding an older ranking. Neither is a generation of its own.
TEST(TuneChart, AnEditorsSwapAndBackupFilesAreNoRankingFiles) {
    ChartDir e;
    writeThreeTournaments(e);
    const fs::path games = e.dir() / "Games";
    writeFile(games / ".e1-2.txt.swp", std::string("b0VIM 9.0\0\0\0", 12) + fileText(games / "e1-2.txt"));
    writeFile(games / ".e1-4.txt.swp", "b0VIM 9.0");
    std::string older;
    for (const char* name : {"e1-1-4.txt", "e1-1-3.txt", "e1-1-2.txt"}) older += placeLine(1, name) + "\n";
    writeFile(games / "e1-1.txt~", older);
    writeFile(games / "e1-10.txt.bak", older);
    const RunResult r = e.run();
    expectThreeTournamentsCharted(e, r);
}

TEST(TuneChart, TakesThePlacesFromTheSecondArgumentAndIgnoresTheRest) {
    ChartDir e;
    writeThreeTournaments(e);
    // Five places: D (cycle 1) and F (cycle 2) join.
    const RunResult r = e.run({"5", "extra"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, consoleLines(e.dir(), 3, 5, 6));
    ASSERT_TRUE(r.results);
    EXPECT_EQ(*r.results,
              header + resultsLine("1", {{"bishopPair", "36.666666666666664"}, {"kingSafe", "0.3666666666666667"}}) +
                  resultsLine("2", {{"bishopPair", "46.666666666666664"},
                                    {"kingSafe", "0.7000000000000001"},
                                    {"rookPawn", "-20.0"}}) +
                  resultsLine("10", {{"bishopPair", "50.0"}, {"kingSafe", "6.666666666666667e-2"}}));
}

TEST(TuneChart, GamesWithoutVectorsGetNaNAndTheOthersTheirAverages) {
    ChartDir e;
    e.ranking("e1-1", {"e1-1-1.txt"});
    e.ranking("e1-2", {"nobody.txt", "e1-1-9.txt"});
    writeFile(e.dir() / "Games" / "e1-3.txt", "no ranking here\n\n");
    e.candidate("Current", "e1-1-1.txt", paramsWith({{"passPawn7", 500}}));
    const RunResult r = e.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, consoleLines(e.dir(), 3, 3, 3));
    ASSERT_TRUE(r.results);
    EXPECT_EQ(*r.results, header + resultsLine("1", {{"passPawn7", "500.0"}}) + nanLine("2") + nanLine("3"));
}

TEST(TuneChart, NoMatchingGamesGiveTheHeaderAlone) {
    ChartDir e;
    writeFile(e.dir() / "Games" / "e1-1.pgn", "");
    writeFile(e.dir() / "Games" / "notes.txt", placeLine(1, "e1-1-1.txt") + "\n");
    e.candidate("Current", "e1-1-1.txt", paramsWith({}));
    const RunResult r = e.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, consoleLines(e.dir(), 0, 3, 0));
    EXPECT_EQ(r.results, header);
}

TEST(TuneChart, NamesThatLeadOutOfThePlayerFoldersHaveNoFile) {
    ChartDir e;
    // Files that such names would reach, beside and above the folders.
    writeFile(e.dir() / "outside.txt", candidateText("outside.txt", paramsWith({{"bishopPair", 0}})));
    writeFile(e.dir() / "Current" / "inner.txt", candidateText("inner.txt", paramsWith({{"bishopPair", 0}})));
    e.ranking("e1-1", {"../outside.txt", "../Current/inner.txt", "..", "."});
    e.ranking("e1-2", {"inner.txt"});
    const RunResult r = e.run({"4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, consoleLines(e.dir(), 2, 4, 5));
    EXPECT_EQ(r.results, header + nanLine("1") + resultsLine("2", {{"bishopPair", "0.0"}}));

    for (const char* name : {"../outside.txt", "..", ".", "", "a/b", "/etc/passwd"})
        EXPECT_EQ(playerFile(e.dir().string(), name), std::nullopt) << name;
    EXPECT_EQ(playerFile(e.dir().string(), "inner.txt"), (e.dir() / "Current" / "inner.txt").string());
}

TEST(TuneChart, ABadValueStopsTheResultsAtTheFirstGameThatNeedsIt) {
    ChartDir e;
    e.ranking("e1-1", {"e1-1-1.txt"});
    e.ranking("e1-2", {"e1-1-1.txt", "e1-2-1.txt"});
    e.ranking("e1-3", {"e1-1-1.txt"});
    e.candidate("Current", "e1-1-1.txt", paramsWith({}));
    writeFile(e.dir() / "Current" / "e1-2-1.txt", candidateText("e1-2-1.txt", paramsWith({})) + "kingSafe = lots\n");
    const RunResult r = e.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, consoleLines(e.dir(), 3, 3, 2));
    EXPECT_NE(r.err.find((e.dir() / "Current" / "e1-2-1.txt").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kingSafe"), std::string::npos) << r.err;
    EXPECT_EQ(r.results, header + resultsLine("1", {}));
}

// Failures before "results.txt" is written: the console lines printed up to
// the failure, a message naming the argument or file, status 1.
TEST(TuneChart, FailuresStopAfterTheLinesBeforeThem) {
    ChartDir e;
    e.ranking("e1-1", {"e1-1-1.txt"});
    const std::string games = (e.dir() / "Games").string();
    const std::string lines12 = "Get the games from " + games + "\n1 games found\n";

    // A number of places that is no integer, or below 1.
    const struct {
        const char* k;
        const char* says;
    } badPlaces[] = {
        {"x", "not an integer"},  {"3.0", "not an integer"}, {"+3", "not an integer"},
        {"", "not an integer"},   {" 3", "not an integer"},  {"3 ", "not an integer"},
        {"99999999999999999999", "not an integer"},          {"0", "below 1"},
        {"-2", "below 1"},        {"-9223372036854775808", "below 1"},
    };
    for (const auto& [k, says] : badPlaces) {
        const RunResult r = e.run({k});
        EXPECT_EQ(r.status, 1) << k;
        EXPECT_EQ(r.out, lines12) << k;
        EXPECT_NE(r.err.find(std::string("\"") + k + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(r.results, std::nullopt);
    }

    // A ranking file that cannot be read: after line 3.
    fs::create_directory(e.dir() / "Games" / "e1-2.txt");
    RunResult r = e.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Get the games from " + games + "\n2 games found\nRead the games results (first 3 places)\n");
    EXPECT_NE(r.err.find(games + "/e1-2.txt"), std::string::npos) << r.err;
    EXPECT_EQ(r.results, std::nullopt);
    fs::remove(e.dir() / "Games" / "e1-2.txt");

    // A parameter file that is present but cannot be opened (a socket, which
    // not even root can open as a file): after line 5.
    const fs::path socketPath = e.dir() / "Current" / "e1-1-1.txt";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    r = e.run();
    close(sock);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, lines12 +
                         "Read the games results (first 3 places)\n1 distinct players found\n"
                         "Getting the players patameters\n");
    EXPECT_NE(r.err.find(socketPath.string()), std::string::npos) << r.err;
    EXPECT_EQ(r.results, std::nullopt);

    // No games directory: after line 1.
    const RunResult missing = e.runArgs({(e.root() / "nowhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Get the games from " + (e.root() / "nowhere" / "Games").string() + "\n");
    EXPECT_NE(missing.err.find("nowhere/Games"), std::string::npos) << missing.err;

    // "results.txt" that cannot be created: after line 6.
    fs::remove(socketPath);
    fs::create_directory(e.resultsPath());
    r = e.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, consoleLines(e.dir(), 1, 3, 1));
    EXPECT_NE(r.err.find(e.resultsPath().string()), std::string::npos) << r.err;
}

TEST(TuneChart, UsageLineWithoutArguments) {
    std::ostringstream out, err;
    EXPECT_EQ(runTuneChart({}, out, err, "unused-results.txt"), 0);
    EXPECT_EQ(out.str(), "Run with directory and optional with places as parameters!\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(fs::exists("unused-results.txt"));
}

TEST(TuneChartParts, GameFileNamesAndTheirCycles) {
    struct Case {
        const char* entry;
        std::optional<GameFile> game;
    };
    const Case cases[] = {
        {"e1-2.txt", GameFile{"2", "e1-2.txt"}},
        {"e1-10.txt", GameFile{"10", "e1-10.txt"}},
        {"a-b-7.txt", GameFile{"7", "a-b-7.txt"}},
        {"-5.txt", GameFile{"5", "-5.txt"}},
        {"e1-007.txt", GameFile{"7", "e1-007.txt"}},
        {"e1-0.txt", GameFile{"0", "e1-0.txt"}},
        // Only the whole name counts: an editor's backup or swap file is none.
        {"e1-1.txt~", std::nullopt},
        {".e1-1.txt.swp", std::nullopt},
        {"e1-1.txt\nx-2.txt", std::nullopt},
        {"x\ne1-1.txt", std::nullopt},
        {"e1-1.txt-2.txt", GameFile{"2", "e1-1.txt-2.txt"}},
        {"e1-123456789012345678901234567890.txt",
         GameFile{"123456789012345678901234567890", "e1-123456789012345678901234567890.txt"}},
        {"e1-1.pgn", std::nullopt},
        {"e1-x.txt", std::nullopt},
        {"e1-.txt", std::nullopt},
        {"e1-1-txt", std::nullopt},
        {"status.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(matchGameFile(c.entry), c.game) << c.entry;
}

TEST(TuneChartParts, GamesSortByCycleValueAndKeepTheListingOrderOfEqualCycles) {
    std::vector<GameFile> games{
        {"10", "a-10.txt"}, {"2", "a-2.txt"}, {"1", "b-1.txt"}, {"100000000000000000000", "huge"},
        {"1", "a-01.txt"},  {"9", "z-9.txt"}, {"0", "a-0.txt"}};
    sortGames(games);
    // clang-format off
    const std::vector<GameFile> sorted{{"0", "a-0.txt"}, {"1", "b-1.txt"}, {"1", "a-01.txt"}, {"2", "a-2.txt"},
                                       {"9", "z-9.txt"}, {"10", "a-10.txt"}, {"100000000000000000000", "huge"}};
    // clang-format on
    EXPECT_EQ(games, sorted);
}

TEST(TuneChartParts, RankingNamesOfTheFirstPlaces) {
    using Names = std::vector<std::string>;
    const std::string three = placeLine(1, "a.txt") + "\n" + placeLine(2, "b.txt") + "\n" + placeLine(3, "c.txt") +
                              "\n";
    struct Case {
        std::string text;
        int64_t k;
        Names names;
    };
    const Case cases[] = {
        {three, 3, {"a.txt", "b.txt", "c.txt"}},
        {three, 2, {"a.txt", "b.txt"}},
        {three, 100, {"a.txt", "b.txt", "c.txt"}},
        {three, INT64_MAX, {"a.txt", "b.txt", "c.txt"}},
        {three, 0, {}},
        {three, -1, {}},
        {"", 3, {}},
        // Without a final line feed, and with wide place numbers.
        {"10. x.txt 0.5 0.0\n123. y.txt", 3, {"x.txt", "y.txt"}},
        // Lines that do not match still use up a place; blank lines too.
        {"\n 2. b.txt 1.0\n 3. c.txt 1.0\n", 2, {"b.txt"}},
        {"1.no-blank\n2.  two-blanks\n 3. ok\n", 3, {"ok"}},
        // The first match anywhere in a line; the name ends at a blank only.
        {"junk 4. d\te.txt  7.5\n", 1, {"d\te.txt"}},
        {"1. r\r\n", 1, {"r\r"}},
        // The same name twice stays twice.
        {" 1. a\n 2. a\n", 3, {"a", "a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rankingNames(c.text, c.k), c.names) << c.text << " k=" << c.k;
}

TEST(TuneChartParts, PlacesAreWholeDecimalIntegers) {
    struct Case {
        const char* text;
        std::optional<int64_t> k;
    };
    const Case cases[] = {
        // clang-format off
        {"3", 3},     {"0", 0},   {"-2", -2}, {"007", 7}, {"-0", 0},
        {"9223372036854775807", INT64_MAX},   {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},   {"-", std::nullopt},  {"+3", std::nullopt},  {"3.0", std::nullopt},
        {"1e2", std::nullopt}, {" 3", std::nullopt}, {"3 ", std::nullopt}, {"0x10", std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(parsePlaces(c.text), c.k) << c.text;
}

TEST(TuneChartParts, PathsJoinWithOneSeparator) {
    EXPECT_EQ(joinPath("run1", "Games"), "run1/Games");
    EXPECT_EQ(joinPath("run1/", "Games"), "run1/Games");
    EXPECT_EQ(joinPath("/", "Games"), "/Games");
    EXPECT_EQ(joinPath("", "Games"), "Games");
}

TEST(TuneChartParts, DistinctPlayersSortByCharacterCode) {
    const std::vector<std::vector<std::string>> games{{"b", "a", "b"}, {}, {"ab", "B", "a", "\xc3\xa9"}};
    EXPECT_EQ(distinctPlayers(games), (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9"}));
}

// The program itself: "results.txt" goes to the working directory.
TEST(TuneChartProgram, WritesResultsIntoTheWorkingDirectory) {
    ChartDir e;
    e.ranking("e1-1", {"e1-1-1.txt"});
    e.candidate("Players", "e1-1-1.txt", paramsWith({{"centerAttacs", 12.5}}));
    const fs::path work = e.root() / "work";
    fs::create_directory(work);
    const auto run = [&](const std::vector<std::string>& args) {
        auto p = std::make_unique<ChildProcess>(ZANDREL_TUNECHART_PROGRAM, args, std::vector<std::string>{},
                                                work.string());
        p->wait();
        return p;
    };
    auto p = run({"../run1"});
    EXPECT_EQ(p->exitCode(), 0) << p->err();
    EXPECT_EQ(p->out(), consoleLines("../run1", 1, 3, 1));
    EXPECT_EQ(fileText(work / "results.txt"), header + resultsLine("1", {{"centerAttacs", "12.5"}}));
    EXPECT_FALSE(fs::exists(e.dir() / "results.txt"));

    p = run({});
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(p->out(), "Run with directory and optional with places as parameters!\n");

    p = run({"../run1", "many"});
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_NE(p->err().find("\"many\""), std::string::npos) << p->err();
}

// The tuner page's recipe for "tuned.txt", run by bash as it stands there in a
// folder with "build" and "runs/e1": before the first generation is finished
// it makes no file, says so and fails; after it, the last results line
// becomes twenty "name = value" lines.
TEST(TuneChartProgram, TheTunerPagesRecipeMakesATunedFileOnlyOfAFinishedGeneration) {
    const std::string recipe = testing::shBlockWith(fs::path(ZANDREL_SOURCE_DIR) / "docs/tuner.md",
                                                    {"./build/tunechart runs/e1", "tuned.txt"});
    ASSERT_FALSE(recipe.empty()) << "no such block in docs/tuner.md";
    ChartDir e;
    const fs::path work = e.root() / "work";
    fs::create_directories(work / "build");
    fs::create_directories(work / "runs");
    fs::create_symlink(ZANDREL_TUNECHART_PROGRAM, work / "build" / "tunechart");
    fs::create_symlink(e.dir(), work / "runs" / "e1");
    const auto runRecipe = [&] {
        ChildProcess p("/bin/bash", {"-c", recipe}, {}, work.string());
        p.wait();
        return std::pair(p.exitCode(), p.err());
    };

    const auto [statusBefore, errBefore] = runRecipe();
    EXPECT_NE(statusBefore, 0);
    EXPECT_EQ(errBefore, "no generation is finished yet\n");
    EXPECT_FALSE(fs::exists(work / "tuned.txt"));

    e.ranking("e1-1", {"e1-1-1.txt"});
    e.candidate("Players", "e1-1-1.txt", paramsWith({{"centerAttacs", 12.5}, {"kingOpenAdv", -1.25e-3}}));
    const auto [statusAfter, errAfter] = runRecipe();
    EXPECT_EQ(statusAfter, 0) << errAfter;
    EXPECT_EQ(errAfter, "");
    std::string expected;
    for (const ParamRow& row : tuningParamTable) {
        const std::string name(row.name);
        const std::string value = name == "centerAttacs"  ? "12.5"
                                  : name == "kingOpenAdv" ? "-1.25e-3"
                                                          : showTuningReal(row.defVal);
        expected += name + " = " + value + "\n";
    }
    EXPECT_EQ(fileText(work / "tuned.txt"), expected);
}

}  // namespace
}  // namespace zandrel::tunechart
