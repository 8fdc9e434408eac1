/*
 * Checks how parameter vectors become candidate files under "Current" and how such a file is
 * judged before and after a match. nameCandidates pairs each vector with a numbered file name,
 * candidateFileText renders a header line with the creation time and then one line per parameter,
 * and writeCandidates puts the pairs on disk. requireCandidateFile then compares a file with the
 * player's vector, while requireCandidateFileKept compares it with text held from earlier. The
 * tests that touch the disk create an EvolveDir before they use relative paths such as
 * "Current/abc-1-1.txt".
 */
#include "tools/tunerunner/Candidates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "Eval/TuningParams.h"
#include "FatalText.h"
#include "support/EvolveDir.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::EvolveDir;
using zandrel::testing::failureOf;
using zandrel::testing::fileText;

namespace {

// The time zone of the test process, restored afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        // The value is copied into a string at once, because the setenv below may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        // An empty saved_ stands for "TZ was not set", so a TZ that was set but empty also ends up
        // unset. The closing tzset makes the C library pick up the restored zone.
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        ::tzset();
    }

private:
    std::string saved_;
};

}  // namespace

TEST(TunerCandidates, Names) {
    EXPECT_EQ(candidateFileName("abc", 1, 10), "abc-1-10.txt");
    EXPECT_EQ(candidateFileName("my run", 12, 3), "my run-12-3.txt");
    // Numbers start at 1 and follow the order of the vectors. An empty vector still takes its
    // number and its place, here 3.
    const auto named = nameCandidates("e1", 2, {{1.0}, {2.0}, {}});
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0], (PlayerParams{"e1-2-1.txt", {1.0}}));
    EXPECT_EQ(named[2], (PlayerParams{"e1-2-3.txt", {}}));
    EXPECT_TRUE(nameCandidates("e1", 2, {}).empty());
}

TEST(TunerCandidates, CreationTimeInEnglishAndTheLocalZone) {
    // POSIX zone strings count the offset westwards, so "CET-1" is one hour ahead of UTC and
    // 13:05:09 UTC reads 14:05:09. No summer time rule is given, so the offset holds on every
    // date.
    ZoneGuard zone("CET-1");
    // 2013-03-02 13:05:09 UTC.
    EXPECT_EQ(creationTimeText(1362229509), "Sat Mar  2 14:05:09 CET 2013");
    // Ten days later the day has two digits; the case above shows a one-digit day padded with a
    // space to the same width.
    EXPECT_EQ(creationTimeText(1362229509 + 10 * 86400), "Tue Mar 12 14:05:09 CET 2013");
}

TEST(TunerCandidates, FileText) {
    std::vector<double> values = tuningDefaults();
    // A small value shows the exponent form: 0.05 is written as 5.0e-2, while the defaults around
    // it stay in plain decimals.
    values[1] = 0.05;
    const std::string text = candidateFileText("abc-1-1.txt", values, "Sat Mar  2 14:05:09 CET 2013");
    EXPECT_EQ(text,
              "-- Candidate abc-1-1.txt created on Sat Mar  2 14:05:09 CET 2013\n"
              "materialDiff = 1.0\nbishopPair = 5.0e-2\nredundanceRook = -15.0\nnrCorrection = 1.0\n"
              "rookPawn = -15.0\nkingSafe = 1.0\nkingOpenOwn = -4.0\nkingOpenAdv = 1.0\nkingCenter = -12.0\n"
              "lastLinePenalty = 3.0\nmobilityKnight = 11.0\nmobilityBishop = 8.0\nmobilityRook = 9.0\n"
              "mobilityQueen = 3.0\ncenterAttacs = 9.0\npassPawnBonus = 10.0\npassPawn4 = 55.0\npassPawn5 = 95.0\n"
              "passPawn6 = 162.0\npassPawn7 = 374.0\n");
    // A shorter vector stops its lines early; a longer one at the table's end.
    EXPECT_EQ(candidateFileText("x", {2.5}, "T"), "-- Candidate x created on T\nmaterialDiff = 2.5\n");
    // One header line and twenty parameter lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    // Of these 25 values only the first 20 have a name in the table, so the last line written is
    // passPawn7. The value 1.0e7 also shows the exponent form for large numbers.
    std::vector<double> longer(25, 1.0e7);
    const std::string l = candidateFileText("x", longer, "T");
    EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 21);
    EXPECT_NE(l.find("passPawn7 = 1.0e7\n"), std::string::npos);
}

TEST(TunerCandidates, WriteReplacesFilesAndNamesTheOneThatFails) {
    ZoneGuard zone("UTC0");
    EvolveDir dir;
    // The old text is much longer than the new one, so a write that did not cut the file would
    // leave a tail of x's and fail the exact comparison of the second file below.
    writeTextFile("Current/abc-1-2.txt", std::string(5000, 'x'));
    writeTextFile("Current/other.txt", "kept");
    // The clock may tick while the files are written, so the stamp may match the reading taken
    // before the call or the one after it.
    const std::time_t before = std::time(nullptr);
    writeCandidates(nameCandidates("abc", 1, {tuningDefaults(), {-15.0}}));
    const std::time_t after = std::time(nullptr);

    const std::string first = fileText("Current/abc-1-1.txt");
    const std::string second = fileText("Current/abc-1-2.txt");
    const std::string head = "-- Candidate abc-1-1.txt created on ";
    ASSERT_TRUE(first.starts_with(head));
    // The stamp is whatever stands between the fixed head and the first line feed; it is then used
    // to rebuild both expected files.
    const std::string stamp = first.substr(head.size(), first.find('\n') - head.size());
    EXPECT_TRUE(stamp == creationTimeText(before) || stamp == creationTimeText(after)) << stamp;
    EXPECT_NE(stamp.find(" UTC "), std::string::npos) << stamp;
    EXPECT_EQ(first, candidateFileText("abc-1-1.txt", tuningDefaults(), stamp));
    // The same clock reading for every file of one call.
    EXPECT_EQ(second, "-- Candidate abc-1-2.txt created on " + stamp + "\nmaterialDiff = -15.0\n");
    EXPECT_EQ(fileText("Current/other.txt"), "kept");

    // A directory under the second file's name cannot be replaced by a file, so the call fails
    // midway through its three candidates.
    std::filesystem::create_directory("Current/abc-2-2.txt");
    const std::string message = failureOf([] { writeCandidates(nameCandidates("abc", 2, {{1.0}, {2.0}, {3.0}})); });
    EXPECT_NE(message.find("\"Current/abc-2-2.txt\""), std::string::npos) << message;
    // Files before the failure stay; none after it is written.
    EXPECT_TRUE(std::filesystem::exists("Current/abc-2-1.txt"));
    EXPECT_FALSE(std::filesystem::exists("Current/abc-2-3.txt"));
}

// A file is replaced whole, by a rename: a link to the old file keeps the old
// text, and nothing is left under the temporary name.
TEST(TunerCandidates, WriteReplacesEachFileByARename) {
    EvolveDir dir;
    writeTextFile("Current/abc-1-1.txt", "old text\n");
    // Both names now refer to the same file data. Writing in place would change kept.txt too,
    // whereas a rename only points the name in "Current" at a new file.
    std::filesystem::create_hard_link("Current/abc-1-1.txt", "kept.txt");
    writeCandidates(nameCandidates("abc", 1, {{2.5}}));
    EXPECT_EQ(fileText("kept.txt"), "old text\n");
    EXPECT_TRUE(fileText("Current/abc-1-1.txt").ends_with("\nmaterialDiff = 2.5\n"));
    EXPECT_EQ(EvolveDir::files("Current"), std::vector<std::string>{"abc-1-1.txt"});
}

// Before a match a player's file must hold the parameters the state gives
// the player, under any creation time; a file that is gone, empty, cut short
// or changed is refused with its path and the reason.
TEST(TunerCandidates, AFileThatDoesNotHoldThePlayersParametersIsRefused) {
    EvolveDir dir;
    // Three values give a header and three lines, the last being "redundanceRook = -15.0". Cutting
    // three characters from the end leaves "-15", the same number in other text, and it is still
    // refused.
    const std::vector<double> values = {1.0, 50.0, -15.0};
    const std::string whole = candidateFileText("e1-1-1.txt", values, "Thu Dec 24 10:00:00 UTC 2026");
    const struct {
        const char* what;
        std::optional<std::string> text;  // nothing: no file; "/": a directory
        const char* problem;              // "" when the file is taken
    } cases[] = {
        {"the file as written", whole, ""},
        {"another creation time", candidateFileText("e1-1-1.txt", values, "then"), ""},
        {"no file", std::nullopt, "is missing"},
        {"a directory", "/", "is not a file"},
        {"an empty file", "", "is empty"},
        {"cut inside the header", whole.substr(0, 20), "does not hold the player's parameters"},
        {"cut after the header", whole.substr(0, whole.find('\n') + 1), "does not hold the player's parameters"},
        {"cut inside a line", whole.substr(0, whole.size() - 3), "does not hold the player's parameters"},
        {"without its last line feed", whole.substr(0, whole.size() - 1), "does not hold the player's parameters"},
        {"a value changed", candidateFileText("e1-1-1.txt", {1.0, 50.0, -14.0}, "t"),
         "does not hold the player's parameters"},
        {"another player's file", candidateFileText("e1-1-2.txt", values, "t"),
         "does not hold the player's parameters"},
        {"a line more", whole + "kingSafe = 1.0\n", "does not hold the player's parameters"},
    };
    for (const auto& c : cases) {
        // The previous case may have left a file or a directory here, and remove_all clears either
        // and accepts a path that is absent.
        std::filesystem::remove_all("Current/e1-1-1.txt");
        if (c.text && *c.text == "/")
            std::filesystem::create_directory("Current/e1-1-1.txt");
        else if (c.text)
            writeTextFile("Current/e1-1-1.txt", *c.text);
        // For a file that is taken, the returned text must be what is on disk, including its own
        // header time, and not a fresh rendering of the values.
        std::string got;
        const std::string message = failureOf([&] { got = requireCandidateFile("e1-1-1.txt", values); });
        if (*c.problem == '\0') {
            EXPECT_EQ(message, "") << c.what;
            EXPECT_EQ(got, *c.text) << c.what;
            continue;
        }
        EXPECT_NE(message.find("\"Current/e1-1-1.txt\" of the player e1-1-1.txt " + std::string(c.problem)),
                  std::string::npos)
            << c.what << ": " << message;
        EXPECT_NE(message.find("nothing was played or saved"), std::string::npos) << c.what << ": " << message;
    }
}

// After the match the file must hold what it held before it, to the byte.
TEST(TunerCandidates, AFileGoneOrChangedDuringTheMatchIsRefused) {
    EvolveDir dir;
    // The "written anew" case has the same parameters and differs only in its header time.
    // requireCandidateFile would take such a file, but here it counts as changed.
    const std::string held = candidateFileText("e1-1-1.txt", {1.0}, "t");
    const struct {
        const char* what;
        std::optional<std::string> after;
        const char* problem;
    } cases[] = {
        {"kept", held, ""},
        {"removed", std::nullopt, "was removed (it is missing) during the match"},
        {"emptied", "", "changed during the match"},
        {"written anew", candidateFileText("e1-1-1.txt", {1.0}, "later"), "changed during the match"},
    };
    for (const auto& c : cases) {
        // The cases leave at most a regular file, so a plain remove is enough; it reports no error
        // when the file is already gone.
        std::filesystem::remove("Current/e1-1-1.txt");
        if (c.after) writeTextFile("Current/e1-1-1.txt", *c.after);
        const std::string message = failureOf([&] { requireCandidateFileKept("e1-1-1.txt", held); });
        if (*c.problem == '\0') {
            EXPECT_EQ(message, "") << c.what;
            continue;
        }
        EXPECT_NE(message.find("\"Current/e1-1-1.txt\" of the player e1-1-1.txt " + std::string(c.problem)),
                  std::string::npos)
            << c.what << ": " << message;
        EXPECT_NE(message.find("the match's result was not booked"), std::string::npos) << c.what << ": " << message;
    }
}
