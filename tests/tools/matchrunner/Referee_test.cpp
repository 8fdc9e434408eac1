// The referee's rules: leaf counts against published full-rule counts, move
// texts, notation and the game verdicts.
#include "tools/matchrunner/Referee.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zandrel::match {
namespace {

// Checks the referee with tables of FEN texts and moves, each run by a loop that names the failing
// case. fen turns a text into a board; if the text is refused, it records a non-fatal failure with
// the reason and returns the start board, so the remaining cases still run. The verdict tests
// build on it: afterMoves plays a case's moves and then asks the game for its outcome.
RefBoard fen(const char* text) {
    std::string why;
    const auto b = boardFromFen(text, &why);
    if (!b) ADD_FAILURE() << text << ": " << why;
    return b.value_or(startBoard());
}

// Full-rule counts (en passant and every promotion) from the public list in
// perft.epd; each position to the deepest depth of at most 200 000 leaves.
TEST(RefereePerft, MatchesPublishedCounts) {
    std::ifstream epd(std::string(ZANDREL_TEST_DATA) + "/perft.epd");
    ASSERT_TRUE(epd) << "perft.epd missing";
    std::string line;
    int32_t positions = 0;
    while (std::getline(epd, line)) {
        // The FEN is everything before the first semicolon; a line without one holds no counts and
        // is skipped.
        const size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        const RefBoard b = fen(line.substr(0, semi).c_str());
        std::istringstream rest(line.substr(semi));
        std::string field;
        int32_t depth = 0;
        uint64_t count = 0;
        while (std::getline(rest, field, ';')) {
            int32_t d = 0;
            uint64_t n = 0;
            // Fields read like D4 197281, and the last one within the limit wins, so depths must
            // be listed in rising order. With 20, 400, 8902, 197281 and 4865609 leaves at depths 1
            // to 5, depth 4 is kept. The empty field before the first semicolon matches nothing.
            if (std::sscanf(field.c_str(), " D%d %lu", &d, &n) == 2 && n <= 200000) depth = d, count = n;
        }
        ASSERT_GT(depth, 0) << line;
        EXPECT_EQ(perft(b, depth), count) << line << " depth " << depth;
        ++positions;
    }
    // The exact total keeps a shortened data file from passing with fewer positions tested.
    EXPECT_EQ(positions, 31);
}

TEST(RefereeMoves, UciTextsAreLegalOrRejected) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
    };
    // Malformed texts and illegal moves are refused alike, by returning no value. For castling to
    // c1, the squares e1, d1 and c1 must not be attacked, while b1 only has to be empty, since
    // just the rook crosses it.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5", false},  // the opponent's pawn
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "0000", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "(none)", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4q", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "z9e4", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", false},     // no right
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", false},    // king takes own rook
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1g1", false},  // through an attacked f1
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", "e1c1", false},  // out of check
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", "e1c1", true},   // b1 attacked does not matter
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", false},   // b1 occupied does
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", true},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5d6", false},  // no longer
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", false},  // both pawns leave the rank: king open
        {"8/8/8/1Pp5/8/8/8/K6k w - c6 0 1", "b5c6", true},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8n", true},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8B", true},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8", false},  // a promotion names its piece
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8k", false},
        {"1n5k/P7/8/8/8/8/8/K7 w - - 0 1", "a7b8r", true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h8", true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1e2", true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1d8", false},
    };
    for (const Case& c : cases) {
        const auto m = moveFromUci(fen(c.fen), c.move);
        EXPECT_EQ(m.has_value(), c.legal) << c.fen << " " << c.move;
        // A promotion letter is accepted in either case but written in lower case, so a7a8B must
        // come back as a7a8b.
        std::string lower = c.move;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (m) {
            EXPECT_EQ(uciText(*m), lower);
        }
    }
}

TEST(RefereeMoves, StandardNotation) {
    struct Case {
        const char* fen;
        const char* move;
        const char* san;
    };
    // The file is tried first to tell pieces apart, then the rank, then both. With queens on a4,
    // h4 and h1 all reaching e4, the a4 queen needs only its file; the h1 queen shares its file
    // with h4 and gives its rank; the h4 queen shares a rank with one and a file with the other,
    // so it gives both.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "exf6"},
        {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1"},    // file tells them apart
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a1a2", "R1a2"},    // rank does
        {"6k1/8/8/8/Q6Q/8/8/1K5Q w - - 0 1", "h4e4", "Qh4e4"},  // neither alone
        {"6k1/8/8/8/Q6Q/8/8/1K5Q w - - 0 1", "h1e4", "Q1e4"},
        {"6k1/8/8/8/Q6Q/8/8/1K5Q w - - 0 1", "a4e4", "Qae4"},
        {"6k1/8/8/8/Q3r2Q/8/8/1K5Q w - - 0 1", "h4e4", "Qh4xe4"},
        {"k7/2P5/8/8/8/8/8/K7 w - - 0 1", "c7c8q", "c8=Q+"},
        {"k7/2P5/8/8/8/8/8/K7 w - - 0 1", "c7c8n", "c8=N"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
        // Only legal moves count: the pinned knight needs no disambiguation.
        {"4k3/8/8/8/1b6/8/3N4/4K1N1 w - - 0 1", "g1f3", "Nf3"},
    };
    for (const Case& c : cases) {
        const RefBoard b = fen(c.fen);
        const auto m = moveFromUci(b, c.move);
        // Fatal, because the next line dereferences m.
        ASSERT_TRUE(m) << c.fen << " " << c.move;
        EXPECT_EQ(sanText(b, *m), c.san) << c.fen;
    }
}

TEST(RefereeFen, RoundTripsAndRejectsMalformedTexts) {
    // The whole text must survive, including castling letters, en passant square and both
    // counters; 42 and 77 show that the counters are not reset to 0 and 1.
    for (const char* t :
         {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "8/8/8/8/8/8/8/K6k b - - 42 77"}) {
        EXPECT_EQ(fenOf(fen(t)), t);
    }
    // The rows without a note have, in order: no text, missing fields, no kings, a rank of nine
    // squares, only seven ranks, an unknown piece letter and an unknown side to move. The last row
    // has a pawn on the eighth rank.
    for (const char* t : {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "8/8/8/8/8/8/8/8 w - - 0 1",
                          "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",   // no rook for K
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",  // no pawn passed e3
                          "k7/8/8/8/8/8/8/K6r b - - 0 1",                               // side not to move in check
                          "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"}) {
        std::string why;
        EXPECT_FALSE(boardFromFen(t, &why)) << t;
        // A refusal must also give its reason, which fen puts into its failure message.
        EXPECT_FALSE(why.empty()) << t;
    }
}

// Plays on its own copy of the game and asks for the verdict once, after the last move, so a
// case's expected ending must hold in its final position. An illegal move records a failure and
// returns a default Verdict.
Verdict afterMoves(RefGame g, std::initializer_list<const char*> moves) {
    for (const char* t : moves) {
        const auto m = moveFromUci(g.board(), t);
        if (!m) {
            ADD_FAILURE() << "illegal " << t;
            return {};
        }
        g.play(*m);
    }
    return g.verdict();
}

TEST(RefereeVerdict, MateStalemateAndDraws) {
    struct Case {
        const char* fen;
        // An initializer_list only points at its elements. They live as long as the cases array
        // below, so a Case must not outlive it.
        std::initializer_list<const char*> moves;
        GameOutcome outcome;
        const char* reason;
    };
    const char* start = startFen.data();
    // Repetition counts the first occurrence too: the knight moves restore the start position
    // after plies 4 and 8, making three. With the king moves the position after ply 4 has lost its
    // castling rights, so it first occurs there and needs plies 8 and 12. In the e2e4 cases the
    // position after ply 1 returns after plies 5 and 9; a black pawn on d4 could take on e3 at ply
    // 1 only, which leaves two equal positions.
    const Case cases[] = {
        {start, {"f2f3", "e7e5", "g2g4", "d8h4"}, GameOutcome::BlackWins, "Black mates"},
        {"k7/8/1Q6/8/8/8/8/K7 w - - 0 1", {"b6b7"}, GameOutcome::Ongoing, ""},
        {"k7/8/8/1Q6/8/8/8/K7 w - - 0 1", {"b5b6"}, GameOutcome::Draw, "Draw by stalemate"},
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", {"h1h8"}, GameOutcome::WhiteWins, "White mates"},
        {start, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}, GameOutcome::Ongoing, ""},
        {start,
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
         GameOutcome::Draw,
         "Draw by 3-fold repetition"},
        // Lost castling rights make the start position a different one.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1", "f8e8"},
         GameOutcome::Ongoing,
         ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8", "f1e1", "f8e8"},
         GameOutcome::Draw,
         "Draw by 3-fold repetition"},
        // An en-passant target that no pawn can take does not make a new
        // position; one that a pawn can take does.
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1",
         {"e2e4", "e8d8", "g1f3", "d8e8", "f3g1", "e8d8", "g1f3", "d8e8", "f3g1"},
         GameOutcome::Draw,
         "Draw by 3-fold repetition"},
        {"4k3/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1",
         {"e2e4", "e8d8", "g1f3", "d8e8", "f3g1", "e8d8", "g1f3", "d8e8", "f3g1"},
         GameOutcome::Ongoing,
         ""},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"}, GameOutcome::Draw, "Draw by fifty moves rule"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2"}, GameOutcome::Ongoing, ""},
        {"4k3/8/8/8/8/8/p7/R3K3 w - - 99 80", {"a1a2"}, GameOutcome::Ongoing, ""},  // a capture resets
        // Mate on the hundredth reversible ply is mate.
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", {"a1a8"}, GameOutcome::WhiteWins, "White mates"},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", {"e8d8", "a1a8"}, GameOutcome::Ongoing, ""},
        {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", {"e1f1", "a2b2"}, GameOutcome::Ongoing, ""},
        {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1",
         {"e1f1", "a2e2", "f1e2"},
         GameOutcome::Draw,
         "Draw by insufficient mating material"},
    };
    for (const Case& c : cases) {
        // Each case gets a new game, so repetitions count from its FEN, and so does the half-move
        // counter: 99 plus one quiet rook move is 100 and a draw, 98 plus one is not.
        const Verdict v = afterMoves(RefGame(fen(c.fen)), c.moves);
        EXPECT_EQ(v.outcome, c.outcome) << c.fen;
        EXPECT_EQ(v.reason, c.reason) << c.fen;
    }
}

TEST(RefereeVerdict, InsufficientMaterial) {
    struct Case {
        const char* fen;
        bool dead;
    };
    // The question is whether mate is possible at all, not whether it can be forced. Two knights
    // cannot force mate against a bare king, yet a mating position exists, so that row is false.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},   // bishops on dark squares both
        {"3kb3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},  // opposite colours
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", false},
        {"4kn2/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(insufficientMaterial(fen(c.fen)), c.dead) << c.fen;
}

// The side to move oversteps its time: it loses, unless its opponent has
// only its king and so can never mate.
TEST(RefereeVerdict, AFlagAgainstABareKingIsADraw) {
    struct Case {
        const char* fen;
        GameOutcome outcome;
        const char* reason;
    };
    // The first two rows share one placement and differ only in the side to move: White has a bare
    // king, so Black's flag is a draw, while White's flag loses to the rook and pawn.
    const Case cases[] = {
        {"8/8/8/1k6/2p1K3/8/8/3r4 b - - 0 1", GameOutcome::Draw, "Draw: Black oversteps the time against a bare king"},
        {"8/8/8/1k6/2p1K3/8/8/3r4 w - - 0 1", GameOutcome::BlackWins, "White loses on time"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", GameOutcome::Draw, "Draw: White oversteps the time against a bare king"},
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", GameOutcome::WhiteWins, "Black loses on time"},
        // A knight, or a bishop, can mate where the flagging side's own men
        // block its king.
        {"4k3/4p3/8/8/8/8/8/3NK3 b - - 0 1", GameOutcome::WhiteWins, "Black loses on time"},
        {"4k3/8/8/8/8/8/4P3/3bK3 w - - 0 1", GameOutcome::BlackWins, "White loses on time"},
        {startFen.data(), GameOutcome::BlackWins, "White loses on time"},
    };
    for (const Case& c : cases) {
        // The side that overstepped is read from the board's side to move; there is no argument
        // for it.
        const Verdict v = timeoutVerdict(fen(c.fen));
        EXPECT_EQ(v.outcome, c.outcome) << c.fen;
        EXPECT_EQ(v.reason, c.reason) << c.fen;
    }
}

}  // namespace
}  // namespace zandrel::match
