// The match runner's command line: the words the tuner passes, engine
// settings with blanks, time controls and the refusals.
#include "tools/matchrunner/MatchOptions.h"

#include <gtest/gtest.h>

#include "tools/matchrunner/GamePlay.h"

namespace zandrel::match {
namespace {

// A tuner's words for a player at index 6 in the runner's own forms
// (-both, -fcp, -scp, -resign N S), with blanks in the directory, the names
// and the event, each value one word.
TEST(MatchOptions, ReadsTheTunersCommandLine) {
    // clang-format off
    const std::vector<std::string> args = {
        "-games", "2", "-resign", "4", "800", "-site", "Brackmoor", "-event", "run one-3",
        "-both", "dir=/tmp/evo dir/Current", "proto=uci", "tc=20/10+0",
        "-fcp", "cmd=/opt/zz/engine", "name=run one-3-1.txt", "arg=run one-3-1.txt",
        "-scp", "cmd=/opt/zz/engine", "name=run one-3-6.txt", "arg=run one-3-6.txt",
        "-pgnout", "/tmp/evo dir/Games/run one-3.pgn"};
    // clang-format on
    const MatchOptions o = parseArguments(args);
    EXPECT_EQ(o.games, 2);
    // The words hold no -rounds, so this checks the default of one round.
    EXPECT_EQ(o.rounds, 1);
    EXPECT_EQ(o.resignMoves, 4);
    EXPECT_EQ(o.resignScore, 800);
    EXPECT_EQ(o.site, "Brackmoor");
    EXPECT_EQ(o.event, "run one-3");
    EXPECT_EQ(o.pgnOut, "/tmp/evo dir/Games/run one-3.pgn");
    // Stops the test here on a wrong count, because the loop below indexes both engines.
    ASSERT_EQ(o.engines.size(), 2u);
    const char* names[] = {"run one-3-1.txt", "run one-3-6.txt"};
    for (int i = 0; i < 2; ++i) {
        const EngineConfig& e = o.engines[i];
        EXPECT_EQ(e.name, names[i]);
        EXPECT_EQ(e.launch.command, "/opt/zz/engine");
        // dir= and tc= stand only under -both, so finding them in each engine shows that the
        // shared words reach both.
        EXPECT_EQ(e.launch.workDir, "/tmp/evo dir/Current");
        EXPECT_EQ(e.launch.args, std::vector<std::string>{names[i]});
        // tc=20/10+0 reads as 20 moves in 10 seconds with no increment, and the seconds are kept
        // as 10000 milliseconds.
        EXPECT_EQ(e.tc.moves, 20);
        EXPECT_EQ(e.tc.baseMs, 10000);
        EXPECT_EQ(e.tc.incMs, 0);
    }
}

// An engine's own words win over -each even when they stand before it: -scp gives tc=5 first and
// -each gives tc=1+0.1 later, yet the second engine keeps 5 seconds. Single values are replaced,
// while arg= words add up.
TEST(MatchOptions, EngineSettingsOverrideEachAndAccumulate) {
    const MatchOptions o = parseArguments({"-scp", "cmd=./b", "option.Hash=64", "tc=5", "-each", "tc=1+0.1",
                                           "option.Hash=16", "option.Skill Level=3", "arg=-x", "-engine",
                                           "cmd=/usr/bin/a", "arg=y=z", "-rounds", "3", "-concurrency", "4"});
    // -scp names the second engine wherever it stands.
    EXPECT_EQ(o.engines[0].launch.command, "/usr/bin/a");
    // Without a name= the engine is called after the last part of its command, so /usr/bin/a gives
    // "a" and ./b gives "b".
    EXPECT_EQ(o.engines[0].name, "a");
    // The shared argument comes before the engine's own. Only the first '=' splits a word, so
    // arg=y=z passes "y=z" on whole.
    EXPECT_EQ(o.engines[0].launch.args, (std::vector<std::string>{"-x", "y=z"}));
    EXPECT_EQ(o.engines[0].tc.baseMs, 1000);
    EXPECT_EQ(o.engines[0].tc.incMs, 100);
    EXPECT_EQ(o.engines[1].name, "b");
    EXPECT_EQ(o.engines[1].tc.baseMs, 5000);
    // The time control is replaced as a whole: tc=5 has no increment, and the 0.1 seconds from
    // -each must not leak into it.
    EXPECT_EQ(o.engines[1].tc.incMs, 0);
    // Options are merged by name, so Hash appears once with the engine's own 64 instead of the
    // shared 16. The comparison is of vectors, so the order counts too: the overridden Hash stands
    // after Skill Level.
    const std::vector<std::pair<std::string, std::string>> opts = {{"Skill Level", "3"}, {"Hash", "64"}};
    EXPECT_EQ(o.engines[1].options, opts);
    EXPECT_EQ(o.rounds, 3);
    EXPECT_EQ(o.concurrency, 4);
}

// -fcp names the first engine and -scp the second wherever they stand; two
// -engine options keep their order, and one takes the place the other left.
TEST(MatchOptions, EngineOrderFollowsTheOptionsNotTheirPlaces) {
    struct Case {
        std::vector<std::string> args;
        // The names expected at index 0 and index 1 of the parsed engines, whatever the order of
        // the words.
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {{"-fcp", "cmd=/e/x", "name=F", "-scp", "cmd=/e/y", "name=S"}, "F", "S"},
        {{"-scp", "cmd=/e/y", "name=S", "-fcp", "cmd=/e/x", "name=F"}, "F", "S"},
        {{"-engine", "cmd=/e/x", "name=A", "-engine", "cmd=/e/y", "name=B"}, "A", "B"},
        {{"-engine", "cmd=/e/x", "name=A", "-fcp", "cmd=/e/y", "name=F"}, "F", "A"},
        {{"-fcp", "cmd=/e/y", "name=F", "-engine", "cmd=/e/x", "name=A"}, "F", "A"},
        {{"-scp", "cmd=/e/y", "name=S", "-engine", "cmd=/e/x", "name=A"}, "A", "S"},
        {{"-engine", "cmd=/e/x", "name=A", "-scp", "cmd=/e/y", "name=S"}, "A", "S"},
    };
    for (const Case& c : cases) {
        // The cases leave out the time control, and an engine without one is refused, so a shared
        // one is put in front.
        std::vector<std::string> args = {"-each", "tc=1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const MatchOptions o = parseArguments(args);
        ASSERT_EQ(o.engines.size(), 2u);
        EXPECT_EQ(o.engines[0].name, c.first) << testing::PrintToString(c.args);
        EXPECT_EQ(o.engines[1].name, c.second) << testing::PrintToString(c.args);
    }
}

// The resign rule in the runner's own form and as cutechess-cli writes it.
TEST(MatchOptions, ResignInEitherForm) {
    const struct {
        std::vector<std::string> words;
        int32_t moves, score;
    } cases[] = {
        {{"4", "800"}, 4, 800},
        {{"movecount=4", "score=800"}, 4, 800},
        {{"score=0", "movecount=12"}, 12, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-engine", "cmd=a", "-resign"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        // The resign words are followed directly by another option, so a parser that took one word
        // too many or too few would trip over "-engine" or lose it.
        for (const char* w : {"-engine", "cmd=b", "-each", "tc=1"}) args.push_back(w);
        const MatchOptions o = parseArguments(args);
        EXPECT_EQ(o.resignMoves, c.moves) << testing::PrintToString(c.words);
        EXPECT_EQ(o.resignScore, c.score) << testing::PrintToString(c.words);
        // Shows that reading went on correctly after the resign words, in either form.
        EXPECT_EQ(o.engines[1].launch.command, "b");
    }
}

TEST(MatchOptions, RefusesWhatItCannotPlay) {
    // A complete pair of engines that would be accepted alone, so that a refusal can only come
    // from the extra words added to it.
    const std::vector<std::string> engines = {"-fcp", "cmd=a", "tc=1", "-scp", "cmd=b", "tc=1"};
    struct Case {
        std::vector<std::string> extra;
        // True puts the valid pair in front of the extra words; false leaves the extra words as
        // the whole command line, for cases about a missing engine, command or time control.
        bool withEngines;
        // A part of the message, not all of it, so the wording around it may change without
        // breaking the case.
        const char* says;
    };
    // Some cases depend on the pair in front: a further -fcp is a repeat only because the pair
    // already has one, and a further -engine makes three. The value 257 lies just past the upper
    // limit of 256.
    const Case cases[] = {
        {{"-gmes", "2"}, true, "unknown option '-gmes'"},
        {{"-games"}, true, "-games needs a value"},
        {{"-games", "0"}, true, "-games needs a whole number"},
        {{"-games", "2x"}, true, "-games needs a whole number"},
        {{"-concurrency", "-1"}, true, "-concurrency needs a whole number"},
        {{"-concurrency", "257"}, true, "-concurrency needs a whole number from 1 to 256, not '257'"},
        {{"-resign", "3"}, true, "-resign needs a value"},
        {{"-resign", "movecount=3"}, true, "-resign needs a value"},
        {{"-resign", "movecount=3", "800"}, true, "movecount=MOVECOUNT score=SCORE, not '800'"},
        {{"-resign", "movecount=3", "movecount=4"}, true, "not 'movecount=4'"},
        {{"-resign", "movecount=3", "twosided=true"}, true, "not 'twosided=true'"},
        {{"-resign", "movecount=x", "score=1"}, true, "-resign movecount= needs a whole number from 1"},
        {{"-resign", "movecount=0", "score=1"}, true, "-resign movecount= needs a whole number from 1"},
        {{"-resign", "movecount=1", "score="}, true, "-resign score= needs a whole number from 0"},
        {{"-pgnout", ""}, true, "-pgnout needs a file name"},
        {{"-pgnout", "file=games.pgn"},
         true,
         "-pgnout takes the file name alone, as in -pgnout games.pgn, not 'file=games.pgn'"},
        {{"-pgnout", "file="}, true, "-pgnout takes the file name alone"},
        {{"-each", "hash=3"}, true, "unknown engine setting 'hash='"},
        {{"-each", "proto=xboard"}, true, "only proto=uci"},
        {{"-each", "tc=abc"}, true, "bad time control 'tc=abc'"},
        {{"-each", "tc=0/5"},
         true,
         "bad time control 'tc=0/5': the move count before '/' must be a whole number from 1"},
        {{"-each", "plain"}, true, "takes KEY=VALUE words, not 'plain'"},
        {{"-each"}, true, "-each needs KEY=VALUE words"},
        {{"-fcp", "cmd=c", "tc=1"}, true, "-fcp is given twice"},
        {{"-engine", "cmd=c", "tc=1"}, true, "needs two engines"},
        {{"-fcp", "cmd=a", "tc=1"}, false, "needs two engines"},
        {{"-fcp", "name=a", "tc=1", "-scp", "cmd=b", "tc=1"}, false, "has no cmd="},
        {{"-fcp", "cmd=a", "-scp", "cmd=b", "tc=1"}, false, "engine 'a' has no time control"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.withEngines ? engines : std::vector<std::string>{};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        try {
            parseArguments(args);
            // Reached only when parseArguments returns normally, which means that a bad command
            // line was taken.
            ADD_FAILURE() << "accepted: " << testing::PrintToString(args);
        } catch (const UsageError& e) {
            // Only a UsageError counts as a refusal; an exception of an unrelated type is not
            // caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(MatchOptions, TimeControls) {
    struct Case {
        const char* text;
        bool ok;
        // Zero means that the text names no move count, so the base time is for the whole game.
        int32_t moves;
        int64_t baseMs, incMs;
    };
    // Times are given in seconds or as minutes:seconds, so 1:30 is 90000 ms. Halves of a
    // millisecond go up: 0.0005 becomes 1 ms and is accepted, while 0.0004 becomes 0 and is
    // refused even with an increment of a second.
    const Case cases[] = {
        {"20/10+0", true, 20, 10000, 0},
        {"40/60+0.6", true, 40, 60000, 600},
        {"60", true, 0, 60000, 0},
        {"0.5+0.05", true, 0, 500, 50},
        {"1:30+1", true, 0, 90000, 1000},
        {"1/2", true, 1, 2000, 0},
        {"0/5", false, 0, 0, 0},
        {"1+0.0015", true, 0, 1000, 2},  // below a millisecond rounds to the nearest
        {"0.0004+1", false, 0, 0, 0},    // a base time that rounds to nothing
        {"0.0005", true, 0, 1, 0},
        {"0", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"10+", false, 0, 0, 0},
        {"/10", false, 0, 0, 0},
        {"x/10", false, 0, 0, 0},
        {"-5", false, 0, 0, 0},
        {"10.", false, 0, 0, 0},
        {"1:x", false, 0, 0, 0},
        {"99999999999", false, 0, 0, 0},
        {"inf", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto tc = parseTimeControl(c.text, &why);
        // Must stop the test on a mismatch, since the checks after it read through tc.
        ASSERT_EQ(tc.has_value(), c.ok) << c.text;
        if (!tc) {
            // A refusal has to explain itself through the second argument; there is no value to
            // compare after that.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(tc->moves, c.moves) << c.text;
        EXPECT_EQ(tc->baseMs, c.baseMs) << c.text;
        EXPECT_EQ(tc->incMs, c.incMs) << c.text;
        // The text is kept as it was written, not rebuilt from the parsed numbers.
        EXPECT_EQ(tc->text, c.text);
    }
}

// The clock words of "go": both clocks, the increments, and the moves left
// to the next time control of the side to move.
TEST(MatchOptions, GoCommandCarriesTheClocks) {
    const TimeControl repeating{20, 10000, 0, "20/10"};
    const TimeControl incremental{0, 60000, 500, "60+0.5"};
    struct Case {
        Color toMove;
        // Moves already made by the side to move, not by both sides together. With 20 moves to a
        // period, 19 made leaves 1, 5 made leaves 15, and 20 made starts a new period with 20 to
        // go.
        int32_t moves;
        // References to the two controls above, which must therefore outlive the table.
        const TimeControl& w;
        const TimeControl& b;
        const char* go;
    };
    // A zero increment is left out of the command, and each side's increment is judged by itself.
    // movestogo follows the side to move: in the last case White has no periods, so Black's are
    // not mentioned.
    const Case cases[] = {
        {White, 0, repeating, repeating, "go wtime 1200 btime 3400 movestogo 20"},
        {Black, 19, repeating, repeating, "go wtime 1200 btime 3400 movestogo 1"},
        {White, 20, repeating, repeating, "go wtime 1200 btime 3400 movestogo 20"},
        {White, 5, incremental, incremental, "go wtime 1200 btime 3400 winc 500 binc 500"},
        {Black, 5, incremental, repeating, "go wtime 1200 btime 3400 winc 500 movestogo 15"},
        {White, 5, incremental, repeating, "go wtime 1200 btime 3400 winc 500"},
    };
    for (const Case& c : cases) EXPECT_EQ(goCommand(1200, 3400, c.w, c.b, c.toMove, c.moves), c.go);
}

// A side's clock is charged the measured time, fractions of a millisecond
// included: half a millisecond over is a loss, and the halves add up.
TEST(MatchOptions, ClockIsChargedTheMeasuredTime) {
    using namespace std::chrono_literals;
    const TimeControl plain{0, 1000, 0, "1"};
    // Two moves to a period of one second, with 100 ms added for each move made in time.
    const TimeControl periods{2, 1000, 100, "2/1+0.1"};
    struct Case {
        const char* what;
        const TimeControl& tc;
        std::vector<Clock::duration> moves;
        bool flagFalls;  // at the last move
        // A move that oversteps the time is not deducted, so the clock keeps what it had before
        // that move.
        Clock::duration left;
        int64_t msLeft;
    };
    // The limit itself is still in time: using all 1000 ms leaves 0 and no flag falls. For
    // "increment and period", 1000 - 0.3 + 100 leaves 1099.7 ms; the second move takes 400, then
    // earns 100 and a new 1000, giving 1799.7. The increment is earned only after the move, so
    // 1050 ms against 1000 loses despite the 100 to come.
    const std::vector<Case> cases = {
        {"0.5 ms over", plain, {1000ms + 500us}, true, 1000ms, 1000},
        {"all of it", plain, {1000ms}, false, 0ms, 0},
        {"halves add up", plain, {999ms + 500us}, false, 500us, 0},
        {"and then fall", plain, {999ms + 500us, 600us}, true, 500us, 0},
        {"told rounded down", plain, {200us}, false, 999ms + 800us, 999},
        {"increment and period", periods, {300us, 400ms}, false, 1800ms - 300us, 1799},
        {"over less the increment", periods, {1000ms + 50ms}, true, 1000ms, 1000},
    };
    for (const Case& c : cases) {
        SideClock clock{std::chrono::milliseconds(c.tc.baseMs)};
        bool fell = false;
        // charge returns true while the time holds. The flag is overwritten at each move, so only
        // the outcome of the last one is compared.
        for (const Clock::duration used : c.moves) fell = !clock.charge(used, c.tc);
        EXPECT_EQ(fell, c.flagFalls) << c.what;
        // Compared in the clock's own fine unit, so a fraction lost to rounding between moves
        // would show here, while msLeft below is the value rounded down to whole milliseconds.
        EXPECT_EQ(clock.left, c.left) << c.what;
        EXPECT_EQ(clock.msLeft(), c.msLeft) << c.what;
    }
}

}  // namespace
}  // namespace zandrel::match
