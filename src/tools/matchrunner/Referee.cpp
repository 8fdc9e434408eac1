/*
 * Holds the rules of chess for the match: it reads and writes positions, finds legal moves, plays
 * them and tells when a game has ended. boardFromFen refuses positions that would break what the
 * other functions take for granted, such as one king on each side. legalMoves takes the candidates
 * of addPseudo, plays each on a copy with afterMove and drops those that leave the king attacked;
 * move parsing, notation and verdicts build on that list. A board holds each piece in three places
 * (square, colour and kind), which putPiece and removePiece keep in step. RefGame stores a board
 * and a repetition key for each position reached.
 */
#include "tools/matchrunner/Referee.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Moves/Moves.h"

namespace zandrel::match {

namespace {

// The index of a letter is its Piece value: boardFromFen casts the index found here straight to
// Piece, so the order must follow the enum.
constexpr std::string_view pieceLetters = "pnbrqk";

int8_t code(Color c, Piece p) { return static_cast<int8_t>(c * 8 + p); }

// The square must be empty. Bits are only added here, so an old piece would stay behind in its
// bitboards.
void putPiece(RefBoard& b, Square s, Color c, Piece p) {
    b.squares[s] = code(c, p);
    b.byColor[c] |= squareBit(s);
    b.byPiece[p] |= squareBit(s);
}

void removePiece(RefBoard& b, Square s) {
    // An empty square is left alone, so afterMove can clear the target without asking whether the
    // move captures.
    if (b.squares[s] == noPiece) return;
    b.byColor[colorAt(b, s)] &= ~squareBit(s);
    b.byPiece[pieceAt(b, s)] &= ~squareBit(s);
    b.squares[s] = noPiece;
}

Bitboard occupied(const RefBoard& b) { return b.byColor[White] | b.byColor[Black]; }

Square kingSquare(const RefBoard& b, Color c) {
    const Bitboard k = b.byColor[c] & b.byPiece[King];
    return k ? __builtin_ctzll(k) : -1;
}

// Rights that survive a move touching square s.
constexpr std::array<uint8_t, 64> castleKeep = [] {
    // afterMove combines the entries of the from and the to square, so a rook captured at home
    // loses its right just like one that moves away. A rook going from h1 to h8 drops the short
    // right of both sides.
    std::array<uint8_t, 64> t{};
    t.fill(15);
    t[0] = 15 & ~castlingRightWhiteLong;
    t[7] = 15 & ~castlingRightWhiteShort;
    t[4] = 15 & ~(castlingRightWhiteShort | castlingRightWhiteLong);
    t[56] = 15 & ~castlingRightBlackLong;
    t[63] = 15 & ~castlingRightBlackShort;
    t[60] = 15 & ~(castlingRightBlackShort | castlingRightBlackLong);
    return t;
}();

struct CastleRule {
    uint8_t right;
    Square king, kingTo, rook, rookTo;
    Bitboard empty;   // squares between king and rook
    Bitboard passed;  // squares the king stands on or crosses
};
// For White short, 0x60 is f1 and g1, and 0x70 adds e1. White long needs b1, c1 and d1 empty
// (0x0E) but c1, d1 and e1 free of attack (0x1C), so an attack on b1 does not matter. Black's
// masks are the same, seven ranks up.
constexpr std::array<CastleRule, 4> castleRules = {{
    {castlingRightWhiteShort, 4, 6, 7, 5, 0x60ULL, 0x70ULL},
    {castlingRightWhiteLong, 4, 2, 0, 3, 0x0EULL, 0x1CULL},
    {castlingRightBlackShort, 60, 62, 63, 61, 0x60ULL << 56, 0x70ULL << 56},
    {castlingRightBlackLong, 60, 58, 56, 59, 0x0EULL << 56, 0x1CULL << 56},
}};

// The moves follow how the pieces move but may leave the mover's own king attacked; legalMoves
// sorts those out.
void addPseudo(const RefBoard& b, RefMoveList& out) {
    const Color us = b.side;
    const Color them = otherColor(us);
    const Bitboard own = b.byColor[us];
    const Bitboard occ = occupied(b);
    const Bitboard enemy = b.byColor[them];
    // Pawn as the promotion piece stands for no promotion, here and wherever a RefMove is read.
    auto add = [&out](Square f, Square t, Piece promo = Pawn) { out.items[out.size++] = {f, t, promo}; };
    auto addPawn = [&](Square f, Square t) {
        if (onLastRank(t)) {
            for (Piece p : {Queen, Rook, Bishop, Knight}) add(f, t, p);
        } else {
            add(f, t);
        }
    };

    Bitboard pieces = own;
    while (pieces) {
        const Square s = popLsb(pieces);
        const Piece p = pieceAt(b, s);
        if (p == Pawn) {
            for (Bitboard t = pawnPushTargets(s, us, occ); t;) addPawn(s, popLsb(t));
            Bitboard caps = pawnAttacksAt(us, s) & enemy;
            while (caps) addPawn(s, popLsb(caps));
            // The en-passant target is an empty square, so it is not among the enemy squares in
            // caps and needs its own test.
            if (b.epTarget >= 0 && (pawnAttacksAt(us, s) & squareBit(b.epTarget))) add(s, b.epTarget);
            continue;
        }
        for (Bitboard t = pieceAttacks(s, p, occ) & ~own; t;) add(s, popLsb(t));
    }
    for (const CastleRule& r : castleRules) {
        if (!(b.castling & r.right) || colorAt(b, r.king) != us) continue;
        if (occ & r.empty) continue;
        bool safe = true;
        // The king's own square is in passed, which forbids castling out of check. It also catches
        // a rook whose line to the squares beyond the king is hidden by the king itself.
        for (Bitboard sq = r.passed; sq && safe;) safe = !squareAttacked(b, popLsb(sq), them);
        if (safe) add(r.king, r.kingTo);
    }
}

bool isCastle(const RefBoard& b, const RefMove& m) {
    return pieceAt(b, m.from) == King && std::abs(m.to - m.from) == 2;
}

// The en-passant target only when a legal capture onto it exists.
bool epCapturable(const RefBoard& b) {
    if (b.epTarget < 0) return false;
    // Works backwards: the squares that an enemy pawn on the target would attack are those from
    // which a pawn of the side to move can take it.
    Bitboard pawns = pawnAttacksAt(otherColor(b.side), b.epTarget) & b.byColor[b.side] & b.byPiece[Pawn];
    while (pawns) {
        const RefMove m{popLsb(pawns), b.epTarget, Pawn};
        RefBoard after = afterMove(b, m);
        // The capture takes two pawns off the same rank at once, so it can open a line to the king
        // that neither pawn blocked alone. Playing it out finds this case.
        if (!squareAttacked(after, kingSquare(after, b.side), otherColor(b.side))) return true;
    }
    return false;
}

}  // namespace

std::string squareName(Square s) { return {static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)}; }

RefBoard startBoard() { return *boardFromFen(startFen); }

std::optional<RefBoard> boardFromFen(std::string_view fen, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<RefBoard> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::istringstream in{std::string(fen)};
    std::string placement, side, castling = "-", ep = "-";
    int64_t half = 0, full = 1;
    if (!(in >> placement >> side)) return fail("FEN needs at least a placement and a side to move");
    in >> castling >> ep;
    // Missing castling and en-passant fields keep their "-". Missing or unreadable counters become
    // 0 and 1; when half cannot be read the stream stays failed, so full falls back to 1 as well.
    if (!in.eof()) {
        if (!(in >> half)) half = 0;
        if (!(in >> full)) full = 1;
    }

    RefBoard b;
    b.squares.fill(noPiece);
    int32_t rank = 7, file = 0;
    for (char ch : placement) {
        if (ch == '/') {
            // A slash needs a complete rank before it, and one after the first rank would start a
            // ninth.
            if (file != 8 || rank == 0) return fail("FEN rank of wrong length");
            --rank;
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8) return fail("FEN rank of wrong length");
        } else {
            const size_t p = pieceLetters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            if (p == std::string_view::npos) return fail(std::string("FEN has an unknown piece letter '") + ch + "'");
            if (file >= 8) return fail("FEN rank of wrong length");
            putPiece(b, rank * 8 + file, std::isupper(static_cast<unsigned char>(ch)) ? White : Black,
                     static_cast<Piece>(p));
            ++file;
        }
    }
    if (rank != 0 || file != 8) return fail("FEN placement does not have eight ranks of eight squares");
    for (Color c : {White, Black}) {
        // kingSquare returns the lowest king it finds, or -1 for none, so the check tests need
        // exactly one.
        if (std::popcount(b.byColor[c] & b.byPiece[King]) != 1) return fail("FEN needs one king of each colour");
    }
    if (b.byPiece[Pawn] & lastRanks) return fail("FEN has a pawn on the first or last rank");

    if (side == "w") {
        b.side = White;
    } else if (side == "b") {
        b.side = Black;
    } else {
        return fail("FEN side to move must be w or b");
    }
    if (castling != "-") {
        for (char ch : castling) {
            const size_t p = std::string_view("KQkq").find(ch);
            if (p == std::string_view::npos) return fail("FEN castling field holds '" + std::string(1, ch) + "'");
            // The place in "KQkq" gives the bit: K is 1, Q 2, k 4 and q 8, so "Kq" makes 9. The
            // castlingRight constants must use the same bits.
            b.castling |= static_cast<uint8_t>(1u << p);
        }
    }
    for (const CastleRule& r : castleRules) {
        const Color c = r.king < 8 ? White : Black;
        // addPseudo and afterMove rely on the right alone and never look for the rook, so both
        // pieces must be in place from the start.
        if ((b.castling & r.right) && (b.squares[r.king] != code(c, King) || b.squares[r.rook] != code(c, Rook))) {
            return fail("FEN castling right without king and rook on their squares");
        }
    }
    if (ep != "-") {
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6')) {
            return fail("FEN en-passant square '" + ep + "' is not on the third or sixth rank");
        }
        const Square t = (ep[1] - '1') * 8 + (ep[0] - 'a');
        // With White to move and "e6", t is 44 and the black pawn must stand on 36, which is e5.
        const Square pawn = b.side == White ? t - 8 : t + 8;
        if ((t / 8 == 5) != (b.side == White) || b.squares[pawn] != code(otherColor(b.side), Pawn)) {
            return fail("FEN en-passant square '" + ep + "' has no pawn that just moved past it");
        }
        b.epTarget = t;
    }
    // The range is checked while the values are still 64 bits wide, so the casts below cannot cut
    // them.
    if (half < 0 || half > 10000 || full < 1 || full > 100000) return fail("FEN move counters out of range");
    b.halfMoves = static_cast<int32_t>(half);
    b.fullMove = static_cast<int32_t>(full);
    // In such a position the side to move could capture the king, and the board after it would
    // have none. The test needs all pieces and the side to be set, so it comes last.
    if (squareAttacked(b, kingSquare(b, otherColor(b.side)), b.side)) {
        return fail("FEN side not to move is in check");
    }
    return b;
}

std::string fenOf(const RefBoard& b) {
    std::string out;
    for (int32_t rank = 7; rank >= 0; --rank) {
        int32_t gap = 0;
        for (int32_t file = 0; file < 8; ++file) {
            const Square s = rank * 8 + file;
            if (b.squares[s] == noPiece) {
                ++gap;
                continue;
            }
            if (gap) out += static_cast<char>('0' + gap);
            gap = 0;
            const char ch = pieceLetters[pieceAt(b, s)];
            out += colorAt(b, s) == White ? static_cast<char>(std::toupper(ch)) : ch;
        }
        if (gap) out += static_cast<char>('0' + gap);
        if (rank) out += '/';
    }
    out += b.side == White ? " w " : " b ";
    std::string cas;
    if (b.castling & castlingRightWhiteShort) cas += 'K';
    if (b.castling & castlingRightWhiteLong) cas += 'Q';
    if (b.castling & castlingRightBlackShort) cas += 'k';
    if (b.castling & castlingRightBlackLong) cas += 'q';
    out += cas.empty() ? "-" : cas;
    out += ' ';
    // afterMove sets the target after every double step, so it is written even when no pawn can
    // capture there; positionKey is stricter.
    out += b.epTarget >= 0 ? squareName(b.epTarget) : "-";
    out += ' ' + std::to_string(b.halfMoves) + ' ' + std::to_string(b.fullMove);
    return out;
}

// Looks outward from s: if a knight on s would hit a knight of the attacker, that knight attacks
// s, and so on for each kind. Pawns hit in one direction only, hence the opposite colour in their
// lookup.
bool squareAttacked(const RefBoard& b, Square s, Color by) {
    const Bitboard them = b.byColor[by];
    const Bitboard occ = occupied(b);
    if (pawnAttacksAt(otherColor(by), s) & them & b.byPiece[Pawn]) return true;
    if (knightAttacksAt(s) & them & b.byPiece[Knight]) return true;
    if (kingAttacksAt(s) & them & b.byPiece[King]) return true;
    if (bishopAttacks(occ, s) & them & (b.byPiece[Bishop] | b.byPiece[Queen])) return true;
    return (rookAttacks(occ, s) & them & (b.byPiece[Rook] | b.byPiece[Queen])) != 0;
}

bool inCheck(const RefBoard& b) { return squareAttacked(b, kingSquare(b, b.side), otherColor(b.side)); }

// Plays the move on a copy, so the position before it can still be read from b at every step. The
// move is not checked here; apart from leaving the king attacked, it must be one the position
// allows.
RefBoard afterMove(const RefBoard& b, const RefMove& m) {
    RefBoard n = b;
    const Color us = b.side;
    const Piece moving = pieceAt(b, m.from);
    const bool capture = b.squares[m.to] != noPiece;
    n.epTarget = -1;
    // The captured pawn stands behind the target, not on it: a white pawn arriving on e6 (44)
    // removes the one on e5 (36).
    if (moving == Pawn && m.to == b.epTarget) removePiece(n, us == White ? m.to - 8 : m.to + 8);
    // An ordinary king step changes the square number by 1, 7, 8 or 9, so a difference of 2 can
    // only be castling.
    if (moving == King && std::abs(m.to - m.from) == 2) {
        for (const CastleRule& r : castleRules) {
            if (r.king == m.from && r.kingTo == m.to) {
                removePiece(n, r.rook);
                putPiece(n, r.rookTo, us, Rook);
            }
        }
    }
    removePiece(n, m.to);
    removePiece(n, m.from);
    putPiece(n, m.to, us, m.promo != Pawn ? m.promo : moving);
    // The target is the square passed over: e2 to e4 is 12 to 28, which gives 20, e3.
    if (moving == Pawn && std::abs(m.to - m.from) == 16) n.epTarget = (m.from + m.to) / 2;
    n.castling &= castleKeep[m.from] & castleKeep[m.to];
    n.halfMoves = (moving == Pawn || capture) ? 0 : b.halfMoves + 1;
    if (us == Black) ++n.fullMove;
    n.side = otherColor(us);
    return n;
}

RefMoveList legalMoves(const RefBoard& b) {
    RefMoveList pseudo;
    addPseudo(b, pseudo);
    RefMoveList out;
    for (const RefMove& m : pseudo) {
        const RefBoard n = afterMove(b, m);
        // After the move n.side is the opponent, so this asks whether the mover's king could be
        // taken.
        if (!squareAttacked(n, kingSquare(n, b.side), n.side)) out.items[out.size++] = m;
    }
    return out;
}

std::string uciText(const RefMove& m) {
    std::string s = squareName(m.from) + squareName(m.to);
    if (m.promo != Pawn) s += pieceLetters[m.promo];
    return s;
}

std::optional<RefMove> moveFromUci(const RefBoard& b, std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return std::nullopt;
    auto sq = [&](size_t i) -> Square {
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return -1;
        return (text[i + 1] - '1') * 8 + (text[i] - 'a');
    };
    const Square from = sq(0), to = sq(2);
    if (from < 0 || to < 0) return std::nullopt;
    Piece promo = Pawn;
    if (text.size() == 5) {
        const size_t p = std::string_view("nbrq").find(
            static_cast<char>(std::tolower(static_cast<unsigned char>(text[4]))));
        if (p == std::string_view::npos) return std::nullopt;
        // The pawn is missing from "nbrq", so the index is one short of the Piece value: q is
        // found at 3 and becomes 4.
        promo = static_cast<Piece>(p + 1);
    }
    const RefMove want{from, to, promo};
    // Searching the legal moves also rejects well-formed text that cannot be played. Castling has
    // to come as the king's move, such as e1g1.
    for (const RefMove& m : legalMoves(b)) {
        if (m == want) return m;
    }
    return std::nullopt;
}

std::string sanText(const RefBoard& b, const RefMove& m) {
    std::string s;
    const Piece p = pieceAt(b, m.from);
    if (isCastle(b, m)) {
        s = m.to > m.from ? "O-O" : "O-O-O";
    } else {
        const bool capture = b.squares[m.to] != noPiece || (p == Pawn && m.to == b.epTarget);
        if (p == Pawn) {
            if (capture) s += static_cast<char>('a' + m.from % 8);
        } else {
            s += static_cast<char>(std::toupper(pieceLetters[p]));
            bool clash = false, sameFile = false, sameRank = false;
            for (const RefMove& o : legalMoves(b)) {
                // Only legal moves count, so a pinned piece causes no clash. Knights on b1 and f3
                // that both reach d2 give Nbd2, and rooks on a1 and a5 that both reach a3 give
                // R1a3. With queens on e4, h4 and h1 all reaching e1, the one on h4 shares a rank
                // with one and a file with another, so it is written Qh4e1.
                if (o.to != m.to || o.from == m.from || pieceAt(b, o.from) != p) continue;
                clash = true;
                sameFile |= o.from % 8 == m.from % 8;
                sameRank |= o.from / 8 == m.from / 8;
            }
            if (clash) {
                if (!sameFile) {
                    s += static_cast<char>('a' + m.from % 8);
                } else if (!sameRank) {
                    s += static_cast<char>('1' + m.from / 8);
                } else {
                    s += squareName(m.from);
                }
            }
        }
        if (capture) s += 'x';
        s += squareName(m.to);
        if (m.promo != Pawn) {
            s += '=';
            s += static_cast<char>(std::toupper(pieceLetters[m.promo]));
        }
    }
    const RefBoard n = afterMove(b, m);
    // A check with no legal reply is mate.
    if (inCheck(n)) s += legalMoves(n).size == 0 ? '#' : '+';
    return s;
}

uint64_t perft(const RefBoard& b, int32_t depth) {
    if (depth <= 0) return 1;
    const RefMoveList moves = legalMoves(b);
    // At the last level the moves are counted without being played, which saves a board copy for
    // each: the start position at depth 2 plays 20 moves and adds up 20 replies to each, 400.
    if (depth == 1) return static_cast<uint64_t>(moves.size);
    uint64_t n = 0;
    for (const RefMove& m : moves) n += perft(afterMove(b, m), depth - 1);
    return n;
}

bool insufficientMaterial(const RefBoard& b) {
    if (b.byPiece[Pawn] | b.byPiece[Rook] | b.byPiece[Queen]) return false;
    const Bitboard minors = b.byPiece[Knight] | b.byPiece[Bishop];
    if (std::popcount(minors) <= 1) return true;
    // With two or more minor pieces, one knight among them is enough to play on, whichever side
    // owns it.
    if (b.byPiece[Knight]) return false;
    constexpr Bitboard darkSquares = 0xAA55AA55AA55AA55ULL;
    // Bishops that all stand on one colour of square cannot mate, however many there are. Bit 0 of
    // the mask is set because a1 is dark.
    return (b.byPiece[Bishop] & darkSquares) == 0 || (b.byPiece[Bishop] & ~darkSquares) == 0;
}

PositionKey positionKey(const RefBoard& b) {
    // The en-passant square counts only when the capture is legal. Otherwise a position right
    // after a double step would differ from the same position reached later, and a repetition
    // would be missed.
    return {b.squares, b.side, b.castling, epCapturable(b) ? b.epTarget : -1};
}

Verdict timeoutVerdict(const RefBoard& b) {
    const bool white = b.side == White;
    const std::string who = white ? "White" : "Black";
    // The opponent's king alone.
    if (std::popcount(b.byColor[otherColor(b.side)]) == 1)
        return {GameOutcome::Draw, "Draw: " + who + " oversteps the time against a bare king"};
    return {white ? GameOutcome::BlackWins : GameOutcome::WhiteWins, who + " loses on time"};
}

// The start position gets a board and a key too, so both lists stay one entry longer than moves_,
// and it counts for repetition.
RefGame::RefGame(const RefBoard& start) {
    boards_.push_back(start);
    keys_.push_back(positionKey(start));
}

void RefGame::play(const RefMove& m) {
    boards_.push_back(afterMove(board(), m));
    // The key must be taken after the new board is stored, since it describes the position the
    // move leads to.
    keys_.push_back(positionKey(board()));
    moves_.push_back(m);
}

Verdict RefGame::verdict() const {
    const RefBoard& b = board();
    // Mate and stalemate come first, so a mating move that also brings the counter to 100 still
    // wins.
    if (legalMoves(b).size == 0) {
        if (!inCheck(b)) return {GameOutcome::Draw, "Draw by stalemate"};
        return b.side == White ? Verdict{GameOutcome::BlackWins, "Black mates"}
                               : Verdict{GameOutcome::WhiteWins, "White mates"};
    }
    // A repeated position lies an even number of plies back, within the
    // reversible plies since the last capture or pawn move.
    int32_t seen = 1;
    const PositionKey& now = keys_.back();
    const int64_t last = static_cast<int64_t>(keys_.size()) - 1;
    // The counter starts at 1 for the present position. After both sides move a knight out and
    // back twice, last is 8 and the loop visits 6, 4, 2 and 0; 4 and 0 match, which makes three.
    // The test for i >= 0 is needed because a FEN may begin with a counter larger than the number
    // of stored positions.
    for (int64_t i = last - 2; i >= 0 && i >= last - b.halfMoves; i -= 2) {
        if (keys_[i] == now && ++seen == 3) return {GameOutcome::Draw, "Draw by 3-fold repetition"};
    }
    // halfMoves counts the moves of each side singly, so fifty moves by both make 100.
    if (b.halfMoves >= 100) return {GameOutcome::Draw, "Draw by fifty moves rule"};
    if (insufficientMaterial(b)) return {GameOutcome::Draw, "Draw by insufficient mating material"};
    return {};
}

}  // namespace zandrel::match
