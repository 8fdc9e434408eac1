/*
 * Pins the text of the uci reply, of move lists, of the log file name and of collected errors.
 * Times are passed in, so no result depends on the clock.
 */
#include "engine/Replies.h"

#include <gtest/gtest.h>

#include "engine/OutputLog.h"

using namespace zandrel;

TEST(Replies, UciReplyLines) {
    // An empty argument still leaves the blank after the version.
    EXPECT_EQ(uciReplyLines(""), (std::vector<std::string>{"id name Zandrel 0.63 ", "id author Quorvath", "uciok"}));
    EXPECT_EQ(uciReplyLines("players/p 1.txt")[0], "id name Zandrel 0.63 players/p 1.txt");
    // A control character would end or garble the line the GUI reads.
    EXPECT_EQ(uciReplyLines("a\nb\rc\td\x7f")[0], "id name Zandrel 0.63 abcd");
}

TEST(Replies, PvMovesText) {
    // Each move brings its own leading blank, so an empty list adds nothing.
    EXPECT_EQ(pvMovesText({}), "");
    EXPECT_EQ(pvMovesText({makeNormalMove(12, 28)}), " e2e4");
    EXPECT_EQ(pvMovesText({makeNormalMove(12, 28), makePromoMove(Queen, 52, 60)}), " e2e4 e7e8q");
}

TEST(Replies, FileNamesAndErrorLines) {
    EXPECT_EQ(logFileName(1765000000), "zandrel-0.631765000000.log");
    EXPECT_EQ(collectedErrorLine(1765000000, "searchTheTree terminated by exception: x"),
              "1765000000 id name Zandrel 0.63: searchTheTree terminated by exception: x");
}
