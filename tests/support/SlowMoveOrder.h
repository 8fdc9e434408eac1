// Slow references for the move generators' exact output: the same lists in
// the same order, built square by square from the slow attack sets instead
// of whole-board bit arithmetic. Pinned pieces are read from `pinned` where
// the generator reads it.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "Moves/MoveGen.h"
#include "support/SlowMoves.h"

namespace zandrel::testing {

using Pairs = std::vector<SquarePair>;

// The square must lie in 0..63, since a negative or wider shift is undefined. The calls below with
// a pawn's forward square therefore rely on no pawn standing on its last rank.
inline bool slowHas(Bitboard b, Square s) { return (b >> s) & 1; }

// Own pieces of one kind, ascending.
inline std::vector<Square> slowPiecesOf(const MyPos& p, Color c, Piece k) {
    std::vector<Square> out;
    for (Square s = 0; s < 64; ++s)
        if (slowHas(p.occup, s) && colorAt(p, s) == c && pieceAt(p.basicPos, s) == k) out.push_back(s);
    return out;
}

// Targets come out in ascending order, so a caller that walks its pieces in ascending order gets
// pairs sorted by source and then by target. The exact order of the lists below rests on this.
inline void slowEmit(Square s, Bitboard targets, Pairs& out) {
    for (Square t = 0; t < 64; ++t)
        if (slowHas(targets, t)) out.push_back({s, t});
}

// The field also carries the castling bits and the side to move. The mask keeps only squares 16-23
// and 40-47, the third and sixth ranks.
inline Bitboard slowEpSquares(const MyPos& p) { return p.basicPos.bpepcas & 0x0000FF0000FF0000ULL; }
inline int slowForward(Color c) { return c == White ? 8 : -8; }
inline bool slowOnRank(Square s, int rank) { return s / 8 == rank; }
inline int slowSeventh(Color c) { return c == White ? 6 : 1; }
inline int slowStart(Color c) { return c == White ? 1 : 6; }

// Knight, bishop, rook and queen moves of the unpinned pieces onto targets.
inline void slowPieceMovesTo(const MyPos& p, Color c, Bitboard targets, Pairs& out) {
    // Grouped by kind first, then by source. A pinned piece is skipped outright, even for moves
    // along its pin. The attack sets can include own pieces, so targets must not.
    for (Piece k : {Knight, Bishop, Rook, Queen})
        for (Square s : slowPiecesOf(p, c, k))
            if (!slowHas(p.pinned, s)) slowEmit(s, slowAttacks(c, k, s, p.occup) & targets, out);
}

// Pawn captures come before piece captures, and king captures are left to the caller. Pawns on the
// seventh rank are included.
inline void slowCapturesTo(const MyPos& p, Color c, Bitboard targets, Pairs& out) {
    const Bitboard opp = ownPieces(p, otherColor(c));
    for (Square s : slowPiecesOf(p, c, Pawn))
        if (!slowHas(p.pinned, s)) slowEmit(s, slowPawn(c, s) & targets & (opp | slowEpSquares(p)), out);
    slowPieceMovesTo(p, c, targets, out);
}

// Squares strictly between a and b, walking from a towards b.
inline Bitboard slowBetween(Square a, Square b) {
    // Each difference is reduced to its sign, which gives a single step. From 4 to 31 both signs
    // are 1, so the step is 9 and the walk collects 13 and 22, then stops at 31.
    const int df = (b % 8 > a % 8) - (b % 8 < a % 8), dr = (b / 8 > a / 8) - (b / 8 < a / 8);
    Bitboard out = 0;
    // The two squares must share a rank, file or diagonal, or the walk can miss b. Neighbouring
    // squares give an empty set.
    for (Square s = a + df + 8 * dr; s != b; s += df + 8 * dr) out |= squareBit(s);
    return out;
}

inline Square slowKingSquare(const MyPos& p, Color c) {
    for (Square s = 0; s < 64; ++s)
        if (slowHas(p.kings & ownPieces(p, c), s)) return s;
    return -1;
}

// A queen is reported under the line it checks along, Bishop or Rook, so callers can treat it as
// that slider. Queen checks follow all the others. Without a king the list is empty.
inline std::vector<CheckInfo> slowFindChecks(const MyPos& p, Color c) {
    std::vector<CheckInfo> out;
    const Color them = otherColor(c);
    const Bitboard king = p.kings & ownPieces(p, c);
    for (Piece k : {Pawn, Knight, Bishop, Rook})
        for (Square x : slowPiecesOf(p, them, k))
            if (slowAttacks(them, k, x, p.occup) & king) out.push_back({CheckInfo::NormalCheck, k, x});
    for (Piece line : {Bishop, Rook})
        for (Square x : slowPiecesOf(p, them, Queen))
            if (slowAttacks(them, line, x, p.occup) & king) out.push_back({CheckInfo::QueenCheck, line, x});
    return out;
}

// The evasions of colour c; nullopt when c is not in check.
inline std::optional<Pairs> slowEvasions(const MyPos& p, Color c) {
    const std::vector<CheckInfo> checks = slowFindChecks(p, c);
    if (checks.empty()) return std::nullopt;
    // A check was found, so the king exists and this is never -1.
    const Square k = slowKingSquare(p, c);
    // With the king lifted off, a slider's ray runs on through its square. For a king on 28 and a
    // rook on 60, square 20 is then forbidden too, though the king shields it in p.occup.
    const Bitboard occNoKing = p.occup & ~squareBit(k);
    Bitboard forbidden = ownPieces(p, c) | slowAttackedBy(p, otherColor(c));
    for (const CheckInfo& ci : checks)
        if (ci.piece != Pawn) forbidden |= slowAttacks(otherColor(c), ci.piece, ci.square, occNoKing);
    Pairs kingMoves;
    slowEmit(k, slowKing(k) & ~forbidden, kingMoves);
    // Two checkers cannot both be captured or blocked by one move, so only the king may move.
    if (checks.size() > 1) return kingMoves;

    const CheckInfo ci = checks[0];
    Pairs out;
    slowCapturesTo(p, c, squareBit(ci.square), out);
    out.insert(out.end(), kingMoves.begin(), kingMoves.end());
    // Only a slider's check can be blocked. Blocks come after the captures and king moves, pawns
    // before pieces.
    if (ci.piece == Bishop || ci.piece == Rook) {
        const Bitboard line = slowBetween(k, ci.square);
        const int fw = slowForward(c);
        for (Square s : slowPiecesOf(p, c, Pawn)) {
            // An occupied square ahead rules out the double step as well.
            if (slowHas(p.pinned, s) || slowHas(p.occup, s + fw)) continue;
            Bitboard t = squareBit(s + fw);
            if (slowOnRank(s, slowStart(c)) && !slowHas(p.occup, s + 2 * fw)) t |= squareBit(s + 2 * fw);
            slowEmit(s, t & line, out);
        }
        slowPieceMovesTo(p, c, line, out);
    }
    return out;
}

// All captures precede all pushes. Pinned pawns are listed too, and the pairs carry no promotion
// piece.
inline Pairs slowPromo(const MyPos& p, Color c) {
    Pairs caps, pushes;
    const Bitboard opp = ownPieces(p, otherColor(c));
    for (Square s : slowPiecesOf(p, c, Pawn)) {
        if (!slowOnRank(s, slowSeventh(c))) continue;
        slowEmit(s, slowPawn(c, s) & (opp | slowEpSquares(p)), caps);
        if (!slowHas(p.occup, s + slowForward(c))) pushes.push_back({s, s + slowForward(c)});
    }
    caps.insert(caps.end(), pushes.begin(), pushes.end());
    return caps;
}

inline Pairs slowNCapt(const MyPos& p, Color c) {
    Pairs out;
    const Bitboard empty = ~p.occup;
    for (Piece k : {Knight, Bishop, Rook, Queen})
        for (Square s : slowPiecesOf(p, c, k)) slowEmit(s, slowAttacks(c, k, s, p.occup) & empty, out);
    const int fw = slowForward(c);
    const std::vector<Square> pawns = slowPiecesOf(p, c, Pawn);
    Pairs singles, doubles;
    for (Square s : pawns) {
        // Pushes from the seventh rank belong to slowPromo.
        if (slowOnRank(s, slowSeventh(c)) || slowHas(p.occup, s + fw)) continue;
        singles.push_back({s, s + fw});
        if (slowOnRank(s, slowStart(c)) && !slowHas(p.occup, s + 2 * fw)) doubles.push_back({s, s + 2 * fw});
    }
    // Targets within one list are distinct, so there are no ties. White pawns on 8 and 9 with free
    // files give 16 and 17, then 24 and 25.
    auto byTarget = [](const SquarePair& a, const SquarePair& b) { return a.dst < b.dst; };
    std::sort(singles.begin(), singles.end(), byTarget);
    std::sort(doubles.begin(), doubles.end(), byTarget);
    out.insert(out.end(), singles.begin(), singles.end());
    out.insert(out.end(), doubles.begin(), doubles.end());
    const Square k = slowKingSquare(p, c);
    if (k >= 0) slowEmit(k, slowKing(k) & empty & ~slowAttackedBy(p, otherColor(c)), out);
    return out;
}

// The captures in MVV-LVA order; nullopt when a pair has no victim (a pawn
// capture onto an empty en-passant square).
inline std::optional<Pairs> slowCapt(const MyPos& p, Color c) {
    Pairs gen;
    const Bitboard opp = ownPieces(p, otherColor(c));
    // Captures by seventh-rank pawns are left out here, as slowPromo lists them.
    for (Square s : slowPiecesOf(p, c, Pawn))
        if (!slowOnRank(s, slowSeventh(c))) slowEmit(s, slowPawn(c, s) & (opp | slowEpSquares(p)), gen);
    for (Piece k : {Knight, Bishop, Rook, Queen})
        for (Square s : slowPiecesOf(p, c, k)) slowEmit(s, slowAttacks(c, k, s, p.occup) & opp, gen);
    const Square k = slowKingSquare(p, c);
    // The slow attack sets include squares held by the attacker's own men, so a defended piece is
    // not offered to the king.
    if (k >= 0) slowEmit(k, slowKing(k) & opp & ~slowAttackedBy(p, otherColor(c)), gen);
    for (const SquarePair& pr : gen)
        if (!slowHas(p.occup, pr.dst)) return std::nullopt;
    // The sort must be stable: when two knights can take the same piece, the values tie and the
    // lower source square stays first, as generated.
    std::stable_sort(gen.begin(), gen.end(), [&](const SquarePair& a, const SquarePair& b) {
        const int va = pieceValues[pieceAt(p.basicPos, a.dst)], vb = pieceValues[pieceAt(p.basicPos, b.dst)];
        if (va != vb) return va > vb;
        return pieceValues[pieceAt(p.basicPos, a.src)] < pieceValues[pieceAt(p.basicPos, b.src)];
    });
    return gen;
}

}  // namespace zandrel::testing
