/*
 * Tests the parameter file reader from the inside out: single lines and numbers, then whole texts
 * turned into settings and states, then the choice of the file. The text tests work on strings
 * alone, while those of EvalParamFileChoice write real files into a temporary current directory
 * and load them through loadEvalParams. The order of the candidate names and the difference
 * between a candidate and an explicitly named file run through the later tests.
 */
#include "Eval/EvalParamFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Lines and numbers

TEST(EvalParamFile, SkipLines) {
    // A comment needs two minus signs side by side, with nothing but white space before them. A
    // line need not be a valid setting to be kept: "=" alone is not skipped.
    const struct {
        const char* line;
        bool skip;
    } cases[] = {
        {"", true},
        {"  \t\r", true},
        {"-- a comment", true},
        {"   --kingSafe = 7", true},
        {"\xC2\xA0--x", true},  // no-break space before the comment mark
        {"-kingSafe = 7", false},
        {"- - x", false},
        {"kingSafe = 7", false},
        {"=", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSkipLine(c.line), c.skip) << "\"" << c.line << "\"";
}

// Digits are required on both sides of the point and after the exponent mark, a leading plus is
// refused, and case matters in Infinity and NaN. Going out of range is no error: 1e999 gives
// infinity and 1e-999 gives 0. Two exponents are too long for a 64-bit integer, and there the
// digits before them decide: 0 stays 0, 1 becomes infinite.
TEST(EvalParamFile, NumberGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        // clang-format off
        {"7", 7},          {"-3", -3},        {"007", 7},         {"1.5e1", 15},    {"1.5E+1", 15},
        {"150e-1", 15},    {"-1.25e-3", -1.25e-3}, {"12.345678901234567", 12.345678901234567},
        {"5.0e-2", 0.05},  {"Infinity", inf}, {"-Infinity", -inf}, {"1e999", inf},  {"-1e999", -inf},
        {"1e-999", 0},     {"0e999999999999999999999", 0},       {"1e99999999999999999999", inf},
        {"", std::nullopt},      {"-", std::nullopt},      {"+5", std::nullopt},   {".5", std::nullopt},
        {"5.", std::nullopt},    {"1e", std::nullopt},     {"1e+", std::nullopt},  {"0x10", std::nullopt},
        {"inf", std::nullopt},   {"nan", std::nullopt},    {"infinity", std::nullopt}, {"1,5", std::nullopt},
        {"abc", std::nullopt},   {"7=", std::nullopt},     {"1.5.2", std::nullopt}, {"--7", std::nullopt},
        // clang-format on
    };
    // An empty optional equals only another empty one, so the same comparison covers the refused
    // texts.
    for (const auto& c : cases) EXPECT_EQ(parseParamValue(c.text), c.value) << "\"" << c.text << "\"";
    // NaN is unequal to itself and cannot stand in the table; value() throws if the text was
    // refused.
    EXPECT_TRUE(std::isnan(parseParamValue("NaN").value()));
    EXPECT_TRUE(std::isnan(parseParamValue("-NaN").value()));
}

// ---------------------------------------------------------------------------
// File texts: (text, expected kingSafe weight, or the error message).

struct TextCase {
    // Names the case in failure messages.
    const char* what;
    std::string text;
    // Holds no expectation when error is set; the 0 there is a filler.
    double kingSafe;
    // The whole message expected, or null when the text must load.
    const char* error;
};

// The default of kingSafe in the engine table is 4, so a case that expects 4 shows that its lines
// had no effect on it. White space is dropped everywhere, inside names and numbers too, which
// makes "1 2" read as 12. A bad value matters only if it belongs to a known name and is that
// name's last setting: "kingSafe = abc" followed by "kingSafe = 12" loads as 12.
const TextCase textCases[] = {
    {"empty text", "", 4, nullptr},
    {"comments only", "-- header\n--kingSafe = 7\n", 4, nullptr},
    {"plain", "kingSafe=7", 7, nullptr},
    {"spaces and tabs", " \tkingSafe \t= \t7 \t\n", 7, nullptr},
    {"CR LF line ends", "-- c\r\nkingSafe = 7\r\nrookPawn = -3\r\n", 7, nullptr},
    {"space inside the name", "king Safe = 7\n", 7, nullptr},
    {"space inside the number", "kingSafe = 1 2\n", 12, nullptr},
    {"Unicode spaces",
     "king\xE3\x80\x80Safe\xC2\xA0=\xE2\x80\x89"
     "1\xE2\x80\xAF"
     "3\n",
     13, nullptr},
    {"exponent form", "kingSafe = 1.5e1\n", 15, nullptr},
    {"negative value limited", "kingSafe = -3\n", 0, nullptr},
    {"last setting wins", "kingSafe = 3\nkingSafe = 12\n", 12, nullptr},
    {"later valid setting wins", "kingSafe = abc\nkingSafe = 12\n", 12, nullptr},
    {"single minus is a name", "-kingSafe = 7\n", 4, nullptr},
    {"unknown name with a bad value", "kingsafe = abc\n", 4, nullptr},
    {"empty name", "= 7\n", 4, nullptr},
    {"NaN gives the lower limit", "kingSafe = NaN\n", 0, nullptr},
    {"bad value", "kingSafe = abc\n", 0, "invalid value for kingSafe: abc"},
    {"second equals sign", "kingSafe = 7 = 8\n", 0, "invalid value for kingSafe: 7=8"},
    {"hexadecimal", "kingSafe = 0x7\n", 0, "invalid value for kingSafe: 0x7"},
    {"decimal comma", "kingSafe = 7,5\n", 0, "invalid value for kingSafe: 7,5"},
    {"no equals sign", "kingSafe 7\nkingSafe\n", 0, "missing value for kingSafe"},
    {"empty value", "kingSafe =  \n", 0, "missing value for kingSafe"},
};

TEST(EvalParamFile, TextsToStates) {
    for (const TextCase& c : textCases) {
        // Stands outside the try block because parsing must accept every text of the table; the
        // errors are expected from makeEvalParams.
        const std::vector<ParamSetting> settings = parseEvalParams(c.text);
        if (c.error) {
            try {
                makeEvalParams(engineParamTable, settings);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const EvalParamError& e) {
                EXPECT_STREQ(e.what(), c.error) << c.what;
            }
            continue;
        }
        const EvalState es = makeEvalParams(engineParamTable, settings);
        EXPECT_EQ(es.esDParams[FKingSafe], c.kingSafe) << c.what;
    }
    // Every other parameter keeps its default.
    const EvalState es = makeEvalParams(engineParamTable, parseEvalParams("-- c\r\nkingSafe = 7\r\nrookPawn = -3\r\n"));
    // The -3 is kept here, while the same value for kingSafe is raised to 0: the limits belong to
    // the single parameter.
    EXPECT_EQ(es.esIParams[FRookPawn], -3);
    for (int i = 0; i < 20; ++i) {
        // The two parameters set by the text are left out; the others must equal the table's
        // defaults.
        if (i == FKingSafe || i == FRookPawn) continue;
        EXPECT_EQ(es.esDParams[i], engineParamTable[i].defVal) << i;
    }
}

TEST(EvalParamFile, SettingsInLineOrder) {
    // Six lines give four settings: the blank line and the comment leave no entry, while a line
    // without "=" and one without a name each leave theirs.
    const std::vector<ParamSetting> s = parseEvalParams("a = 1\n\n-- c\nb\n= 2\nc = x");
    // Must end the test on a wrong size, since the lines below index the vector.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].name, "a");
    EXPECT_EQ(s[0].value, 1.0);
    EXPECT_EQ(s[1].name, "b");
    EXPECT_FALSE(s[1].value);
    EXPECT_EQ(s[2].name, "");
    EXPECT_EQ(s[2].value, 2.0);
    // The text of an unreadable value is kept beside the empty number.
    EXPECT_EQ(s[3].text, "x");
    EXPECT_FALSE(s[3].value);
}

}  // namespace

// Found by gtest beside the type.
void PrintTo(const UnknownParamLine& u, std::ostream* os) { *os << "line " << u.line << ": " << u.name; }

namespace {

// Only a line of the setting form with a name no parameter has is listed,
// with its number among all the lines, comments and blank lines included.
TEST(EvalParamFile, UnknownNamesOfSettingLines) {
    // Names are compared and listed without their white space: "king Safe" is the known kingSafe,
    // while "king Safe Own" is reported as kingSafeOwn. The value must be a number for a line to
    // count, so "N = 2 + 1" is passed over.
    const struct {
        const char* what;
        const char* text;
        std::vector<UnknownParamLine> unknown;
    } cases[] = {
        {"a typo", "-- c\n\nkingSafe = 3\nkingSafee = 3\n", {{4, "kingSafee"}}},
        {"each typo, the last line without a line end",
         "kingsafe = 1\r\nbishopPair=2\nmobility_Rook = -1.5e1",
         {{1, "kingsafe"}, {3, "mobility_Rook"}}},
        {"white space inside the name", "king Safe Own = 1\nking Safe = 2\n", {{1, "kingSafeOwn"}}},
        {"no number", "kingSafee = abc\nkingSafee =\nkingSafee 3\n", {}},
        {"no name", "= 3\n3 = 3\n-kingSafe = 3\n", {}},
        {"progress lines of a tool", "Step ended, min = Just 1077.9, steps to go: 0\n*** x: = 2\nN = 2 + 1\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unknownParamLines(engineParamTable, c.text), c.unknown) << c.what;
    EXPECT_EQ(unknownParamWarning("my.txt", {7, "kingSafee"}),
              "the parameter file my.txt, line 7: kingSafee is no parameter; the line is ignored");
}

// ---------------------------------------------------------------------------
// Choosing the file, in a fresh temporary directory that is the current
// directory while a test runs.

class EvalParamFileChoice : public zandrel::testing::TempCurrentDir {
protected:
    // Replaces any earlier file of that name. The stream is a temporary, closed at the end of the
    // statement, so the text is complete on disk before a load follows; binary mode keeps line
    // ends as given.
    static void write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static int32_t kingSafe(const EvalParamChoice& c) { return c.state.esIParams.at(FKingSafe); }

    // Without explicit names the candidates are evalParams-0.63-.txt, evalParams-0.63.txt and
    // evalParams.txt, tried in that order.
    EvalParamChoice load(std::vector<std::string> explicitNames = {}) {
        return loadEvalParams(engineParamTable, explicitNames, "0.63", "");
    }
};

TEST_F(EvalParamFileChoice, CandidateNames) {
    const std::string_view both[] = {"", "0.63"};
    // The parts are joined from last to first, each after its own dash, so the empty first part
    // still leaves a dash at the end.
    EXPECT_EQ(evalParamFileName(both), "evalParams-0.63-.txt");
    EXPECT_EQ(evalParamFileName(std::span(both).last(1)), "evalParams-0.63.txt");
    EXPECT_EQ(evalParamFileName({}), "evalParams.txt");
}

TEST_F(EvalParamFileChoice, DefaultsWithoutAnyFile) {
    const EvalParamChoice c = load();
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.state, defaultEvalState(engineParamTable));
}

TEST_F(EvalParamFileChoice, CandidatesInOrderAndOnlyTheFirstIsRead) {
    // A later candidate with a bad value would fail if it were read.
    write("evalParams.txt", "kingSafe = abc\n");
    write("evalParams-0.63.txt", "kingSafe = 6\n");
    EXPECT_EQ(kingSafe(load()), 6);
    // The name stays empty although a candidate was read; only an explicit name is returned.
    EXPECT_EQ(load().name, "");
    write("evalParams-0.63-.txt", "kingSafe = 5\n");
    EXPECT_EQ(kingSafe(load()), 5);
    fs::remove("evalParams-0.63-.txt");
    fs::remove("evalParams-0.63.txt");
    // With the two better candidates gone the bad file is reached at last, which proves that the
    // loads above did not read it.
    EXPECT_THROW(load(), EvalParamError);
}

// A directory with a candidate's name is passed over and the search goes on, unlike a directory
// named explicitly, which the test after next expects to fail.
TEST_F(EvalParamFileChoice, DirectoryCandidateIsAbsent) {
    fs::create_directory("evalParams-0.63-.txt");
    write("evalParams.txt", "kingSafe = 9\n");
    EXPECT_EQ(kingSafe(load()), 9);
}

TEST_F(EvalParamFileChoice, ExplicitNameIsReadAndReturned) {
    write("player-1.txt", "kingSafe = 11\n");
    write("evalParams-0.63-.txt", "kingSafe = 5\n");
    // Only the first explicit name counts: the second has no file behind it and causes no error.
    // The candidate written above is not used either.
    const EvalParamChoice c = load({"player-1.txt", "ignored.txt"});
    EXPECT_EQ(c.name, "player-1.txt");
    EXPECT_EQ(kingSafe(c), 11);
}

TEST_F(EvalParamFileChoice, ExplicitNameMissingOrDirectoryIsAnError) {
    // A readable candidate is present to show that a failing explicit name does not fall back to
    // it.
    write("evalParams.txt", "kingSafe = 9\n");
    fs::create_directory("params");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"missing.txt", "No such file or directory"}, {"params", "Is a directory"}};
    for (const auto& c : cases) {
        try {
            load({c.name});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EvalParamError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("cannot read evaluation parameter file \"") + c.name + "\": " + c.reason);
        }
    }
}

TEST_F(EvalParamFileChoice, InvalidValueNamesFileParameterAndText) {
    // The trailing letter spoils the whole value; it is not read as 1.5 with a rest. The expected
    // message starts with the file's name, which the messages of makeEvalParams alone lack.
    write("bad.txt", "-- tuned\nkingSafe = 1.5f\n");
    try {
        load({"bad.txt"});
        FAIL() << "no error";
    } catch (const EvalParamError& e) {
        EXPECT_STREQ(e.what(), "bad.txt: invalid value for kingSafe: 1.5f");
    }
}

// A present candidate that cannot be read ends the search with its reason:
// the later candidates are not tried. A socket is present but opens for
// nobody, root included (file permissions would not bind root).
TEST_F(EvalParamFileChoice, UnreadableCandidateIsAnError) {
    // The last candidate is readable, so a search that went on past the socket would succeed and
    // be noticed.
    write("evalParams.txt", "kingSafe = 9\n");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The relative name puts the socket in the temporary directory and keeps the path short enough
    // for the small sun_path array.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "evalParams-0.63.txt");
    // Binding is what creates the directory entry that the search will find.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    try {
        load();
        ADD_FAILURE() << "no error";
    } catch (const EvalParamError& e) {
        EXPECT_STREQ(e.what(),
                     "cannot read evaluation parameter file \"evalParams-0.63.txt\": No such device or address");
    }
    ::close(sock);
    // Closing a bound socket leaves its entry behind, so it is removed by hand; the search then
    // reaches evalParams.txt.
    fs::remove("evalParams-0.63.txt");
    EXPECT_EQ(kingSafe(load()), 9);
}

// The warnings name the file read, a candidate as well as an explicit name. A
// file none of whose lines names a parameter says so after its unknown names.
TEST_F(EvalParamFileChoice, WarningsNameTheFileRead) {
    write("evalParams.txt", "kingSafee = 9\n");
    write("mine.txt", "kingSafe = 9\nrookPawns = -3\n");
    // One misspelt line draws two warnings, in this order: the unknown name, then the file's lack
    // of any parameter.
    EXPECT_EQ(load().warnings, (std::vector<std::string>{unknownParamWarning("evalParams.txt", {1, "kingSafee"}),
                                                          noParameterWarning("evalParams.txt")}));
    const EvalParamChoice c = load({"mine.txt"});
    // Here kingSafe is a known name, so only the misspelt second line is reported.
    EXPECT_EQ(c.warnings, std::vector<std::string>{unknownParamWarning("mine.txt", {2, "rookPawns"})});
    EXPECT_EQ(kingSafe(c), 9);
    write("evalParams.txt", "-- none yet\n\n");
    // A file of comments and blank lines has no unknown name to report but still sets nothing, and
    // draws the second warning alone.
    EXPECT_EQ(load().warnings, std::vector<std::string>{noParameterWarning("evalParams.txt")});
}

// A file sets a parameter when one of its lines names one, whatever its value.
TEST(EvalParamFile, SetsAParameterWhenALineNamesOne) {
    // One line with a known name is enough, even beside a misspelt one, and white space inside the
    // name does not hide it.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"\n\n", false},
        {"-- a comment\r\n  -- another\n\t\n", false},
        {"kingSafee = 3\nnote: = 2\n", false},
        {"kingSafe = 3", true},
        {"-- a comment\nking Safe=1 2\n", true},
        {"materialDiff = 8\nkingSafee = 3\n", true},
    };
    for (const auto& [text, sets] : cases) EXPECT_EQ(setsAParameter(engineParamTable, text), sets) << text;
}

TEST_F(EvalParamFileChoice, TuningTableReadsTunerFiles) {
    write("e1-1-3.txt",
          "-- Candidate e1-1-3.txt created on Sat Mar  2 14:05:09 CET 2013\n"
          "materialDiff = 1.0\nbishopPair = 50.0\nkingOpenAdv = -1.25e-3\nmobilityQueen = 5.0e-2\n");
    // Uses the tuning table in place of the engine's, on a file whose first line is a comment and
    // whose values have fractions.
    const EvalParamChoice c = loadEvalParams(tuningParamTable, std::vector<std::string>{"e1-1-3.txt"}, "0.63", "");
    EXPECT_EQ(c.state.esDParams[FKingOpenAdv], -1.25e-3);
    EXPECT_EQ(c.state.esDParams[FMobilityQueen], 0.05);
    // The fraction survives in the real parameters, while the integer form of -0.00125 is 0.
    EXPECT_EQ(c.state.esIParams[FKingOpenAdv], 0);
    // The file does not set kingSafe, so this is the tuning table's own default as an integer: 1,
    // where the engine table has 4.
    EXPECT_EQ(c.state.esIParams[FKingSafe], 1);
}

}  // namespace
}  // namespace zandrel
