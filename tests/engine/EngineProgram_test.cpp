// The engine program driven as a GUI drives it, in a fresh directory for its
// log file. These transcripts need no search.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/EngineProcess.h"
#include "support/TempDir.h"
#include "tools/tunerunner/Candidates.h"

using namespace zandrel::testing;
namespace fs = std::filesystem;

namespace {

class EngineProgram : public TempCurrentDir {
protected:
    // The log lines of the run without their clock, or empty without a log file.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("zandrel-0.63") || !name.ends_with(".log")) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        }
        return lines;
    }
    bool logHas(const std::string& text) {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
};

}  // namespace

TEST_F(EngineProgram, FixedRepliesAndQuit) {
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM);
    for (const char* line : {"uci", "debug on", "setoption name Hash value 1", "ucinewgame", "", "UCI", "stop",
                             "isready", "isready", "quit"})
        engine.send(line);
    EXPECT_EQ(engine.readRest(5000),
              (std::vector<std::string>{"id name Zandrel 0.63 ", "id author Quorvath", "uciok", "readyok", "readyok"}));
    EXPECT_EQ(engine.waitExit(3000), 0);

    const auto log = logLines();
    ASSERT_GE(log.size(), 22u);
    EXPECT_EQ(log[0], "[Info]: Logger started");
    EXPECT_EQ(log[1], "[Info]: Initial eval parameters:");
    EXPECT_EQ(log[2], "[Info]: materialDiff\t8.0");
    EXPECT_EQ(log[21], "[Info]: passPawn7\t1920.0");
    EXPECT_EQ(std::count(log.begin(), log.end(), "[Impl]: not implemented: ignored"), 2);
    EXPECT_TRUE(logHas("[Impl]: not implemented: doUciNewGame"));
    EXPECT_TRUE(logHas("[Input]: "));  // the empty line
    EXPECT_TRUE(logHas("[Input]: UCI"));
    EXPECT_TRUE(logHas("[Output]: uciok"));
    EXPECT_TRUE(logHas("[Info]: Normal exit"));
}

TEST_F(EngineProgram, EndOfInputEndsTheProgram) {
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM);
    engine.send("isready");
    engine.closeInput();
    EXPECT_EQ(engine.readRest(5000), std::vector<std::string>{"readyok"});
    EXPECT_EQ(engine.waitExit(3000), 0);
    EXPECT_TRUE(logHas("[Error]: Reader error: end of input"));
}

TEST_F(EngineProgram, BadPositionsAreLoggedAndTheEngineGoesOn) {
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM);
    engine.send("position fen 4k3/8/8/8/8/8/8/K3K3 w - - 0 1");
    engine.send("position startpos moves e2e4 e7e5 e1e3");
    engine.send("position fen 4k3/8/8/4PNp1/8/8/8/4K3 w - - 0 1 moves e5g6");
    engine.send("position fen 4k3/8/8/8/8/8/4K3 w - - 0 1");
    engine.send("isready");
    EXPECT_EQ(engine.readLine(5000), "readyok");
    engine.closeInput();
    EXPECT_EQ(engine.waitExit(3000), 0);
    const auto log = logLines();
    std::vector<std::string> errors;
    for (const std::string& l : log)
        if (l.starts_with("[Error]: ") && !l.starts_with("[Error]: Reader error")) errors.push_back(l);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0],
              "[Error]: Wrong fen: 4k3/8/8/8/8/8/8/K3K3 w - - 0 1: White has 2 kings; the position stays as it was");
    EXPECT_EQ(errors[1], "[Error]: Illegal move e1e3 (move 3); the position stays as it was");
    EXPECT_EQ(errors[2], "[Error]: Illegal move e5g6 (move 1); the position stays as it was");
    EXPECT_TRUE(errors[3].starts_with("[Error]: Wrong fen: 4k3/8/8/8/8/8/4K3 w - - 0 1: posFromFen: ")) << errors[3];
}

// The same parameter file: kept as written by the evolution build, limited
// by the engine's own table in the engine.
TEST_F(EngineProgram, EachBuildLoadsTheParameterFileWithItsTable) {
    write("tuned.txt", "bishopPair = 10\nmaterialDiff = 1\n");
    const struct {
        const char* program;
        const char* materialDiff;
        const char* bishopPair;
    } builds[] = {{ZANDREL_ENGINE_PROGRAM, "materialDiff\t8.0", "bishopPair\t100.0"},
                  {ZANDREL_EVO_PROGRAM, "materialDiff\t1.0", "bishopPair\t10.0"}};
    for (const auto& b : builds) {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        EngineProcess engine(b.program, {"tuned.txt"});
        engine.send("uci");
        engine.send("quit");
        EXPECT_EQ(engine.readLine(5000), "id name Zandrel 0.63 tuned.txt") << b.program;
        EXPECT_EQ(engine.waitExit(3000), 0);
        EXPECT_TRUE(logHas(std::string("[Info]: ") + b.materialDiff)) << b.program;
        EXPECT_TRUE(logHas(std::string("[Info]: ") + b.bishopPair)) << b.program;
    }
}

TEST_F(EngineProgram, UnreadableParameterFileEndsStartUp) {
    write("bad.txt", "kingSafe = abc\n");
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM, {"bad.txt"}, "", "stderr.txt");
    EXPECT_EQ(engine.waitExit(5000), 1);
    EXPECT_TRUE(engine.readRest(1000).empty());
    EXPECT_NE(fileText("stderr.txt").find("bad.txt"), std::string::npos);
}

// A parameter file named that is not there (a typo, a file deleted) or is a
// directory: the built-in parameters, and one warning naming it.
TEST_F(EngineProgram, AMissingParameterFileIsSaidAndTheBuiltInOnesPlay) {
    fs::create_directory("params");
    const struct {
        const char* arg;
        const char* warning;
    } cases[] = {
        {"no-such-file.txt",
         "Zandrel: warning: the parameter file no-such-file.txt does not exist; playing with the built-in "
         "parameters\n"},
        {"params",
         "Zandrel: warning: the parameter file params is a directory; playing with the built-in parameters\n"},
    };
    for (const auto& c : cases) {
        EngineProcess engine(ZANDREL_ENGINE_PROGRAM, {c.arg}, "", "stderr.txt");
        engine.send("uci");
        engine.send("quit");
        EXPECT_EQ(engine.readLine(5000), "id name Zandrel 0.63 ") << c.arg;
        EXPECT_EQ(engine.waitExit(5000), 0) << c.arg;
        EXPECT_EQ(fileText("stderr.txt"), c.warning);
        EXPECT_TRUE(logHas("[Info]: materialDiff\t8.0")) << c.arg;  // the built-in value
    }
}

// Started in a folder it cannot write (an engine installed system-wide and
// started in its own folder by a GUI; here a folder that was removed, which
// nobody can write, root included), the engine says so once and plays
// without its log.
TEST(EngineWithoutLog, PlaysInAFolderItCannotWrite) {
    TempDir gone, keep;
    const std::string errFile = keep / "stderr.txt";
    EngineProcess engine("/bin/sh",
                         {"-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\"", "sh", gone.path(), ZANDREL_ENGINE_PROGRAM},
                         "", errFile);
    engine.send("uci");
    engine.send("isready");
    engine.send("position startpos moves e2e4");
    engine.send("go depth 3");
    const auto lines = engine.readUntil("bestmove ", 30000);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ((std::vector<std::string>(lines->begin(), lines->begin() + 4)),
              (std::vector<std::string>{"id name Zandrel 0.63 ", "id author Quorvath", "uciok", "readyok"}));
    engine.send("quit");
    engine.readRest(5000);
    EXPECT_EQ(engine.waitExit(5000), 0);
    EXPECT_FALSE(fs::exists(gone.path()));
    const std::string said = fileText(errFile);
    EXPECT_TRUE(said.starts_with("Zandrel: warning: cannot open the log file zandrel-0.63")) << said;
    EXPECT_TRUE(said.ends_with(".log: No such file or directory; playing without a log\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A log that cannot be written (a full disk; here every name the engine may
// choose in the next minutes links to /dev/full): said once on standard
// error, and standard output carries only the engine's UCI lines.
TEST_F(EngineProgram, ALogThatCannotBeWrittenIsSaidOnceAndTheEnginePlaysOn) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (int64_t s = now - 1; s < now + 600; ++s)
        fs::create_symlink("/dev/full", "zandrel-0.63" + std::to_string(s) + ".log");
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM, {}, "", "stderr.txt");
    for (const char* line : {"uci", "isready", "position startpos moves e2e4", "go depth 3"}) engine.send(line);
    const auto lines = engine.readUntil("bestmove ", 30000);
    ASSERT_TRUE(lines.has_value());
    engine.send("isready");
    engine.send("quit");
    std::vector<std::string> all = *lines;
    for (std::string& l : engine.readRest(5000)) all.push_back(std::move(l));
    EXPECT_EQ(engine.waitExit(5000), 0);

    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ((std::vector<std::string>(all.begin(), all.begin() + 4)),
              (std::vector<std::string>{"id name Zandrel 0.63 ", "id author Quorvath", "uciok", "readyok"}));
    EXPECT_EQ(all.back(), "readyok");
    for (const std::string& l : std::vector<std::string>(all.begin() + 4, all.end() - 1))
        EXPECT_TRUE(l.starts_with("info ") || l.starts_with("bestmove ")) << l;
    const std::string said = fileText("stderr.txt");
    EXPECT_TRUE(said.starts_with("Zandrel: warning: cannot write the log file " + dir_.string() + "/zandrel-0.63"))
        << said;
    EXPECT_TRUE(said.ends_with(".log: No space left on device; playing without a log\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A line of the setting form whose name is no parameter (a typo) is said with
// the file, its line number and the name; the other lines still count. Lines
// of any other form stay silent, so the whole output of weightfit (a fresh
// run, and the text its test pins byte for byte) and a tuner's candidate file
// load as they are. A file that sets no parameter at all is said once.
TEST_F(EngineProgram, AnUnknownParameterNameIsSaidAndTheFilePlays) {
    const std::string weightfitOutput = fileText(std::string(ZANDREL_TEST_DATA) + "/weightfit-two-steps.txt");
    ASSERT_FALSE(weightfitOutput.empty());
    write("weightfit.txt", weightfitOutput);
    write("candidate.txt",
          zandrel::candidateFileText("e1-1-3.txt", std::vector<double>(20, 7.0), "Sat Mar  2 14:05:09 CET 2013"));
    write("typo.txt", "-- tuned by hand\n\nkingSafee = 3\nbishop Pair = 110\nnote: = 2\n");
    struct Case {
        const char* program;
        std::string file;
        std::string logged;  // a value of the file, to show it was read
        std::string warnings;
    };
    std::vector<Case> cases = {
        {ZANDREL_ENGINE_PROGRAM, "typo.txt", "bishopPair\t110.0",
         "Zandrel: warning: the parameter file typo.txt, line 3: kingSafee is no parameter; the line is ignored\n"},
        {ZANDREL_ENGINE_PROGRAM, "weightfit.txt", "bishopPair\t100.0", ""},  // 34.88, limited by the table
        {ZANDREL_EVO_PROGRAM, "weightfit.txt", "kingSafe\t5.2768140787910225", ""},
        {ZANDREL_EVO_PROGRAM, "candidate.txt", "kingSafe\t7.0", ""},
    };
    // A file that sets no parameter plays the built-in values and says so once;
    // one that sets a single parameter says nothing.
    write("empty.txt", "");
    write("comments.txt", "-- tuned by hand\n\n   \r\n-- nothing yet");
    write("unknown.txt", "kingSafee = 3\n");
    write("one.txt", "kingSafe = 7\n");
    const auto setsNone = [](const std::string& file) {
        return "Zandrel: warning: the parameter file " + file +
               " sets no parameter; playing with the built-in parameters\n";
    };
    for (const char* program : {ZANDREL_ENGINE_PROGRAM, ZANDREL_EVO_PROGRAM}) {
        const std::string builtIn = program == std::string(ZANDREL_EVO_PROGRAM) ? "bishopPair\t50.0" : "bishopPair\t320.0";
        cases.push_back({program, "empty.txt", builtIn, setsNone("empty.txt")});
        cases.push_back({program, "comments.txt", builtIn, setsNone("comments.txt")});
        cases.push_back({program, "one.txt", "kingSafe\t7.0", ""});
    }
    cases.push_back({ZANDREL_EVO_PROGRAM, "unknown.txt", "bishopPair\t50.0",
                     "Zandrel: warning: the parameter file unknown.txt, line 1: kingSafee is no parameter; the line is "
                     "ignored\n" + setsNone("unknown.txt")});
    if (*ZANDREL_WEIGHTFIT_PROGRAM) {
        write("theVectors.txt",
              "([0,0,0,0,0,0,0,0,0,-1,-3,0,-1,0,-1,0,0,0,0,0],[[0,0,0,0,0,0,0,0,-3,-1,-3,-1,-2,1,-1,0,0,0,0,0]])\n"
              "([1,0,0,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,0,0],[])\n");
        ASSERT_EQ(zandrel::testing::runProgram(std::string("'") + ZANDREL_WEIGHTFIT_PROGRAM +
                                               "' > weightfit-run.txt 2> /dev/null < /dev/null")
                      .status,
                  0);
        ASSERT_NE(fileText("weightfit-run.txt").find("Optimum is:\nmaterialDiff = 1.0\n"), std::string::npos);
        cases.push_back({ZANDREL_EVO_PROGRAM, "weightfit-run.txt", "materialDiff\t1.0", ""});
    }
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        EngineProcess engine(c.program, {c.file}, "", "stderr.txt");
        engine.send("uci");
        engine.send("quit");
        EXPECT_EQ(engine.readLine(5000), "id name Zandrel 0.63 " + c.file) << c.file;
        EXPECT_EQ(engine.readLine(5000), "id author Quorvath") << c.file;
        EXPECT_EQ(engine.readLine(5000), "uciok") << c.file;
        EXPECT_EQ(engine.readLine(5000), std::nullopt) << c.file;  // nothing more on standard output
        EXPECT_EQ(engine.waitExit(5000), 0) << c.file;
        EXPECT_EQ(fileText("stderr.txt"), c.warnings) << c.program << " " << c.file;
        EXPECT_TRUE(logHas("[Info]: " + c.logged)) << c.program << " " << c.file;
    }
}
