#include "Moves/MoveGen.h"

namespace zandrel {

namespace {

// ---------------------------------------------------------------------------
// What each colour sees. `own` of Black is the plane bpblack itself.

template <Color Us>
constexpr Color them = Us == White ? Black : White;

template <Color Us>
inline Bitboard own(const MyPos& p) {
    if constexpr (Us == White)
        return p.white;
    else
        return p.basicPos.bpblack;
}

template <Color Us>
inline Bitboard opponentAttacks(const MyPos& p) {
    if constexpr (Us == White)
        return p.blAttacs;
    else
        return p.whAttacs;
}

template <Color Us>
inline Bitboard pawnAttacksFrom(Square s) {
    if constexpr (Us == White)
        return whitePawnAttacks[s];
    else
        return blackPawnAttacks[s];
}

// The squares that pawns of colour Us attack towards the a-file (offset
// lowOffset, the lower of a pawn's two targets) and towards the h-file.
template <Color Us>
constexpr int lowOffset = Us == White ? 7 : -9;
template <Color Us>
constexpr int highOffset = Us == White ? 9 : -7;
template <Color Us>
inline Bitboard pawnAttacksLow(Bitboard pawns) {
    if constexpr (Us == White)
        return (pawns & notFileA) << 7;
    else
        return (pawns & notFileA) >> 9;
}
template <Color Us>
inline Bitboard pawnAttacksHigh(Bitboard pawns) {
    if constexpr (Us == White)
        return (pawns & notFileH) << 9;
    else
        return (pawns & notFileH) >> 7;
}

template <Color Us>
inline Bitboard pushForward(Bitboard b) {
    if constexpr (Us == White)
        return b << 8;
    else
        return b >> 8;
}

template <Color Us>
inline Bitboard pushBackward(Bitboard b) {
    if constexpr (Us == White)
        return b >> 8;
    else
        return b << 8;
}

// Square offset from a push target back to its source.
template <Color Us>
constexpr int pushBack = Us == White ? -8 : 8;

// The rank from which a pawn of colour Us promotes, and its start rank.
template <Color Us>
constexpr Bitboard seventhRank = Us == White ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
template <Color Us>
constexpr Bitboard startRank = Us == White ? 0x000000000000FF00ULL : 0x00FF000000000000ULL;

inline Bitboard epSquares(const MyPos& p) { return p.basicPos.bpepcas & epSquaresMask; }

// The lines of a slider on an empty board: a slider whose lines miss every
// target cannot reach one, and needs no attack lookup.
constexpr std::array<Bitboard, 64> emptyBoardLines(bool fileRank) {
    std::array<Bitboard, 64> t{};
    for (Square s = 0; s < 64; ++s) {
        const RayLengths len = fullRayLengths(s);
        const auto& rays = fileRank ? fileRankRays : diagonalRays;
        const auto& n = fileRank ? len.fileRank : len.diagonal;
        for (int i = 0; i < 4; ++i) t[s] |= rays[i](n[i], s, 0xFF);
    }
    return t;
}
constexpr std::array<Bitboard, 64> bishopLines = emptyBoardLines(false);
constexpr std::array<Bitboard, 64> rookLines = emptyBoardLines(true);

// Pairs for every source of `sources`, lowest first, each with the targets
// that targetsOf gives, lowest first.
template <typename F>
inline void walkSources(Bitboard sources, F targetsOf, PairList& out) {
    while (sources) {
        const Square s = popLsb(sources);
        bbSquares(targetsOf(s), s, out);
    }
}

// The knight, bishop, rook and queen moves of `mine` onto `targets`, by kind
// in that order.
[[gnu::always_inline]] inline void pieceMovesOnto(const MyPos& p, Bitboard mine, Bitboard targets, PairList& out) {
    const Bitboard occ = p.occup;
    auto knight = [&](Square s) { return knightAttacks[s] & targets; };
    auto bishop = [&](Square s) { return bishopAttacks(occ, s) & targets; };
    auto rook = [&](Square s) { return rookAttacks(occ, s) & targets; };
    auto queen = [&](Square s) { return queenAttacks(occ, s) & targets; };
    walkSources(p.knights & mine, knight, out);
    walkSources(p.bishops & mine, bishop, out);
    walkSources(p.rooks & mine, rook, out);
    walkSources(p.queens & mine, queen, out);
}

template <typename Done>
inline bool anySource(Bitboard sources, Done reaches) {
    while (sources)
        if (reaches(popLsb(sources))) return true;
    return false;
}

// Pawn moves by whole-board shifts, in the order of a source walk: by
// source, and for one source by target.

// The pushes onto `targets`, each from `back` squares behind its target. For
// pushes, ascending targets mean ascending sources.
inline void pushesOnto(Bitboard targets, int back, PairList& out) {
    while (targets) {
        const Square t = popLsb(targets);
        out.push({t + back, t});
    }
}

// The captures of `pawns` onto `targets`; a pawn's lower target first.
template <Color Us>
inline void pawnCapturesOnto(Bitboard pawns, Bitboard targets, PairList& out) {
    constexpr int low = lowOffset<Us>, high = highOffset<Us>;
    const Bitboard lowTargets = pawnAttacksLow<Us>(pawns) & targets;
    const Bitboard highTargets = pawnAttacksHigh<Us>(pawns) & targets;
    const Bitboard lowSources = low > 0 ? lowTargets >> low : lowTargets << -low;
    const Bitboard highSources = high > 0 ? highTargets >> high : highTargets << -high;
    Bitboard sources = lowSources | highSources;
    while (sources) {
        const Bitboard b = lowestBit(sources);
        sources ^= b;
        const Square s = lsbIndex(b);
        if (lowSources & b) out.push({s, s + low});
        if (highSources & b) out.push({s, s + high});
    }
}

// The squares from which a piece of the kind attacks one of `kings`: by the
// symmetry of the attack patterns, the kind's attack set from the king.
template <typename F>
inline Bitboard reverseAttacks(Bitboard kings, F attacksFrom) {
    Bitboard acc = 0;
    while (kings) acc |= attacksFrom(popLsb(kings));
    return acc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Captures and interpositions

template <Color Us>
void pieceMovesTo(const MyPos& p, Bitboard targets, PairList& out) {
    const Bitboard movable = own<Us>(p) & ~p.pinned, occ = p.occup;
    // The callers pass a square or a short line: most sliders are off it.
    auto bishop = [&](Square s) { return bishopLines[s] & targets ? bishopAttacks(occ, s) & targets : 0; };
    auto rook = [&](Square s) { return rookLines[s] & targets ? rookAttacks(occ, s) & targets : 0; };
    walkSources(
        p.knights & movable, [&](Square s) { return knightAttacks[s] & targets; }, out);
    walkSources(p.bishops & movable, bishop, out);
    walkSources(p.rooks & movable, rook, out);
    walkSources(
        p.queens & movable, [&](Square s) { return bishop(s) | rook(s); }, out);
}

// A pawn capture onto the last rank is a plain pair here, as every evasion
// is; the node layer makes it a queen promotion.
template <Color Us>
void capturesTo(const MyPos& p, Bitboard targets, PairList& out) {
    pawnCapturesOnto<Us>(p.pawns & own<Us>(p) & ~p.pinned, targets & (own<them<Us>>(p) | epSquares(p)), out);
    pieceMovesTo<Us>(p, targets, out);
}

template <Color Us>
void blocksTo(const MyPos& p, Piece kind, Square x, PairList& out) {
    const Bitboard line = squaresBetween(kind, firstSquare(p.kings & own<Us>(p)), x);
    if (!line) return;
    // A pawn blocks with a single push onto the line, or with a double push
    // from its start rank over an empty square. Pushes onto the last rank are
    // plain pairs here; the node layer makes them queen promotions.
    const Bitboard pawns = p.pawns & own<Us>(p) & ~p.pinned, empty = ~p.occup;
    const Bitboard single = pushForward<Us>(pawns) & empty;
    const Bitboard singleOnLine = single & line;
    const Bitboard doubleOnLine = pushForward<Us>(single & pushForward<Us>(startRank<Us>)) & empty & line;
    Bitboard sources = pushBackward<Us>(singleOnLine) | pushBackward<Us>(pushBackward<Us>(doubleOnLine));
    while (sources) {
        const Bitboard b = lowestBit(sources);
        sources ^= b;
        const Square s = lsbIndex(b);
        // Ascending targets: for White the single push first, for Black the
        // double push.
        const Bitboard one = pushForward<Us>(b) & singleOnLine;
        const Bitboard two = pushForward<Us>(pushForward<Us>(b)) & doubleOnLine;
        bbSquares(one | two, s, out);
    }
    pieceMovesTo<Us>(p, line, out);
}

void pieceMovesTo(const MyPos& p, Color c, Bitboard targets, PairList& out) {
    c == White ? pieceMovesTo<White>(p, targets, out) : pieceMovesTo<Black>(p, targets, out);
}

void capturesTo(const MyPos& p, Color c, Bitboard targets, PairList& out) {
    c == White ? capturesTo<White>(p, targets, out) : capturesTo<Black>(p, targets, out);
}

void capturesAndBlocks(Piece kind, const MyPos& p, Color c, Square x, PairList& captures, PairList& blocks) {
    capturesTo(p, c, squareBit(x), captures);
    c == White ? blocksTo<White>(p, kind, x, blocks) : blocksTo<Black>(p, kind, x, blocks);
}

// ---------------------------------------------------------------------------
// Check classification

template <Color Us>
CheckList findChecks(const MyPos& p) {
    CheckList checks;
    const Bitboard kings = p.kings & own<Us>(p), opp = own<them<Us>>(p), occ = p.occup;
    auto add = [&](Bitboard checkers, CheckInfo::Kind kind, Piece piece) {
        while (checkers) checks.push({kind, piece, popLsb(checkers)});
    };
    // Each group is the set of opposing pieces of one kind whose attack set
    // holds an own king, walked from the lowest square up. Attack patterns
    // are symmetric, so the set comes from the kind's attacks from the king.
    add(opp & p.pawns & reverseAttacks(kings, pawnAttacksFrom<Us>), CheckInfo::NormalCheck, Pawn);
    add(opp & p.knights & reverseAttacks(kings, [](Square k) { return knightAttacks[k]; }), CheckInfo::NormalCheck,
        Knight);
    const Bitboard diagonal = reverseAttacks(kings, [occ](Square k) { return bishopAttacks(occ, k); });
    const Bitboard straight = reverseAttacks(kings, [occ](Square k) { return rookAttacks(occ, k); });
    add(opp & p.bishops & diagonal, CheckInfo::NormalCheck, Bishop);
    add(opp & p.rooks & straight, CheckInfo::NormalCheck, Rook);
    add(opp & p.queens & diagonal, CheckInfo::QueenCheck, Bishop);
    add(opp & p.queens & straight, CheckInfo::QueenCheck, Rook);
    return checks;
}

CheckList findChecks(const MyPos& p, Color c) { return c == White ? findChecks<White>(p) : findChecks<Black>(p); }

// ---------------------------------------------------------------------------
// Check evasions

Bitboard xrayAttacs(const CheckList& checks, Bitboard occupWithoutKing) {
    Bitboard acc = 0;
    for (const CheckInfo& ci : checks) {
        switch (ci.piece) {
            case Knight: acc |= knightAttacks[ci.square]; break;
            case Bishop: acc |= bishopAttacks(occupWithoutKing, ci.square); break;
            case Rook: acc |= rookAttacks(occupWithoutKing, ci.square); break;
            default: break;  // a pawn's attacks are in the opposing attack set already
        }
    }
    return acc;
}

template <Color Us>
void evasionsOfChecks(const MyPos& p, const CheckList& checks, PairList& out) {
    if (checks.empty()) fatal("genMoveFCheck");
    const Bitboard king = p.kings & own<Us>(p);
    const Square k = firstSquare(king);
    const Bitboard forbidden = own<Us>(p) | opponentAttacks<Us>(p) | xrayAttacs(checks, p.occup & ~king);
    if (checks.size() >= 2) {
        kingEvasions(k, forbidden, out);
        return;
    }
    const CheckInfo& ci = checks[0];
    const bool line = ci.piece == Bishop || ci.piece == Rook;
    const bool step = ci.kind == CheckInfo::NormalCheck && (ci.piece == Pawn || ci.piece == Knight);
    if (!line && !step) fatal("genMoveFCheck: what check?");
    capturesTo<Us>(p, squareBit(ci.square), out);
    kingEvasions(k, forbidden, out);
    if (line) blocksTo<Us>(p, ci.piece, ci.square, out);
}

template <Color Us>
void genMoveFCheck(const MyPos& p, PairList& out) {
    evasionsOfChecks<Us>(p, findChecks<Us>(p), out);
}

void evasionsOfChecks(const MyPos& p, Color c, const CheckList& checks, PairList& out) {
    c == White ? evasionsOfChecks<White>(p, checks, out) : evasionsOfChecks<Black>(p, checks, out);
}

void genMoveFCheck(const MyPos& p, Color c, PairList& out) {
    c == White ? genMoveFCheck<White>(p, out) : genMoveFCheck<Black>(p, out);
}

// ---------------------------------------------------------------------------
// Promotions and quiet moves

template <Color Us>
void genMovePromo(const MyPos& p, PairList& out) {
    const Bitboard pawns7 = p.pawns & own<Us>(p) & seventhRank<Us>;
    if (!pawns7) return;
    pawnCapturesOnto<Us>(pawns7, own<them<Us>>(p) | epSquares(p), out);
    pushesOnto(pushForward<Us>(pawns7) & ~p.occup, pushBack<Us>, out);
}

template <Color Us>
void genMoveNCapt(const MyPos& p, PairList& out) {
    const Bitboard mine = own<Us>(p), empty = ~p.occup;
    pieceMovesOnto(p, mine, empty, out);
    // Single pushes (but not onto the last rank), then double pushes over an
    // empty square.
    const Bitboard single = pushForward<Us>(p.pawns & mine) & empty;
    pushesOnto(single & ~pushForward<Us>(seventhRank<Us>), pushBack<Us>, out);
    pushesOnto(pushForward<Us>(single & pushForward<Us>(startRank<Us>)) & empty, 2 * pushBack<Us>, out);
    // A side without a king (a typed position) has no king steps.
    if (const Bitboard king = p.kings & mine) {
        const Square k = firstSquare(king);
        bbSquares(kingAttacks[k] & ~opponentAttacks<Us>(p) & empty, k, out);
    }
}

void genMovePromo(const MyPos& p, Color c, PairList& out) {
    c == White ? genMovePromo<White>(p, out) : genMovePromo<Black>(p, out);
}

void genMoveNCapt(const MyPos& p, Color c, PairList& out) {
    c == White ? genMoveNCapt<White>(p, out) : genMoveNCapt<Black>(p, out);
}

// ---------------------------------------------------------------------------
// Captures in MVV-LVA order

template <Color Us>
void genMoveCapt(const MyPos& p, PairList& out) {
    const int start = out.size();
    const Bitboard mine = own<Us>(p), opp = own<them<Us>>(p);
    pawnCapturesOnto<Us>(p.pawns & mine & ~seventhRank<Us>, opp | epSquares(p), out);
    pieceMovesOnto(p, mine, opp, out);
    if (const Bitboard king = p.kings & mine) {
        const Square k = firstSquare(king);
        bbSquares(kingAttacks[k] & opp & ~opponentAttacks<Us>(p), k, out);
    }
    if (out.size() > start) sortByMVVLVA(p, out, start);
}

void genMoveCapt(const MyPos& p, Color c, PairList& out) {
    c == White ? genMoveCapt<White>(p, out) : genMoveCapt<Black>(p, out);
}

void sortByMVVLVA(const MyPos& p, PairList& list, int from) {
    // Key (-victim, attacker) packed into one integer: victims are worth at
    // most 20000, so victim << 16 keeps the attacker term below it.
    struct Keyed {
        int32_t key;
        SquarePair pair;
    };
    std::array<Keyed, PairList::capacity> buf;
    const int n = list.size() - from;
    for (int i = 0; i < n; ++i) {
        const SquarePair pr = list[from + i];
        if (!((p.occup >> pr.src) & 1) || !((p.occup >> pr.dst) & 1)) fatal("sortByMVVLVA: not a capture");
        const int32_t key = pieceValues[pieceAt(p.basicPos, pr.src)] - (pieceValues[pieceAt(p.basicPos, pr.dst)] << 16);
        // Insertion sort: stable, and the lists are short.
        int j = i;
        for (; j > 0 && buf[j - 1].key > key; --j) buf[j] = buf[j - 1];
        buf[j] = {key, pr};
    }
    for (int i = 0; i < n; ++i) list[from + i] = buf[i].pair;
}

// ---------------------------------------------------------------------------
// Castling, the any-move test

void genMoveCast(const MyPos& p, Color c, CastleList& out) {
    if (p.check) return;
    const Bitboard rights = p.basicPos.bpepcas, mine = ownPieces(p, c);
    const Square home = c == White ? 4 : 60;
    // The right bits stand for the king and the rook; a typed position may
    // set them without the pieces, so the pieces are asked for as well.
    if (!(rights & squareBit(home)) || !(p.kings & mine & squareBit(home))) return;
    const Bitboard attacked = attacksOf(p, otherColor(c));
    const Bitboard kingSide = c == White ? castlePathWhiteShort : castlePathBlackShort;
    const Bitboard queenSide = c == White ? castlePathWhiteLong : castlePathBlackLong;
    auto may = [&](Square rook, Bitboard path) {
        return (rights & squareBit(rook)) && (p.rooks & mine & squareBit(rook)) && !(p.occup & path) &&
               !(attacked & path);
    };
    if (may(home + 3, kingSide)) out.push(castleMoveWords[2 * c]);
    if (may(home - 4, queenSide)) out.push(castleMoveWords[2 * c + 1]);
}

namespace {

// Out of line, so that the common test without check needs no room for the
// evasion list.
template <Color Us>
[[gnu::noinline]] bool anyEvasion(const MyPos& p) {
    PairList evasions;
    genMoveFCheck<Us>(p, evasions);
    return !evasions.empty();
}

}  // namespace

template <Color Us>
bool genMoveAll(const MyPos& p) {
    if (p.check) return anyEvasion<Us>(p);
    const Bitboard mine = own<Us>(p), occ = p.occup, free = ~mine;
    if (const Bitboard king = p.kings & mine)
        if (kingAttacks[firstSquare(king)] & free & ~opponentAttacks<Us>(p)) return true;
    if (anySource(p.knights & mine, [&](Square s) { return (knightAttacks[s] & free) != 0; })) return true;
    const Bitboard pawns = p.pawns & mine;
    if (pushForward<Us>(pawns) & ~occ) return true;
    if ((pawnAttacksLow<Us>(pawns) | pawnAttacksHigh<Us>(pawns)) & (own<them<Us>>(p) | epSquares(p))) return true;
    if (anySource(p.queens & mine, [&](Square s) { return (queenAttacks(occ, s) & free) != 0; })) return true;
    if (anySource(p.rooks & mine, [&](Square s) { return (rookAttacks(occ, s) & free) != 0; })) return true;
    return anySource(p.bishops & mine, [&](Square s) { return (bishopAttacks(occ, s) & free) != 0; });
}

bool genMoveAll(const MyPos& p, Color c) { return c == White ? genMoveAll<White>(p) : genMoveAll<Black>(p); }

// ---------------------------------------------------------------------------
// The per-colour instances

#define ZANDREL_MOVEGEN_INSTANCES(Us)                                              \
    template void pieceMovesTo<Us>(const MyPos&, Bitboard, PairList&);             \
    template void capturesTo<Us>(const MyPos&, Bitboard, PairList&);               \
    template void blocksTo<Us>(const MyPos&, Piece, Square, PairList&);            \
    template CheckList findChecks<Us>(const MyPos&);                               \
    template void evasionsOfChecks<Us>(const MyPos&, const CheckList&, PairList&); \
    template void genMoveFCheck<Us>(const MyPos&, PairList&);                      \
    template void genMovePromo<Us>(const MyPos&, PairList&);                       \
    template void genMoveNCapt<Us>(const MyPos&, PairList&);                       \
    template void genMoveCapt<Us>(const MyPos&, PairList&);                        \
    template bool genMoveAll<Us>(const MyPos&);

ZANDREL_MOVEGEN_INSTANCES(White)
ZANDREL_MOVEGEN_INSTANCES(Black)

#undef ZANDREL_MOVEGEN_INSTANCES

}  // namespace zandrel
