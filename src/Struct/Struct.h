// Core value types: scores, colours, pieces, square contents, the board bit
// planes, the position record and the move word, with their text renderings.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zandrel {

using Bitboard = uint64_t;
using Square = int32_t;

constexpr Bitboard squareBit(Square s) { return Bitboard{1} << s; }

// The first and the last rank: no pawn stands there, and a pawn that reaches
// one (its last) promotes.
inline constexpr Bitboard lastRanks = 0xFF000000000000FFULL;
constexpr bool onLastRank(Square s) { return s < 8 || s >= 56; }

// Raised where the engine meets an impossible state; the message names what
// failed. Threads catch it at their boundary.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fatal(const std::string& message);

// The quotient rounded down (toward minus infinity); b is not 0.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ---------------------------------------------------------------------------
// Scores, in centipawns from the side to move

// The score of a mate on the board: the side to move is mated at -mateScore.
inline constexpr int32_t mateScore = 20000;
// Scores of this magnitude or more are mate scores; static scores stay below,
// at most maxStaticScore.
inline constexpr int32_t mateThreshold = 19745;
inline constexpr int32_t maxStaticScore = mateThreshold - 1;

constexpr bool isMateScore(int32_t s) { return s >= mateThreshold || s <= -mateThreshold; }

// The score of a position without a legal move for the side to move: mated
// when in check, else stalemated.
constexpr int32_t gameEndScore(bool inCheck) { return inCheck ? -mateScore : 0; }

// ---------------------------------------------------------------------------
// Colours and pieces

enum Color : int32_t { White = 0, Black = 1 };
enum Piece : int32_t { Pawn = 0, Knight = 1, Bishop = 2, Rook = 3, Queen = 4, King = 5 };

constexpr int32_t fromEnumColor(Color c) { return static_cast<int32_t>(c); }
constexpr int32_t fromEnumPiece(Piece p) { return static_cast<int32_t>(p); }
constexpr Color otherColor(Color c) { return static_cast<Color>(c ^ 1); }

// Member from ordinal; an ordinal outside the range stops with
// "toEnum{Piece}: tag (n) is outside of enumeration's range (0,5)".
Piece toEnumPiece(int32_t ordinal);
Color toEnumColor(int32_t ordinal);

Piece succPiece(Piece p);
Piece predPiece(Piece p);
Color succColor(Color c);
Color predColor(Color c);

// Ordered sequences of members, as the enumeration's sequence forms give them.
std::vector<Piece> enumFromPiece(Piece x);
std::vector<Piece> enumFromToPiece(Piece x, Piece y);
std::vector<Piece> enumFromThenPiece(Piece x, Piece y);
std::vector<Piece> enumFromThenToPiece(Piece x, Piece y, Piece z);
std::vector<Color> enumFromColor(Color x);
std::vector<Color> enumFromToColor(Color x, Color y);
std::vector<Color> enumFromThenColor(Color x, Color y);
std::vector<Color> enumFromThenToColor(Color x, Color y, Color z);

// Index operations for tables indexed by a piece (or colour) range lo..hi.
std::vector<Piece> pieceRange(Piece lo, Piece hi);
bool pieceIxHelper(Piece lo, Piece hi, Piece x);
int32_t pieceIndex(Piece lo, Piece hi, Piece x);  // fails outside the range
constexpr int32_t unsafePieceIndex(Piece lo, Piece x) { return x - lo; }
int32_t pieceRangeHelper(Piece lo, Piece hi);  // 0 for an empty range
constexpr int32_t unsafePieceRangeSize(Piece lo, Piece hi) { return hi - lo + 1; }
std::vector<Color> colorRange(Color lo, Color hi);
bool colorInRange(Color lo, Color hi, Color x);
int32_t colorIndex(Color lo, Color hi, Color x);
int32_t colorRangeSize(Color lo, Color hi);

// ---------------------------------------------------------------------------
// The flag word bpepcas: castling squares, half-move counter (bits 8-15),
// en-passant targets (ranks 3 and 6) and the side to move (bit 55, set when
// Black is to move).

inline constexpr Bitboard castleBitsAll = 0x9100000000000091ULL;
inline constexpr Bitboard castleBitsWhiteLong = 0x0000000000000011ULL;
inline constexpr Bitboard castleBitsWhiteShort = 0x0000000000000090ULL;
inline constexpr Bitboard castleBitsBlackLong = 0x1100000000000000ULL;
inline constexpr Bitboard castleBitsBlackShort = 0x9000000000000000ULL;
inline constexpr Bitboard castlePathWhiteLong = 0x000000000000000EULL;
inline constexpr Bitboard castlePathWhiteShort = 0x0000000000000060ULL;
inline constexpr Bitboard castlePathBlackLong = 0x0E00000000000000ULL;
inline constexpr Bitboard castlePathBlackShort = 0x6000000000000000ULL;
inline constexpr Bitboard blackToMoveBit = 0x0080000000000000ULL;
inline constexpr Bitboard epSquaresMask = 0x0000FF0000FF0000ULL;
inline constexpr Bitboard halfMoveUnit = 0x0000000000000100ULL;
inline constexpr Bitboard halfMoveLimit = 0x0000000000006400ULL;
inline constexpr Bitboard halfMoveMask = 0x000000000000FF00ULL;
inline constexpr Bitboard notRank2 = ~halfMoveMask;

// Adds one reversible half-move; the counter saturates at 255 instead of
// carrying into the en-passant bits.
constexpr Bitboard halfMoveInc(Bitboard w) { return (w & halfMoveMask) == halfMoveMask ? w : w + halfMoveUnit; }
constexpr Bitboard halfMoveClear(Bitboard w) { return w & notRank2; }
// Only the low 8 bits of n land in the counter field.
constexpr Bitboard halfMoveSet(int32_t n, Bitboard w) {
    return (w & notRank2) | ((static_cast<Bitboard>(static_cast<int64_t>(n)) << 8) & halfMoveMask);
}
constexpr int32_t halfMoveCount(Bitboard w) { return static_cast<int32_t>((w & halfMoveMask) >> 8); }

// ---------------------------------------------------------------------------
// Board bit planes. Piece code of a square: diag + 2*kkrq + 4*slide
// (1 pawn, 2 knight, 3 king, 5 bishop, 6 rook, 7 queen), +8 for black.

struct BPos {
    Bitboard bpblack = 0;
    Bitboard bpslide = 0;
    Bitboard bpkkrq = 0;
    Bitboard bpdiag = 0;
    Bitboard bpepcas = 0;

    friend bool operator==(const BPos&, const BPos&) = default;
};

constexpr bool pcDiag(Piece p) { return p == Pawn || p == Bishop || p == Queen || p == King; }
constexpr bool pcKkrq(Piece p) { return p == Knight || p == Rook || p == Queen || p == King; }
constexpr bool pcSlide(Piece p) { return p == Bishop || p == Rook || p == Queen; }

// Piece code 0..15 of a square (0 = empty).
constexpr int32_t pieceCode(const BPos& b, Square s) {
    return static_cast<int32_t>(((b.bpdiag >> s) & 1) | (((b.bpkkrq >> s) & 1) << 1) | (((b.bpslide >> s) & 1) << 2) |
                                (((b.bpblack >> s) & 1) << 3));
}

// Piece of a code's low three bits; codes 0 and 4 are not pieces.
constexpr Piece pieceOfCode(int32_t code) {
    constexpr Piece table[8] = {Pawn, Pawn, Knight, King, Pawn, Bishop, Rook, Queen};
    return table[code & 7];
}

// ---------------------------------------------------------------------------
// The position record

// A pin entry: the square of the pinning piece and the line of the pin.
struct PinDir {
    int32_t sq = 0;
    Bitboard line = 0;
    friend bool operator==(const PinDir&, const PinDir&) = default;
};

// A fixed-capacity list of pins (a king has at most eight lines).
struct PinList {
    static constexpr int capacity = 8;
    int32_t size = 0;
    std::array<PinDir, capacity> items{};

    const PinDir* begin() const { return items.data(); }
    const PinDir* end() const { return items.data() + size; }
    bool empty() const { return size == 0; }
    void push(PinDir d) {
        if (size >= capacity) fatal("PinList: too many pins");
        items[size++] = d;
    }
    // The list of o: its size and its entries, nothing past them (no
    // operation reads an entry past the size).
    void assignUsed(const PinList& o) {
        size = o.size;
        for (int i = 0; i < o.size; ++i) items[i] = o.items[i];
    }
    friend bool operator==(const PinList& a, const PinList& b) {
        if (a.size != b.size) return false;
        for (int i = 0; i < a.size; ++i)
            if (!(a.items[i] == b.items[i])) return false;
        return true;
    }
};

// The evaluation's feature vector: empty, or one integer per parameter.
inline constexpr int numFeatures = 20;
struct FeatList {
    int32_t size = 0;
    std::array<int32_t, numFeatures> v{};

    const int32_t* begin() const { return v.data(); }
    const int32_t* end() const { return v.data() + size; }
    bool empty() const { return size == 0; }
    int32_t operator[](int i) const { return v[i]; }
    std::vector<int32_t> toVector() const { return {begin(), end()}; }
    friend bool operator==(const FeatList& a, const FeatList& b) {
        if (a.size != b.size) return false;
        for (int i = 0; i < a.size; ++i)
            if (a.v[i] != b.v[i]) return false;
        return true;
    }
};

struct MyPos;

// A deferred static evaluation: the function that computes a position's score
// and writes its features, and the argument it takes besides the position
// (the evaluation state). No function: nothing is deferred.
struct DeferredEval {
    using Fn = int32_t (*)(const MyPos& p, const void* arg, FeatList& feats);
    Fn fn = nullptr;
    const void* arg = nullptr;
};

// Trivially copyable: the search copies it onto a fixed stack when it makes a
// move. Fields in their declared order.
//
// The static evaluation (score and features) is one result, held either as
// plain values or as a deferred call that runs the first time either reader
// is used and then serves both; a position whose evaluation is never read
// never runs it. The readers fill the record in place, so a record with a
// deferred evaluation is read by one thread at a time.
struct MyPos {
    BPos basicPos{};
    uint64_t zobkey = 0;
    int32_t mater = 0;
    Bitboard white = 0;
    Bitboard occup = 0;
    Bitboard kings = 0;
    Bitboard pawns = 0;
    Bitboard queens = 0;
    Bitboard rooks = 0;
    Bitboard bishops = 0;
    Bitboard knights = 0;
    Bitboard whAttacs = 0;
    Bitboard blAttacs = 0;
    Bitboard check = 0;
    Bitboard whPAttacs = 0, whNAttacs = 0, whBAttacs = 0, whRAttacs = 0, whQAttacs = 0, whKAttacs = 0;
    Bitboard blPAttacs = 0, blNAttacs = 0, blBAttacs = 0, blRAttacs = 0, blQAttacs = 0, blKAttacs = 0;
    Bitboard pinned = 0;
    PinList wpindirs{};
    PinList bpindirs{};
    bool realMove = false;

    int32_t staticScore() const {
        settleStatic();
        return score_;
    }
    const FeatList& staticFeats() const {
        settleStatic();
        return feats_;
    }
    // The evaluation as plain values.
    void setStatic(int32_t score, const FeatList& feats) {
        pending_ = {};
        score_ = score;
        feats_ = feats;
    }
    // Score 0 and no features, as plain values; writes only what they read.
    void clearStatic() {
        pending_ = {};
        score_ = 0;
        feats_.size = 0;
    }
    // The evaluation as a call, run at the first read.
    void deferStatic(DeferredEval call) { pending_ = call; }
    // Whether the evaluation is still to run.
    bool staticPending() const { return pending_.fn != nullptr; }

    // All fields compared in declared order; a deferred evaluation runs.
    friend bool operator==(const MyPos& a, const MyPos& b);

private:
    void settleStatic() const {
        if (pending_.fn) runStatic();
    }
    void runStatic() const;

    mutable DeferredEval pending_{};
    mutable int32_t score_ = 0;
    mutable FeatList feats_{};
};

static_assert(std::is_trivially_copyable_v<MyPos>);

// The empty position: empty board, White to move, no rights, all fields 0.
inline constexpr MyPos emptyPos{};

// Side to move: White when bit 55 of bpepcas is clear.
constexpr Color colorToMove(const MyPos& p) { return (p.basicPos.bpepcas & blackToMoveBit) ? Black : White; }
constexpr bool hasRank2Bits(Bitboard epcas) { return (epcas & halfMoveMask) != 0; }
constexpr bool halfMoveAtLimit(Bitboard epcas) { return (epcas & halfMoveMask) >= halfMoveLimit; }
constexpr bool hasRank2Bits(const MyPos& p) { return hasRank2Bits(p.basicPos.bpepcas); }
constexpr bool halfMoveAtLimit(const MyPos& p) { return halfMoveAtLimit(p.basicPos.bpepcas); }

// ---------------------------------------------------------------------------
// Square contents

struct TabCont {
    bool busy = false;
    Color color = White;
    Piece piece = Pawn;

    static constexpr TabCont empty() { return {}; }
    static constexpr TabCont makeBusy(Color c, Piece p) { return {true, c, p}; }
    friend constexpr bool operator==(const TabCont& a, const TabCont& b) {
        if (!a.busy || !b.busy) return a.busy == b.busy;
        return a.color == b.color && a.piece == b.piece;
    }
};

inline constexpr TabCont Empty = TabCont::empty();
constexpr TabCont Busy(Color c, Piece p) { return TabCont::makeBusy(c, p); }

TabCont squareContents(const MyPos& p, Square s);

// ---------------------------------------------------------------------------
// Move word: bits 0-5 target, 6-11 source, 13-15 kind, 18 tactical flag.

using Move = uint32_t;

inline constexpr Move moveKindMask = 0xE000;
inline constexpr Move tacticalFlag = 0x40000;

constexpr Move makeNormalMove(Square src, Square dst) { return (static_cast<Move>(src) << 6) | static_cast<Move>(dst); }
constexpr Move promoKind(Piece p) {
    switch (p) {
        case Bishop: return 0x6000;
        case Rook: return 0xA000;
        case Queen: return 0xE000;
        default: return 0x2000;  // Knight, and Pawn or King as the knight's kind
    }
}
constexpr Move makePromoMove(Piece p, Square src, Square dst) { return makeNormalMove(src, dst) | promoKind(p); }
constexpr Move makeCastleMove(Square src, Square dst) { return makeNormalMove(src, dst) | 0x8000; }
constexpr Move makeEnPasMove(Square src, Square dst, Square captured) {
    return makeNormalMove(src, dst) | (captured == src - 1 ? 0x4000u : 0xC000u);
}
constexpr Move moveSetTactical(Move m) { return m | tacticalFlag; }

constexpr bool moveIsTactical(Move m) { return (m & tacticalFlag) != 0; }
constexpr bool moveIsPromo(Move m) { return (m & 0x2000) != 0; }
constexpr bool moveIsEnPas(Move m) { return (m & 0x6000) == 0x4000; }
constexpr bool moveIsCastle(Move m) { return (m & moveKindMask) == 0x8000; }
constexpr bool moveIsNormal(Move m) { return (m & moveKindMask) == 0; }

constexpr Square moveSource(Move m) { return static_cast<Square>((m >> 6) & 63); }
constexpr Square moveTarget(Move m) { return static_cast<Square>(m & 63); }
inline constexpr std::array<Piece, 4> promoPieces = {Knight, Bishop, Rook, Queen};
constexpr Piece movePromoPiece(Move m) { return promoPieces[(m >> 14) & 3]; }
constexpr Square enPasPawnSquare(Move m) { return (m & 0x8000) ? moveSource(m) + 1 : moveSource(m) - 1; }
constexpr Square squareOfFileRank(int32_t file, int32_t rank) { return 8 * rank + file - 9; }

inline constexpr Move castleWhiteShort = makeCastleMove(4, 6);
inline constexpr Move castleWhiteLong = makeCastleMove(4, 2);
inline constexpr Move castleBlackShort = makeCastleMove(60, 62);
inline constexpr Move castleBlackLong = makeCastleMove(60, 58);
inline constexpr std::array<Move, 4> castleMoveWords = {castleWhiteShort, castleWhiteLong, castleBlackShort,
                                                        castleBlackLong};

// A promotion word with the source and target of m and the piece of the
// letter q, r, b or n; any other letter stops with a message naming chToPc.
Move makePromoFromChar(char letter, Move m);

// Completion of plain source-to-target words from the position before the
// move: en passant (specialMoveOr2) and castling (specialMoveOr).
Move specialMoveOr2(Move m, const MyPos& p);
Move specialMoveOr(Move m, const MyPos& p);

std::string showMove(Move m);
std::string showMoveList(const std::vector<Move>& moves, const std::string& following = "");
char pcToCh(Piece p);

// ---------------------------------------------------------------------------
// Text renderings. renderPrec appends the value's text, in parentheses at
// precedence 11 or more where the value is a constructor application or a
// record; render gives the text at precedence 0; renderList a sequence.

void renderPrec(std::string& out, Color c, int prec);
void renderPrec(std::string& out, Piece p, int prec);
void renderPrec(std::string& out, const TabCont& t, int prec);
void renderPrec(std::string& out, const BPos& b, int prec);
void renderPrec(std::string& out, const MyPos& p, int prec);

// Scalars by the shared rules: a negative integer gets parentheses at
// precedence 7 or more; unsigned words never do.
void renderPrec(std::string& out, int32_t v, int prec);
void renderPrec(std::string& out, int64_t v, int prec);
void renderPrec(std::string& out, uint64_t v, int prec);
void renderPrec(std::string& out, bool v, int prec);
void renderPrec(std::string& out, double v, int prec);

// Shortest round-trip digits, plain between 0.1 and 10^7 ("0.5", "9999999.0"),
// d.ddde<exp> otherwise ("5.0e-2", "1.0e7"); "NaN", "Infinity", "-Infinity".
std::string showReal(double x);

// The tuning tools' form of a real: the layout of showReal, with the digits
// generated from the left until the text lies strictly between the midpoints
// to the neighbouring doubles, the last digit raised when that is nearer to x
// or as near. So the double nearest 10^23 is "9.999999999999999e22", where
// showReal gives "1.0e23".
std::string showTuningReal(double x);

template <typename T>
std::string render(const T& v) {
    std::string out;
    renderPrec(out, v, 0);
    return out;
}

template <typename T>
void renderList(std::string& out, const std::vector<T>& xs) {
    out += '[';
    bool first = true;
    for (const T& x : xs) {
        if (!first) out += ',';
        first = false;
        renderPrec(out, x, 0);
    }
    out += ']';
}

// A sequence-valued field renders as its list at every precedence.
template <typename T>
void renderPrec(std::string& out, const std::vector<T>& xs, int) {
    renderList(out, xs);
}

template <typename T>
std::string renderList(const std::vector<T>& xs) {
    std::string out;
    renderList(out, xs);
    return out;
}

}  // namespace zandrel
