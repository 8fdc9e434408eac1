// Dropping a pairing's games from a generation's PGN file written in layouts
// other than the match runner's own: each record that is not the pairing's
// stays byte for byte, and a file that is not PGN records stays as it is.
#include "tools/tunerunner/PgnGames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/TempDir.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::fileText;
using zandrel::testing::TempDir;

namespace {

const std::string a = "e1-1-7.txt", b = "e1-1-3.txt", c = "e1-1-1.txt";

// A record as the match runner writes it.
std::string game(const std::string& white, const std::string& black, const std::string& result = "1-0") {
    return "[Event \"e1-1\"]\n[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Result \"" + result +
           "\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# {White mates} " + result + "\n\n";
}

std::string crlf(const std::string& text) {
    std::string out;
    for (const char ch : text) (ch == '\n' ? out += "\r\n" : out += ch);
    return out;
}

// A generation's PGN file.
struct PgnFile {
    TempDir dir;
    const std::string path = dir / "e1-1.pgn";

    PgnWarnings told;

    // Writes the text and drops the games of a and b from it; what went to
    // standard error.
    std::string dropPairing(const std::string& text) {
        writeTextFile(path, text);
        std::ostringstream err;
        dropPairingGames(path, a, b, told, err);
        return err.str();
    }
};

}  // namespace

TEST(TunerPgnGames, DropsThePairingsGamesAndKeepsEveryOtherRecordByteForByte) {
    // Another pair's record with a comment that holds a blank line.
    const std::string blankInComment = "[White \"" + c + "\"]\n[Black \"" + a +
                                       "\"]\n\n1. e4 {a\n\nb} e5 {c\n\n\n} 0-1\n\n";
    // Records set one after another, without blank lines, whose results also
    // stand in tag values, comments and escape lines, where they end nothing.
    const std::string tight1 = "[White \"" + c + "\"][Black \"" + b + "\"]\n[Result \"1-0\"]\n1. d4 {1-0} d5 ; 0-1\n" +
                               "%1/2-1/2 *\n2. c4 (2. Nf3 Nf6) $1 dxc4!? 1/2-1/2\n";
    const std::string tight2 = "[White \"" + b + "\"]\n[Black \"" + c + "\"]\n[Result \"*\"]\n1. Nf3 *\n";
    const std::string pairTight = "[White \"" + a + "\"]\n[Black \"" + b +
                                  "\"]\n[Result \"0-1\"]\n1. f3 e5 2. g4 Qh4# 0-1\n";
    const std::string oneLineEnd = game(c, b).substr(0, game(c, b).size() - 1);
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"CRLF line ends", crlf(game(c, a) + game(a, b) + game(b, c) + game(b, a, "0-1")),
         crlf(game(c, a) + game(b, c))},
        {"a comment that holds a blank line", game(a, b) + blankInComment + game(b, a) + game(a, c),
         blankInComment + game(a, c)},
        {"the last record, another pair's, with one line end after its result", game(a, b) + oneLineEnd, oneLineEnd},
        {"no blank line between tags and moves",
         "[White \"" + c + "\"]\n[Black \"" + a + "\"]\n1. e4 e5 1-0\n\n[White \"" + a + "\"]\n[Black \"" + b +
             "\"]\n1. e4 e5 0-1\n\n[White \"" + b + "\"]\n[Black \"" + a + "\"]\n1. d4 *\n\n[White \"" + a +
             "\"]\n[Black \"" + c + "\"]\n1. d4 1/2-1/2\n\n",
         "[White \"" + c + "\"]\n[Black \"" + a + "\"]\n1. e4 e5 1-0\n\n[White \"" + a + "\"]\n[Black \"" + c +
             "\"]\n1. d4 1/2-1/2\n\n"},
        {"results inside tag values, comments and escape lines", tight1 + pairTight + tight2, tight1 + tight2},
        {"a CRLF record cut short at the end", crlf(game(b, c) + game(a, b)) + "[Event \"e1-1\"]\r\n[White \"e1-1-",
         crlf(game(b, c))},
        {"an escape line after a byte-order mark", "\xEF\xBB\xBF%1-0\n" + game(a, b) + game(c, a),
         "\xEF\xBB\xBF%1-0\n" + game(c, a)},
        {"a draw cut inside its result", game(c, b) + "[White \"" + b + "\"]\n[Black \"" + c + "\"]\n\n1. e4 1/2-",
         game(c, b)},
    };
    PgnFile pgn;
    for (const auto& t : cases) {
        EXPECT_EQ(pgn.dropPairing(t.before), "") << t.what;
        EXPECT_EQ(fileText(pgn.path), t.after) << t.what;
    }
}

TEST(TunerPgnGames, TextThatIsNotPgnRecordsIsLeftAsItStands) {
    const struct {
        const char* what;
        std::string text;
        const char* problem;
    } cases[] = {
        {"a game without its result before the next tags",
         "[White \"" + c + "\"]\n[Black \"" + a + "\"]\n\n1. e4 e5\n\n" + game(a, b),
         "line 6: a tag before the result of the game on line 1"},
        {"notes before the first game", "Games of the first generation.\n\n" + game(a, b),
         "line 1: a game that does not begin with its tags"},
        {"a tag value cut by a line end", game(c, a) + "[White \"" + a + "\n\"]\n\n1. e4 0-1\n\n" + game(b, a),
         "line 8: a tag value that runs past its line"},
        {"a character that has no place in a game", game(a, b) + game(c, a) + "[White \"x\"]\n\n1. e4 \"e5\" 0-1\n",
         "line 17: the character '\"' has no place in a game"},
    };
    PgnFile pgn;
    for (const auto& t : cases) {
        const std::string warning = pgn.dropPairing(t.text);
        EXPECT_EQ(fileText(pgn.path), t.text) << t.what;
        EXPECT_NE(warning.find("warning: \"" + pgn.path + "\" cannot be read as PGN games (" + t.problem),
                  std::string::npos)
            << t.what << ": " << warning;
    }
    EXPECT_FALSE(std::filesystem::exists(pgn.path + ".new"));
}
