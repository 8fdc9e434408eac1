/*
 * Checks how evaluation parameters are picked from files and limited by a table, and what a newly
 * built context holds. The file tests write small settings files by bare name, hand the names to
 * chooseEvalParams with a table, and read single values back through param. The last test writes
 * no file and inspects the state that initContext builds.
 */
#include "engine/EngineContext.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "Config/Config.h"
#include "support/TempDir.h"

using namespace zandrel;
namespace fs = std::filesystem;

namespace {

class EngineContextDir : public zandrel::testing::TempCurrentDir {
protected:
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test reads it.
    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
};

double param(const EvalParamChoice& c, EvalFeature f) { return c.state.esDParams.at(f); }

}  // namespace

TEST_F(EngineContextDir, NamedFileOrNothing) {
    write("evalParams-0.63-.txt", "kingSafe = 5\n");
    write("mine.txt", "kingSafe = 11\n");
    // other.txt is never written, and the 11 expected below can only come from mine.txt, since the
    // candidate file holds 5.
    const std::string named[] = {"mine.txt", "other.txt"};
    const EvalParamChoice c = chooseEvalParams(engineParamTable, named);
    EXPECT_EQ(c.name, "mine.txt");
    EXPECT_EQ(param(c, FKingSafe), 11);

    // A missing file or a directory gives the defaults and no name, even
    // with a candidate file present.
    fs::create_directory("adir");
    // The span of length one needs a std::string object to point at, so arg is not a plain
    // literal.
    for (const std::string arg : {"missing.txt", "adir"}) {
        const EvalParamChoice d = chooseEvalParams(engineParamTable, std::span(&arg, 1));
        EXPECT_EQ(d.name, "") << arg;
        EXPECT_EQ(d.state, defaultEvalState(engineParamTable)) << arg;
    }
    // Without an argument the candidates count.
    EXPECT_EQ(param(chooseEvalParams(engineParamTable, {}), FKingSafe), 5);
}

TEST_F(EngineContextDir, EachTableLimitsTheSameFileItsOwnWay) {
    write("tuned.txt", "bishopPair = 10\nmaterialDiff = 1\n");
    const std::string arg[] = {"tuned.txt"};
    const EvalParamChoice engine = chooseEvalParams(engineParamTable, arg);
    // The engine table raises 10 to 100 and 1 to 8; the tuning table below keeps both as written.
    EXPECT_EQ(param(engine, FBishopPair), 100);
    EXPECT_EQ(param(engine, FMaterialDiff), 8);
    const EvalParamChoice tuning = chooseEvalParams(tuningParamTable, arg);
    EXPECT_EQ(param(tuning, FBishopPair), 10);
    EXPECT_EQ(param(tuning, FMaterialDiff), 1);
}

TEST_F(EngineContextDir, UnreadableSettingIsAnError) {
    write("bad.txt", "kingSafe = abc\n");
    const std::string arg[] = {"bad.txt"};
    EXPECT_THROW(chooseEvalParams(engineParamTable, arg), EvalParamError);
}

TEST_F(EngineContextDir, NewContextIsIdleAtTheStartPosition) {
    const EngineContext ec = initContext(defaultGConfig(), {}, engineParamTable);
    const Ctx& ctx = *ec.ctx;
    ASSERT_NE(ctx.logQueue, nullptr);
    EXPECT_EQ(ctx.idText, "");
    EXPECT_EQ(ctx.logLevel, 0);
    const Chg chg = readChg(ctx);
    EXPECT_FALSE(chg.working);
    EXPECT_EQ(chg.compThread, nullptr);
    EXPECT_FALSE(chg.lastBest.has_value());
    EXPECT_EQ(chg.srchStart, 0);
    EXPECT_EQ(chg.toMove, White);
    // ASSERT stops the test here, because back() on an empty stack would be undefined.
    ASSERT_EQ(chg.curState.stack.size(), 1u);
    EXPECT_EQ(chg.curState.stack.back(), startPosition());
    EXPECT_EQ(chg.curState.hash, ec.table.cache());
    EXPECT_EQ(ec.table.entries(), 524288u);
    EXPECT_EQ(chg.curState.mstats, Stats{});
    EXPECT_EQ(*chg.curState.hist, History{});
    EXPECT_EQ(*chg.curState.evalst, defaultEvalState(engineParamTable));
    EXPECT_EQ(colorToMove(startPosition()), White);
}
