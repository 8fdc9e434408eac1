/*
 * Checks suiteprobe's argument parsing, its depth-by-depth search loop and its printed report
 * against a scripted search and a clock with two readings, so that nodes, times and speeds are
 * exact. The helper probe() hands both to probeMain and returns the status and the two output
 * streams, while ScriptedSearch keeps its calls for the test to inspect afterwards. The tests move
 * from single functions to whole in-process runs and, where ZANDREL_SUITEPROBE_PROGRAM is defined,
 * on to the built program. Each run needs a new ScriptedSearch, because the calls pile up in it,
 * and that object must outlive the run.
 */
#include "tools/suiteprobe/SuiteProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "tools/suiteprobe/TestPositions.h"

namespace zandrel::suiteprobe {
namespace {

// A search stand-in: records every call and the tables it was handed, counts
// 100 + depth nodes per search and answers a PV from a script.
struct ScriptedSearch {
    struct Call {
        ABC abc;
        Cache hash;
        // Serves only to compare addresses between calls. The history may be gone when the run
        // ends, so never dereference it here.
        const History* hist;
        int64_t nodesBefore;
    };
    std::vector<Call> calls;
    std::vector<Move> pv = {makeNormalMove(12, 28)};  // e2e4

    DepthSearch function() {
        // The lambda holds a pointer to this object, not a copy, so a test can change pv before
        // the run and read calls after it.
        return [this](MyState& s, const ABC& abc) {
            calls.push_back({abc, s.hash, s.hist.get(), s.mstats.nodes});
            // Added after the call is recorded, so nodesBefore is the count the runner passed in.
            // Depth 1 adds 101, and a depth 2 search that continues the same count therefore
            // starts at 101 and ends at 203.
            s.mstats.nodes += 100 + abc.maxdepth;
            // The score is ten times the depth, which shows which depth a later lastscore came
            // from. The two root moves are fixed and differ from the PV, so the two cannot be
            // mixed up unnoticed.
            return SearchResult{abc.maxdepth * 10, pv, {makeNormalMove(1, 2), makeNormalMove(3, 4)}};
        };
    }
};

// A clock that reads start, then end.
std::function<WallTime()> clockReading(WallTime start, WallTime end) {
    // Stored in reverse, because readings are taken from the back. The shared pointer lets copies
    // of the std::function use up the same readings. The last one is never removed, so any further
    // call repeats the end time.
    auto readings = std::make_shared<std::vector<WallTime>>(std::vector<WallTime>{end, start});
    return [readings] {
        const WallTime t = readings->back();
        if (readings->size() > 1) readings->pop_back();
        return t;
    };
}

struct ProbeRun {
    int status;
    std::string out, err;
};

// The default clock spans exactly two seconds, which the reports show as "2.0".
ProbeRun probe(std::vector<std::string_view> args, ScriptedSearch& search, WallTime start = {1000, 0},
               WallTime end = {1002, 0}) {
    std::ostringstream out, err;
    const int status = probeMain(args, {search.function(), clockReading(start, end)}, out, err);
    return {status, out.str(), err.str()};
}

// A line feed at the end adds no empty last line and an empty text gives no lines, so the sizes
// checked below count printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST(SuiteProbeArgs, Depths) {
    struct Case {
        std::string_view text;
        std::optional<int32_t> depth;
    };
    // Blanks around the number, leading zeros and negative values are accepted; a plus sign, a
    // fraction, hex or a second number is not. The limit is one-sided: 64 passes and 65 fails, but
    // INT32_MIN is still a depth. Values beyond int32_t are refused, not wrapped.
    const Case cases[] = {
        {"4", 4},    {" 7\t", 7},        {"-2", -2},         {"0", 0},
        {"007", 7},  {"-0", 0},          {"64", 64},         {"-2147483648", INT32_MIN},
        {"65", {}},  {"2147483647", {}}, {"2147483648", {}}, {"-2147483649", {}},
        {"", {}},    {" ", {}},          {"+4", {}},         {"4.5", {}},
        {"4x", {}},  {"x4", {}},         {"0x10", {}},       {"4 5", {}},
        {"--4", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDepth(c.text), c.depth) << '"' << c.text << '"';
    EXPECT_EQ(maxProbeDepth, 64);
}

TEST(SuiteProbeArgs, ModesAndTheJoinedFen) {
    using Args = std::vector<std::string_view>;
    // std::get throws when the variant holds the other alternative, so these lines also check
    // whether parsing gave options or an error message. Without arguments the depth is 6 and the
    // FEN is empty, which selects the whole table.
    EXPECT_EQ(std::get<Options>(parseArgs(Args{})), (Options{6, {}}));
    EXPECT_EQ(std::get<Options>(parseArgs(Args{"4"})), (Options{4, {}}));
    EXPECT_EQ(std::get<Options>(parseArgs(Args{"3", "8/8/8/8/8/8/8/K1k5 w - - 0 1"})),
              (Options{3, "8/8/8/8/8/8/8/K1k5 w - - 0 1"}));
    // The words after the depth are joined with single blanks, so an unquoted FEN gives the same
    // options as the quoted one above.
    EXPECT_EQ(std::get<Options>(parseArgs(Args{"3", "8/8/8/8/8/8/8/K1k5", "w", "-", "-", "0", "1"})),
              (Options{3, "8/8/8/8/8/8/8/K1k5 w - - 0 1"}));
    EXPECT_EQ(std::get<std::string>(parseArgs(Args{"four", "8/8/8/8/8/8/8/K1k5 w - - 0 1"})),
              "suiteprobe: the depth must be a whole number not above 64, not \"four\"");
}

TEST(SuiteProbeOutput, ElapsedTimeAndSpeed) {
    // The second field counts picoseconds and can be smaller at the end than at the start: 101.1 -
    // 100.9 = 0.2 seconds. The subtraction must carry across the whole seconds.
    EXPECT_DOUBLE_EQ(elapsedSeconds({100, 900'000'000'000}, {101, 100'000'000'000}), 0.2);
    EXPECT_EQ(elapsedSeconds({100, 0}, {100, 50'000'000'000}), 0.05);
    EXPECT_EQ(nodesPerSecond(1000, 0.5), 2000);
    EXPECT_EQ(nodesPerSecond(5, 2.0), 2);  // 2.5: the even neighbour
    EXPECT_EQ(nodesPerSecond(7, 2.0), 4);  // 3.5
    // A run too short for the clock to measure reports speed 0 instead of dividing by zero.
    EXPECT_EQ(nodesPerSecond(1000, 0.0), 0);
    EXPECT_EQ(nodesPerSecond(0, 0.0), 0);
}

TEST(SuiteProbeOutput, AllPositions) {
    ScriptedSearch search;
    search.pv = {makePromoMove(Queen, 52, 60)};  // e7e8q
    const ProbeRun r = probe({"2"}, search);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 1 + testPositionCount + 3);
    EXPECT_EQ(out[0], "Analyse depth 2 for all selections of STS");
    // 101 + 102 nodes over the two depths of each position.
    EXPECT_EQ(out[1], "1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w -> bm e7e8q, ns 203 (f5)");
    EXPECT_EQ(out[72], "1k1r4/1br2p2/3p1p2/pp2pPb1/2q1P2p/P1PQNB1P/1P4P1/1K1RR3 b -> bm e7e8q, ns 203 (Qxd3+)");
    EXPECT_EQ(out[97], "1r1r2k1/1p3pp1/pNn1b2p/3p1q2/5B2/P7/1P1Q1PP1/2R1R1K1 b -> bm e7e8q, ns 203 (d4)");
    EXPECT_EQ(out[98], "Total time (secs): 2.0");
    EXPECT_EQ(out[99], "Total nodes      : 19691");
    EXPECT_EQ(out[100], "Total nps        : 9846");  // 9845.5 to even

    // Every position starts with a fresh node count and the run's one table
    // (generation 0) and history; depth 2 is fed depth 1's results.
    ASSERT_EQ(search.calls.size(), 2 * testPositionCount);
    for (size_t i = 0; i < search.calls.size(); ++i) {
        const auto& c = search.calls[i];
        EXPECT_EQ(c.abc.maxdepth, i % 2 ? 2 : 1);
        // Even calls are depth 1 and odd calls depth 2. The count returns to 0 at each new
        // position but carries on from 101 between the two depths.
        EXPECT_EQ(c.nodesBefore, i % 2 ? 101 : 0);
        EXPECT_EQ(c.hash, search.calls[0].hash);
        EXPECT_EQ(c.hash.gen, 0u);
        EXPECT_EQ(c.hist, search.calls[0].hist);
        EXPECT_EQ(c.abc.window, 16);
        EXPECT_TRUE(c.abc.best);
        EXPECT_EQ(c.abc.stoptime, 0);
    }
    EXPECT_EQ(search.calls[0].abc.lastscore, std::nullopt);
    EXPECT_TRUE(search.calls[0].abc.lastpv.empty());
    EXPECT_TRUE(search.calls[0].abc.rootmvs.empty());
    // The score 10 is depth 1's result, 1 * 10; the PV and the root moves come from that same
    // call.
    EXPECT_EQ(search.calls[1].abc.lastscore, 10);
    EXPECT_EQ(search.calls[1].abc.lastpv, search.pv);
    EXPECT_EQ(search.calls[1].abc.rootmvs, (std::vector<Move>{makeNormalMove(1, 2), makeNormalMove(3, 4)}));
}

TEST(SuiteProbeOutput, DepthOneOrLessSearchesOnceAndShowsTheNumberGiven) {
    // A depth below 1 still searches once at depth 1, while the header repeats the number as
    // given.
    for (std::string_view depth : {"1", "0", "-2"}) {
        ScriptedSearch search;
        search.pv.clear();
        const ProbeRun r = probe({depth}, search);
        const std::vector<std::string> out = lines(r.out);
        ASSERT_EQ(out.size(), 101u);
        EXPECT_EQ(out[0], "Analyse depth " + std::string(depth) + " for all selections of STS");
        EXPECT_EQ(out[1], "1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w -> bm empty PV (101 nodes) (f5)");
        // 97 positions with 101 nodes each make 9797.
        EXPECT_EQ(out[99], "Total nodes      : 9797");
        EXPECT_EQ(search.calls.size(), testPositionCount);
        for (const auto& c : search.calls) EXPECT_EQ(c.abc.maxdepth, 1);
    }
}

TEST(SuiteProbeOutput, OneSplitFen) {
    struct Case {
        WallTime end;
        const char* time;
        const char* nps;
    };
    // The three depths take 101 + 102 + 103 = 306 nodes. Over 0.05 seconds that is 6120 a second,
    // over 2 seconds 153, and with equal clock readings 0.
    const Case cases[] = {
        {{1000, 50'000'000'000}, "5.0e-2", "6120"},  // 306 nodes
        {{1002, 0}, "2.0", "153"},
        {{1000, 0}, "0.0", "0"},
    };
    for (const Case& c : cases) {
        ScriptedSearch search;
        const ProbeRun r = probe({"3", "1R6/8/8/8/8/2K5/8/k7", "w", "-", "-", "0", "1"}, search, {1000, 0}, c.end);
        EXPECT_EQ(r.status, 0);
        // A single FEN gets a shorter report than the table: no expected move in brackets and no
        // line for total nodes.
        EXPECT_EQ(r.out,
                  "Analyse depth 3 fen 1R6/8/8/8/8/2K5/8/k7 w - - 0 1\n"
                  " -> bm e2e4, ns 306\n"
                  "Total time (secs): " +
                      std::string(c.time) +
                      "\n"
                      "Total nps        : " +
                      c.nps + "\n");
        EXPECT_EQ(search.calls.size(), 3u);
    }
    ScriptedSearch search;
    search.pv.clear();
    EXPECT_EQ(lines(probe({"1", "1R6/8/8/8/8/2K5/8/k7 w - - 0 1"}, search).out)[1], " -> bm empty PV (101 nodes)");
}

TEST(SuiteProbeOutput, BadDepthEndsBeforeAnyOutput) {
    for (std::string_view depth : {"x", "4.5", "65", "99999999999", ""}) {
        // Both modes, the whole table and a single FEN, must refuse the depth before printing the
        // header or searching.
        for (std::vector<std::string_view> args :
             {std::vector<std::string_view>{depth}, {depth, "1R6/8/8/8/8/2K5/8/k7 w - - 0 1"}}) {
            ScriptedSearch search;
            const ProbeRun r = probe(args, search);
            EXPECT_EQ(r.status, 1) << depth;
            EXPECT_EQ(r.out, "") << depth;
            EXPECT_EQ(r.err, "suiteprobe: the depth must be a whole number not above 64, not \"" + std::string(depth) +
                                 "\"\n");
            EXPECT_TRUE(search.calls.empty());
        }
    }
}

TEST(SuiteProbeOutput, RejectedFenEndsAfterTheHeader) {
    struct Case {
        const char* fen;
        const char* why;
    };
    // The first three texts already fail in posFromFen. The other four describe readable boards
    // that break a rule of play: in "kR6" the rook on b8 attacks the king on a8 although White is
    // to move.
    const Case cases[] = {
        {"1R6/8/8/8/8/2K5/8/k7 x - - 0 1", "posFromFen: expect w or b"},
        {"1R6/8/8/8/8/2K5/8/k7", "posFromFen: expected"},
        {"1R6/8/8/8/8/2K5/8/k8 w - - 0 1", "posFromFen: "},
        {"1R6/8/8/8/8/2K5/8/8 w - - 0 1", "Black has 0 kings"},
        {"1R6/8/8/8/8/8/8/kK6 w - - 0 1", "the kings stand on adjacent squares"},
        {"kR6/8/8/8/8/2K5/8/8 w - - 0 1", "the side not to move is in check"},
        {"1R6/8/8/8/8/2K5/8/k2P4 w - - 0 1", "a pawn stands on the first or last rank"},
    };
    for (const Case& c : cases) {
        ScriptedSearch search;
        const ProbeRun r = probe({"3", c.fen}, search);
        EXPECT_EQ(r.status, 1) << c.fen;
        EXPECT_EQ(r.out, "Analyse depth 3 fen " + std::string(c.fen) + "\n");
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix; the reason may stand anywhere after it.
        EXPECT_EQ(r.err.rfind("suiteprobe: cannot analyse the FEN: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_TRUE(search.calls.empty());
    }
}

#ifdef ZANDREL_SUITEPROBE_PROGRAM
TEST(SuiteProbeProgram, ErrorsEndWithFailureStatus) {
    const std::string program = ZANDREL_SUITEPROBE_PROGRAM;
    EXPECT_EQ(testing::runProgram(program + " 4.5 2>/dev/null"), (testing::ProgramRun{1, ""}));
    // The shell splits the unquoted FEN into words, so this also covers the joining in the real
    // program. With no black king on the board, only the header reaches standard output.
    EXPECT_EQ(testing::runProgram(program + " 3 8/8/8/8/8/8/8/K7 w - - 0 1 2>/dev/null"),
              (testing::ProgramRun{1, "Analyse depth 3 fen 8/8/8/8/8/8/8/K7 w - - 0 1\n"}));
}

// The only mate in 2 (per Debian's stockfish).
TEST(SuiteProbeProgram, FindsTheMateInTwo) {
    const testing::ProgramRun run = testing::runProgram(std::string(ZANDREL_SUITEPROBE_PROGRAM) +
                                                        " 6 '1R6/8/8/8/8/2K5/8/k7 w - - 0 1'");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[0], "Analyse depth 6 fen 1R6/8/8/8/8/2K5/8/k7 w - - 0 1");
    // White plays Kc2, Black's only move is Ka2, and Ra8 mates. The node count is cut off, so a
    // change in search effort alone does not fail this test.
    EXPECT_EQ(out[1].rfind(" -> bm c3c2, ns ", 0), 0u) << out[1];
}

// The search signature: every move and node count of "suiteprobe 4", which
// pins the search itself and how the runner drives it (table and history
// kept across positions, generation never advanced, window 16, the first
// root move taken, counts summed over the depths). A deliberate change of
// the search renews the file:
//   ./build/suiteprobe 4 | grep -v '^Total time\|^Total nps' > tests/data/suiteprobe-depth4.txt
TEST(SuiteProbeProgram, SignatureAtDepthFour) {
    const testing::ProgramRun run = testing::runProgram(std::string(ZANDREL_SUITEPROBE_PROGRAM) + " 4");
    EXPECT_EQ(run.status, 0);
    // Time and speed differ from run to run and are dropped; the total node count stays in the
    // comparison.
    std::string signature;
    for (const std::string& line : lines(run.out))
        if (!line.starts_with("Total time (secs): ") && !line.starts_with("Total nps        : "))
            signature += line + '\n';
    std::ifstream in(std::string(ZANDREL_TEST_DATA) + "/suiteprobe-depth4.txt");
    // The empty braces make the end-of-stream iterator. If the file cannot be opened, expected is
    // empty and the comparison fails for any output.
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(signature, expected);
}
#endif

}  // namespace
}  // namespace zandrel::suiteprobe
