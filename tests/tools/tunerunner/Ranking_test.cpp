/*
 * Checks how a tournament's match scores become a ranking, and how that ranking is printed and
 * saved. Scores are summed into points per player, ordered by points, then previous success, then
 * player index, and the resulting entries go on to the ranking file. Points and success are exact
 * fractions in steps of one half, so the tests can compare them with plain equality. Players are
 * named by their index in the tournament's list, which is why bad indices are tested too.
 */
#include "tools/tunerunner/Ranking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "FatalText.h"
#include "support/EvolveDir.h"

using namespace zandrel;
using zandrel::testing::EvolveDir;
using zandrel::testing::failureOf;
using zandrel::testing::fileText;

namespace {

Fraction half(int64_t n) { return makeFraction(n, 2); }

// The score is seen from a's side: w wins and d draws give a w + d/2 points and b l + d/2.
Pairing played(int32_t a, int32_t b, int32_t w, int32_t l, int32_t d) { return Pairing{{a, b}, MatchScore{w, l, d}}; }

std::vector<std::string> namesOf(const std::vector<RankingEntry>& r) {
    std::vector<std::string> names;
    for (const auto& e : r) names.push_back(e.name);
    return names;
}

}  // namespace

TEST(TunerRanking, OrderAndTieBreaks) {
    const Tournament t{"e1-2", {"p0", "p1", "p2", "p3"}, {}};
    const struct {
        const char* why;
        std::vector<Pairing> games;
        std::vector<PlayerSuccess> actSucc;
        std::vector<std::string> order;
    } cases[] = {
        {"points first", {played(0, 1, 0, 2, 0), played(2, 3, 1, 1, 0)}, {}, {"p1", "p2", "p3", "p0"}},
        {"equal points and success: lower index first",
         {played(1, 0, 1, 1, 0), played(3, 2, 0, 0, 2)},
         {},
         {"p0", "p1", "p2", "p3"}},
        {"equal points: higher previous success first",
         {played(0, 1, 1, 1, 0), played(2, 3, 1, 1, 0)},
         {{"p2", half(1)}, {"p1", half(3)}, {"p3", half(3)}, {"p1", half(99)}},
         {"p1", "p3", "p2", "p0"}},
        {"previous success only between equal points",
         {played(0, 1, 2, 0, 0), played(2, 3, 0, 0, 2)},
         {{"p1", half(100)}},
         {"p0", "p2", "p3", "p1"}},
        {"a player who lost every game is listed", {played(0, 1, 2, 0, 0)}, {}, {"p0", "p1"}},
        {"a player without a played pairing is not", {played(0, 1, 1, 0, 1), Pairing{{2, 3}, {}}}, {}, {"p0", "p1"}},
    };
    for (const auto& c : cases) {
        // Each case fills its own copy, so no games carry over from the case before.
        Tournament tour = t;
        tour.games = c.games;
        EXPECT_EQ(namesOf(rankTournament(tour, c.actSucc, std::nullopt)), c.order) << c.why;
    }

    // Points and previous success as the entries carry them.
    Tournament tour = t;
    // p0 gets 1.5 from the first pairing and 1 from the second, where it is the second player: 5/2
    // in all. With 3/2 of previous success its total is 8/2. p1 keeps 1/2 and, having no success
    // entry, carries zero.
    tour.games = {played(0, 1, 1, 0, 1), played(2, 0, 0, 0, 2)};
    const auto r = rankTournament(tour, {{"p0", half(3)}}, std::nullopt);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (RankingEntry{"p0", half(5), half(3)}));
    EXPECT_EQ(totalSuccess(r[0]), (PlayerSuccess{"p0", half(8)}));
    EXPECT_EQ(r[2], (RankingEntry{"p1", half(1), Fraction{}}));
}

TEST(TunerRanking, LinesAndNumbers) {
    EXPECT_EQ(rankingLine(1, "e1-1-5.txt", half(15), half(24)), " 1. e1-1-5.txt                      7.5   12.0");
    EXPECT_EQ(rankingLine(2, "e1-2-3.txt", half(15), Fraction{}), " 2. e1-2-3.txt                      7.5    0.0");
    EXPECT_EQ(rankingLine(10, "e1-1-12.txt", half(1), half(44)), "10. e1-1-12.txt                     0.5   22.0");
    // A longer name pushes the numbers on; nothing is cut.
    const std::string longName(34, 'n');
    // The place is padded to two columns only, so 100 widens the line, and 20001/2 prints as
    // 10000.5.
    EXPECT_EQ(rankingLine(100, longName, half(20001), half(-1)), "100. " + longName + " 10000.5   -0.5");
    const struct {
        double v;
        const char* text;
    } numbers[] = {
        {7.5, "7.5"},     {12.0, "12.0"},           {0.0, "0.0"},   {0.1, "0.1"},       {0.05, "5.0e-2"},
        {1.2e7, "1.2e7"}, {9999999.0, "9999999.0"}, {-3.5, "-3.5"}, {-0.05, "-5.0e-2"}, {1e-300, "1.0e-300"}};
    // Zero and sizes such as 0.1 and 9999999.0 stay plain, while 0.05 and 1.2e7 take exponent
    // form; the sign does not change the choice.
    for (const auto& n : numbers) EXPECT_EQ(rankingNumber(n.v), n.text) << n.v;
}

TEST(TunerRanking, WitnessLeftOutWithUnbrokenPlaces) {
    EvolveDir dir;
    // w wins all four of its games and would lead with 4 points. Left out, it uses up no place: a
    // has 1 + 1/2 points and becomes number 1, b has 1/2 and becomes number 2.
    const Tournament t{"e1-3", {"a", "w", "b"}, {played(1, 0, 2, 0, 0), played(1, 2, 2, 0, 0), played(0, 2, 1, 0, 1)}};
    const auto r = rankTournament(t, {}, std::string("w"));
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"a", "b"}));
    writeRankingFile(t.event, r);
    const std::string pad(29, ' ');
    EXPECT_EQ(fileText("Games/e1-3.txt"), " 1. a" + pad + "  1.5    0.0\n 2. b" + pad + "  0.5    0.0\n");
    // Ranked again (a repeated step), the file is replaced.
    writeRankingFile(t.event, {});
    EXPECT_EQ(fileText("Games/e1-3.txt"), "");
}

TEST(TunerRanking, EliteLineAndEmptyRanking) {
    std::ostringstream out;
    // Each name brings its own leading blank, so an empty elite prints "Elite:" with nothing after
    // the colon.
    printElite({"e1-1-5.txt", "e1-2-3.txt"}, out);
    printElite({}, out);
    EXPECT_EQ(out.str(), "Elite: e1-1-5.txt e1-2-3.txt\nElite:\n");
    EXPECT_TRUE(rankTournament(Tournament{"e", {"a", "b"}, {Pairing{{0, 1}, {}}}}, {}, std::nullopt).empty());
}

TEST(TunerRanking, BadIndexStops) {
    // With two players the valid indices are 0 and 1; the cases try one past the end as second
    // player and a negative one as first.
    for (const auto& p : {Pairing{{0, 2}, MatchScore{1, 0, 0}}, Pairing{{-1, 0}, MatchScore{1, 0, 0}}}) {
        const Tournament t{"e1-1", {"a", "b"}, {p}};
        const std::string m = failureOf([&] { rankTournament(t, {}, std::nullopt); });
        EXPECT_NE(m.find("player index"), std::string::npos) << m;
    }
    // An unplayed pairing's indices are not looked at.
    EXPECT_TRUE(rankTournament(Tournament{"e", {"a"}, {Pairing{{5, 9}, {}}}}, {}, std::nullopt).empty());
}
