#include "tools/samplewriter/SampleWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Eval/Eval.h"
#include "Moves/Board.h"
#include "support/FenText.h"
#include "support/NodeFixture.h"
#include "support/OutsideProgram.h"
#include "support/ReferenceMoves.h"
#include "support/SlowMoves.h"
#include "support/ToolRun.h"

namespace zandrel::samplewriter {
namespace {

using testing::ScratchDir;

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* pinnedFen = "4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1";

// The features of a FEN's position for its side to move, read afresh.
FeatList featuresOf(const std::string& fen) {
    MyPos p = posFromFen(fen);
    completePos(p);
    FeatList f;
    posEval(p, colorToMove(p), defaultEvalState(tuningParamTable), f);
    return f;
}

// The line as it should read, built through the node layer and FEN texts:
// the root's features, then those of every quiet move the node layer takes,
// each position written out as FEN and read back.
std::string expectedLine(const std::string& fen) {
    testing::NodeFixture f(fen);
    std::string line = "(" + showFeatures(featuresOf(fen)) + ",[";
    const MoveLists lists = f.node.genMoves(0, 0, false);
    bool first = true;
    for (Move m : lists.second) {
        if (f.node.doMove(m, false) == Illegal) continue;
        line += (first ? "" : ",") + showFeatures(featuresOf(testing::toFen(f.pos())));
        first = false;
        f.node.undoMove();
    }
    return line + "])\n";
}

// Number of successor vectors of a line.
size_t successorCount(const std::string& line) { return std::count(line.begin(), line.end(), '[') - 2; }

TEST(SampleWriter, LinesOfSinglePositions) {
    std::ostringstream console;
    SampleRun run(console);

    const std::string start = run.sampleLine(startFen);
    EXPECT_EQ(start.substr(0, 43), "([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],");
    EXPECT_EQ(successorCount(start), 20u);
    EXPECT_EQ(start, expectedLine(startFen));
    EXPECT_EQ(run.sampleLine(startFen), start);  // positions are independent

    // Black to move: the root seen from Black, the successors from White.
    const std::string black = "r3k2r/ppp2ppp/2n5/3q4/8/2N5/PPP2PPP/R1B1K2R b KQkq - 0 1";
    EXPECT_EQ(run.sampleLine(black), expectedLine(black));
    const std::string rootText = run.sampleLine(black).substr(1, showFeatures(featuresOf(black)).size());
    EXPECT_EQ(rootText, showFeatures(featuresOf(black)));

    // In check: no successors at all.
    EXPECT_EQ(run.sampleLine("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"), "([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],[])\n");

    // A knight pinned to its king: its six moves are refused and leave no
    // vector; the four king moves remain.
    EXPECT_EQ(successorCount(run.sampleLine(pinnedFen)), 4u);
    EXPECT_EQ(run.sampleLine(pinnedFen), expectedLine(pinnedFen));

    // Negative features are written plainly.
    const std::string negative = run.sampleLine("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    EXPECT_EQ(negative.find('('), 0u);
    EXPECT_EQ(negative.find("(-"), std::string::npos);
    EXPECT_NE(negative.find(",-"), std::string::npos);
    EXPECT_EQ(console.str(), "");
}

TEST(SampleWriter, RefusedTexts) {
    std::ostringstream console;
    SampleRun run(console);
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "8/8/8/8/8/8/8/8 w - - 0 1",        // no kings
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",   // two white kings
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",  // Black, not to move, in check
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",   // pawn on the last rank
    };
    for (const char* fen : bad) {
        try {
            run.sampleLine(fen);
            ADD_FAILURE() << "accepted: " << fen;
        } catch (const RunError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("invalid FEN", 0), 0u) << e.what();
        }
    }
    // Four fields are read with half-move counter 0.
    EXPECT_EQ(run.sampleLine("4k3/8/8/8/8/8/8/4K2R w K -"), run.sampleLine("4k3/8/8/8/8/8/8/4K2R w K - 0 1"));
}

#ifdef ZANDREL_SAMPLEWRITER_PROGRAM
constexpr const char* program = ZANDREL_SAMPLEWRITER_PROGRAM;

TEST(SampleWriterProgram, WritesOneLinePerFenAndEchoesTheLines) {
    ScratchDir dir;
    // CR LF line ends: the echo keeps the CR, and the FEN reads the same.
    dir.write("in.txt", std::string(startFen) + "\r\n" + pinnedFen + "\n" + startFen);
    ASSERT_EQ(dir.run(program, "in.txt extra words"), 0) << dir.read("stderr.txt");
    std::ostringstream console;
    SampleRun run(console);
    const std::string startLine = run.sampleLine(startFen);
    EXPECT_EQ(dir.read("theVectors.txt"), startLine + run.sampleLine(pinnedFen) + startLine);
    EXPECT_EQ(dir.read("stdout.txt"),
              "Fen: " + std::string(startFen) + "\r\nFen: " + pinnedFen + "\nFen: " + startFen + "\n");
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

TEST(SampleWriterProgram, FailuresKeepWhatWasWritten) {
    ScratchDir dir;
    const std::string old = "earlier content\n";

    // Empty input: an empty output and no console output.
    dir.write("empty.txt", "");
    EXPECT_EQ(dir.run(program, "empty.txt"), 0);
    EXPECT_EQ(dir.read("theVectors.txt"), "");
    EXPECT_EQ(dir.read("stdout.txt"), "");

    // No argument, a missing file, a directory: status 1, the output file
    // untouched, and the reason on standard error.
    ASSERT_EQ(::mkdir(dir.file("adir").c_str(), 0755), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"", "usage: samplewriter"},
        {"missing.txt", "cannot open missing.txt: No such file or directory"},
        {"adir", "cannot read adir: Is a directory"},
    };
    for (const auto& [args, says] : cases) {
        dir.write("theVectors.txt", old);
        EXPECT_EQ(dir.run(program, args), 1) << args;
        EXPECT_EQ(dir.read("theVectors.txt"), old) << args;
        EXPECT_EQ(dir.read("stdout.txt"), "") << args;
        EXPECT_NE(dir.read("stderr.txt").find(says), std::string::npos) << dir.read("stderr.txt");
    }

    // A bad line stops the run after its echo; the lines before it stay.
    dir.write("bad.txt", std::string(startFen) + "\n\n" + startFen + "\n");
    EXPECT_EQ(dir.run(program, "bad.txt"), 1);
    std::ostringstream console;
    EXPECT_EQ(dir.read("theVectors.txt"), SampleRun(console).sampleLine(startFen));
    EXPECT_EQ(dir.read("stdout.txt"), "Fen: " + std::string(startFen) + "\nFen: \n");
    EXPECT_NE(dir.read("stderr.txt").find("bad.txt:2: invalid FEN"), std::string::npos) << dir.read("stderr.txt");
}
#endif

// Each line's successors are the position's legal quiet non-promotion moves
// and castlings, as another engine lists them.
TEST(SampleWriter, SuccessorsMatchAnotherEnginesQuietMoves) {
    ZANDREL_OUTSIDE_PROGRAM(stockfish, "stockfish");
    std::vector<std::string> fens;
    testing::forRandomGamePositions(7, 400, [&](const MyPos& p) { fens.push_back(testing::toFen(p)); });
    const auto reference = testing::referenceRootMoves(stockfish, fens);
    ASSERT_EQ(reference.size(), fens.size());
    std::ostringstream console;
    SampleRun run(console);
    size_t total = 0;
    for (size_t i = 0; i < fens.size(); ++i) {
        MyPos p = posFromFen(fens[i]);
        completePos(p);
        size_t quiet = 0;
        // In check the line has no successors: evasions are not sampled.
        for (const std::string& m : p.check ? std::set<std::string>{} : reference[i])
            quiet += m.size() == 4 && !((p.occup >> ((m[2] - 'a') + 8 * (m[3] - '1'))) & 1);
        EXPECT_EQ(successorCount(run.sampleLine(fens[i])), quiet) << fens[i];
        total += quiet;
    }
    EXPECT_GT(total, 10 * fens.size());
}

}  // namespace
}  // namespace zandrel::samplewriter
