// The board: completing a position from its bit planes, the key and
// material change steps, making a move, the moves of pinned pieces, and the
// small board queries of the node layer.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Hash/Zobrist.h"
#include "Moves/GenMagics.h"
#include "Moves/Moves.h"
#include "Struct/FixedList.h"
#include "Struct/Struct.h"

namespace zandrel {

struct Cache;

// ---------------------------------------------------------------------------
// Square pairs: what the move generators deliver.

// Room for every pseudo-legal move of a side with sixteen pieces.
using PairList = FixedList<SquarePair, 384>;

// Appends (s, t) for every square t of `targets`, lowest t first.
inline void bbSquares(Bitboard targets, Square s, PairList& out) {
    while (targets) out.push({s, popLsb(targets)});
}

// The same with a target function, as the generators call it.
template <typename F>
void bbSquares(F f, Square s, PairList& out) {
    bbSquares(static_cast<Bitboard>(f(s)), s, out);
}

// ---------------------------------------------------------------------------
// Reading pieces off the planes.

constexpr Bitboard ownPieces(const MyPos& p, Color c) { return c == White ? p.white : p.basicPos.bpblack; }
constexpr Bitboard attacksOf(const MyPos& p, Color c) { return c == White ? p.whAttacs : p.blAttacs; }

// Kind of the piece on an occupied square, from its planes.
constexpr Piece pieceAt(const BPos& b, Square s) {
    const bool diag = (b.bpdiag >> s) & 1, kkrq = (b.bpkkrq >> s) & 1, slide = (b.bpslide >> s) & 1;
    if (!diag) return slide ? Rook : Knight;
    if (!kkrq) return slide ? Bishop : Pawn;
    return slide ? Queen : King;
}

// Colour of the piece on an occupied square.
constexpr Color colorAt(const MyPos& p, Square s) { return (p.white >> s) & 1 ? White : Black; }

constexpr int32_t signedValue(Color c, Piece k) { return c == White ? pieceValues[k] : -pieceValues[k]; }

// ---------------------------------------------------------------------------
// Position completion. Each step copies the fields it does not compute.

MyPos updatePieces(const MyPos& p);
MyPos updateAttacs(const MyPos& p);
MyPos updateCheck(const MyPos& p);
MyPos updatePos(const MyPos& p);

// All three steps on the record in place: the path of every made move.
void completePos(MyPos& p);

// The pieces a move moved and took, as making it found them: bit
// 6 * colour + kind of the moving piece and of the piece taken, for a normal
// move; 0 for castling, en passant and promotion.
using MovedKinds = unsigned;

// completePos of p made by move m from `before`, a complete position, with
// the pieces that doFromToMoveIncomplete found: the attack sets that the
// move cannot have changed are taken from `before`.
void completePosAfter(Move m, MovedKinds moved, const MyPos& before, MyPos& p);

// ---------------------------------------------------------------------------
// Key and material change steps.

struct CA {
    uint64_t key = 0;
    int32_t mater = 0;
    friend bool operator==(const CA&, const CA&) = default;
};

inline CA changeSide(CA a) { return {a.key ^ zobKey768, a.mater}; }

// Takes (c, k) on square s out of the totals.
inline CA clearPiece(CA a, Square s, Color c, Piece k) {
    return {a.key ^ pieceKey(c, k, s), a.mater - signedValue(c, k)};
}

// Takes the piece on square s of position p (if any) out of the totals.
inline CA clearSquare(CA a, Square s, const MyPos& p) {
    if (!((p.occup >> s) & 1)) return a;
    return clearPiece(a, s, colorAt(p, s), pieceAt(p.basicPos, s));
}

// Puts (c, k) on s, taking out whatever p has there.
inline CA putPiece(CA a, Square s, Color c, Piece k, const MyPos& p) {
    a = clearSquare(a, s, p);
    return {a.key ^ pieceKey(c, k, s), a.mater + signedValue(c, k)};
}

// One change step with its arguments fixed, as a small tagged record.
struct Change {
    enum Kind : uint8_t { ChangeSide, ClearSquare, PutPiece };
    Kind kind = ChangeSide;
    Square sq = 0;
    Color color = White;
    Piece piece = Pawn;
    const MyPos* pos = nullptr;

    static Change side() { return {}; }
    static Change clear(Square s, const MyPos& p) { return {ClearSquare, s, White, Pawn, &p}; }
    static Change put(Square s, Color c, Piece k, const MyPos& p) { return {PutPiece, s, c, k, &p}; }

    CA operator()(CA a) const {
        switch (kind) {
            case ClearSquare: return clearSquare(a, sq, *pos);
            case PutPiece: return putPiece(a, sq, color, piece, *pos);
            default: return changeSide(a);
        }
    }
};

// Applies the steps first to last.
inline CA applyChanges(CA a, std::span<const Change> steps) {
    for (const Change& step : steps) a = step(a);
    return a;
}

// The position with (c, k) on square s: the four piece planes, zobkey and
// mater change; every other field is copied (complete it before reading the
// derived fields).
MyPos placePiece(Square s, Color c, Piece k, const MyPos& p);

// placePiece on the record itself.
void placePieceOn(MyPos& p, Square s, Color c, Piece k);

// The key and material of a position recomputed from its planes: the piece
// keys, and key 768 when Black is to move. (A position read from FEN also
// carries the castling keys of its text.)
CA keyAndMaterialFromScratch(const MyPos& p);

// ---------------------------------------------------------------------------
// Making a move.

// One plane with the code of square a moved to square b: b takes a's bit and
// a is cleared, so whatever stood on b is erased.
constexpr Bitboard moveSquareBit(Bitboard plane, Square a, Square b) {
    return (plane & ~(squareBit(a) | squareBit(b))) | (((plane >> a) & 1) << b);
}

// The complete position after move m (normal, promotion, en passant or
// castling) on the complete position p. Legality is not tested. The planes
// and bpepcas are edited (side flipped; castling squares left or captured on
// lose their bit; the half-move counter is cleared by pawn moves, captures,
// en passant, promotion and castling, and otherwise rises, stopping at 255;
// en-passant bits are copied), zobkey and mater change by the pieces moved,
// taken and placed and the side key, and the derived sets are recomputed.
// Every other field is copied. A move whose squares do not hold what its
// kind needs stops with a message that names the square content expected.
MyPos doFromToMove(Move m, const MyPos& p);

// doFromToMove written into out, which must not be p: the search's path,
// onto a fixed position stack, with nothing allocated.
void doFromToMoveInto(Move m, const MyPos& p, MyPos& out);

// The first half of doFromToMoveInto: planes, bpepcas, zobkey and mater of
// the new position, its derived sets not yet recomputed (completePos does
// that). Lets a caller start work on the new key before completion. The
// evaluation is not copied: it is score 0 without features, for the caller
// to set. Returns the pieces moved and taken, for completePosAfter.
MovedKinds doFromToMoveIncomplete(Move m, const MyPos& p, MyPos& out);

// doFromToMoveIncomplete then completePosAfter, in one body for the search:
// the table's cell of the new key starts loading between the two, while the
// attack sets are recomputed. The evaluation is left as
// doFromToMoveIncomplete leaves it.
void doFromToMoveFetching(Move m, const MyPos& p, MyPos& out, const Cache& table);

// The key of p with colour c's piece k moved from src to dst, before
// whatever stood on dst is taken off and the side changes: the part of a
// normal move's key that making it and the probes share.
inline uint64_t keyWithPieceMoved(const MyPos& p, Color c, Piece k, Square src, Square dst) {
    return p.zobkey ^ pieceKey(c, k, src) ^ pieceKey(c, k, dst);
}

// The key after colour c's piece k moves from src to an empty dst, and the
// side changes.
inline uint64_t keyAfterQuietMove(const MyPos& p, Color c, Piece k, Square src, Square dst) {
    return changeSide({keyWithPieceMoved(p, c, k, src, dst), 0}).key;
}

// The key after m, a normal move (no move kind bits) of the piece on its
// source square, as making it gives: the piece leaves its source and lands
// on its target, whatever stood there is taken off, and the side changes.
inline uint64_t keyAfterNormalMove(const MyPos& p, Move m) {
    const Square src = moveSource(m), dst = moveTarget(m);
    uint64_t key = keyAfterQuietMove(p, colorAt(p, src), pieceAt(p.basicPos, src), src, dst);
    if ((p.occup >> dst) & 1) key ^= pieceKey(colorAt(p, dst), pieceAt(p.basicPos, dst), dst);
    return key;
}

// Whether each side has exactly one king.
constexpr bool oneKingEach(const MyPos& p) {
    return std::popcount(p.kings & p.white) == 1 && std::popcount(p.kings & p.basicPos.bpblack) == 1;
}

// What a quiet move of the side to move would give, read from the position
// before it without making it.
struct QuietProbe {
    bool legal = false;    // the mover's king does not stand attacked after it
    bool extends = false;  // it gives check or takes a pawn to its 7th or 8th rank
    Bitboard epcas = 0;    // bpepcas after it
    uint64_t key = 0;      // zobkey after it
};

// What probeQuietMove reads of a position once for all its moves: the
// kings, the mover's pieces that shield its king from a line piece (pinned)
// or the other king from one of its own (discoverers), and the squares from
// which each kind of the mover's pieces would attack the other king.
struct QuietContext {
    bool usable = false;  // each side has one king, the mover does not attack the other
    Color side = White;
    bool inCheck = false;
    Square ownKing = 0, enemyKing = 0;
    Bitboard pinned = 0, discoverers = 0;
    std::array<Bitboard, 6> checkSquares{};
};

// The context of p, a completed position, for moves of its side to move.
void quietContext(const MyPos& p, QuietContext& out);

// Fills `out` for m in p, a completed position, when m is a normal move of
// a piece of the side to move onto an empty square, each side has one king
// and the side to move does not already attack the other king; false, with
// `out` left as it is, otherwise. What it gives is what making m would.
// `context` is quietContext(p), read once for all the moves of p.
bool probeQuietMove(Move m, const MyPos& p, const QuietContext& context, QuietProbe& out);

// ---------------------------------------------------------------------------
// Moves of pinned pieces.
//
// The pins are read from the record: `pinned` marks the pinned pieces of both
// colours, and each colour's pieces are held by the other colour's pin list
// (White's by bpindirs, Black's by wpindirs), the first entry whose line holds
// the piece applying. Positions from FEN and from moves keep these fields
// empty, so on them both generators deliver nothing.

// The pin of the other colour's list that holds a piece of colour c on s, or
// null when none does.
inline const PinDir* pinHolding(const PinList& wpindirs, const PinList& bpindirs, Color c, Square s) {
    for (const PinDir& d : c == White ? bpindirs : wpindirs)
        if (d.line & squareBit(s)) return &d;
    return nullptr;
}

// Targets f(s) of a pinned piece that take its pinner: f(s) and the pinning
// piece's square (nothing when that square is off the board). A piece that
// no pin holds stops with "pinningCapt".
template <typename F>
Bitboard pinningCapt(const PinList& wpindirs, const PinList& bpindirs, Color c, F f, Square s) {
    const Bitboard t = f(s);
    const PinDir* d = pinHolding(wpindirs, bpindirs, c, s);
    if (!d) fatal("pinningCapt");
    return t & squareBitOrZero(d->sq);
}

// Targets f(s) of a pinned piece that stay on its pin line. A piece that no
// pin holds stops with "pinningDir".
template <typename F>
Bitboard pinningDir(const PinList& wpindirs, const PinList& bpindirs, Color c, F f, Square s) {
    const Bitboard t = f(s);
    const PinDir* d = pinHolding(wpindirs, bpindirs, c, s);
    if (!d) fatal("pinningDir");
    return t & d->line;
}

// Captures by the pinned pieces of colour c (pawns not on their seventh
// rank, with en-passant squares; knights, bishops, rooks, queens), each
// restricted to taking its pinner.
void genMovePinCapt(const MyPos& p, Color c, PairList& out);

// Moves onto empty squares by the pinned pieces of colour c (pawn pushes not
// from the seventh rank, queens, rooks, bishops, knights), each restricted
// to its pin line.
void genMovePinNCapt(const MyPos& p, Color c, PairList& out);

// ---------------------------------------------------------------------------
// Positions from FEN.

// The planes, key and material of a FEN text, whose fields are separated by
// runs of white space (isWhiteSpace); every other field as in the empty
// position (complete it with updatePos). The en-passant and fullmove
// fields are not read; a missing halfmove field counts as 0. A malformed
// text stops with a message that names the problem.
MyPos posFromFen(std::string_view fen);

// The start position (not completed).
const MyPos& startFenPos();

inline constexpr std::string_view startFenText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1";

// ---------------------------------------------------------------------------
// Board queries of the node layer.

constexpr bool targetEmpty(const MyPos& p, Move m) { return !((p.occup >> moveTarget(m)) & 1); }

// On the position after the move: a promotion, or a pawn now on its seventh
// or eighth rank.
inline bool pawnPush7th(const MyPos& after, Move m) {
    if (m & 0x2000) return true;
    // White pawns on the top two ranks, Black pawns on the bottom two.
    const Bitboard pushed = after.pawns & ((after.white & 0xFFFF000000000000ULL) | (~after.white & 0xFFFFULL));
    return (pushed >> moveTarget(m)) & 1;
}

// False only when both source squares hold pieces of one colour.
bool movePieceColors(const MyPos& p, Move a, Move b);

// May a stored move (table or killer move) be tried here? Plain words only;
// a pawn move onto the last rank is refused, push or capture, since a word
// without the promotion kind would leave a pawn there.
bool moveIsLegal(const MyPos& p, Move m);

}  // namespace zandrel
