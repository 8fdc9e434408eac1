/*
 * Checks the reading of chess engine commands, and their display, against exact texts. The line
 * tables take one path: parseUciLine returns a command or a parse error, parsed turns either into
 * text, and expectLines compares that with the expected text. Error texts are compared whole, so a
 * shifted column or a new order of the expected items breaks a case just as a wrong command does.
 * Other tests read single moves and one-letter console commands, feed in random and very long
 * lines, and build values by hand to check display, equality and the option queries. Moves stand
 * as numbers there: from square times 64 plus target square, counted from a1 = 0, with a promotion
 * in higher bits.
 */
#include "Uci/UCI.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zandrel::uci {
namespace {

// The command's display text, or "error " and the parse error's text.
std::string parsed(std::string_view line) {
    // The result stays in a named local because the pointer taken from it on the next line points
    // into it.
    const UciParse r = parseUciLine(line);
    if (const UciCommand* c = std::get_if<UciCommand>(&r)) return showCommand(*c);
    // With the command ruled out, the result must hold the parse error; std::get would throw on
    // anything else and so fail the test. The "error " prefix keeps a failure from being mistaken
    // for a command's display text.
    return "error " + showParseError(std::get<ParseError>(r));
}

// The FEN as it is put into input lines. Cases glue text to both ends of it, or retype it with
// other separators.
const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The FEN as a parsed position must hold it: six fields with one blank between them, whatever
// white space stood in the input.
const std::string startKept = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Start of the expected display. The cases append the move list, so "[]" completes it for no moves
// and "[e2e4]" for one.
const std::string startPos = "Position (Pos \"" + startKept + "\") ";

// Both members are std::string, so that a table row can be joined together from startFen, startPos
// or a shared error ending.
struct LineCase {
    std::string line;
    std::string shown;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The failing
// input line is printed, since the rows share this one place in the code.
void expectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) EXPECT_EQ(parsed(c.line), c.shown) << "line: \"" << c.line << "\"";
}

// These commands ignore what follows once white space has ended their name: "uci newgame" is plain
// Uci, not UciNewGame.
TEST(UciLine, SimpleCommandsAndKeywords) {
    // The argument of debug, unlike a command's name, need not be a whole word: "onward" is read
    // as "on" and the rest is dropped. A carriage return counts as white space, so lines ending in
    // "\r\n" work even when the "\r" is left on.
    expectLines({
        {"uci", "Uci"},
        {"ucinewgame", "UciNewGame"},
        {"ucinewgame now", "UciNewGame"},
        {"uci newgame", "Uci"},
        {"  \tisready", "IsReady"},
        {"isready\r", "IsReady"},
        {"isready now", "IsReady"},
        {"\rstop", "Stop"},
        {"debug on", "Debug True"},
        {"debug \t  off", "Debug False"},
        {"debug onward", "Debug True"},
        {"debug offline", "Debug False"},
        {"debug\xC2\xA0on", "Debug True"},        // no-break space
        {"debug\xE1\xA0\x8Eoff", "Debug False"},  // U+180E counts as white space
        {"quit", "Quit"},
        {"   quit", "Quit"},
        {"quit now", "Quit"},
        {"quit\t", "Quit"},
    });
}

// A command is a whole word: a line whose first word only begins with a
// command's name is none, with the error where the word goes on.
TEST(UciLine, ACommandNameIsAWholeWord) {
    // The ending shared by the errors below. Only the column and the unexpected character differ
    // from row to row.
    const std::string end = "\nexpecting white space or end of input";
    // Columns count from 1 and include leading blanks: in "  isready!" the name fills columns 3 to
    // 9, so the "!" is reported at 10. "ucinewgam" fails at column 4 because "uci" is the longest
    // command name that matches, and "n" follows it.
    expectLines({
        {"uciok", "error (line 1, column 4):\nunexpected \"o\"" + end},
        {"ucinewgam", "error (line 1, column 4):\nunexpected \"n\"" + end},
        {"stopped", "error (line 1, column 5):\nunexpected \"p\"" + end},
        {"quitting", "error (line 1, column 5):\nunexpected \"t\"" + end},
        {"  isready!", "error (line 1, column 10):\nunexpected \"!\"" + end},
        {"debugon", "error (line 1, column 6):\nunexpected \"o\"" + end},
        {"setoptionname Level", "error (line 1, column 10):\nunexpected \"n\"" + end},
        {"positionstartpos", "error (line 1, column 9):\nunexpected \"s\"" + end},
        {"gox", "error (line 1, column 3):\nunexpected \"x\"" + end},
        {"gonzo", "error (line 1, column 3):\nunexpected \"n\"" + end},
        {"goat nodes 100", "error (line 1, column 3):\nunexpected \"a\"" + end},
        {"go-nodes 100", "error (line 1, column 3):\nunexpected \"-\"" + end},
    });
}

// A name followed by "value" may hold several words and signs such as "-". Without "value" only
// the first word is kept, so "Reset Counters" becomes "Reset". The value itself is a single word
// that ends at the first other character: "abc:def" gives "abc".
TEST(UciLine, SetOptionForms) {
    expectLines({
        {"setoption name Level value 3", R"(SetOption (NameValue "Level" "3"))"},
        {"setoption name Level\tvalue  3", R"(SetOption (NameValue "Level" "3"))"},
        {"setoption name Two Words value 5", R"(SetOption (NameValue "Two Words" "5"))"},
        {"setoption name Reset Counters", R"(SetOption (Name "Reset"))"},
        {"setoption name", R"(SetOption (Name ""))"},
        {"setoption name  \t", R"(SetOption (Name ""))"},
        {"setoption name Level value", R"(SetOption (NameValue "Level" ""))"},
        {"setoption name Style value Quick Play", R"(SetOption (NameValue "Style" "Quick"))"},
        {"setoption name Path value abc:def", R"(SetOption (NameValue "Path" "abc"))"},
        {"setoption name ab-cd value 7", R"(SetOption (NameValue "ab-cd" "7"))"},
        {"setoption name value 3", R"(SetOption (NameValue "" "3"))"},
        // The first "value" ends the name, also inside a word.
        {"setoption name revalue value 3", R"(SetOption (NameValue "re" "value"))"},
        {"setoption name valuevalue", R"(SetOption (NameValue "" "value"))"},
        {"setoption name Move Overhead value 30", R"(SetOption (NameValue "Move Overhead" "30"))"},
        {"setoption name Level Value 3", R"(SetOption (Name "Level"))"},
        {"setoption name !x", R"(SetOption (Name ""))"},
        {"  setoption  name  Hash value 64", R"(SetOption (NameValue "Hash" "64"))"},
        // Letters, marks and digits beyond ASCII; a no-break space separates.
        {"setoption name Gr\xC3\xB6\xC3\x9F"
         "e value Zw\xC3\xB6lf\xD9\xA3",
         R"(SetOption (NameValue "Gr\u00F6\u00DFe" "Zw\u00F6lf\u0663"))"},
        {"setoption name Level\xC2\xA0value\xC2\xA0"
         "3",
         R"(SetOption (NameValue "Level" "3"))"},
        {"setoption name e\xCC\x81x y", R"(SetOption (Name "e\u0301x"))"},
    });
}

// The start position and FEN texts share the same moves clause. FEN fields are tested only for
// their form, not for a playable position: "8/8/8" and the castling field "KQKQ" are both accepted
// and kept as written.
TEST(UciLine, PositionAndItsMovesClause) {
    // Moves may be glued together, since each has four characters and an optional promotion
    // letter. In "e2e4e7e5" the fifth character is "e", which names no promotion, so a new move
    // starts there. A "b" after a move is taken as a promotion, which is why "e2e4b b2b4" reads as
    // two moves with the blank between them.
    expectLines({
        {"position startpos", "Position StartPos []"},
        {"position startpos moves", "Position StartPos []"},
        {"position startpos moves   ", "Position StartPos []"},
        {"position startpos moves e2e4 e7e5", "Position StartPos [e2e4,e7e5]"},
        {"\tposition \t startpos  moves\t\te2e4  \t e7e5", "Position StartPos [e2e4,e7e5]"},
        {"position startpos moves e2e4 e7e5  ", "Position StartPos [e2e4,e7e5]"},
        {"position startpos moves e2e4 e7e5\t", "Position StartPos [e2e4,e7e5]"},
        {"position startpos moves e2e4 e7e5\r", "Position StartPos [e2e4,e7e5]"},
        {"position startpos moves e2e4e7e5", "Position StartPos [e2e4,e7e5]"},
        {"position startpos moves e7e8q a2a1n e2e4b b2b4", "Position StartPos [e7e8q,a2a1n,e2e4b,b2b4]"},
        // Without "moves" there is no clause.
        {"position startpos e2e4", "Position StartPos []"},
        {"position startpos mov", "Position StartPos []"},
        // White space is optional at every seam after the command's name.
        {"position startposmoves e2e4", "Position StartPos [e2e4]"},
        {"position startpos movese2e4", "Position StartPos [e2e4]"},
        {"position startposition", "Position StartPos []"},
        {"position startpos fen " + startFen, "Position StartPos []"},
        // FEN texts keep their six fields joined by single blanks.
        {"position fen " + startFen, startPos + "[]"},
        {"position fen " + startFen + " moves e2e4", startPos + "[e2e4]"},
        {"position fen" + startFen + "moves e2e4", startPos + "[e2e4]"},
        {"position fen " + startFen + " \t ", startPos + "[]"},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\xE3\x80\x80KQkq\r-\x0B"
         "0\xC2\xA0"
         "1",
         startPos + "[]"},
        {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         R"(Position (Pos "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1") [])"},
        {"position fen 8/8/8 w - - 12 34 moves a1a2", R"(Position (Pos "8/8/8 w - - 12 34") [a1a2])"},
        {"position fen KQ/kq w KQKQ 36 0 1", R"(Position (Pos "KQ/kq w KQKQ 36 0 1") [])"},
        // Fields apart by any run of white space.
        {"position fen 8/8  w - - 0 1", R"(Position (Pos "8/8 w - - 0 1") [])"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R  w K - 0 1", R"(Position (Pos "4k3/8/8/8/8/8/8/4K2R w K - 0 1") [])"},
        {"position fen 8/8 w kq  -  \t 0   1  moves a1a2", R"(Position (Pos "8/8 w kq - 0 1") [a1a2])"},
    });
}

// After "moves", every word up to the end of the line must be moves: any
// other text makes the line no command, with the error where it stands.
TEST(UciLine, AMovesClauseWithTextThatIsNoMoveFails) {
    // Follows the expected items in each error of this table, and stands alone where a move breaks
    // off in the middle.
    const std::string what = "\na move is two squares and an optional q, r, b or n";
    // The first move after "position startpos moves " begins at column 25, so with g1f3 in 25 to
    // 28 and a blank at 29, "zz" is reported at 30. In "e2e4b2b4" the "b" at column 29 is used up
    // as a promotion, and the error falls on the "2" at column 30. A broken move is reported where
    // it breaks, not where it began: "e2" at 25 and 26 gives 27.
    expectLines({
        {"position startpos moves g1f3 zz", "error (line 1, column 30):\nunexpected \"z\"\nexpecting space" + what},
        {"position startpos moves xyz", "error (line 1, column 25):\nunexpected \"x\"\nexpecting space" + what},
        {"position startpos moves E2E4", "error (line 1, column 25):\nunexpected \"E\"\nexpecting space" + what},
        {"position startpos movesx", "error (line 1, column 24):\nunexpected \"x\"\nexpecting white space" + what},
        {"position startpos moves e2e4 moves e7e5",
         "error (line 1, column 30):\nunexpected \"m\"\nexpecting space" + what},
        {"position startpos moves e2e4 \xC3\xA9", "error (line 1, column 30):\nunexpected \"\\u00E9\"\nexpecting space" + what},
        // Text glued to a move, a promotion letter that names no piece among it.
        {"position startpos moves e2e4xyz", "error (line 1, column 29):\nunexpected \"x\"\nexpecting white space" + what},
        {"position startpos moves e2e4b2b4", "error (line 1, column 30):\nunexpected \"2\"\nexpecting white space" + what},
        {"position fen 8/5P1k/8/8/8/8/8/K7 w - - 0 1 moves f7f8k",
         "error (line 1, column 54):\nunexpected \"k\"\nexpecting white space" + what},
        {"position fen 8/5P1k/8/8/8/8/8/K7 w - - 0 1 moves f7f8Q",
         "error (line 1, column 54):\nunexpected \"Q\"\nexpecting white space" + what},
        // Broken moves.
        {"position startpos moves e2e4 e7", "error (line 1, column 32):\nunexpected end of input" + what},
        {"position startpos moves e2", "error (line 1, column 27):\nunexpected end of input" + what},
        {"position startpos moves e2e4e", "error (line 1, column 30):\nunexpected end of input" + what},
        {"position startpos moves e2e9", "error (line 1, column 28):\nunexpected \"9\"" + what},
    });
}

// Options stay in the order of the line, and repeated ones are all kept; which of them counts is
// left to the queries, such as findTime. White space between a keyword and its number, or between
// two options, is optional.
TEST(UciLine, GoOptions) {
    // Numbers out of range must stop at the limit and not wrap around. Wrapped to 32 bits, depth
    // 4294967303 (2^32 + 7) would turn into a believable 7; held to the range it gives 2147483647.
    // A move list after searchmoves is more lenient than a position's moves clause: a word that is
    // no complete move ends the list without failing the line, so "e7" in the last row is skipped
    // and "nodes 10" is still read.
    expectLines({
        {"go", "Go []"},
        {"go   ", "Go []"},
        {"go foo", "Go []"},
        {"go infinite", "Go [Infinite]"},
        {"go infinitely", "Go [Infinite]"},
        {"go ponder wtime 1000", "Go [Ponder,Time White 1000]"},
        {"go wtime 300000 btime 300000 winc 2000 binc 2000 movestogo 40",
         "Go [Time White 300000,Time Black 300000,TInc White 2000,TInc Black 2000,MovesToGo 40]"},
        {"go btime 5000 wtime 6000", "Go [Time Black 5000,Time White 6000]"},
        {"go depth 5 depth 7 nodes 100000 mate 3 movetime 250",
         "Go [Depth 5,Depth 7,Nodes 100000,Mate 3,MoveTime 250]"},
        {"go movetime1000", "Go [MoveTime 1000]"},
        {"go wtime1000btime2000", "Go [Time White 1000,Time Black 2000]"},
        {"go wtime\t\t60000", "Go [Time White 60000]"},
        {"go depth 007", "Go [Depth 7]"},
        {"go depth 5.5", "Go [Depth 5]"},
        {"go wtime 12ab", "Go [Time White 12]"},
        // Numbers take a sign and are held to their field's range: 32 bits,
        // and 64 for a node count.
        {"go nodes 99999999999999999999", "Go [Nodes 9223372036854775807]"},
        {"go nodes 18446744073709551616 depth 4294967298", "Go [Nodes 9223372036854775807,Depth 2147483647]"},
        {"go nodes 9223372036854775807 nodes 9223372036854775808",
         "Go [Nodes 9223372036854775807,Nodes 9223372036854775807]"},
        {"go nodes 4294967296 nodes -9223372036854775809", "Go [Nodes 4294967296,Nodes (-9223372036854775808)]"},
        {"go depth 4294967303", "Go [Depth 2147483647]"},
        {"go depth -3 mate -2147483649 movestogo 2147483648",
         "Go [Depth (-3),Mate (-2147483648),MovesToGo 2147483647]"},
        {"go movetime +300", "Go [MoveTime 300]"},
        {"go wtime +1000 btime +0 winc +00020 binc -0 depth +7 nodes +5000",
         "Go [Time White 1000,Time Black 0,TInc White 20,TInc Black 0,Depth 7,Nodes 5000]"},
        {"go depth 99999999999999999999999999999999999999 depth 5", "Go [Depth 2147483647,Depth 5]"},
        {"go wtime 2147483648", "Go [Time White 2147483647]"},
        {"go wtime 4294967296 btime 4294967297", "Go [Time White 2147483647,Time Black 2147483647]"},
        {"go wtime -2147483648 btime -99999999999999999999", "Go [Time White (-2147483648),Time Black (-2147483648)]"},
        {"go wtime -1000 btime 5000", "Go [Time White (-1000),Time Black 5000]"},
        {"go wtime -170671 btime 165661 winc 2000 binc 2000",
         "Go [Time White (-170671),Time Black 165661,TInc White 2000,TInc Black 2000]"},
        {"go winc -20 binc -0 wtime 0 btime 0", "Go [TInc White (-20),TInc Black 0,Time White 0,Time Black 0]"},
        {"go wtime -0050", "Go [Time White (-50)]"},
        // A malformed option is skipped up to the next white space; the
        // options before and after it stay.
        {"go depth", "Go []"},
        {"go depth five", "Go []"},
        {"go Depth 5", "Go []"},
        {"go wtime - 1000", "Go []"},
        {"go btime 5000 wtime --1", "Go [Time Black 5000]"},
        {"go depth 3 movetime +-1", "Go [Depth 3]"},
        {"go depth 3 movetime -+1", "Go [Depth 3]"},
        {"go depth 3 nodes + 100", "Go [Depth 3]"},
        {"go depth 3 nodes ++100", "Go [Depth 3]"},
        {"go movestogo -5 wtime 10", "Go [MovesToGo (-5),Time White 10]"},
        {"go movetime -100", "Go [MoveTime (-100)]"},
        {"go movetime 0 nodes 0", "Go [MoveTime 0,Nodes 0]"},
        {"go infinite depth x ponder", "Go [Infinite,Ponder]"},
        {"go searchmoves", "Go [SearchMoves []]"},
        {"go searchmoves  ", "Go [SearchMoves []]"},
        {"go searchmoves e2e4 d2d4", "Go [SearchMoves [e2e4,d2d4]]"},
        {"go searchmoves e2e4 d2d4 \t\r", "Go [SearchMoves [e2e4,d2d4]]"},
        {"go searchmoves e2e4d2d4", "Go [SearchMoves [e2e4,d2d4]]"},
        {"go searchmoves e2e4x", "Go [SearchMoves [e2e4]]"},
        {"go searchmoves infinite", "Go [SearchMoves [],Infinite]"},
        {"go searchmoves wtime 1000", "Go [SearchMoves [],Time White 1000]"},
        {"go infinite searchmoves e2e4 d2d4", "Go [Infinite,SearchMoves [e2e4,d2d4]]"},
        // The move list ends before the first word that is no move.
        {"go searchmoves e2e4 d2d4 infinite", "Go [SearchMoves [e2e4,d2d4],Infinite]"},
        {"go searchmoves e2e4 depth 3", "Go [SearchMoves [e2e4],Depth 3]"},
        {"go searchmoves btime 1000", "Go [SearchMoves [],Time Black 1000]"},
        {"go searchmoves depth 5", "Go [SearchMoves [],Depth 5]"},
        {"go searchmoves e2e4 e7 nodes 10", "Go [SearchMoves [e2e4],Nodes 10]"},
    });
}

// Text of a "go" line where no option can be read is skipped up to the next
// white space, and the options after it are read; each skip keeps its parse
// error for the log, at the column where the option failed.
TEST(UciLine, GoSkipsTextThatIsNoOptionAndReadsOn) {
    // The expected options are given without the leading "Go ", as showGoOptions writes them. An
    // empty column list means that nothing may be recorded as skipped, not even trailing blanks.
    const struct {
        const char* line;
        const char* options;
        std::vector<int64_t> columns;  // of the skipped texts' errors
    } cases[] = {
        {"go foo nodes 1000", "[Nodes 1000]", {4}},
        {"go depth 3 foo nodes 100", "[Depth 3,Nodes 100]", {12}},
        {"go movetime 300.5 nodes 1000", "[MoveTime 300,Nodes 1000]", {16}},
        {"go winc 5x wtime 10000", "[TInc White 5,Time White 10000]", {10}},
        {"go depth five nodes 5", "[Nodes 5]", {10, 10}},
        {"go infinitely depth 2", "[Infinite,Depth 2]", {12}},
        {"go searchmoves e2e4 depth 3", "[SearchMoves [e2e4],Depth 3]", {}},
        {"go wtime 1000 \t ", "[Time White 1000]", {}},
        {"go \xC3\xA9 nodes 7", "[Nodes 7]", {4}},
    };
    // In "go depth five nodes 5" column 10 appears twice. First the option "depth" fails there for
    // want of a number, then "five" is tried as an option of its own and fails at the same place.
    for (const auto& c : cases) {
        const UciParse r = parseUciLine(c.line);
        // The outer variant is checked first because std::get would throw on a parse error; a null
        // pointer then covers both a failed line and a command other than go.
        const Go* go = std::holds_alternative<UciCommand>(r) ? std::get_if<Go>(&std::get<UciCommand>(r)) : nullptr;
        // ASSERT leaves the test here, since the lines below dereference the pointer.
        ASSERT_NE(go, nullptr) << c.line;
        EXPECT_EQ(showGoOptions(go->options), c.options) << c.line;
        std::vector<int64_t> columns;
        // Collects the columns in the order of the skips, so the comparison after the loop checks
        // their number and order as well as their values.
        for (const ParseError& e : go->skipped) {
            columns.push_back(e.pos.column);
            EXPECT_EQ(e.pos.line, 1) << c.line;
            // A skipped text's error must say something, as it is kept for the log.
            EXPECT_FALSE(e.messages.empty()) << c.line;
        }
        EXPECT_EQ(columns, c.columns) << c.line;
    }
    // Shows one skipped error in full: at the start of an option, the list of expected items names
    // every option keyword. The at(0) throws, and so fails the test, if nothing was recorded.
    const UciParse r = parseUciLine("go foo");
    EXPECT_EQ(
        showParseError(std::get<Go>(std::get<UciCommand>(r)).skipped.at(0)),
        "(line 1, column 4):\nunexpected \"f\"\nexpecting white space, \"ponder\", \"wtime\", \"btime\", \"winc\", \"binc\", "
        "\"movestogo\", \"depth\", \"nodes\", \"mate\", \"movetime\", \"infinite\" or \"searchmoves\"");
}

// Fixes the exact wording and place of the errors, including the order in which the expected items
// are listed.
TEST(UciLine, FailingLinesGiveThePositionAndWhatWasExpected) {
    // The usual list of command names. "ucinewgame" stands before "uci", the order in which the
    // errors list them.
    const std::string keywords =
        R"("ucinewgame", "uci", "debug", "isready", "stop", "setoption", "position", "go" or "quit")";
    // The errors say "white space" where none has been read yet and "space" where a run of it
    // could go on: compare "debug" with "debug x". A tab moves to the next of the columns 1, 9, 17
    // and so on, so "\tfoo" fails at 9, and the tab at column 13 after "position fen" puts the
    // board at 17. Other characters count as one column whatever their length in bytes. A
    // half-matched keyword is reported where it began: "nam" gives column 11, not 14.
    expectLines({
        {"", "error (line 1, column 1):\nunexpected end of input\nexpecting white space, " + keywords},
        {"UCI", "error (line 1, column 1):\nunexpected \"U\"\nexpecting white space, " + keywords},
        {"   ", "error (line 1, column 4):\nunexpected end of input\nexpecting space, " + keywords},
        {"\tfoo", "error (line 1, column 9):\nunexpected \"f\"\nexpecting space, " + keywords},
        // Alternatives that matched part of their keyword report first.
        {"ucx",
         "error (line 1, column 1):\nunexpected \"x\"\nexpecting \"ucinewgame\", \"uci\", white space, \"debug\", "
         "\"isready\", \"stop\", \"setoption\", \"position\", \"go\" or \"quit\""},
        {"debug x", "error (line 1, column 7):\nunexpected \"x\"\nexpecting space or \"o\""},
        {"debug", "error (line 1, column 6):\nunexpected end of input\nexpecting white space or \"o\""},
        {"debug o n", "error (line 1, column 8):\nunexpected \" \"\nexpecting \"n\" or \"ff\""},
        {"debug of", "error (line 1, column 8):\nunexpected end of input\nexpecting \"ff\""},
        {"setoption", "error (line 1, column 10):\nunexpected end of input\nexpecting white space or \"name\""},
        {"setoption nam", "error (line 1, column 11):\nunexpected end of input\nexpecting \"name\""},
        {"position xyz",
         "error (line 1, column 10):\nunexpected \"x\"\nexpecting space, white space, \"startpos\" or \"fen\""},
        {"position",
         "error (line 1, column 9):\nunexpected end of input\nexpecting white space, \"startpos\" or \"fen\""},
        {"position fen", "error (line 1, column 13):\nunexpected end of input\nexpecting white space"},
        // FEN failures lie where the failing field began; separators expect
        // "space", counters "digit", the character-set fields nothing.
        {"position fen 8/8/8/8x w - - 0 1", "error (line 1, column 21):\nunexpected \"x\"\nexpecting space"},
        {"position fen 8/8 W - - 0 1", "error (line 1, column 18):\nunexpected \"W\""},
        {"position fen 8/8  W - - 0 1", "error (line 1, column 19):\nunexpected \"W\""},
        {"position fen 8/8 w - -   ", "error (line 1, column 26):\nunexpected end of input\nexpecting digit"},
        {"position fen 8/8 w - e9 0 1", "error (line 1, column 23):\nunexpected \"9\"\nexpecting space"},
        {"position fen 8/8 w - - - 1", "error (line 1, column 24):\nunexpected \"-\"\nexpecting digit"},
        {"position fen 8/8 w - - 0", "error (line 1, column 25):\nunexpected end of input\nexpecting digit or space"},
        {"position fen 9/8 w - - 0 1", "error (line 1, column 14):\nunexpected \"9\"\nexpecting space"},
        {"position fen\t8/8 w - - 0 x", "error (line 1, column 29):\nunexpected \"x\"\nexpecting digit"},
        // A line break inside the text moves to the next line.
        {"position\nxyz",
         "error (line 2, column 1):\nunexpected \"x\"\nexpecting space, white space, \"startpos\" or \"fen\""},
        // Malformed UTF-8 is an error at its first bad byte.
        {"uci\xFF", "error (line 1, column 4):\nunexpected byte 0xFF\nexpecting UTF-8 text"},
        {"go \xC3\xA9\xED\xA0\x80", "error (line 1, column 5):\nunexpected byte 0xED\nexpecting UTF-8 text"},
    });
    // Lines that are no command at all, at the first column.
    for (const char* line : {"Quit", "qui", "ponderhit", "IsReady", "is ready", "Position startpos", "position FEN x",
                             "SETOPTION name x", "Setoption name x", "debug ON"}) {
        const UciParse r = parseUciLine(line);
        // ASSERT is needed because std::get in the next step would throw if the line had been read
        // as a command.
        ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << line;
        const SourcePos p = std::get<ParseError>(r).pos;
        EXPECT_EQ(p.line, 1) << line;
        // The bound leaves room for lines whose command name is read before the failure: in
        // "position FEN x" the word "FEN" starts at column 10.
        EXPECT_LE(p.column, 10) << line;
    }
}

// Only the absence of exceptions and a non-empty display text are checked for the random lines, as
// their right results are not known beforehand.
TEST(UciLine, ArbitraryBytesAndLongLinesNeverThrow) {
    // Words of the grammar mixed with arbitrary bytes, so that parses get deep.
    const std::vector<std::string> words = {
        "position", "startpos", "fen", "moves", "go",   "searchmoves", "wtime", "setoption", "name",
        "value",    "debug",    "o",   "ff",    "e2e4", "e7e8q",       "8/8",   " ",         "\t",
        "\xC2\xA0", "\n",       "w",   "-",     "0",    "1",           "KQkq",  "uci"};
    // The seed is fixed and the standard defines this generator's output, so each run tests the
    // same 3000 lines and a failure can be repeated.
    std::mt19937 rng(17);
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // Gives 0 to 11 parts, so empty lines occur too.
        const int parts = static_cast<int>(rng() % 12);
        for (int k = 0; k < parts; ++k) {
            // About a third of the parts are single arbitrary bytes, which can include zero bytes
            // and broken UTF-8; the rest are whole words that carry the parser further into the
            // grammar.
            if (rng() % 3 == 0)
                line += static_cast<char>(rng() % 256);
            else
                line += words[rng() % words.size()];
        }
        // The display functions run inside the check as well, so that an exception while showing
        // odd text is caught too. The same line then goes through the console and move readers,
        // whose results are not looked at.
        EXPECT_NO_THROW({
            const UciParse r = parseUciLine(line);
            const std::string text = std::holds_alternative<UciCommand>(r) ? showCommand(std::get<UciCommand>(r))
                                                                           : showParseError(std::get<ParseError>(r));
            EXPECT_FALSE(text.empty());
            readConsoleCommand(line);
            parseMoveText(line);
        }) << line;
    }

    // A line of about 500,000 characters. A parser that nested one call for each move could run
    // out of stack here.
    std::string moves = "position startpos moves";
    for (int i = 0; i < 100000; ++i) moves += " e2e4";
    const UciParse r = parseUciLine(moves);
    ASSERT_TRUE(std::holds_alternative<UciCommand>(r));
    // The exact count shows that no move is lost or cut off on a long line.
    EXPECT_EQ(std::get<Position>(std::get<UciCommand>(r)).moves.size(), 100000u);

    // A line of 1,048,576 blanks holds no command, so the error must lie just past the last one,
    // at column 1,048,577.
    const UciParse blanks = parseUciLine(std::string(1 << 20, ' '));
    ASSERT_TRUE(std::holds_alternative<ParseError>(blanks));
    EXPECT_EQ(std::get<ParseError>(blanks).pos.column, (1 << 20) + 1);
}

// Moves are read without a board, so "e2e2" is accepted, and castling "e1g1" is an ordinary king
// move. Text after the move is ignored here, whereas it makes a position's moves clause fail.
TEST(UciMoveText, WordsFromCharactersAlone) {
    // Expected numbers follow from the squares: e2 is 12 and e4 is 28, so e2e4 is 12 * 64 + 28 =
    // 796. A promotion adds 0x2000 for n, 0x6000 for b, 0xA000 for r and 0xE000 for q, so e7e8q is
    // 0xD3C + 0xE000 = 0xED3C. A capital "Q" is no promotion letter and leaves the plain 3388,
    // while the "b" in "e2e4b2b4" is taken as one.
    struct Case {
        const char* text;
        Move word;
    } cases[] = {
        {"a1h8", 63},      {"h8a1", 4032},    {"e2e4", 796},   {"e7e8q", 0xED3C},          {"e7e8n", 0x2D3C},
        {"e7e8r", 0xAD3C}, {"e7e8b", 0x6D3C}, {"e7e8Q", 3388}, {"e2e4b2b4", 796 | 0x6000}, {"e2e2", 12 * 64 + 12},
        {"e1g1", 262},     {"e2e4 x", 796},
    };
    for (const Case& c : cases) {
        const MoveParse r = parseMoveText(c.text);
        ASSERT_TRUE(std::holds_alternative<Move>(r)) << c.text;
        EXPECT_EQ(std::get<Move>(r), c.word) << c.text;
    }
    // These errors carry no list of expected items, and point at the first character that does not
    // fit, or just past the end if the text is too short.
    struct Failure {
        const char* text;
        int64_t column;
        const char* shown;
    } failures[] = {
        {"i2i4", 1, "(line 1, column 1):\nunexpected \"i\""},
        {"e9e4", 2, "(line 1, column 2):\nunexpected \"9\""},
        {"E2E4", 1, "(line 1, column 1):\nunexpected \"E\""},
        {"e2", 3, "(line 1, column 3):\nunexpected end of input"},
        {"", 1, "(line 1, column 1):\nunexpected end of input"},
    };
    for (const Failure& f : failures) {
        const MoveParse r = parseMoveText(f.text);
        ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << f.text;
        EXPECT_EQ(showParseError(std::get<ParseError>(r)), f.shown) << f.text;
    }
}

// Commands without an argument look at the first letter alone, so "mxyz" equals "m" and "exit"
// equals "e". Those that take a move or a FEN read on after the letter.
TEST(UciConsole, FirstLetterDecides) {
    // The index is the position of the alternative within ConsoleCommand, so reordering its
    // alternatives or inserting one means updating these numbers.
    struct Case {
        std::string text;
        size_t index;
    } cases[] = {{"m", 2},    {"mxyz", 2}, {"exit", 6}, {"quit", 3}, {"help", 8}, {"up", 5},
                 {"init", 1}, {"x", 9},    {"v", 7},    {"e", 6},    {"h", 8}};
    for (const Case& c : cases) {
        const ConsoleParse r = readConsoleCommand(c.text);
        ASSERT_TRUE(std::holds_alternative<ConsoleCommand>(r)) << c.text;
        EXPECT_EQ(std::get<ConsoleCommand>(r).index(), c.index) << c.text;
    }
    // The move must follow the "d" directly; the failures below show that a blank between them is
    // an error at column 2.
    const auto down = readConsoleCommand("de2e4");
    ASSERT_TRUE(std::holds_alternative<ConsoleCommand>(down));
    EXPECT_EQ(std::get<Down>(std::get<ConsoleCommand>(down)).move, 796u);
    // White space after the "f" may be missing or repeated, and text after the sixth field is
    // ignored. The fen read is the same in all three.
    for (const std::string& text : {"f " + startFen, "f" + startFen, "f\t\t" + startFen + " junk"}) {
        const ConsoleParse r = readConsoleCommand(text);
        ASSERT_TRUE(std::holds_alternative<ConsoleCommand>(r)) << text;
        EXPECT_EQ(std::get<Fen>(std::get<ConsoleCommand>(r)).fen, startKept);
    }

    // "fen " plus a FEN fails at its second letter: after "f" the reader wants white space or the
    // board at once, and "e" is neither.
    struct Failure {
        std::string text;
        const char* shown;
    } failures[] = {
        {"",
         "(line 1, column 1):\nunexpected end of input\nexpecting \"f\", \"i\", \"m\", \"q\", \"d\", \"u\", \"h\", "
         "\"x\", \"e\" or \"v\""},
        {"F",
         "(line 1, column 1):\nunexpected \"F\"\nexpecting \"f\", \"i\", \"m\", \"q\", \"d\", \"u\", \"h\", "
         "\"x\", \"e\" or \"v\""},
        {"d e2e4", "(line 1, column 2):\nunexpected \" \""},
        {"dz", "(line 1, column 2):\nunexpected \"z\""},
        {"fen " + startFen, "(line 1, column 2):\nunexpected \"e\"\nexpecting white space"},
        {"f  x", "(line 1, column 4):\nunexpected \"x\"\nexpecting space"},
    };
    for (const Failure& f : failures) {
        const ConsoleParse r = readConsoleCommand(f.text);
        ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << f.text;
        EXPECT_EQ(showParseError(std::get<ParseError>(r)), f.shown) << f.text;
    }
}

// Builds values directly, without the parser, so display is tested for values no line produces,
// such as Ponderhit, whose name parseUciLine rejects.
TEST(UciDisplay, ValuesAndPrecedence) {
    EXPECT_EQ(showGoOptions({}), "[]");
    EXPECT_EQ(showGoOptions({Time{White, 60000}, Time{Black, 58000}, MovesToGo{40}}),
              "[Time White 60000,Time Black 58000,MovesToGo 40]");
    // Negative numbers get parentheses after a constructor name, and moves are turned back from
    // numbers to text: 0xED3C shows as e7e8q.
    EXPECT_EQ(showGoOptions({Time{White, -1}, SearchMoves{{796, 0xED3C}}, Mate{-3}}),
              "[Time White (-1),SearchMoves [e2e4,e7e8q],Mate (-3)]");
    EXPECT_EQ(showCommand(Position{StartPos{}, {}}), "Position StartPos []");
    // A position with an argument is put in parentheses, while the bare StartPos above is not. The
    // move 3388 has no promotion bits and shows as e7e8.
    EXPECT_EQ(showCommand(Position{Pos{"8/8 w"}, {796, 3388}}), R"(Position (Pos "8/8 w") [e2e4,e7e8])");
    EXPECT_EQ(showCommand(Debug{false}), "Debug False");
    // The second pair of braces is the list of skipped texts. It does not appear in the display:
    // "go foo" shows as "Go []" although it records an error.
    EXPECT_EQ(showCommand(Go{{Ponder{}, Infinite{}}, {}}), "Go [Ponder,Infinite]");
    EXPECT_EQ(showCommand(Go{}), "Go []");
    EXPECT_EQ(showCommand(SetOption{NameValue{"a\"b\\c", "x\ty\x01"}}),
              R"(SetOption (NameValue "a\"b\\c" "x\ty\u0001"))");
    EXPECT_EQ(showCommand(SetOption{Name{""}}), R"(SetOption (Name ""))");
    EXPECT_EQ(showCommand(Ponderhit{}), "Ponderhit");
    std::string nested;
    // Precedence 11 asks for the text as it must look when it is itself an argument, hence the
    // parentheses that a Depth in an option list does not get.
    renderPrec(nested, GoOption{Depth{5}}, 11);
    EXPECT_EQ(nested, "(Depth 5)");
}

// A query returns the first option that matches both kind and colour, and nullopt if there is
// none.
TEST(UciGoQueries, FirstMatchingOptionAndEquality) {
    const std::vector<GoOption> none;
    EXPECT_EQ(findTime(White, none), std::nullopt);
    EXPECT_EQ(findTInc(Black, none), std::nullopt);
    EXPECT_EQ(findMovesToGo(none), std::nullopt);

    EXPECT_EQ(findTime(White, {Time{Black, 5000}}), std::nullopt);
    EXPECT_EQ(findTime(Black, {Time{Black, 5000}}), 5000);
    // With two times for White the earlier one, 1000, wins; the Depth before it is passed over.
    EXPECT_EQ(findTime(White, {Depth{8}, Time{White, 1000}, Time{White, 2000}}), 1000);
    EXPECT_EQ(findTime(White, {TInc{White, 50}}), std::nullopt);
    EXPECT_EQ(findTInc(White, {Time{White, 7}, TInc{Black, 9}, TInc{White, 50}}), 50);
    // A time of zero is a value that was given and must stay distinct from nullopt. Negative times
    // also come back unchanged.
    EXPECT_EQ(findTime(White, {Time{White, 0}}), 0);
    EXPECT_EQ(findTime(White, {Time{White, -5}}), -5);
    EXPECT_EQ(findMovesToGo({Depth{3}, MovesToGo{40}, MovesToGo{20}}), 40);

    EXPECT_EQ(GoOption(Time{White, 5}), GoOption(Time{White, 5}));
    EXPECT_NE(GoOption(Time{White, 5}), GoOption(Time{Black, 5}));
    // Both sides are wrapped in GoOption because Time and TInc are different types. Equal colour
    // and number are not enough; the kind of option must agree too.
    EXPECT_NE(GoOption(Time{White, 5}), GoOption(TInc{White, 5}));
    EXPECT_NE(GoOption(Depth{5}), GoOption(Mate{5}));
    EXPECT_NE(GoOption(Ponder{}), GoOption(Infinite{}));
    // The same two moves in another order make a different option.
    EXPECT_NE(GoOption(SearchMoves{{796, 795}}), GoOption(SearchMoves{{795, 796}}));
    EXPECT_EQ(GoOption(SearchMoves{}), GoOption(SearchMoves{}));

    // Searching with std::find relies on the equality tested above, which must also work for
    // options that carry no data.
    const auto hasPonder = [](const std::vector<GoOption>& o) {
        return std::find(o.begin(), o.end(), GoOption(Ponder{})) != o.end();
    };
    EXPECT_TRUE(hasPonder({Infinite{}, Ponder{}}));
    EXPECT_FALSE(hasPonder({Infinite{}, Depth{3}}));
}

}  // namespace
}  // namespace zandrel::uci
