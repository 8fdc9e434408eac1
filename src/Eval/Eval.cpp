#include "Eval/Eval.h"

#include <bit>
#include <cstring>

#include "Moves/Moves.h"

namespace zandrel {

namespace {

constexpr bool tablesAgree() {
    for (int i = 0; i < evalParamCount; ++i)
        if (engineParamTable[i].name != tuningParamTable[i].name) return false;
    int next = 0;
    for (const EvalItem& item : evalItems) {
        if (item.firstParam != next) return false;
        next += item.paramCount;
    }
    return next == evalParamCount;
}
static_assert(tablesAgree(), "the parameter tables and the item list must name the same twenty parameters");

// Every weight stays a small integer, so the rounding and the products below
// cannot overflow.
constexpr bool rowsSound(const ParamTable& t) {
    for (const ParamRow& r : t)
        if (!(r.lo <= r.defVal && r.defVal <= r.hi && r.lo >= -10000 && r.hi <= 10000)) return false;
    return true;
}
static_assert(rowsSound(engineParamTable) && rowsSound(tuningParamTable));

inline int32_t pc(Bitboard b) { return std::popcount(b); }

constexpr Bitboard centreFiles = fileMasks[2] | fileMasks[3] | fileMasks[4] | fileMasks[5];
constexpr Bitboard centreSquares = 0x0000003C3C000000ULL;  // c4-f4, c5-f5

// Exposure of the king in `king` (a set of at most one square in a sound
// position) to the long-range pieces of `enemy`, with the pawns as the only
// blockers: only the first enemy kind present (bishops, rooks, queens)
// counts. A colour without a king has no exposure.
inline int32_t kingExposure(const MyPos& p, Bitboard king, Bitboard enemy) {
    const Bitboard pawns = p.pawns;
    auto diag = [&](Square k) { return pc(bishopAttacks(pawns, k) & ~pawns); };
    auto line = [&](Square k) { return pc(rookAttacks(pawns, k) & ~pawns); };
    if (const int32_t nb = pc(p.bishops & enemy)) return king ? nb * diag(lsbIndex(king)) : 0;
    if (const int32_t nr = pc(p.rooks & enemy)) return king ? nr * line(lsbIndex(king)) : 0;
    if (const int32_t nq = pc(p.queens & enemy)) {
        if (!king) return 0;
        const Square k = lsbIndex(king);
        return nq * (diag(k) + line(k));
    }
    return 0;
}

// A side without pawns that is ahead cannot win with a lone minor piece or
// two knights.
inline bool tooLittleToWin(const MyPos& p, Bitboard side) {
    if ((p.queens | p.rooks) & side) return false;
    const int32_t minors = pc((p.bishops | p.knights) & side);
    return minors == 1 || (minors == 2 && !(p.bishops & side));
}

// The value of a position without pawns, from White's side; feats is left
// with whatever the weighted sum wrote.
int32_t pawnlessValue(const MyPos& p, const EvalState& es, FeatList& feats) {
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    const bool whiteBare = !(w & ~p.kings), blackBare = !(b & ~p.kings);
    if (whiteBare && blackBare) return 0;
    if (!whiteBare && !blackBare) return weightedScore(p, es, feats);
    const int32_t nQR = pc(p.queens | p.rooks), nMin = pc(p.bishops | p.knights);
    if (nQR == 0 && (nMin == 1 || (nMin == 2 && !p.bishops))) return 0;

    // The remaining rules measure king distances; a position that lacks a
    // king has none to measure and keeps its weighted sum.
    const Bitboard wk = p.kings & w, bk = p.kings & b;
    const bool kingDistances = nMin == 2 || nQR > 0;
    if (!kingDistances || !wk || !bk) return weightedScore(p, es, feats);

    const int32_t sigma = blackBare ? 1 : -1;
    const Square weak = lsbIndex(blackBare ? bk : wk);
    const int32_t kd = squareDistance(lsbIndex(wk), lsbIndex(bk));
    int32_t edge;
    if (nMin == 2 && nQR == 0 && !p.knights) {  // two bishops: any edge
        edge = centerDistance(weak);
    } else if (nMin == 2) {  // the corners of the bishop's colour
        const bool dark = (p.bishops & darkSquares) != 0;
        const Square c1 = dark ? 63 : 56, c2 = dark ? 0 : 7;
        edge = std::min(squareDistance(weak, c1), squareDistance(weak, c2));
    } else {
        edge = centerDistance(weak);
    }
    return p.mater + sigma * (200 + edge * edge - kd * kd);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

void materialFeat(const MyPos& p, int32_t* out) { out[0] = p.mater; }

void redundanceFeat(const MyPos& p, int32_t* out) {
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    auto pair = [](Bitboard bishops) { return (bishops & darkSquares) && (bishops & lightSquares) ? 1 : 0; };
    // The set's value, not its size: a lone rook on a1 does not count.
    auto rookFlag = [](Bitboard rooks) { return rooks > 1 ? 1 : 0; };
    out[0] = pair(p.bishops & w) - pair(p.bishops & b);
    out[1] = rookFlag(p.rooks & w) - rookFlag(p.rooks & b);
}

namespace {

// The items' parts that read the pawns alone, from the two sides' pawns.

// With the pawn counts of both sides.
inline int32_t nrCorrection(const MyPos& p, int32_t whitePawns, int32_t blackPawns) {
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    const int32_t pw = whitePawns - 5, pb = blackPawns - 5;
    return 6 * pc(p.knights & w) * pw - 6 * pc(p.knights & b) * pb - 12 * pc(p.rooks & w) * pw +
           12 * pc(p.rooks & b) * pb;
}

inline int32_t rookPawns(Bitboard white, Bitboard black) { return pc(white & edgeFiles) - pc(black & edgeFiles); }

inline void passedPawnCounts(Bitboard white, Bitboard black, int32_t* out) {
    const PassedPawns pp = passedPawns(white, black);
    if (!(pp.white | pp.black)) {
        std::fill_n(out, 5, 0);
        return;
    }
    out[0] = pc(pp.white) - pc(pp.black);
    // Ranks from each side's own base line: White's 4th is Black's 5th.
    out[1] = pc(pp.white & rankMasks[3]) - pc(pp.black & rankMasks[4]);
    out[2] = pc(pp.white & rankMasks[4]) - pc(pp.black & rankMasks[3]);
    out[3] = pc(pp.white & rankMasks[5]) - pc(pp.black & rankMasks[2]);
    out[4] = pc(pp.white & rankMasks[6]) - pc(pp.black & rankMasks[1]);
}

// What the pawns alone decide, kept for the last pawn structures seen: a
// search meets the same few structures again and again. Each thread has its
// own table, set up with the thread and never allocated; an entry all zero
// holds the structure without pawns, whose counts are all zero.
struct PawnEntry {
    Bitboard white = 0, black = 0;
    int32_t passed[5] = {};
    int8_t rookPawns = 0, whiteCount = 0, blackCount = 0;
};

constexpr int pawnTableBits = 10;
thread_local PawnEntry pawnTable[1 << pawnTableBits];

inline const PawnEntry& pawnEntry(Bitboard white, Bitboard black) {
    const uint64_t mix = white * 0x9E3779B97F4A7C15ULL ^ black * 0xC2B2AE3D27D4EB4FULL;
    PawnEntry& e = pawnTable[mix >> (64 - pawnTableBits)];
    if (e.white == white && e.black == black) [[likely]]
        return e;
    passedPawnCounts(white, black, e.passed);
    e.white = white;
    e.black = black;
    e.rookPawns = static_cast<int8_t>(rookPawns(white, black));
    e.whiteCount = static_cast<int8_t>(pc(white));
    e.blackCount = static_cast<int8_t>(pc(black));
    return e;
}

}  // namespace

void nrCorrectionFeat(const MyPos& p, int32_t* out) {
    out[0] = nrCorrection(p, pc(p.pawns & p.white), pc(p.pawns & p.basicPos.bpblack));
}

void rookPawnFeat(const MyPos& p, int32_t* out) { out[0] = rookPawns(p.pawns & p.white, p.pawns & p.basicPos.bpblack); }

void kingSafeFeat(const MyPos& p, int32_t* out) {
    const int32_t nearBlack = pc(p.blKAttacs & p.whAttacs), nearWhite = pc(p.whKAttacs & p.blAttacs);
    out[0] = nearBlack * nearBlack - nearWhite * nearWhite;
}

void kingOpenFeat(const MyPos& p, int32_t* out) {
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    out[0] = kingExposure(p, p.kings & w, b);
    out[1] = kingExposure(p, p.kings & b, w);
}

void kingCenterFeat(const MyPos& p, int32_t* out) {
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    const int32_t tw = (p.kings & w & centreFiles) ? pc(p.rooks & b) + 2 * pc(p.queens & b) - 1 : 0;
    const int32_t tb = (p.kings & b & centreFiles) ? pc(p.rooks & w) + 2 * pc(p.queens & w) - 1 : 0;
    out[0] = tw - tb;
}

void lastLineFeat(const MyPos& p, int32_t* out) {
    const Bitboard notRK = ~(p.rooks | p.kings);
    out[0] = pc(p.basicPos.bpblack & notRK & rankMasks[7]) - pc(p.white & notRK & rankMasks[0]);
}

void mobilityFeat(const MyPos& p, int32_t* out) {
    const Bitboard wMinor = p.white | p.blPAttacs, bMinor = p.basicPos.bpblack | p.whPAttacs;
    const Bitboard wRook = wMinor | p.blNAttacs | p.blBAttacs, bRook = bMinor | p.whNAttacs | p.whBAttacs;
    const Bitboard wQueen = wRook | p.blRAttacs, bQueen = bRook | p.whRAttacs;
    out[0] = pc(p.whNAttacs & ~wMinor) - pc(p.blNAttacs & ~bMinor);
    out[1] = pc(p.whBAttacs & ~wMinor) - pc(p.blBAttacs & ~bMinor);
    out[2] = pc(p.whRAttacs & ~wRook) - pc(p.blRAttacs & ~bRook);
    out[3] = pc(p.whQAttacs & ~wQueen) - pc(p.blQAttacs & ~bQueen);
}

void centerFeat(const MyPos& p, int32_t* out) {
    out[0] = pc(p.whAttacs & centreSquares) - pc(p.blAttacs & centreSquares);
}

void passPawnsFeat(const MyPos& p, int32_t* out) {
    passedPawnCounts(p.pawns & p.white, p.pawns & p.basicPos.bpblack, out);
}

// Flattened: the items are inlined here, so the hot path makes no calls. The
// pawn items' parts come from the pawn table.
[[gnu::flatten]] void evalFeatures(const MyPos& p, FeatList& out) {
    int32_t* f = out.v.data();
    const PawnEntry& pawns = pawnEntry(p.pawns & p.white, p.pawns & p.basicPos.bpblack);
    materialFeat(p, f + FMaterialDiff);
    redundanceFeat(p, f + FBishopPair);
    f[FNrCorrection] = nrCorrection(p, pawns.whiteCount, pawns.blackCount);
    f[FRookPawn] = pawns.rookPawns;
    kingSafeFeat(p, f + FKingSafe);
    kingOpenFeat(p, f + FKingOpenOwn);
    kingCenterFeat(p, f + FKingCenter);
    lastLineFeat(p, f + FLastLinePenalty);
    mobilityFeat(p, f + FMobilityKnight);
    centerFeat(p, f + FCenterAttacs);
    std::memcpy(f + FPassPawnBonus, pawns.passed, sizeof pawns.passed);
    out.size = numFeatures;
}

// ---------------------------------------------------------------------------
// Evaluation state

std::vector<double> clampParams(const ParamTable& table, std::span<const double> values) {
    const size_t n = std::min(values.size(), table.size());
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = clampParam(table[i].lo, table[i].hi, values[i]);
    return out;
}

EvalState makeEvalParams(const ParamTable& table, std::span<const ParamSetting> settings) {
    std::array<const ParamSetting*, evalParamCount> last{};
    for (const ParamSetting& s : settings)
        for (int i = 0; i < evalParamCount; ++i)
            if (table[i].name == s.name) {
                last[i] = &s;
                break;
            }
    std::array<double, evalParamCount> values{};
    for (int i = 0; i < evalParamCount; ++i) {
        values[i] = table[i].defVal;
        if (!last[i]) continue;
        if (!last[i]->value) {
            const std::string name(table[i].name);
            throw EvalParamError(last[i]->text.empty() ? "missing value for " + name
                                                       : "invalid value for " + name + ": " + last[i]->text);
        }
        values[i] = *last[i]->value;
    }
    EvalState es;
    es.esDParams = clampParams(table, values);
    es.esIParams.reserve(es.esDParams.size());
    for (double d : es.esDParams) es.esIParams.push_back(roundHalfEven(d));
    return es;
}

EvalState defaultEvalState(const ParamTable& table) { return makeEvalParams(table, {}); }

// ---------------------------------------------------------------------------
// Static score

int32_t weightedScore(const MyPos& p, const EvalState& es, FeatList& feats) {
    evalFeatures(p, feats);
    // Products and sum wrap as 32-bit words would, without signed overflow.
    const int32_t* w = es.esIParams.data();
    const size_t n = std::min(es.esIParams.size(), static_cast<size_t>(numFeatures));
    uint32_t sum = 0;
    if (n == numFeatures) {
        for (int i = 0; i < numFeatures; ++i) sum += static_cast<uint32_t>(feats.v[i]) * static_cast<uint32_t>(w[i]);
    } else {
        for (size_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(feats.v[i]) * static_cast<uint32_t>(w[i]);
    }
    return static_cast<int32_t>(sum) >> 3;
}

// Flattened: the features and their weighted sum are computed inline.
[[gnu::flatten]] int32_t posEval(const MyPos& p, Color c, const EvalState& es, FeatList& feats) {
    if (!p.pawns) {
        const int32_t v = pawnlessValue(p, es, feats);
        feats = zeroFeatures;
        return finalScore(v, c);
    }
    const int32_t raw = weightedScore(p, es, feats);
    const Bitboard w = p.white, b = p.basicPos.bpblack;
    if (!(p.pawns & w) && raw > 0 && tooLittleToWin(p, w)) {
        feats = zeroFeatures;
        return 0;
    }
    if (!(p.pawns & b) && raw < 0 && tooLittleToWin(p, b)) {
        feats = zeroFeatures;
        return 0;
    }
    return finalScore(raw, c);
}

}  // namespace zandrel
