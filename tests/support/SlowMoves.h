// A slow, obviously correct move generator and move maker under this
// engine's rules, for checking the real ones and for playing random games:
// queen promotions only, no en-passant captures, and castling only with the
// king and rook on their home squares, the right bits set, the squares
// between them empty and none of them (b1 included on the queen side)
// attacked.
#pragma once

#include <random>
#include <vector>

#include "support/SlowBoard.h"

namespace zandrel::testing {

// Squares attacked by colour c, by the slow rules.
inline Bitboard slowAttackedBy(const MyPos& p, Color c) {
    Bitboard acc = 0;
    for (Bitboard own = ownPieces(p, c); own;) {
        const Square s = popLsb(own);
        acc |= slowAttacks(c, pieceAt(p.basicPos, s), s, p.occup);
    }
    return acc;
}

// The position after a move: the board, the side to move and the castling
// bits (a move from or to a castling square clears its bit). Completed.
inline MyPos slowMakeMove(const MyPos& p, Move m) {
    const Square s = moveSource(m), t = moveTarget(m);
    const Color c = colorAt(p, s);
    const Piece k = moveIsPromo(m) ? movePromoPiece(m) : pieceAt(p.basicPos, s);
    MyPos q = p;
    auto clear = [&](Square x) {
        q.basicPos.bpblack &= ~squareBit(x);
        q.basicPos.bpslide &= ~squareBit(x);
        q.basicPos.bpkkrq &= ~squareBit(x);
        q.basicPos.bpdiag &= ~squareBit(x);
    };
    auto put = [&](Square x, Piece piece) {
        clear(x);
        if (c == Black) q.basicPos.bpblack |= squareBit(x);
        if (pcSlide(piece)) q.basicPos.bpslide |= squareBit(x);
        if (pcKkrq(piece)) q.basicPos.bpkkrq |= squareBit(x);
        if (pcDiag(piece)) q.basicPos.bpdiag |= squareBit(x);
    };
    clear(s);
    put(t, k);
    if (moveIsCastle(m)) {
        const bool kingSide = t > s;
        clear(kingSide ? s + 3 : s - 4);
        put(kingSide ? s + 1 : s - 1, Rook);
    }
    q.basicPos.bpepcas &= ~((squareBit(s) | squareBit(t)) & castleBitsAll);
    q.basicPos.bpepcas ^= blackToMoveBit;
    completePos(q);
    return q;
}

// Pseudo-legal moves of the side to move, as move words (promotions with the
// queen kind, castling with the castling kind).
inline std::vector<Move> slowPseudoMoves(const MyPos& p) {
    std::vector<Move> out;
    const Color c = colorToMove(p);
    const Bitboard own = ownPieces(p, c), opp = ownPieces(p, otherColor(c));
    const Bitboard lastRank = c == White ? rankMasks[7] : rankMasks[0];
    auto add = [&](Square s, Square t) {
        const bool promo = pieceAt(p.basicPos, s) == Pawn && (squareBit(t) & lastRank);
        out.push_back(promo ? makePromoMove(Queen, s, t) : makeNormalMove(s, t));
    };
    for (Bitboard b = own; b;) {
        const Square s = popLsb(b);
        const Piece k = pieceAt(p.basicPos, s);
        if (k == Pawn) {
            const int dir = c == White ? 8 : -8;
            const Square one = s + dir;
            if (one >= 0 && one < 64 && !(p.occup & squareBit(one))) {
                add(s, one);
                const bool startRank = c == White ? s / 8 == 1 : s / 8 == 6;
                if (startRank && !(p.occup & squareBit(one + dir))) add(s, one + dir);
            }
            for (Bitboard caps = slowPawn(c, s) & opp; caps;) add(s, popLsb(caps));
            continue;
        }
        for (Bitboard tg = slowAttacks(c, k, s, p.occup) & ~own; tg;) add(s, popLsb(tg));
    }
    // Castling.
    const Square home = c == White ? 4 : 60;
    const Bitboard rights = p.basicPos.bpepcas;
    const Bitboard oppAttacks = slowAttackedBy(p, otherColor(c));
    const bool kingHome = (own & p.kings & squareBit(home)) && !(oppAttacks & squareBit(home));
    auto rookAt = [&](Square x) { return (own & p.rooks & squareBit(x)) != 0; };
    if (kingHome && (rights & squareBit(home))) {
        const Bitboard kingSide = c == White ? 0x60ULL : 0x6000000000000000ULL;
        const Bitboard queenSide = c == White ? 0x0EULL : 0x0E00000000000000ULL;
        if ((rights & squareBit(home + 3)) && rookAt(home + 3) && !(p.occup & kingSide) && !(oppAttacks & kingSide))
            out.push_back(makeCastleMove(home, home + 2));
        if ((rights & squareBit(home - 4)) && rookAt(home - 4) && !(p.occup & queenSide) && !(oppAttacks & queenSide))
            out.push_back(makeCastleMove(home, home - 2));
    }
    return out;
}

// The moves that do not leave the mover's king attacked.
inline std::vector<Move> slowLegalMoves(const MyPos& p) {
    std::vector<Move> out;
    const Color c = colorToMove(p);
    for (Move m : slowPseudoMoves(p)) {
        const MyPos q = slowMakeMove(p, m);
        if (!(q.kings & ownPieces(q, c) & slowAttackedBy(q, otherColor(c)))) out.push_back(m);
    }
    return out;
}

// Leaf count of the move tree to the depth, with movesOf(position) giving
// the legal moves of a position.
template <typename MovesOf>
int64_t perftWith(const MyPos& p, int depth, MovesOf movesOf) {
    if (depth == 0) return 1;
    int64_t n = 0;
    for (Move m : movesOf(p)) n += perftWith(slowMakeMove(p, m), depth - 1, movesOf);
    return n;
}

// Counts from stockfish's "go perft" less the moves this engine does not
// generate (en passant, under-promotions, queen-side castling with b1 or b8
// attacked).
struct PerftCase {
    const char* fen;
    int depth;
    int64_t nodes;
};
inline constexpr PerftCase enginePerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2037},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2810},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1373},
};

// Plays random games from the start position (and from `starts`), calling
// visit(position) on every position reached, `plies` positions in all.
template <typename Visit>
void forRandomGamePositions(uint64_t seed, int plies, Visit visit, int maxGameLength = 200) {
    std::mt19937_64 rng(seed);
    MyPos p = updatePos(startFenPos());
    int length = 0;
    for (int n = 0; n < plies; ++n) {
        visit(p);
        const std::vector<Move> moves = slowLegalMoves(p);
        if (moves.empty() || ++length >= maxGameLength) {
            p = updatePos(startFenPos());
            length = 0;
            continue;
        }
        p = slowMakeMove(p, moves[rng() % moves.size()]);
    }
}

}  // namespace zandrel::testing
