/*
 * Holds the built-in table of test positions against the suite file it mirrors, then against facts
 * that don't depend on that file. The helper readSuiteFile() cuts each line into an EpdRow with
 * between(), and the tests pair file row i with table row i, so both must have the same order and
 * length. The last test also needs the file for its coordinate moves, which it looks up among the
 * legal moves of each table position.
 */
#include "tools/suiteprobe/TestPositions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "Moves/PositionCheck.h"
#include "support/NodeFixture.h"

namespace zandrel::suiteprobe {
namespace {

// One line of the suite file: the FEN's first four fields, then bm, id, c0
// (points) and c1 (the expected move in coordinate form).
struct EpdRow {
    // Only the first four FEN fields are in the file, so the move counters have to be added before
    // comparing with the table.
    std::string fen4, bm, id, points, coordMove;
};

// The text between `open` and the next `close` from `at` on, moving `at`
// past it; empty when either is missing.
std::string between(const std::string& line, size_t& at, std::string_view open, std::string_view close) {
    // A failed search leaves `at` at npos, and every later search from there fails too, so one
    // missing field shows up at the end of the line. An empty result alone is no error: for c0 ""
    // the text is empty but `at` still moves on.
    const size_t start = line.find(open, at);
    if (start == std::string::npos) return at = std::string::npos, "";
    const size_t end = line.find(close, start + open.size());
    if (end == std::string::npos) return at = std::string::npos, "";
    at = end + close.size();
    return line.substr(start + open.size(), end - start - open.size());
}

std::vector<EpdRow> readSuiteFile() {
    std::ifstream in(std::string(ZANDREL_TEST_DATA) + "/sts-builtin.epd");
    std::vector<EpdRow> rows;
    for (std::string line; std::getline(in, line);) {
        const size_t bm = line.find(" bm ");
        size_t at = bm;
        // Braced initializers run from left to right, which lets each call continue where the one
        // before stopped. Reordering the fields of EpdRow would break the reading.
        EpdRow row{line.substr(0, bm), between(line, at, " bm ", "; "), between(line, at, "id \"", "\"; "),
                   between(line, at, "c0 \"", "\"; "), between(line, at, "c1 \"", "\";")};
        // A good line is used up exactly, so `at` ends at its length; npos or leftover text is
        // reported. The row is added all the same, and reading goes on to find further bad lines.
        if (bm == std::string::npos || at != line.size()) ADD_FAILURE() << "unreadable line: " << line;
        rows.push_back(row);
    }
    return rows;
}

TEST(TestPositions, TableIsTheSuiteFile) {
    const std::vector<EpdRow> file = readSuiteFile();
    // Stops the test on a missing or short file, since the loop indexes both lists by the same
    // number.
    ASSERT_EQ(file.size(), testPositionCount);
    for (size_t i = 0; i < testPositionCount; ++i) {
        const TestPosition& row = testPositions[i];
        // The table stores full FENs, with the counters 0 and 1 added to the file's four fields.
        EXPECT_EQ(row.fen, file[i].fen4 + " 0 1") << i;
        EXPECT_EQ(row.bestMove, file[i].bm) << i;
        EXPECT_EQ(row.id, file[i].id) << i;
        EXPECT_EQ(row.points, file[i].points) << i;
    }
}

TEST(TestPositions, SuitesInOrderWithTheirCounts) {
    const std::pair<std::string, size_t> suites[] = {
        {"Undermine", 7},
        {"STS(v2.2) Open Files and Diagonals", 7},
        {"STS: Knight Outposts/Repositioning/Centralization", 8},
        {"STS(v4.0) Square Vacancy", 7},
        {"STS(v5.0) Bishop vs Knight", 8},
        {"STS(v6.0) Recapturing", 8},
        {"STS(v7.0) Simplification", 7},
        {"STS(v8.0) AKPC", 8},
        {"STS(v9.0) Advancement of a/b/c pawns", 8},
        {"STS(v10.0) Simplification", 7},
        {"STS(v11.0) King Activity", 7},
        {"STS(v12.0) Center Control", 7},
        {"STS(v13.0) Pawn Play in the Center", 8},
    };
    // Runs on through all suites while n restarts at 1 in each: row 6 is "Undermine.007" and row 7
    // is number .001 of the next suite. The counts add up to 97, so the final check finds rows
    // left over at the end.
    size_t row = 0;
    for (const auto& [name, count] : suites)
        for (size_t n = 1; n <= count; ++n, ++row) {
            ASSERT_LT(row, testPositionCount);
            char number[8];
            std::snprintf(number, sizeof number, ".%03zu", n);
            EXPECT_EQ(testPositions[row].id, name + number);
        }
    EXPECT_EQ(row, testPositionCount);
}

TEST(TestPositions, WholeTableFacts) {
    int white = 0, black = 0;
    std::vector<std::string_view> castling, emptyPoints;
    for (const TestPosition& row : testPositions) {
        EXPECT_TRUE(row.fen.ends_with(" - 0 1")) << row.id;
        // Five blanks separate the six fields of a complete FEN.
        EXPECT_EQ(std::count(row.fen.begin(), row.fen.end(), ' '), 5) << row.id;
        (row.fen.find(" w ") != std::string_view::npos ? white : black) += 1;
        // Black's right to castle short is the only castling right that occurs; all other rows
        // must have a dash there. Both patterns also require that no en passant square is set.
        if (row.fen.find(" k - ") != std::string_view::npos)
            castling.push_back(row.id);
        else
            EXPECT_NE(row.fen.find(" - - 0 1"), std::string_view::npos) << row.id;
        // Where points are given, the list must open with the best move at 10 points.
        if (row.points.empty())
            emptyPoints.push_back(row.id);
        else
            EXPECT_TRUE(row.points.starts_with(std::string(row.bestMove) + "=10")) << row.id;
    }
    EXPECT_EQ(white, 49);
    EXPECT_EQ(black, 48);
    EXPECT_EQ(castling, (std::vector<std::string_view>{"Undermine.007",
                                                       "STS: Knight Outposts/Repositioning/Centralization.007"}));
    // The suite "Center Control" has seven rows, so these seven are the whole suite.
    ASSERT_EQ(emptyPoints.size(), 7u);
    for (std::string_view id : emptyPoints) EXPECT_TRUE(id.starts_with("STS(v12.0) Center Control.")) << id;
    // The one position that stands twice, with different points.
    EXPECT_EQ(testPositions[4].fen, testPositions[64].fen);
    EXPECT_EQ(testPositions[64].bestMove, "c4");
    EXPECT_NE(testPositions[4].points, testPositions[64].points);
    EXPECT_EQ(testPositions[71].bestMove, "Qxd3+");
    EXPECT_EQ(testPositions[37].bestMove, "Ncxd5");
    EXPECT_EQ(testPositions[96].fen, "1r1r2k1/1p3pp1/pNn1b2p/3p1q2/5B2/P7/1P1Q1PP1/2R1R1K1 b - - 0 1");
}

// Every FEN reads and can be played, and every expected move is one of the
// node layer's legal moves there.
TEST(TestPositions, EveryExpectedMoveIsLegal) {
    const std::vector<EpdRow> file = readSuiteFile();
    ASSERT_EQ(file.size(), testPositionCount);
    for (size_t i = 0; i < testPositionCount; ++i) {
        // An empty text means that the position can be played.
        EXPECT_EQ(playabilityError(updatePos(posFromFen(testPositions[i].fen))), "") << testPositions[i].id;
        const std::set<std::string> legal = testing::nodeRootMoves(testPositions[i].fen);
        // The table writes its moves in short notation such as "Qxd3+", so the coordinate form is
        // taken from the same row of the file.
        EXPECT_TRUE(legal.contains(file[i].coordMove)) << testPositions[i].id << ": " << file[i].coordMove;
    }
}

}  // namespace
}  // namespace zandrel::suiteprobe
