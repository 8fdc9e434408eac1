// The static evaluation: eleven evaluation items that describe a position by
// twenty integer features, the parameter tables that weigh the features, the
// evaluation state built from a table and settings, and the static score.
//
// The score is a linear model: the features of a position times the integer
// weights of the state, summed, shifted right by 3 (weights are in eighths of
// a centipawn), rounded to a multiple of 4, limited to +-maxStaticScore and
// turned to the side of the given colour. Features are seen from White's side.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Moves/GenMagics.h"
#include "Struct/Status.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Parameter tables

// One evaluation parameter: its name, its default weight and the limits
// within which a parameter file or a tuner may move it.
struct ParamRow {
    std::string_view name;
    double defVal;
    double lo;
    double hi;
};

inline constexpr int evalParamCount = numFeatures;
using ParamTable = std::array<ParamRow, evalParamCount>;

// The engine's table. Row i weighs feature i.
// clang-format off
inline constexpr ParamTable engineParamTable = {{
    {"materialDiff", 8, 8, 8},
    {"bishopPair", 320, 100, 400},
    {"redundanceRook", -104, -150, 0},
    {"nrCorrection", 0, 0, 8},
    {"rookPawn", -64, -120, 0},
    {"kingSafe", 4, 0, 20},
    {"kingOpenOwn", -20, -48, 1},
    {"kingOpenAdv", 20, 0, 32},
    {"kingCenter", -120, -200, 0},
    {"lastLinePenalty", 8, 0, 24},
    {"mobilityKnight", 72, 60, 100},
    {"mobilityBishop", 72, 60, 100},
    {"mobilityRook", 48, 40, 100},
    {"mobilityQueen", 3, 0, 50},
    {"centerAttacs", 72, 50, 100},
    {"passPawnBonus", 104, 0, 160},
    {"passPawn4", 424, 400, 480},
    {"passPawn5", 520, 520, 640},
    {"passPawn6", 1132, 1100, 1200},
    {"passPawn7", 1920, 1600, 2300},
}};

// The tuning tools' table: the same parameters in the same order, with the
// defaults and limits the tuners start from.
inline constexpr ParamTable tuningParamTable = {{
    {"materialDiff", 1, 1, 1},
    {"bishopPair", 50, 0, 100},
    {"redundanceRook", -15, -50, 0},
    {"nrCorrection", 1, 0, 1},
    {"rookPawn", -15, -30, 0},
    {"kingSafe", 1, 0, 20},
    {"kingOpenOwn", -4, -20, 20},
    {"kingOpenAdv", 1, -20, 20},
    {"kingCenter", -12, -100, 20},
    {"lastLinePenalty", 3, -30, 80},
    {"mobilityKnight", 11, 0, 50},
    {"mobilityBishop", 8, 0, 50},
    {"mobilityRook", 9, 0, 50},
    {"mobilityQueen", 3, 0, 50},
    {"centerAttacs", 9, 0, 100},
    {"passPawnBonus", 10, 0, 100},
    {"passPawn4", 55, 0, 200},
    {"passPawn5", 95, 0, 300},
    {"passPawn6", 162, 0, 400},
    {"passPawn7", 374, 0, 500},
}};

// Feature (and parameter) indices used by the tests and tools.
enum EvalFeature : int32_t {
    FMaterialDiff, FBishopPair, FRedundanceRook, FNrCorrection, FRookPawn,
    FKingSafe, FKingOpenOwn, FKingOpenAdv, FKingCenter, FLastLinePenalty,
    FMobilityKnight, FMobilityBishop, FMobilityRook, FMobilityQueen, FCenterAttacs,
    FPassPawnBonus, FPassPawn4, FPassPawn5, FPassPawn6, FPassPawn7,
};
// clang-format on

// ---------------------------------------------------------------------------
// Evaluation items

// An item writes its features (as many as it has parameters, in the order of
// its parameters) to out[0..paramCount-1]. Items read only the position and
// constant tables.
using EvalItemFeat = void (*)(const MyPos& p, int32_t* out);

struct EvalItem {
    std::string_view name;
    int32_t firstParam;  // index of its first row in a parameter table
    int32_t paramCount;
    EvalItemFeat feat;
};

void materialFeat(const MyPos& p, int32_t* out);
void redundanceFeat(const MyPos& p, int32_t* out);
void nrCorrectionFeat(const MyPos& p, int32_t* out);
void rookPawnFeat(const MyPos& p, int32_t* out);
void kingSafeFeat(const MyPos& p, int32_t* out);
void kingOpenFeat(const MyPos& p, int32_t* out);
void kingCenterFeat(const MyPos& p, int32_t* out);
void lastLineFeat(const MyPos& p, int32_t* out);
void mobilityFeat(const MyPos& p, int32_t* out);
void centerFeat(const MyPos& p, int32_t* out);
void passPawnsFeat(const MyPos& p, int32_t* out);

// The items in their fixed order; their features, concatenated in this order,
// are the feature vector.
inline constexpr std::array<EvalItem, 11> evalItems = {{
    {"Material", FMaterialDiff, 1, materialFeat},
    {"Redundance", FBishopPair, 2, redundanceFeat},
    {"NRCorrection", FNrCorrection, 1, nrCorrectionFeat},
    {"RookPawn", FRookPawn, 1, rookPawnFeat},
    {"KingSafe", FKingSafe, 1, kingSafeFeat},
    {"KingOpen", FKingOpenOwn, 2, kingOpenFeat},
    {"KingCenter", FKingCenter, 1, kingCenterFeat},
    {"LastLine", FLastLinePenalty, 1, lastLineFeat},
    {"Mobility", FMobilityKnight, 4, mobilityFeat},
    {"Center", FCenterAttacs, 1, centerFeat},
    {"PassPawns", FPassPawnBonus, 5, passPawnsFeat},
}};

// The rows of an item's parameters in a table.
constexpr std::span<const ParamRow> evalItemPar(const ParamTable& table, const EvalItem& item) {
    return {table.data() + item.firstParam, static_cast<size_t>(item.paramCount)};
}

// The feature vector of a position: the items' features in item order.
void evalFeatures(const MyPos& p, FeatList& out);

// All twenty features zero: the features of positions scored by the special
// rules for missing pawns.
inline constexpr FeatList zeroFeatures{numFeatures, {}};

// ---------------------------------------------------------------------------
// Pawn spans and passed pawns

namespace detail {
constexpr std::array<Bitboard, 64> pawnSpans(bool up) {
    std::array<Bitboard, 64> t{};
    for (Square s = 0; s < 64; ++s) {
        const Bitboard x = squareBit(s);
        const Bitboard step = up ? ((x & notFileA) << 7) | (x << 8) | ((x & notFileH) << 9)
                                 : ((x & notFileH) >> 7) | (x >> 8) | ((x & notFileA) >> 9);
        Bitboard acc = 0;
        for (Bitboard y = step; y; y = up ? y << 8 : y >> 8) acc |= y;
        t[s] = acc;
    }
    return t;
}
}  // namespace detail

// The squares that decide whether a pawn on s is passed: its file and the
// neighbouring files, on every rank ahead of it (from White's side for
// whiteSpan, from Black's for blackSpan).
inline constexpr std::array<Bitboard, 64> whiteSpan = detail::pawnSpans(true);
inline constexpr std::array<Bitboard, 64> blackSpan = detail::pawnSpans(false);

constexpr Bitboard northFill(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | (b << 32);
}
constexpr Bitboard southFill(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | (b >> 32);
}

struct PassedPawns {
    Bitboard white;
    Bitboard black;
};

// A pawn is passed when no enemy pawn stands in its span. A black pawn b lies
// in the span of a white pawn s exactly when s lies in the span of b, so the
// union of the enemy pawns' spans marks every pawn that is not passed.
constexpr PassedPawns passedPawns(Bitboard whitePawns, Bitboard blackPawns) {
    const Bitboard underBlack = southFill(((blackPawns & notFileH) >> 7) | (blackPawns >> 8) |
                                          ((blackPawns & notFileA) >> 9));
    const Bitboard overWhite = northFill(((whitePawns & notFileA) << 7) | (whitePawns << 8) |
                                         ((whitePawns & notFileH) << 9));
    return {whitePawns & ~underBlack, blackPawns & ~overWhite};
}

// ---------------------------------------------------------------------------
// Distances for the pawnless rules

// King steps from the four centre squares: 0 on d4, e4, d5, e5, 6 in a corner.
constexpr int32_t centerDistance(Square s) {
    const int32_t r = s / 8, f = s % 8;
    return std::max(3 - r, r - 4) + std::max(3 - f, f - 4);
}

// King steps between two squares.
constexpr int32_t squareDistance(Square a, Square b) {
    const int32_t dr = a / 8 - b / 8, df = a % 8 - b % 8;
    return std::max(dr < 0 ? -dr : dr, df < 0 ? -df : df);
}

// ---------------------------------------------------------------------------
// Evaluation state

// A setting from a parameter file or a caller: a name and its value, which is
// absent when the text was not a number; `text` keeps what was written, for
// messages.
struct ParamSetting {
    std::string name;
    std::optional<double> value;
    std::string text;
};

// A set of settings that cannot give a state.
struct EvalParamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// v limited to lo..hi with IEEE comparisons: a NaN gives lo, +inf hi, -inf lo.
constexpr double clampParam(double lo, double hi, double v) {
    if (hi <= v) return lo <= hi ? hi : lo;
    if (lo <= v) return v;
    return lo;
}

// Each value limited to its row's range, stopping at the shorter sequence.
std::vector<double> clampParams(const ParamTable& table, std::span<const double> values);

// The nearest integer, ties to the even one (2.5 -> 2, -1.5 -> -2), whatever
// the floating-point rounding mode. For values within the tables' limits.
constexpr int32_t roundHalfEven(double v) {
    double r = static_cast<double>(static_cast<int64_t>(v));  // towards zero
    if (r > v) r -= 1.0;                                      // floor
    const double frac = v - r;                                // exact here
    if (frac > 0.5 || (frac == 0.5 && static_cast<int64_t>(r) % 2 != 0)) r += 1.0;
    return static_cast<int32_t>(r);
}

// The state of the table's defaults with the settings applied in order (the
// last setting of a name wins; names outside the table are ignored), each
// value limited to its row's range. Throws EvalParamError naming the
// parameter and the text when the last setting of a parameter of the table
// has no value.
EvalState makeEvalParams(const ParamTable& table, std::span<const ParamSetting> settings);

// Every parameter at its default.
EvalState defaultEvalState(const ParamTable& table);

// ---------------------------------------------------------------------------
// Static score

// The weighted sum of the features with the state's integer weights (as many
// as both have), shifted right by 3 (a floor). Writes the features.
int32_t weightedScore(const MyPos& p, const EvalState& es, FeatList& feats);

// A raw score from White's side rounded to a multiple of 4 (halves up),
// limited to +-maxStaticScore (19744) and turned to the side of c. A raw
// score one beyond the limit still rounds onto it.
constexpr int32_t finalScore(int32_t raw, Color c) {
    int32_t v;
    if (raw > maxStaticScore + 1)
        v = maxStaticScore;
    else if (raw < -(maxStaticScore + 1))
        v = -maxStaticScore;
    else
        v = (raw + 2) & ~int32_t{3};
    return c == Black ? -v : v;
}

// The static score of a position from the side of c, and its features (all
// zero for positions scored by the rules for missing pawns). No allocation.
int32_t posEval(const MyPos& p, Color c, const EvalState& es, FeatList& feats);

// posEval from the side to move, as a call that a position defers until its
// evaluation is first read. The state must outlive the positions holding it.
inline DeferredEval deferredPosEval(const EvalState& es) {
    constexpr DeferredEval::Fn fromSideToMove = [](const MyPos& p, const void* arg, FeatList& feats) {
        return posEval(p, colorToMove(p), *static_cast<const EvalState*>(arg), feats);
    };
    return {fromSideToMove, &es};
}

}  // namespace zandrel
