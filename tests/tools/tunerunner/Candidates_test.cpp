#include "tools/tunerunner/Candidates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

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
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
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
    const auto named = nameCandidates("e1", 2, {{1.0}, {2.0}, {}});
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0], (PlayerParams{"e1-2-1.txt", {1.0}}));
    EXPECT_EQ(named[2], (PlayerParams{"e1-2-3.txt", {}}));
    EXPECT_TRUE(nameCandidates("e1", 2, {}).empty());
}

TEST(TunerCandidates, CreationTimeInEnglishAndTheLocalZone) {
    ZoneGuard zone("CET-1");
    // 2013-03-02 13:05:09 UTC.
    EXPECT_EQ(creationTimeText(1362229509), "Sat Mar  2 14:05:09 CET 2013");
    EXPECT_EQ(creationTimeText(1362229509 + 10 * 86400), "Tue Mar 12 14:05:09 CET 2013");
}

TEST(TunerCandidates, FileText) {
    std::vector<double> values = tuningDefaults();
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
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    std::vector<double> longer(25, 1.0e7);
    const std::string l = candidateFileText("x", longer, "T");
    EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 21);
    EXPECT_NE(l.find("passPawn7 = 1.0e7\n"), std::string::npos);
}

TEST(TunerCandidates, WriteReplacesFilesAndNamesTheOneThatFails) {
    ZoneGuard zone("UTC0");
    EvolveDir dir;
    writeTextFile("Current/abc-1-2.txt", std::string(5000, 'x'));
    writeTextFile("Current/other.txt", "kept");
    const std::time_t before = std::time(nullptr);
    writeCandidates(nameCandidates("abc", 1, {tuningDefaults(), {-15.0}}));
    const std::time_t after = std::time(nullptr);

    const std::string first = fileText("Current/abc-1-1.txt");
    const std::string second = fileText("Current/abc-1-2.txt");
    const std::string head = "-- Candidate abc-1-1.txt created on ";
    ASSERT_TRUE(first.starts_with(head));
    const std::string stamp = first.substr(head.size(), first.find('\n') - head.size());
    EXPECT_TRUE(stamp == creationTimeText(before) || stamp == creationTimeText(after)) << stamp;
    EXPECT_NE(stamp.find(" UTC "), std::string::npos) << stamp;
    EXPECT_EQ(first, candidateFileText("abc-1-1.txt", tuningDefaults(), stamp));
    // The same clock reading for every file of one call.
    EXPECT_EQ(second, "-- Candidate abc-1-2.txt created on " + stamp + "\nmaterialDiff = -15.0\n");
    EXPECT_EQ(fileText("Current/other.txt"), "kept");

    std::filesystem::create_directory("Current/abc-2-2.txt");
    const std::string message = failureOf([] { writeCandidates(nameCandidates("abc", 2, {{1.0}, {2.0}, {3.0}})); });
    EXPECT_NE(message.find("\"Current/abc-2-2.txt\""), std::string::npos) << message;
    // Files before the failure stay; none after it is written.
    EXPECT_TRUE(std::filesystem::exists("Current/abc-2-1.txt"));
    EXPECT_FALSE(std::filesystem::exists("Current/abc-2-3.txt"));
}
