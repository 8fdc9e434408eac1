// Move generation: captures and interpositions, check classification, check
// evasions, promotions, quiet moves, captures in MVV-LVA order, castling, the
// any-move test and the in-check test.
//
// The generators deliver (source, target) square pairs; the node layer turns
// them into move words. They are pseudo-legal: outside check only the king's
// steps are filtered (against the opposing attack set), and illegal moves are
// rejected when the node layer makes them. The order of every list is part of
// the contract: it is the order in which the search tries the moves, so node
// counts depend on it.
//
// Every generator appends to a list the caller owns (nothing is allocated);
// a list built from several generators is their concatenation. Each one comes
// as a template per colour and as a form that takes the colour at run time.
#pragma once

#include <cstdint>

#include "Moves/Board.h"
#include "Struct/FixedList.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Types

// One checking piece. A queen is classified by the line it checks along, so
// the evasions treat it as a bishop or a rook on that line.
struct CheckInfo {
    enum Kind : uint8_t {
        NormalCheck,  // piece: Pawn, Knight, Bishop or Rook
        QueenCheck    // piece: the line kind, Bishop (diagonal) or Rook (rank or file)
    };
    Kind kind;
    Piece piece;
    Square square;
    friend constexpr bool operator==(const CheckInfo&, const CheckInfo&) = default;
};

// A king has at most eight lines and eight knight squares around it, so no
// board, however crafted, has more checkers.
using CheckList = FixedList<CheckInfo, 16>;

// Castling move words, king side first.
using CastleList = FixedList<Move, 2>;

// ---------------------------------------------------------------------------
// Small helpers

// Square of the lowest set bit (of a non-empty set).
inline Square firstSquare(Bitboard b) { return bitScan(b); }

// The squares strictly between a and b on a line of the given kind (Bishop:
// diagonal, Rook: rank or file) that joins them, whatever stands there;
// empty for neighbours.
inline Bitboard squaresBetween(Piece kind, Square a, Square b) {
    return kind == Bishop ? bishopAttacks(squareBit(b), a) & bishopAttacks(squareBit(a), b)
                          : rookAttacks(squareBit(b), a) & rookAttacks(squareBit(a), b);
}

// ---------------------------------------------------------------------------
// Captures and interpositions (used by the check evasions). Pieces in the
// position's `pinned` set never move here, and neither does the king.

// Knight, bishop, rook and queen moves onto the targets, in that kind order,
// each kind by ascending source. The targets are not masked: callers pass
// empty squares or opposing pieces.
template <Color Us>
void pieceMovesTo(const MyPos& p, Bitboard targets, PairList& out);
void pieceMovesTo(const MyPos& p, Color c, Bitboard targets, PairList& out);

// Pawn captures onto the targets (an opposing piece or an en-passant square
// there), then pieceMovesTo the same targets.
template <Color Us>
void capturesTo(const MyPos& p, Bitboard targets, PairList& out);
void capturesTo(const MyPos& p, Color c, Bitboard targets, PairList& out);

// The interpositions between the own king and a checker on x along a line of
// the given kind: pawn pushes (single, or double from the start rank) onto
// the line, then pieceMovesTo the line.
template <Color Us>
void blocksTo(const MyPos& p, Piece kind, Square x, PairList& out);

// For one checker of line kind `kind` on x: the captures of it and the
// interpositions on its line, in two lists.
void capturesAndBlocks(Piece kind, const MyPos& p, Color c, Square x, PairList& captures, PairList& blocks);

// ---------------------------------------------------------------------------
// Check classification

// The opposing pieces that attack the king of colour c (the side in check):
// pawns, knights, bishops, rooks, then queens along diagonals, then queens
// along ranks and files; each group by ascending square. Empty when the king
// is not attacked. Reads neither `check` nor `pinned`.
template <Color Us>
CheckList findChecks(const MyPos& p);
CheckList findChecks(const MyPos& p, Color c);

// ---------------------------------------------------------------------------
// Check evasions

// The union of the checkers' attack sets, the sliders' taken with the own
// king off the board, so that the square behind the king on a checking line
// is covered too.
Bitboard xrayAttacs(const CheckList& checks, Bitboard occupWithoutKing);

// King steps from k to every square of its attack set outside `forbidden`.
inline void kingEvasions(Square k, Bitboard forbidden, PairList& out) {
    bbSquares(kingAttacks[k] & ~forbidden, k, out);
}

// The moves of colour c, which is in check: in single check the captures of
// the checker, then the king moves, then (for a slider) the interpositions;
// in double check the king moves alone. Pinned pieces are left out; a pawn
// reaching the last rank is delivered as a plain pair. Stops with
// "genMoveFCheck" when c is not in check.
template <Color Us>
void genMoveFCheck(const MyPos& p, PairList& out);
void genMoveFCheck(const MyPos& p, Color c, PairList& out);

// The second half of genMoveFCheck, for a given classification; a single
// NormalCheck by a queen or a king stops with "genMoveFCheck: what check?".
template <Color Us>
void evasionsOfChecks(const MyPos& p, const CheckList& checks, PairList& out);
void evasionsOfChecks(const MyPos& p, Color c, const CheckList& checks, PairList& out);

// ---------------------------------------------------------------------------
// Moves outside check

// Pawn moves onto the last rank: all captures first, then all pushes. The
// node layer makes each pair a queen promotion.
template <Color Us>
void genMovePromo(const MyPos& p, PairList& out);
void genMovePromo(const MyPos& p, Color c, PairList& out);

// Moves onto empty squares other than promotions and castling: knights,
// bishops, rooks, queens, single pawn pushes, double pawn pushes, then king
// steps onto squares the opponent does not attack.
template <Color Us>
void genMoveNCapt(const MyPos& p, PairList& out);
void genMoveNCapt(const MyPos& p, Color c, PairList& out);

// Captures that do not promote, most valuable victim first, then least
// valuable attacker, then generation order (pawns, knights, bishops, rooks,
// queens, king; by source, then target). The king takes only undefended
// pieces.
template <Color Us>
void genMoveCapt(const MyPos& p, PairList& out);
void genMoveCapt(const MyPos& p, Color c, PairList& out);

// Stable sort of the capture pairs list[from..] by (-value of victim, value
// of attacker), the kinds read off the planes. A pair whose source or target
// is empty stops with "sortByMVVLVA: not a capture".
void sortByMVVLVA(const MyPos& p, PairList& list, int from = 0);

// Appends the castling words of colour c, king side first. None when any king is in
// check; otherwise a side is listed when the right bits of the king and rook
// squares are set, the own king and rook actually stand there, and the
// squares between them (b1, c1, d1 on the queen side) are empty and not
// attacked.
void genMoveCast(const MyPos& p, Color c, CastleList& out);

// ---------------------------------------------------------------------------
// Tests of the side to move

// Is the king of colour c attacked?
constexpr bool sideInCheck(const MyPos& p, Color c) { return p.check != 0 && (p.check & ownPieces(p, c)) != 0; }

// Has colour c at least one move? In check: has genMoveFCheck a pair.
// Otherwise pseudo-legal (pins are ignored): a king step to a free square
// the opponent does not attack, or any other piece able to reach a square
// without an own piece.
template <Color Us>
bool genMoveAll(const MyPos& p);
bool genMoveAll(const MyPos& p, Color c);

// ---------------------------------------------------------------------------
// The full list

// Every move of colour c as the node layer lists them: in check the
// evasions; otherwise promotions, captures and quiet moves, with the
// castling words apart.
inline void genMoveLists(const MyPos& p, Color c, PairList& pairs, CastleList& castles) {
    if (sideInCheck(p, c)) {
        genMoveFCheck(p, c, pairs);
        return;
    }
    genMovePromo(p, c, pairs);
    genMoveCapt(p, c, pairs);
    genMoveNCapt(p, c, pairs);
    genMoveCast(p, c, castles);
}

}  // namespace zandrel
