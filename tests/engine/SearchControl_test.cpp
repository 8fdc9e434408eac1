#include "engine/SearchControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Config/Config.h"
#include "engine/EngineContext.h"
#include "Moves/Board.h"
#include "support/GameMoves.h"
#include "support/TempDir.h"

using namespace zandrel;

namespace {

constexpr Move e2e4 = makeNormalMove(12, 28);
constexpr Move d2d4 = makeNormalMove(11, 27);

class SearchControlTest : public zandrel::testing::TempCurrentDir {
protected:
    void SetUp() override {
        TempCurrentDir::SetUp();
        engine_.emplace(initContext(defaultGConfig(), {}, engineParamTable));
    }
    void TearDown() override {
        engine_.reset();
        TempCurrentDir::TearDown();
    }
    Ctx& ctx() { return *engine_->ctx; }

    // The next output line, waiting up to 10 s.
    std::string nextLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto line = ctx().outQueue.tryPop()) return *line;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "(none)";
    }
    void setRecord(auto change) {
        modifyChg(
            [&](const Chg& c) {
                Chg n = c;
                change(n);
                return n;
            },
            ctx());
    }
    std::vector<std::string> errorFileLines() {
        std::ifstream in("Zandrel_collected_errors.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::optional<EngineContext> engine_;
};

}  // namespace

// The first move of the line, else the fallback move, else the null move
// after a scored empty-pv line: mated, or stalemated.
TEST(AnswerLines, AnEmptyLineIsAnsweredWithTheFallbackOrTheNullMove) {
    constexpr Move d5c6 = makeEnPasMove(35, 42, 34);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(answerLines({e2e4, makeNormalMove(52, 36)}, Fallback{d5c6, 30}), Lines{"bestmove e2e4"});
    EXPECT_EQ(answerLines({makePromoMove(Queen, 52, 60)}, {}), Lines{"bestmove e7e8q"});
    EXPECT_EQ(answerLines({}, Fallback{d5c6, 30}), Lines{"bestmove d5c6"});
    EXPECT_EQ(answerLines({}, Fallback{std::nullopt, -mateScore}),
              (Lines{"info depth 0 score mate 0 string empty pv", "bestmove 0000"}));
    EXPECT_EQ(answerLines({}, Fallback{std::nullopt, 0}),
              (Lines{"info depth 0 score cp 0 string empty pv", "bestmove 0000"}));
}

TEST_F(SearchControlTest, OnlyTheFirstClaimAnswers) {
    setRecord([](Chg& c) {
        c.working = true;
        c.answerOwed = 7;
        c.lastBest = Info{2, 1, 40, {e2e4}, 5};
        c.shownPv = {e2e4};
    });
    EXPECT_FALSE(claimAnswer(6, ctx()));  // another search's claim
    answerBestMove(7, ctx());
    answerBestMove(7, ctx());
    EXPECT_FALSE(claimAnswer(0, ctx()));
    EXPECT_EQ(nextLine(), "bestmove e2e4");
    EXPECT_FALSE(ctx().outQueue.tryPop().has_value());
    const Chg c = readChg(ctx());
    EXPECT_FALSE(c.working);
    EXPECT_FALSE(c.lastBest.has_value());
}

// Neither the info thread nor the writer thread runs here: the answering
// thread hands on the progress still queued and prints it and the answer
// itself, in order, instead of waiting for those threads.
TEST_F(SearchControlTest, TheAnsweringThreadPrintsTheProgressAndTheAnswer) {
    std::vector<std::string> printed;
    ctx().printOutputNow = [&] { ctx().outQueue.takeAll([&](const std::string& l) { printed.push_back(l); }); };
    setRecord([](Chg& c) {
        c.working = true;
        c.answerOwed = 4;
    });
    informDepth(3, ctx());
    ctx().infoQueue.push(Info{3, 12, 500, {e2e4}, 17});
    storeBestLine(Info{3, 12, 500, {e2e4}, 17}, ctx());
    answerBestMove(4, ctx());
    const std::vector<std::string> expected = {
        "info depth 3", "info score cp 17 depth 3 time 12 nodes 500 nps 41000 pv e2e4", "bestmove e2e4"};
    EXPECT_EQ(printed, expected);
    EXPECT_FALSE(ctx().infoQueue.tryPop().has_value());
    EXPECT_FALSE(ctx().outQueue.tryPop().has_value());
    ctx().printOutputNow = nullptr;
}

// The last pv line the GUI sees before "bestmove" is the answered line's:
// the answer repeats that line's info line when the GUI was last shown
// another (a best line of a depth cut short) or none (its report came after
// "stop"), and only then.
TEST_F(SearchControlTest, TheLastPvLineBeforeTheAnswerIsTheAnsweredLine) {
    const std::string e2e4Line = "info score cp 17 depth 3 time 12 nodes 500 nps 41000 pv e2e4";
    const std::string d2d4Line = "info score cp 30 depth 4 time 20 nodes 900 nps 45000 pv d2d4";
    const struct {
        const char* what;
        bool stopped;          // "stop" came before the queued progress was written
        bool reportQueued;     // the depth's report of e2e4 is in the queue
        bool laterBestQueued;  // then a best line of the next depth, cut short
        std::vector<std::string> printed;
    } cases[] = {
        {"the report was shown", false, true, false, {e2e4Line, "bestmove e2e4"}},
        {"a cut depth's line was shown last", false, true, true, {e2e4Line, d2d4Line, e2e4Line, "bestmove e2e4"}},
        {"the report came after stop", true, true, false, {e2e4Line, "bestmove e2e4"}},
        {"after stop, nothing shown", true, true, true, {e2e4Line, "bestmove e2e4"}},
    };
    uint64_t search = 20;
    for (const auto& c : cases) {
        std::vector<std::string> printed;
        ctx().printOutputNow = [&] { ctx().outQueue.takeAll([&](const std::string& l) { printed.push_back(l); }); };
        ++search;
        setRecord([&](Chg& r) {
            r.working = !c.stopped;
            r.answerOwed = search;
            r.shownPv.clear();
        });
        if (c.reportQueued) ctx().infoQueue.push(Info{3, 12, 500, {e2e4}, 17});
        if (c.laterBestQueued) ctx().infoQueue.push(Info{4, 20, 900, {d2d4}, 30});
        storeBestLine(Info{3, 12, 500, {e2e4}, 17}, ctx());
        answerBestMove(search, ctx());
        EXPECT_EQ(printed, c.printed) << c.what;
        ctx().printOutputNow = nullptr;
    }
}

// An answer without a searched line of its own is shown as a pv line of the
// move played, with the measures of the stored report and the fallback's
// score; a stored line is repeated only when the GUI was last shown another.
TEST(ClaimedAnswerLines, TheLastPvLineHoldsTheMovePlayed) {
    constexpr Move d5c6 = makeEnPasMove(35, 42, 34);
    const Info e2e4Line{3, 12, 500, {e2e4}, 17};
    const Info emptyLine{1, 9, 4556, {}, 0};
    const struct {
        const char* what;
        std::optional<Info> best;
        std::vector<Move> shown;
        Fallback fallback;
        std::vector<std::string> lines;
        bool emptyShown = false;
    } cases[] = {
        {"the line was shown", e2e4Line, {e2e4}, {d5c6, 40}, {"bestmove e2e4"}},
        {"another line was shown",
         e2e4Line,
         {d2d4},
         {},
         {"info score cp 17 depth 3 time 12 nodes 500 nps 41000 pv e2e4", "bestmove e2e4"}},
        {"a depth without a line",
         emptyLine,
         {},
         {d5c6, -52},
         {"info score cp -52 depth 1 time 9 nodes 4556 nps 506000 pv d5c6", "bestmove d5c6"}},
        {"nothing searched, no time",
         Info{1, 0, 0, {}, 0},
         {},
         {d5c6, 8},
         {"info score cp 8 depth 1 time 0 nodes 0 pv d5c6", "bestmove d5c6"}},
        {"the fallback was shown", emptyLine, {d5c6}, {d5c6, 8}, {"bestmove d5c6"}},
        {"no stored line", std::nullopt, {}, {d2d4, 12}, {"info score cp 12 pv d2d4", "bestmove d2d4"}},
        {"mated", emptyLine, {}, {std::nullopt, -mateScore}, {"info depth 0 score mate 0 string empty pv", "bestmove 0000"}},
        {"stalemated, no line", std::nullopt, {}, {}, {"info depth 0 score cp 0 string empty pv", "bestmove 0000"}},
        {"mated, its line sent", std::nullopt, {}, {std::nullopt, -mateScore}, {"bestmove 0000"}, true},
        {"stalemated, its line sent", emptyLine, {}, {}, {"bestmove 0000"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(claimedAnswerLines(Claim{c.best, c.shown, c.emptyShown}, c.fallback), c.lines) << c.what;
}

// A failure answers like any other end: the progress already queued first,
// then why, the line answered and the move; nothing after it.
TEST_F(SearchControlTest, FailureAfterADepthAnswersFromTheStoredLine) {
    setRecord([](Chg& c) {
        c.working = true;
        c.answerOwed = 3;
    });
    ctx().infoQueue.push(Info{3, 0, 70, {d2d4}, 4});
    storeBestLine(Info{2, 0, 40, {e2e4}, 12}, ctx());
    searchFailed(3, "boom", ctx());
    EXPECT_EQ(nextLine(), "info score cp 4 depth 3 time 0 nodes 70 pv d2d4");
    EXPECT_EQ(nextLine(), "info string searchTheTree terminated by exception: boom");
    EXPECT_EQ(nextLine(), "info score cp 12 depth 2 time 0 nodes 40 pv e2e4");
    EXPECT_EQ(nextLine(), "bestmove e2e4");
    EXPECT_FALSE(ctx().infoQueue.tryPop().has_value());
    EXPECT_FALSE(ctx().outQueue.tryPop().has_value());
    const auto errors = errorFileLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].ends_with(" id name Zandrel 0.63: searchTheTree terminated by exception: boom"));
}

// Where the error-collection file cannot be written (here the working
// directory was removed, which holds for every user, root included), the
// failure is said on standard error and logged, and the search has answered.
TEST_F(SearchControlTest, AnErrorFileThatCannotBeWrittenIsSaid) {
    std::filesystem::remove(dir_);
    setRecord([](Chg& c) {
        c.working = true;
        c.answerOwed = 9;
    });
    storeBestLine(Info{2, 0, 40, {e2e4}, 12}, ctx());
    ::testing::internal::CaptureStderr();
    searchFailed(9, "boom", ctx());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Zandrel: warning: cannot write Zandrel_collected_errors.txt: No such file or directory\n");
    EXPECT_EQ(nextLine(), "info string searchTheTree terminated by exception: boom");
    EXPECT_EQ(nextLine(), "info score cp 12 depth 2 time 0 nodes 40 pv e2e4");
    EXPECT_EQ(nextLine(), "bestmove e2e4");
    EXPECT_FALSE(readChg(ctx()).working);
}

// A state the search cannot work on (no position at all) makes it fail
// before any depth: the engine is idle again, the GUI hears why, and the
// error is collected.
TEST_F(SearchControlTest, SearchFailureBeforeAnyDepth) {
    setRecord([](Chg& c) { c.curState.stack.clear(); });
    {
        SearchControl searches(ctx());
        searches.start({}, 3);
        EXPECT_EQ(nextLine(), "info depth 1");  // the progress sent before the failure comes first
        const std::string line = nextLine();
        EXPECT_TRUE(line.starts_with("info string searchTheTree terminated by exception: ")) << line;
    }
    EXPECT_EQ(nextLine(), "info depth 0 score cp 0 string empty pv");  // no position, so no move
    EXPECT_EQ(nextLine(), "bestmove 0000");
    EXPECT_FALSE(ctx().outQueue.tryPop().has_value());
    const Chg c = readChg(ctx());
    EXPECT_FALSE(c.working);
    EXPECT_EQ(c.compThread, nullptr);
    EXPECT_EQ(c.answerOwed, 0u);
    EXPECT_EQ(errorFileLines().size(), 1u);
}

// A failure before the first depth has stored a line still answers "go",
// with a move of the position the search was given.
TEST_F(SearchControlTest, FailureBeforeAnyDepthAnswersWithALegalMove) {
    const struct {
        const char* fen;
        std::optional<Square> enPassant;
        const char* answer;
        const char* noMove;  // the line shown without a move
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", std::nullopt, "", ""},  // any of White's moves
        {"8/8/4n3/3pP3/8/6b1/5k2/7K w - - 0 1", 43, "e5d6", ""},
        {"8/8/4n3/3pP3/8/6b1/5k2/7K w - - 0 1", std::nullopt, "0000", "info depth 0 score cp 0 string empty pv"},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", std::nullopt, "0000", "info depth 0 score mate 0 string empty pv"},
    };
    uint64_t search = 10;
    for (const auto& c : cases) {
        ++search;
        setRecord([&](Chg& r) {
            r.curState.stack = {updatePos(posFromFen(c.fen))};
            r.enPassant = c.enPassant;
            r.working = true;
            r.answerOwed = search;
        });
        searchFailed(search, "scripted", ctx());
        EXPECT_EQ(nextLine(), "info string searchTheTree terminated by exception: scripted");
        // The move is shown as a line first, or the lack of one.
        const std::string shown = nextLine();
        const std::string answer = nextLine();
        ASSERT_TRUE(answer.starts_with("bestmove ")) << answer;
        const std::string move = answer.substr(9);
        // The move with the position's static value, or the end of the game.
        if (move == "0000") {
            EXPECT_EQ(shown, c.noMove);
        } else {
            EXPECT_TRUE(shown.starts_with("info score cp ") && shown.ends_with(" pv " + move)) << shown;
        }
        if (*c.answer) {
            EXPECT_EQ(move, c.answer) << c.fen;
        } else {
            zandrel::testing::Game game(c.fen);
            EXPECT_TRUE(game.play(move)) << answer;
        }
        EXPECT_FALSE(ctx().outQueue.tryPop().has_value()) << c.fen;
        EXPECT_FALSE(readChg(ctx()).working);
    }
}

TEST_F(SearchControlTest, StopWithoutASearchSaysNothing) {
    SearchControl searches(ctx());
    searches.stop();
    EXPECT_FALSE(ctx().outQueue.tryPop().has_value());
    EXPECT_FALSE(readChg(ctx()).working);
}
