// The Initialize and Prepare steps in temporary evolve directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "Eval/TuningParams.h"
#include "FatalText.h"
#include "support/EvolveDir.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/NextGeneration.h"
#include "tools/tunerunner/Pairings.h"
#include "tools/tunerunner/Ranking.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::EvolveDir;
using zandrel::testing::failureOf;
using zandrel::testing::fileText;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

Names namesOf(const std::vector<PlayerParams>& ps) {
    Names out;
    for (const auto& p : ps) out.push_back(p.first);
    return out;
}

// The parameter lines of a candidate file (its header holds the time).
std::string paramLines(const std::string& text) { return text.substr(text.find('\n') + 1); }

bool withinLimits(const std::vector<double>& v) {
    if (v.size() != tuningParamTable.size()) return false;
    for (size_t i = 0; i < v.size(); ++i)
        if (!(v[i] >= tuningParamTable[i].lo && v[i] <= tuningParamTable[i].hi)) return false;
    return true;
}

// Every player of the current tournament has its file in "Current", written
// from its vector in evPParams; evActSucc lists the tournament's players.
void expectStateAgreesWithFiles(const EvolveState& s) {
    ASSERT_TRUE(s.evCurTour);
    for (const std::string& name : s.evCurTour->players) {
        const auto p = std::find_if(s.evPParams.begin(), s.evPParams.end(),
                                    [&](const auto& e) { return e.first == name; });
        ASSERT_NE(p, s.evPParams.end()) << name;
        EXPECT_EQ(paramLines(fileText("Current/" + name)), paramLines(candidateFileText(name, p->second, ""))) << name;
    }
}

// A run of n players in phase Prepare after generation 1: player i has
// bishopPair 5i, every match of two games is won by the player with the
// lower index, so the ranking follows the index.
EvolveState finishedRun(int32_t n) {
    EvolveState s = initialEvolveState("e1");
    s.evPhase = EvolvePhase::Prepare;
    s.evPopCount = n;
    s.evCycle = 1;
    Names players;
    for (int32_t i = 0; i < n; ++i) {
        std::vector<double> v = tuningDefaults();
        v[1] = 5.0 * i;
        const std::string name = candidateFileName("e1", 1, i + 1);
        s.evPParams.emplace_back(name, v);
        s.evActSucc.emplace_back(name, Fraction{});
        writeTextFile("Current/" + name, candidateFileText(name, v, "then"));
        players.push_back(name);
    }
    s.evCurTour = newTournament("e1", 1, players);
    for (Pairing& p : s.evCurTour->games)
        p.result = p.pair.first < p.pair.second ? MatchScore{2, 0, 0} : MatchScore{0, 2, 0};
    return s;
}

// Plays every pairing of the state's tournament by the same rule and moves
// the run to Prepare.
EvolveState playedOut(EvolveState s) {
    for (Pairing& p : s.evCurTour->games)
        p.result = p.pair.first < p.pair.second ? MatchScore{2, 0, 0} : MatchScore{0, 2, 0};
    s.evPhase = EvolvePhase::Prepare;
    return s;
}

// A source that calls a check at its first draw, then draws as its inner one.
class WatchedSource final : public UniformSource {
public:
    explicit WatchedSource(std::function<void()> atFirst) : atFirst_(std::move(atFirst)) {}
    double uniformDraw() override {
        if (atFirst_) std::exchange(atFirst_, nullptr)();
        return inner_.uniformDraw();
    }

private:
    std::function<void()> atFirst_;
    SplitMixSource inner_{12345};
};

}  // namespace

TEST(TunerInitialize, FirstGenerationOfTwelve) {
    EvolveDir dir;
    EvolveState s = initialEvolveState("abc");
    s.evWitness = "w";
    s.evWitSucc = {makeFraction(1, 2)};
    SplitMixSource src(1);
    const EvolveState next = initializeStep(s, src);

    Names expected;
    for (int i = 1; i <= 12; ++i) expected.push_back("abc-1-" + std::to_string(i) + ".txt");
    EXPECT_EQ(namesOf(next.evPParams), expected);
    Names sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(EvolveDir::files("Current"), sorted);
    for (const auto& [name, v] : next.evPParams) EXPECT_TRUE(withinLimits(v)) << name;
    ASSERT_EQ(next.evActSucc.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(next.evActSucc[i], (PlayerSuccess{expected[i], Fraction{}}));
    EXPECT_EQ(next.evPhase, EvolvePhase::Play);
    EXPECT_EQ(next.evCycle, 1);
    ASSERT_TRUE(next.evCurTour);
    EXPECT_EQ(next.evCurTour->event, "abc-1");
    EXPECT_EQ(next.evCurTour->players, expected);
    EXPECT_EQ(next.evCurTour->games, tournamentGames(12));
    EXPECT_EQ(next.evCurTour->games[1].pair, (std::pair<int32_t, int32_t>{2, 0}));
    EXPECT_EQ(next.evDistrib, s.evDistrib);
    EXPECT_EQ(next.evWitness, s.evWitness);
    EXPECT_EQ(next.evWitSucc, s.evWitSucc);
    expectStateAgreesWithFiles(next);

    // Run again on the same state (stopped before its save): the same names,
    // event and pairings, new values, the files rewritten.
    const EvolveState again = initializeStep(s, src);
    EXPECT_EQ(namesOf(again.evPParams), expected);
    EXPECT_EQ(again.evCurTour, next.evCurTour);
    EXPECT_NE(again.evPParams, next.evPParams);
    EXPECT_EQ(EvolveDir::files("Current"), sorted);
    expectStateAgreesWithFiles(again);
}

TEST(TunerInitialize, OtherPopulationsAndCycles) {
    EvolveDir dir;
    SplitMixSource src(2);
    EvolveState s = initialEvolveState("N");
    s.evPopCount = 1;
    s.evCycle = 5;
    const EvolveState one = initializeStep(s, src);
    EXPECT_EQ(namesOf(one.evPParams), Names{"N-6-1.txt"});
    EXPECT_EQ(one.evCurTour->event, "N-6");
    EXPECT_TRUE(one.evCurTour->games.empty());
    EXPECT_EQ(EvolveDir::files("Current"), Names{"N-6-1.txt"});

    for (const int32_t pop : {0, -3}) {
        s.evPopCount = pop;
        const EvolveState none = initializeStep(s, src);
        EXPECT_TRUE(none.evPParams.empty());
        EXPECT_TRUE(none.evActSucc.empty());
        EXPECT_EQ(none.evCurTour, (Tournament{"N-6", {}, {}}));
        EXPECT_EQ(none.evPhase, EvolvePhase::Play);
    }
    EXPECT_EQ(EvolveDir::files("Current"), Names{"N-6-1.txt"});

    // A missing "Current" stops the step, naming the file.
    fs::remove_all("Current");
    s.evPopCount = 2;
    EXPECT_NE(failureOf([&] { initializeStep(s, src); }).find("Current/N-6-1.txt"), std::string::npos);
}

TEST(TunerPrepare, PopulationTwelve) {
    EvolveDir dir;
    const EvolveState s = finishedRun(12);
    const Names before = EvolveDir::files("Current");
    std::ostringstream out;
    // The effects in order: at the first draw, the ranking file and the elite
    // line are there and no file has moved yet.
    WatchedSource src([&] {
        EXPECT_TRUE(fs::exists("Games/e1-1.txt"));
        EXPECT_EQ(out.str(), "Elite: e1-1-1.txt e1-1-2.txt e1-1-3.txt\n");
        EXPECT_EQ(EvolveDir::files("Current"), before);
    });
    const EvolveState next = prepareStep(s, src, out);

    const std::string ranking = fileText("Games/e1-1.txt");
    EXPECT_EQ(std::count(ranking.begin(), ranking.end(), '\n'), 12);
    // Two games a match: 22 points for the player who won all eleven.
    EXPECT_TRUE(ranking.starts_with(rankingLine(1, "e1-1-1.txt", makeFraction(22, 1), Fraction{}) + "\n" +
                                    rankingLine(2, "e1-1-2.txt", makeFraction(20, 1), Fraction{}) + "\n"));
    EXPECT_EQ(EvolveDir::files("Players"),
              (Names{"e1-1-10.txt", "e1-1-11.txt", "e1-1-12.txt", "e1-1-7.txt", "e1-1-8.txt", "e1-1-9.txt"}));
    const Names fresh{"e1-2-1.txt", "e1-2-2.txt", "e1-2-3.txt", "e1-2-4.txt", "e1-2-5.txt", "e1-2-6.txt"};
    const Names survivors{"e1-1-1.txt", "e1-1-2.txt", "e1-1-3.txt", "e1-1-4.txt", "e1-1-5.txt", "e1-1-6.txt"};
    Names players = fresh;
    players.insert(players.end(), survivors.begin(), survivors.end());
    EXPECT_EQ(next.evCurTour->players, players);
    EXPECT_EQ(next.evCurTour->event, "e1-2");
    EXPECT_EQ(next.evCurTour->games, tournamentGames(12));
    EXPECT_EQ(next.evPhase, EvolvePhase::Play);
    EXPECT_EQ(next.evCycle, 2);
    Names kept = survivors;
    kept.insert(kept.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(namesOf(next.evPParams), kept);
    // Accumulated points of all twelve ranked, then the new players at 0.
    ASSERT_EQ(next.evActSucc.size(), 18u);
    EXPECT_EQ(next.evActSucc[0], (PlayerSuccess{"e1-1-1.txt", makeFraction(22, 1)}));
    EXPECT_EQ(next.evActSucc[11], (PlayerSuccess{"e1-1-12.txt", Fraction{}}));
    EXPECT_EQ(next.evActSucc[12], (PlayerSuccess{"e1-2-1.txt", Fraction{}}));
    // The elite's bishopPair values 0, 5, 10: mean 5, variance 25; every
    // other parameter is the same in all three, so its spread halves.
    const ParamDistrib& d = next.evDistrib;
    EXPECT_EQ(d.centres[1], 0.5 * 50.0 + 0.5 * 5.0);
    EXPECT_EQ(d.spreads[1], 0.5 * 100.0 + 0.5 * 25.0);
    EXPECT_EQ(d.centres[2], -15.0);
    EXPECT_EQ(d.spreads[2], 25.0);
    EXPECT_EQ(d.count, 20);
    expectStateAgreesWithFiles(next);
    for (size_t i = 6; i < 12; ++i) EXPECT_TRUE(withinLimits(next.evPParams[i].second)) << i;

    // The next generation ranks the new tournament; a survivor's accumulated
    // points grow, and the line shows them from before the tournament.
    std::ostringstream out2;
    SplitMixSource src2(3);
    const EvolveState third = prepareStep(playedOut(next), src2, out2);
    EXPECT_NE(fileText("Games/e1-2.txt").find(rankingLine(7, "e1-1-1.txt", makeFraction(10, 1), makeFraction(22, 1))),
              std::string::npos);
    EXPECT_EQ(third.evActSucc[6], (PlayerSuccess{"e1-1-1.txt", makeFraction(32, 1)}));
    expectStateAgreesWithFiles(third);
}

TEST(TunerPrepare, OddPopulationGrowsAndShrinksBack) {
    EvolveDir dir;
    std::ostringstream out;
    SplitMixSource src(4);
    const EvolveState second = prepareStep(finishedRun(13), src, out);
    EXPECT_EQ(out.str(), "Elite: e1-1-1.txt e1-1-2.txt e1-1-3.txt e1-1-4.txt\n");
    EXPECT_EQ(EvolveDir::files("Players").size(), 6u);
    EXPECT_EQ(second.evCurTour->players.size(), 14u);
    EXPECT_EQ(second.evCurTour->players[6], "e1-2-7.txt");
    EXPECT_EQ(second.evCurTour->games.size(), 91u);
    const EvolveState third = prepareStep(playedOut(second), src, out);
    EXPECT_EQ(EvolveDir::files("Players").size(), 13u);
    EXPECT_EQ(third.evCurTour->players.size(), 13u);
    EXPECT_EQ(third.evCurTour->players[5], "e1-3-6.txt");
    expectStateAgreesWithFiles(third);
}

TEST(TunerPrepare, ShortRankingUnrankedPlayerAndWitness) {
    EvolveDir dir;
    // Population 12, but only players 0 to 3 of six have a played pairing;
    // player 4 is the witness.
    EvolveState s = finishedRun(6);
    s.evPopCount = 12;
    s.evWitness = "e1-1-5.txt";
    for (Pairing& p : s.evCurTour->games)
        if (p.pair.first >= 5 || p.pair.second >= 5) p.result.reset();
    std::ostringstream out;
    SplitMixSource src(5);
    const EvolveState next = prepareStep(s, src, out);
    const std::string ranking = fileText("Games/e1-1.txt");
    EXPECT_EQ(std::count(ranking.begin(), ranking.end(), '\n'), 4);
    EXPECT_EQ(ranking.find("e1-1-5.txt"), std::string::npos);
    EXPECT_EQ(out.str(), "Elite: e1-1-1.txt e1-1-2.txt e1-1-3.txt\n");
    // Nobody retired: twelve new players, then the four ranked.
    EXPECT_TRUE(EvolveDir::files("Players").empty());
    ASSERT_EQ(next.evCurTour->players.size(), 16u);
    EXPECT_EQ(next.evCurTour->players[11], "e1-2-12.txt");
    EXPECT_EQ(next.evCurTour->players[12], "e1-1-1.txt");
    // The unranked player and the witness keep their vectors and files, lose
    // their accumulated points and leave the tournament.
    const Names params = namesOf(next.evPParams);
    for (const std::string name : {"e1-1-5.txt", "e1-1-6.txt"}) {
        EXPECT_NE(std::find(params.begin(), params.end(), name), params.end());
        EXPECT_TRUE(fs::exists("Current/" + name));
        for (const auto& [n, _] : next.evActSucc) EXPECT_NE(n, name);
        for (const auto& n : next.evCurTour->players) EXPECT_NE(n, name);
    }
    EXPECT_EQ(next.evWitness, s.evWitness);
    expectStateAgreesWithFiles(next);

    // An empty ranking: an empty file and a bare elite line.
    for (Pairing& p : s.evCurTour->games) p.result.reset();
    std::ostringstream empty;
    prepareStep(s, src, empty);
    EXPECT_EQ(fileText("Games/e1-1.txt"), "");
    EXPECT_EQ(empty.str(), "Elite:\n");
}

TEST(TunerPrepare, StopsBeforeTouchingFiles) {
    EvolveDir dir;
    SplitMixSource src(6);
    std::ostringstream out;
    EvolveState s = finishedRun(4);
    s.evCurTour->games[2].pair.second = 4;
    EXPECT_NE(failureOf([&] { prepareStep(s, src, out); }).find("player index 4"), std::string::npos);
    s.evCurTour.reset();
    EXPECT_NE(failureOf([&] { prepareStep(s, src, out); }).find("no current tournament"), std::string::npos);
    EXPECT_TRUE(EvolveDir::files("Games").empty());
    EXPECT_TRUE(EvolveDir::files("Players").empty());
    EXPECT_EQ(EvolveDir::files("Current").size(), 4u);
    EXPECT_EQ(out.str(), "");
}

TEST(TunerPrepare, UpdateDistribution) {
    const ParamDistrib d{2, {0.0, 10.0}, {4.0, 4.0}};
    using V = std::vector<std::vector<double>>;
    const struct {
        const char* why;
        ParamDistrib from;
        V elite;
        ParamDistrib to;
    } cases[] = {
        {"two", d, {{2, 20}, {4, 40}}, {2, {1.5, 20.0}, {3.0, 102.0}}},
        {"equal vectors: the spreads halve", d, {{2, 20}, {2, 20}, {2, 20}}, {2, {1.0, 15.0}, {2.0, 2.0}}},
        {"a shorter vector cuts the sums", d, {{2}, {4, 1}}, {2, {1.5}, {3.0}}},
        {"the parameter count cuts them too", {1, {0.0, 10.0}, {4.0, 4.0}}, {{2, 20}, {4, 40}}, {1, {1.5}, {3.0}}},
        {"no parameters", {0, {0.0}, {4.0}}, {{2}, {4}}, {0, {}, {}}},
        {"one elite vector: only the centres move", d, {{2, 20}}, {2, {1.0, 15.0}, {4.0, 4.0}}},
        {"no elite vector: nothing moves", d, {}, d},
    };
    for (const auto& c : cases) EXPECT_EQ(updateDistribution(c.from, c.elite), c.to) << c.why;

    EXPECT_EQ(survivorCount(12), 6);
    const int32_t pops[] = {4, 6, 8, 10, 12, 13, 16, 20, 1, 0, -5};
    const int32_t ks[] = {2, 3, 4, 5, 6, 7, 8, 10, 2, 2, 2};
    const int32_t ms[] = {2, 2, 2, 3, 3, 4, 4, 5, 2, 2, 2};
    for (size_t i = 0; i < std::size(pops); ++i) {
        EXPECT_EQ(survivorCount(pops[i]), ks[i]) << pops[i];
        EXPECT_EQ(eliteCount(survivorCount(pops[i])), ms[i]) << pops[i];
    }
}

// The step stopped by a failure after each of its effects in turn, then run
// again through the loop from the saved state, completes; afterwards the
// files agree with the state.
TEST(TunerPrepare, RestartAfterAFailureAtEveryEffect) {
    const Names retired{"e1-1-7.txt", "e1-1-8.txt", "e1-1-9.txt", "e1-1-10.txt", "e1-1-11.txt", "e1-1-12.txt"};
    // An obstacle (a directory where a file must go) makes the next effect fail.
    Names obstacles = {"Games/e1-1.txt"};
    for (const auto& name : retired) obstacles.push_back("Players/" + name);
    for (int i = 1; i <= 6; ++i) obstacles.push_back("Current/e1-2-" + std::to_string(i) + ".txt");
    obstacles.push_back("status.txt.new");

    for (const std::string& obstacle : obstacles) {
        SCOPED_TRACE(obstacle);
        EvolveDir dir;
        const EvolveState saved = finishedRun(12);
        saveEvolveState(saved);
        writeTextFile("running", "");
        fs::create_directory(obstacle);
        EvolveSteps steps;
        steps.prepare = [](const EvolveState& s) {
            std::ostringstream out;
            return prepareStep(s, processUniformSource(), out);
        };
        steps.play = [](const EvolveState& s) {
            fs::remove("running");
            return s;
        };
        steps.initialize = steps.play;
        std::ostringstream out;
        EXPECT_NE(failureOf([&] { runningCheck(saved, steps, out); }).find(obstacle), std::string::npos);
        EXPECT_EQ(fileText("status.txt"), evolveStateText(saved));

        fs::remove(obstacle);
        startTuner({"."}, steps, out);
        const EvolveState after = readEvolveState(fileText("status.txt"));
        EXPECT_EQ(after.evCycle, 2);
        for (const auto& name : retired) {
            EXPECT_TRUE(fs::is_regular_file("Players/" + name)) << name;
            EXPECT_FALSE(fs::exists("Current/" + name)) << name;
        }
        EXPECT_EQ(EvolveDir::files("Current").size(), 12u);
        const std::string ranking = fileText("Games/e1-1.txt");
        EXPECT_EQ(std::count(ranking.begin(), ranking.end(), '\n'), 12);
        expectStateAgreesWithFiles(after);
    }
}
