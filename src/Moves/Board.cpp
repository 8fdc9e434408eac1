#include "Moves/Board.h"

#include <string>

#include "Hash/TransTab.h"
#include "Moves/BoardLetters.h"
#include "Struct/Text.h"

namespace zandrel {

namespace {

// The diagonal and kkrq planes split the pieces into three pairs of kinds,
// and the slide plane picks one of each pair.
void setPieces(MyPos& p) {
    const BPos& b = p.basicPos;
    const Bitboard diag = b.bpdiag, kkrq = b.bpkkrq, slide = b.bpslide;
    const Bitboard occ = kkrq | diag;
    const Bitboard diagOnly = diag & ~kkrq, kkrqOnly = kkrq & ~diag, both = kkrq & diag;
    p.occup = occ;
    p.white = occ & ~b.bpblack;
    p.pawns = diagOnly & ~slide;
    p.bishops = diagOnly & slide;
    p.knights = kkrqOnly & ~slide;
    p.rooks = kkrqOnly & slide;
    p.kings = both & ~slide;
    p.queens = both & slide;
}

template <typename F>
Bitboard unionOver(Bitboard pieces, F attacks) {
    Bitboard acc = 0;
    while (pieces) acc |= attacks(popLsb(pieces));
    return acc;
}

// A colour without a king has no king attacks.
inline Bitboard kingSet(Bitboard king) { return king ? kingAttacks[lsbIndex(lowestBit(king))] : 0; }

// All squares that a set of pawns attacks, by shifting the whole set.
constexpr Bitboard notFileA = 0xFEFEFEFEFEFEFEFEULL, notFileH = 0x7F7F7F7F7F7F7F7FULL;
constexpr Bitboard whitePawnSet(Bitboard pawns) { return ((pawns & notFileA) << 7) | ((pawns & notFileH) << 9); }
constexpr Bitboard blackPawnSet(Bitboard pawns) { return ((pawns & notFileA) >> 9) | ((pawns & notFileH) >> 7); }

// The field holding the attack set of colour C's pieces of kind K.
template <Color C, Piece K>
constexpr Bitboard MyPos::*kindField() {
    constexpr Bitboard MyPos::*fields[2][6] = {{&MyPos::whPAttacs, &MyPos::whNAttacs, &MyPos::whBAttacs,
                                                &MyPos::whRAttacs, &MyPos::whQAttacs, &MyPos::whKAttacs},
                                               {&MyPos::blPAttacs, &MyPos::blNAttacs, &MyPos::blBAttacs,
                                                &MyPos::blRAttacs, &MyPos::blQAttacs, &MyPos::blKAttacs}};
    return fields[C][K];
}

// The squares that colour C's pieces of kind K attack in p.
template <Color C, Piece K>
inline Bitboard kindAttacks(const MyPos& p) {
    const Bitboard own = C == White ? p.white : p.basicPos.bpblack, occ = p.occup;
    if constexpr (K == Pawn) return C == White ? whitePawnSet(p.pawns & own) : blackPawnSet(p.pawns & own);
    if constexpr (K == Knight) return unionOver(p.knights & own, [](Square s) { return knightAttacks[s]; });
    if constexpr (K == Bishop) return unionOver(p.bishops & own, [occ](Square s) { return bishopAttacks(occ, s); });
    if constexpr (K == Rook) return unionOver(p.rooks & own, [occ](Square s) { return rookAttacks(occ, s); });
    if constexpr (K == Queen)
        return unionOver(p.queens & own, [occ](Square s) { return bishopAttacks(occ, s) | rookAttacks(occ, s); });
    if constexpr (K == King) return kingSet(p.kings & own);
}

inline void setUnions(MyPos& p) {
    p.whAttacs = p.whPAttacs | p.whNAttacs | p.whBAttacs | p.whRAttacs | p.whQAttacs | p.whKAttacs;
    p.blAttacs = p.blPAttacs | p.blNAttacs | p.blBAttacs | p.blRAttacs | p.blQAttacs | p.blKAttacs;
}

template <Color C>
inline void setColourAttacs(MyPos& p) {
    p.*kindField<C, Pawn>() = kindAttacks<C, Pawn>(p);
    p.*kindField<C, Knight>() = kindAttacks<C, Knight>(p);
    p.*kindField<C, Bishop>() = kindAttacks<C, Bishop>(p);
    p.*kindField<C, Rook>() = kindAttacks<C, Rook>(p);
    p.*kindField<C, Queen>() = kindAttacks<C, Queen>(p);
    p.*kindField<C, King>() = kindAttacks<C, King>(p);
}

void setAttacs(MyPos& p) {
    setColourAttacs<White>(p);
    setColourAttacs<Black>(p);
    setUnions(p);
}

// One attack set of p, made from `before` by a normal move that emptied or
// filled only the squares of `changed`, with `kinds` holding bit 6 * colour +
// kind of the moving and of the taken piece. Only the sets of those kinds can
// change without a change of occupancy; a line piece's set changes with the
// occupancy only where its lines reach a changed square, and then that square
// is in the set before the move.
template <Color C, Piece K>
inline void refreshKind(const MyPos& before, MyPos& p, Bitboard changed, unsigned kinds) {
    constexpr Bitboard MyPos::*field = kindField<C, K>();
    constexpr bool line = K == Bishop || K == Rook || K == Queen;
    const bool redo = ((kinds >> (6 * C + K)) & 1) || (line && (before.*field & changed));
    p.*field = redo ? kindAttacks<C, K>(p) : before.*field;
}

template <Color C>
inline void refreshColour(const MyPos& before, MyPos& p, Bitboard changed, unsigned kinds) {
    refreshKind<C, Pawn>(before, p, changed, kinds);
    refreshKind<C, Knight>(before, p, changed, kinds);
    refreshKind<C, Bishop>(before, p, changed, kinds);
    refreshKind<C, Rook>(before, p, changed, kinds);
    refreshKind<C, Queen>(before, p, changed, kinds);
    refreshKind<C, King>(before, p, changed, kinds);
}

constexpr MovedKinds kindBit(Color c, Piece k) { return 1u << (6 * c + k); }

void setCheck(MyPos& p) { p.check = (p.basicPos.bpblack & p.kings & p.whAttacs) | (p.white & p.kings & p.blAttacs); }

}  // namespace

MyPos updatePieces(const MyPos& p) {
    MyPos r = p;
    setPieces(r);
    return r;
}

MyPos updateAttacs(const MyPos& p) {
    MyPos r = p;
    setAttacs(r);
    return r;
}

MyPos updateCheck(const MyPos& p) {
    MyPos r = p;
    setCheck(r);
    return r;
}

MyPos updatePos(const MyPos& p) {
    MyPos r = p;
    completePos(r);
    return r;
}

void completePos(MyPos& p) {
    setPieces(p);
    setAttacs(p);
    setCheck(p);
}

namespace {

// completePosAfter of a normal move.
[[gnu::always_inline]] inline void completeAfterNormal(Move m, MovedKinds kinds, const MyPos& before, MyPos& p) {
    const Bitboard changed = squareBit(moveSource(m)) | squareBit(moveTarget(m));
    setPieces(p);
    refreshColour<White>(before, p, changed, kinds);
    refreshColour<Black>(before, p, changed, kinds);
    setUnions(p);
    setCheck(p);
}

}  // namespace

void completePosAfter(Move m, MovedKinds kinds, const MyPos& before, MyPos& p) {
    if (m & moveKindMask) {
        completePos(p);
        return;
    }
    completeAfterNormal(m, kinds, before, p);
}

MyPos placePiece(Square s, Color c, Piece k, const MyPos& p) {
    MyPos r = p;
    placePieceOn(r, s, c, k);
    return r;
}

void placePieceOn(MyPos& p, Square s, Color c, Piece k) {
    const CA totals = putPiece({p.zobkey, p.mater}, s, c, k, p);
    p.zobkey = totals.key;
    p.mater = totals.mater;
    const Bitboard bit = squareBit(s);
    BPos& b = p.basicPos;
    b.bpblack = c == Black ? b.bpblack | bit : b.bpblack & ~bit;
    b.bpdiag = pcDiag(k) ? b.bpdiag | bit : b.bpdiag & ~bit;
    b.bpkkrq = pcKkrq(k) ? b.bpkkrq | bit : b.bpkkrq & ~bit;
    b.bpslide = pcSlide(k) ? b.bpslide | bit : b.bpslide & ~bit;
}

CA keyAndMaterialFromScratch(const MyPos& p) {
    const MyPos q = updatePieces(p);
    CA a{};
    for (Bitboard occ = q.occup; occ;) {
        const Square s = popLsb(occ);
        const Color c = colorAt(q, s);
        const Piece k = pieceAt(q.basicPos, s);
        a.key ^= pieceKey(c, k, s);
        a.mater += signedValue(c, k);
    }
    if (colorToMove(q) == Black) a.key ^= zobKey768;
    return a;
}

bool movePieceColors(const MyPos& p, Move a, Move b) {
    const Square sa = moveSource(a), sb = moveSource(b);
    if (!((p.occup >> sa) & 1) || !((p.occup >> sb) & 1)) return true;
    return colorAt(p, sa) != colorAt(p, sb);
}

bool moveIsLegal(const MyPos& p, Move m) {
    const Square s = moveSource(m), t = moveTarget(m);
    if (!((p.occup >> s) & 1)) return false;
    const Color c = colorAt(p, s);
    if (c != colorToMove(p)) return false;
    if (m & moveKindMask) return false;
    if ((ownPieces(p, c) >> t) & 1) return false;
    const Bitboard tb = squareBit(t);
    switch (pieceAt(p.basicPos, s)) {
        case Pawn: {
            const Bitboard lastRank = c == White ? rankMasks[7] : rankMasks[0];
            if (tb & lastRank) return false;
            if (((s - t) & 7) == 0) {
                const Bitboard empty = ~p.occup;
                if (c == White)
                    return (t == s + 8 && (empty & tb)) ||
                           ((squareBit(s) & 0xFF00ULL) && t == s + 16 && (empty & squareBit(s + 8)) && (empty & tb));
                return (t == s - 8 && (empty & tb)) || ((squareBit(s) & 0x00FF000000000000ULL) && t == s - 16 &&
                                                        (empty & squareBit(s - 8)) && (empty & tb));
            }
            const Bitboard att = c == White ? whitePawnAttacks[s] : blackPawnAttacks[s];
            return (att & tb) && (p.occup & tb);
        }
        case Knight: return knightAttacks[s] & tb;
        case Bishop: return bishopAttacks(p.occup, s) & tb;
        case Rook: return rookAttacks(p.occup, s) & tb;
        case Queen: return (bishopAttacks(p.occup, s) | rookAttacks(p.occup, s)) & tb;
        case King: return kingAttacks[s] & tb;
    }
    return false;
}

}  // namespace zandrel

// ---------------------------------------------------------------------------
// Making a move

namespace zandrel {

namespace {

constexpr bool occupied(const MyPos& p, Square s) { return (p.occup >> s) & 1; }
constexpr bool holds(const MyPos& p, Square s, Piece k) { return occupied(p, s) && pieceAt(p.basicPos, s) == k; }

// The castling squares left or landed on lose their bit.
constexpr Bitboard castleBitsAfter(Bitboard flags, Square src, Square dst) {
    return flags & ~((squareBit(src) | squareBit(dst)) & castleBitsAll);
}

inline void moveOnPlanes(BPos& to, const BPos& from, Square a, Square b) {
    to.bpblack = moveSquareBit(from.bpblack, a, b);
    to.bpslide = moveSquareBit(from.bpslide, a, b);
    to.bpkkrq = moveSquareBit(from.bpkkrq, a, b);
    to.bpdiag = moveSquareBit(from.bpdiag, a, b);
}

inline void storeTotals(MyPos& p, CA a) {
    p.zobkey = a.key;
    p.mater = a.mater;
}

std::string planesText(const BPos& b) { return showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 8); }

// The message names the planes before the move and after it; the latter are
// made again here, so the hot path keeps its new planes out of memory.
[[noreturn, gnu::cold, gnu::noinline]] void srcFieldEmpty(Square src, Square dst, const BPos& before) {
    BPos after = before;
    moveOnPlanes(after, before, src, dst);
    fatal("Src field empty: " + std::to_string(src) + " dst " + std::to_string(dst) + " in pos\n" + planesText(before) +
          "resulting pos:\n" + planesText(after));
}

[[noreturn, gnu::cold, gnu::noinline]] void missingContent(const char* content, Square s) {
    fatal(std::string("doFromToMove: square ") + std::to_string(s) + " does not hold " + content);
}

[[noreturn, gnu::cold, gnu::noinline]] void badCastle(const char* what, Move m) { fatal(what + showMove(m)); }

// bpepcas after a normal move from src to dst: the side changes, castling
// squares left or landed on lose their bit, and the half-move counter is
// cleared by a pawn move or a capture (`resets`) and counts on otherwise.
inline Bitboard epcasAfter(const BPos& b, Square src, Square dst, bool resets) {
    const Bitboard flags = castleBitsAfter(b.bpepcas ^ blackToMoveBit, src, dst);
    return resets ? halfMoveClear(flags) : halfMoveInc(flags);
}

// Reads all it needs of p before it writes the planes and totals of out, and
// decodes the moving piece once: it leaves src and lands on dst, whatever
// stood on dst is taken off, and the side changes.
[[gnu::always_inline]] inline MovedKinds normalMove(Move m, const MyPos& p, MyPos& out) {
    const Square src = moveSource(m), dst = moveTarget(m);
    const BPos& b = p.basicPos;
    BPos nb;
    moveOnPlanes(nb, b, src, dst);
    if (!occupied(p, src)) srcFieldEmpty(src, dst, b);
    const Color c = colorAt(p, src);
    const Piece k = pieceAt(b, src);
    const bool capture = occupied(p, dst);
    nb.bpepcas = epcasAfter(b, src, dst, k == Pawn || capture);
    CA a{keyWithPieceMoved(p, c, k, src, dst), p.mater};
    MovedKinds kinds = kindBit(c, k);
    if (capture) {
        const Color tc = colorAt(p, dst);
        const Piece tk = pieceAt(b, dst);
        a = clearPiece(a, dst, tc, tk);
        kinds |= kindBit(tc, tk);
    }
    out.basicPos = nb;
    storeTotals(out, changeSide(a));
    return kinds;
}

// How two squares line up: 1 on a rank or file, 2 on a diagonal, else 0.
constexpr int alignment(Square a, Square b) {
    const int ranks = (a >> 3) - (b >> 3), files = (a & 7) - (b & 7);
    if (ranks == 0 || files == 0) return 1;
    return ranks == files || ranks == -files ? 2 : 0;
}

// Whether a line piece of `diagonal` or `straight` attacks s over occ along
// the kind of line `aligned` names (1 straight, 2 diagonal).
inline bool lineHits(Square s, Bitboard occ, int aligned, Bitboard diagonal, Bitboard straight) {
    return aligned == 1 ? (rookAttacks(occ, s) & straight) != 0 : (bishopAttacks(occ, s) & diagonal) != 0;
}

// The pieces of `shields` that stand alone between s and a line piece of
// `diagonal` or `straight` on a line of its kind.
template <typename Attacks>
Bitboard shieldsOn(Square s, Bitboard occ, Bitboard shields, Bitboard liners, Attacks attacks) {
    const Bitboard seen = attacks(occ, s);
    Bitboard behind = attacks(occ ^ (seen & shields), s) & ~seen & liners;
    Bitboard out = 0;
    while (behind) out |= attacks(occ, popLsb(behind)) & seen & shields;
    return out;
}

inline Bitboard shieldsOf(Square s, Bitboard occ, Bitboard shields, Bitboard diagonal, Bitboard straight) {
    return shieldsOn(s, occ, shields, diagonal, [](Bitboard o, Square q) { return bishopAttacks(o, q); }) |
           shieldsOn(s, occ, shields, straight, [](Bitboard o, Square q) { return rookAttacks(o, q); });
}

// Whether colour C's king stands unattacked after C's quiet move of its
// piece k from src to dst; for a king move, a move in check or a pinned
// piece's move.
template <Color C>
[[gnu::noinline]] bool kingSafeAfter(const MyPos& p, const QuietContext& cx, Piece k, Square src, Square dst) {
    const Bitboard enemy = ownPieces(p, otherColor(C)), occ = p.occup ^ squareBit(src) ^ squareBit(dst);
    const Bitboard diagonal = (p.bishops | p.queens) & enemy, straight = (p.rooks | p.queens) & enemy;
    if (k != King && !cx.inCheck) return !lineHits(cx.ownKing, occ, alignment(src, cx.ownKing), diagonal, straight);
    const Square ks = k == King ? dst : cx.ownKing;
    return !((pawnAttacksAt(C, ks) & p.pawns & enemy) || (knightAttacks[ks] & p.knights & enemy) ||
             (kingAttacks[ks] & p.kings & enemy) || lineHits(ks, occ, 1, 0, straight) ||
             lineHits(ks, occ, 2, diagonal, 0));
}

// Whether C's quiet move of a discoverer from src to dst uncovers a line
// piece of C's on the other king.
template <Color C>
[[gnu::noinline]] bool uncoversCheck(const MyPos& p, const QuietContext& cx, Square src, Square dst) {
    const Bitboard own = ownPieces(p, C) & ~squareBit(src), occ = p.occup ^ squareBit(src) ^ squareBit(dst);
    return lineHits(cx.enemyKing, occ, alignment(src, cx.enemyKing), (p.bishops | p.queens) & own,
                    (p.rooks | p.queens) & own);
}

// probeQuietMove for a move of colour C, the side to move in p.
template <Color C>
bool probeQuietMoveOf(Move m, const MyPos& p, const QuietContext& cx, QuietProbe& out) {
    const Square src = moveSource(m), dst = moveTarget(m);
    const Bitboard srcBit = squareBit(src), dstBit = squareBit(dst);
    if (!(ownPieces(p, C) & srcBit) || (p.occup & dstBit)) return false;
    const Piece k = pieceAt(p.basicPos, src);
    // Nothing of the other side is taken, so a king that stays, not in
    // check before, can be attacked after only along a line through the
    // emptied square: only a pinned piece can expose it.
    out.legal = (k != King && !cx.inCheck && !(cx.pinned & srcBit)) || kingSafeAfter<C>(p, cx, k, src, dst);
    // The mover's pieces did not attack the other king before: a check
    // comes from the moved piece (whose line to that king cannot run
    // through the emptied square, or the king was attacked before), or from
    // a line piece behind a discoverer.
    const bool check =
        (cx.checkSquares[k] & dstBit) || ((cx.discoverers & srcBit) && uncoversCheck<C>(p, cx, src, dst));
    const bool seventh = k == Pawn && (C == White ? dst >= 48 : dst < 16);
    out.extends = check || seventh;
    out.epcas = epcasAfter(p.basicPos, src, dst, k == Pawn);
    out.key = keyAfterQuietMove(p, C, k, src, dst);
    return true;
}

}  // namespace

void quietContext(const MyPos& p, QuietContext& out) {
    const Color c = colorToMove(p), e = otherColor(c);
    const Bitboard own = ownPieces(p, c), enemy = ownPieces(p, e);
    const Bitboard ownKing = p.kings & own, enemyKing = p.kings & enemy;
    out = QuietContext{};
    out.side = c;
    out.usable = oneKingEach(p) && !(p.check & enemyKing);
    if (!out.usable) return;
    const Square ks = lsbIndex(ownKing), es = lsbIndex(enemyKing);
    const Bitboard occ = p.occup, diagonal = p.bishops | p.queens, straight = p.rooks | p.queens;
    out.inCheck = (p.check & ownKing) != 0;
    out.ownKing = ks;
    out.enemyKing = es;
    out.pinned = shieldsOf(ks, occ, own, diagonal & enemy, straight & enemy);
    out.discoverers = shieldsOf(es, occ, own, diagonal & own, straight & own);
    const Bitboard diagonalLines = bishopAttacks(occ, es), straightLines = rookAttacks(occ, es);
    out.checkSquares = {pawnAttacksAt(e, es), knightAttacks[es],         diagonalLines,
                        straightLines,        diagonalLines | straightLines, kingAttacks[es]};
}

bool probeQuietMove(Move m, const MyPos& p, const QuietContext& context, QuietProbe& out) {
    if ((m & moveKindMask) || !context.usable) return false;
    return context.side == White ? probeQuietMoveOf<White>(m, p, context, out)
                                 : probeQuietMoveOf<Black>(m, p, context, out);
}

namespace {

void enPassantMove(Move m, const MyPos& p, MyPos& out) {
    const Square src = moveSource(m), dst = moveTarget(m), ep = enPasPawnSquare(m);
    // A malformed word can name a captured square off the board: nothing is
    // taken there.
    const bool epOnBoard = ep >= 0 && ep < 64;
    const Bitboard keep = ~squareBitOrZero(ep);
    const BPos& b = p.basicPos;
    BPos& nb = out.basicPos;
    moveOnPlanes(nb, b, src, dst);
    nb.bpblack &= keep;
    nb.bpslide &= keep;
    nb.bpkkrq &= keep;
    nb.bpdiag &= keep;
    nb.bpepcas = halfMoveClear(b.bpepcas ^ blackToMoveBit);
    if (!occupied(p, src)) missingContent("Busy col fig", src);
    const Color c = colorAt(p, src);
    const Piece k = pieceAt(b, src);
    CA a = clearSquare({p.zobkey, p.mater}, src, p);
    if (epOnBoard) a = clearSquare(a, ep, p);
    storeTotals(out, changeSide(putPiece(a, dst, c, k, p)));
}

// The pawn becomes the new piece of the side to move on its own square, and
// that piece then makes the move; out holds this intermediate position while
// the totals are taken from it (its occup and white are still the input's).
void promotionMove(Move m, const MyPos& p, MyPos& out) {
    const Square src = moveSource(m), dst = moveTarget(m);
    const Piece np = movePromoPiece(m);
    placePieceOn(out, src, colorToMove(p), np);
    if (!holds(p, src, Pawn)) missingContent("Busy col Pawn", src);
    const Color c = colorAt(p, src);
    const CA a = changeSide(putPiece(clearSquare({out.zobkey, out.mater}, src, out), dst, c, np, out));
    storeTotals(out, a);
    moveOnPlanes(out.basicPos, out.basicPos, src, dst);
    out.basicPos.bpepcas = halfMoveClear(castleBitsAfter(p.basicPos.bpepcas ^ blackToMoveBit, src, dst));
}

void castleMove(Move m, const MyPos& p, MyPos& out) {
    const Square src = moveSource(m), dst = moveTarget(m);
    if (src != 4 && src != 60) badCastle("Wrong source for castle move ", m);
    Square rookFrom, rookTo;
    if (dst == src + 2) {
        rookFrom = src + 3;
        rookTo = src + 1;
    } else if (dst == src - 2) {
        rookFrom = src - 4;
        rookTo = src - 1;
    } else {
        badCastle("Wrong destination for castle move ", m);
    }
    const BPos& b = p.basicPos;
    BPos& nb = out.basicPos;
    moveOnPlanes(nb, b, src, dst);
    moveOnPlanes(nb, nb, rookFrom, rookTo);
    // Only the king's square loses its bit; the rook's corner keeps it.
    nb.bpepcas = halfMoveClear((b.bpepcas ^ blackToMoveBit) & ~squareBit(src));
    if (!holds(p, src, King)) missingContent("Busy col King", src);
    if (!holds(p, rookFrom, Rook)) missingContent("Busy co1 Rook", rookFrom);
    CA a = putPiece(clearSquare({p.zobkey, p.mater}, src, p), dst, colorAt(p, src), King, p);
    a = putPiece(clearSquare(a, rookFrom, p), rookTo, colorAt(p, rookFrom), Rook, p);
    storeTotals(out, changeSide(a));
}

// Copies every field that completion does not recompute, and occup and white,
// which the promotion path reads before completion, except the evaluation,
// which is left score 0 without features. A field added to MyPos must be
// added here too.
static_assert(sizeof(MyPos) == 632, "copyUnderived copies every field that completion leaves");
void copyCarried(const MyPos& p, MyPos& out);
void copyUnderived(const MyPos& p, MyPos& out) {
    out.basicPos = p.basicPos;
    out.zobkey = p.zobkey;
    out.mater = p.mater;
    copyCarried(p, out);
}

// copyUnderived less the planes and the totals, which a normal move writes
// whole.
void copyCarried(const MyPos& p, MyPos& out) {
    out.white = p.white;
    out.occup = p.occup;
    out.pinned = p.pinned;
    // Positions made by moves carry no pins: one test covers both lists.
    if (p.wpindirs.size | p.bpindirs.size) [[unlikely]] {
        out.wpindirs.assignUsed(p.wpindirs);
        out.bpindirs.assignUsed(p.bpindirs);
    } else {
        out.wpindirs.size = 0;
        out.bpindirs.size = 0;
    }
    out.clearStatic();
    out.realMove = p.realMove;
}

}  // namespace

MovedKinds doFromToMoveIncomplete(Move m, const MyPos& p, MyPos& out) {
    if ((m & moveKindMask) == 0) {
        const MovedKinds kinds = normalMove(m, p, out);
        copyCarried(p, out);
        return kinds;
    }
    copyUnderived(p, out);
    if ((m & 0x6000) == 0x4000)
        enPassantMove(m, p, out);
    else if (m & 0x2000)
        promotionMove(m, p, out);
    else if ((m & moveKindMask) == 0x8000)
        castleMove(m, p, out);
    else
        fatal("doFromToMove: wrong move type");
    return 0;
}

void doFromToMoveFetching(Move m, const MyPos& p, MyPos& out, const Cache& table) {
    if (m & moveKindMask) [[unlikely]] {
        doFromToMoveIncomplete(m, p, out);
        prefetchCell(table, out.zobkey);
        completePos(out);
        return;
    }
    const MovedKinds moved = normalMove(m, p, out);
    copyCarried(p, out);
    prefetchCell(table, out.zobkey);
    completeAfterNormal(m, moved, p, out);
}

void doFromToMoveInto(Move m, const MyPos& p, MyPos& out) {
    const MovedKinds moved = doFromToMoveIncomplete(m, p, out);
    completePosAfter(m, moved, p, out);
    out.setStatic(p.staticScore(), p.staticFeats());
}

MyPos doFromToMove(Move m, const MyPos& p) {
    MyPos r;
    doFromToMoveInto(m, p, r);
    return r;
}

}  // namespace zandrel

// ---------------------------------------------------------------------------
// Moves of pinned pieces

namespace zandrel {

namespace {

// The rank from which a pawn of colour c promotes.
constexpr Bitboard seventhRankOf(Color c) { return c == White ? 0x00FF000000000000ULL : 0x000000000000FF00ULL; }

template <typename Restrict, typename F>
void walkPinned(Bitboard sources, Restrict restrict, F targets, PairList& out) {
    while (sources) {
        const Square s = popLsb(sources);
        bbSquares(restrict(targets, s), s, out);
    }
}

}  // namespace

void genMovePinCapt(const MyPos& p, Color c, PairList& out) {
    const Bitboard pinned = ownPieces(p, c) & p.pinned;
    if (!pinned) return;
    const Bitboard opp = ownPieces(p, otherColor(c)), occ = p.occup;
    const Bitboard pawnTargets = opp | (p.basicPos.bpepcas & epSquaresMask);
    auto restrict = [&](auto f, Square s) { return pinningCapt(p.wpindirs, p.bpindirs, c, f, s); };
    // clang-format off
    walkPinned(p.pawns & pinned & ~seventhRankOf(c), restrict,
               [&](Square s) { return pawnAttacksAt(c, s) & pawnTargets; }, out);
    walkPinned(p.knights & pinned, restrict, [&](Square s) { return knightAttacks[s] & opp; }, out);
    walkPinned(p.bishops & pinned, restrict, [&](Square s) { return bishopAttacks(occ, s) & opp; }, out);
    walkPinned(p.rooks & pinned, restrict, [&](Square s) { return rookAttacks(occ, s) & opp; }, out);
    walkPinned(p.queens & pinned, restrict, [&](Square s) { return queenAttacks(occ, s) & opp; }, out);
    // clang-format on
}

void genMovePinNCapt(const MyPos& p, Color c, PairList& out) {
    const Bitboard pinned = ownPieces(p, c) & p.pinned;
    if (!pinned) return;
    const Bitboard occ = p.occup, empty = ~occ;
    auto restrict = [&](auto f, Square s) { return pinningDir(p.wpindirs, p.bpindirs, c, f, s); };
    walkPinned(
        p.pawns & pinned & ~seventhRankOf(c), restrict, [&](Square s) { return pawnPushTargets(s, c, occ); }, out);
    walkPinned(
        p.queens & pinned, restrict, [&](Square s) { return queenAttacks(occ, s) & empty; }, out);
    walkPinned(
        p.rooks & pinned, restrict, [&](Square s) { return rookAttacks(occ, s) & empty; }, out);
    walkPinned(
        p.bishops & pinned, restrict, [&](Square s) { return bishopAttacks(occ, s) & empty; }, out);
    walkPinned(
        p.knights & pinned, restrict, [&](Square s) { return knightAttacks[s] & empty; }, out);
}

}  // namespace zandrel

// ---------------------------------------------------------------------------
// FEN

namespace zandrel {

namespace {

// The low eight bits of a decimal integer of any length, optionally signed.
bool halfMoveLowByte(std::string_view w, uint64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) {
        negative = w[0] == '-';
        i = 1;
    }
    if (i == w.size()) return false;
    uint64_t v = 0;
    for (; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9') return false;
        v = (v * 10 + static_cast<uint64_t>(w[i] - '0')) & 0xFF;
    }
    out = (negative ? 0 - v : v) & 0xFF;
    return true;
}

Piece pieceOfLetter(char upper) {
    switch (upper) {
        case 'P': return Pawn;
        case 'R': return Rook;
        case 'N': return Knight;
        case 'B': return Bishop;
        case 'Q': return Queen;
        default: return King;
    }
}

[[noreturn]] void badPlacement(const std::string& problem, std::string_view field) {
    fatal("posFromFen: " + problem + " in placement \"" + std::string(field) + "\"");
}

// Walks the placement field from a8, rank by rank; every rank must describe
// exactly eight squares.
MyPos placeFenPieces(std::string_view field) {
    MyPos p = emptyPos;
    int rank = 7, file = 0;
    for (char ch : field) {
        if (ch == '/') {
            if (rank < 0) badPlacement("more than eight ranks", field);
            if (file != 8)
                badPlacement("rank " + std::to_string(rank + 1) + " has " + std::to_string(file) + " squares", field);
            --rank;
            file = 0;
            continue;
        }
        if (rank < 0) badPlacement("more than eight ranks", field);
        if (ch >= '0' && ch <= '9') {
            file += ch - '0';
            if (file > 8) badPlacement("rank " + std::to_string(rank + 1) + " is longer than eight squares", field);
            continue;
        }
        const bool white = std::string_view("PRNBQK").find(ch) != std::string_view::npos;
        const bool black = std::string_view("prnbqk").find(ch) != std::string_view::npos;
        if (!white && !black) badPlacement(std::string("unknown letter '") + ch + "'", field);
        if (file >= 8) badPlacement("rank " + std::to_string(rank + 1) + " is longer than eight squares", field);
        const Square s = rank * 8 + file;
        if ((p.basicPos.bpkkrq | p.basicPos.bpdiag) & squareBit(s)) badPlacement("a square filled twice", field);
        p = placePiece(s, white ? White : Black, pieceOfLetter(white ? ch : static_cast<char>(ch - 'a' + 'A')), p);
        ++file;
    }
    // Eight complete ranks, or eight and a final "/".
    const bool complete = (rank == 0 && file == 8) || (rank == -1 && file == 0);
    if (!complete) badPlacement("fewer than eight complete ranks", field);
    return p;
}

}  // namespace

MyPos posFromFen(std::string_view fen) {
    const std::vector<std::string_view> fields = splitWords(fen);
    if (fields.size() < 4)
        fatal("posFromFen: expected fen1 : fen2 : fen3 : _ : fen5 : _ but got \"" + std::string(fen) + "\"");
    uint64_t halfMoves = 0;
    if (fields.size() >= 5 && !halfMoveLowByte(fields[4], halfMoves))
        fatal("posFromFen: halfmove field is not an integer: \"" + std::string(fields[4]) + "\"");
    const char side = fields[1][0];
    if (side != 'w' && side != 'b') fatal("posFromFen: expect w or b");

    MyPos p = placeFenPieces(fields[0]);
    Bitboard flags = side == 'b' ? blackToMoveBit : 0;
    uint64_t key = p.zobkey ^ (side == 'b' ? zobKey768 : 0);
    const std::string_view castling = fields[2];
    const struct {
        char letter;
        Bitboard bits;
        uint64_t key;
    } rights[] = {{'K', castleBitsWhiteShort, zobKey769},
                  {'Q', castleBitsWhiteLong, zobKey770},
                  {'k', castleBitsBlackShort, zobKey771},
                  {'q', castleBitsBlackLong, zobKey772}};
    for (const auto& r : rights) {
        if (castling.find(r.letter) == std::string_view::npos) continue;
        flags |= r.bits;
        key ^= r.key;
    }
    p.basicPos.bpepcas = (flags & notRank2) | (halfMoves << 8);
    p.zobkey = key;
    return p;
}

const MyPos& startFenPos() {
    static const MyPos start = posFromFen(startFenText);
    return start;
}

}  // namespace zandrel
