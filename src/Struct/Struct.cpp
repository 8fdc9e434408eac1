/*
 * Turns ordinals, letters and plain move words into checked pieces, colours and full moves, and
 * turns values into text. An ordinal, letter or piece with no valid result ends in fatal, which
 * throws FatalError. The renderPrec overloads append to one caller-owned string and call one
 * another for nested values. Comparing two positions can run their deferred static evaluations,
 * and rendering one runs it if still pending. Real numbers share one path for signs, special
 * values and layout, with digits from either std::to_chars or exact big-integer arithmetic.
 */
#include "Struct/Struct.h"

#include <charconv>
#include <cmath>
#include <compare>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace zandrel {

// Must not return: the default branches of the switches below have no value to go on with.
void fatal(const std::string& message) { throw FatalError(message); }

namespace {

std::string rangeError(const char* type, int32_t ordinal, int32_t last) {
    return std::string("toEnum{") + type + "}: tag (" + std::to_string(ordinal) +
           ") is outside of enumeration's range (0," + std::to_string(last) + ")";
}

// The members from x stepping by `step` while within lo..hi (inclusive).
template <typename E>
std::vector<E> stepped(int32_t x, int32_t step, int32_t lo, int32_t hi) {
    std::vector<E> out;
    // A step of 0 would never leave the range, so callers must pass a nonzero one.
    for (int32_t v = x; v >= lo && v <= hi; v += step) out.push_back(static_cast<E>(v));
    return out;
}

// Lists x, y and so on up or down to z, clipped to 0..last. King, Rook, Pawn has step -2 and gives
// King, Rook, Knight (5, 3, 1). A z on the wrong side of x gives an empty list.
template <typename E>
std::vector<E> fromThenTo(int32_t x, int32_t y, int32_t z, int32_t last) {
    int32_t step = y - x;
    if (step >= 0) {
        if (z < x) return {};
        // Equal x and y would mean step 0; stepping by 1 instead keeps the loop finite.
        return stepped<E>(x, step == 0 ? 1 : step, 0, std::min(z, last));
    }
    if (z > x) return {};
    return stepped<E>(x, step, std::max(z, 0), last);
}

}  // namespace

Piece toEnumPiece(int32_t ordinal) {
    // 5 is King's ordinal. The sequence functions below write the same bound out, so a change to
    // the enum must reach them too.
    if (ordinal < 0 || ordinal > 5) fatal(rangeError("Piece", ordinal, 5));
    return static_cast<Piece>(ordinal);
}

Color toEnumColor(int32_t ordinal) {
    if (ordinal < 0 || ordinal > 1) fatal(rangeError("Color", ordinal, 1));
    return static_cast<Color>(ordinal);
}

Piece succPiece(Piece p) {
    if (p == King) fatal("succ{Piece}: tried to take `succ' of last tag in enumeration");
    return static_cast<Piece>(p + 1);
}

Piece predPiece(Piece p) {
    if (p == Pawn) fatal("pred{Piece}: tried to take `pred' of first tag in enumeration");
    return static_cast<Piece>(p - 1);
}

Color succColor(Color c) {
    if (c == Black) fatal("succ{Color}: tried to take `succ' of last tag in enumeration");
    return Black;
}

Color predColor(Color c) {
    if (c == White) fatal("pred{Color}: tried to take `pred' of first tag in enumeration");
    return White;
}

std::vector<Piece> enumFromPiece(Piece x) { return stepped<Piece>(x, 1, 0, 5); }
// With y before x the upper bound lies below the start, so the list is empty.
std::vector<Piece> enumFromToPiece(Piece x, Piece y) { return stepped<Piece>(x, 1, 0, y); }
std::vector<Piece> enumFromThenPiece(Piece x, Piece y) {
    // The direction from x to y picks the end: King when rising or equal, Pawn when falling.
    return y >= x ? fromThenTo<Piece>(x, y, 5, 5) : fromThenTo<Piece>(x, y, 0, 5);
}
std::vector<Piece> enumFromThenToPiece(Piece x, Piece y, Piece z) { return fromThenTo<Piece>(x, y, z, 5); }

std::vector<Color> enumFromColor(Color x) { return stepped<Color>(x, 1, 0, 1); }
std::vector<Color> enumFromToColor(Color x, Color y) { return stepped<Color>(x, 1, 0, y); }
std::vector<Color> enumFromThenColor(Color x, Color y) {
    return y >= x ? fromThenTo<Color>(x, y, 1, 1) : fromThenTo<Color>(x, y, 0, 1);
}
std::vector<Color> enumFromThenToColor(Color x, Color y, Color z) { return fromThenTo<Color>(x, y, z, 1); }

std::vector<Piece> pieceRange(Piece lo, Piece hi) { return enumFromToPiece(lo, hi); }
bool pieceIxHelper(Piece lo, Piece hi, Piece x) { return lo <= x && x <= hi; }
int32_t pieceIndex(Piece lo, Piece hi, Piece x) {
    if (!pieceIxHelper(lo, hi, x)) fatal("Ix{Piece}.index: Index (" + render(x) + ") out of range");
    // An offset from lo, not the ordinal: in Knight..Queen, Rook has index 2.
    return x - lo;
}
// Equals the length of pieceRange for the same bounds: Knight..Queen gives 4, a reversed pair 0.
int32_t pieceRangeHelper(Piece lo, Piece hi) { return lo <= hi ? hi - lo + 1 : 0; }

std::vector<Color> colorRange(Color lo, Color hi) { return enumFromToColor(lo, hi); }
bool colorInRange(Color lo, Color hi, Color x) { return lo <= x && x <= hi; }
int32_t colorIndex(Color lo, Color hi, Color x) {
    if (!colorInRange(lo, hi, x)) fatal("Ix{Color}.index: Index (" + render(x) + ") out of range");
    return x - lo;
}
int32_t colorRangeSize(Color lo, Color hi) { return lo <= hi ? hi - lo + 1 : 0; }

// Occupancy and colour come from the derived boards occup and white, the kind from the bit planes,
// so the two must agree. pieceOfCode drops the black bit of the code. s must be 0..63.
TabCont squareContents(const MyPos& p, Square s) {
    const Bitboard bit = Bitboard{1} << s;
    if (!(p.occup & bit)) return Empty;
    return Busy((p.white & bit) ? White : Black, pieceOfCode(pieceCode(p.basicPos, s)));
}

// ---------------------------------------------------------------------------
// Moves

Move makePromoFromChar(char letter, Move m) {
    Move kind;
    // Bit 13 marks a promotion and bits 14-15 index promoPieces: 0xA000 holds index 2, the rook.
    switch (letter) {
        case 'q': kind = 0xE000; break;
        case 'r': kind = 0xA000; break;
        case 'b': kind = 0x6000; break;
        case 'n': kind = 0x2000; break;
        default: fatal(std::string("chToPc: no promotion piece for '") + letter + "'");
    }
    // Keeps only the source and target; an earlier kind or the tactical flag in m is dropped.
    return (m & 0xFFF) | kind;
}

namespace {

// Tests all three planes, since bishop, queen and king also have the diag bit set.
constexpr bool isPawnAt(const BPos& b, Square s) {
    return ((b.bpdiag >> s) & 1) && !((b.bpkkrq >> s) & 1) && !((b.bpslide >> s) & 1);
}
constexpr bool isKingAt(const BPos& b, Square s) {
    return ((b.bpdiag >> s) & 1) && ((b.bpkkrq >> s) & 1) && !((b.bpslide >> s) & 1);
}

}  // namespace

Move specialMoveOr2(Move m, const MyPos& p) {
    // A word that already has a kind is complete, so the two completions can be applied one after
    // the other.
    if (m & moveKindMask) return m;
    const BPos& b = p.basicPos;
    const Square src = moveSource(m), dst = moveTarget(m);
    // The mask is needed because the same word holds castling squares, the half-move counter and
    // the side to move.
    if (!isPawnAt(b, src) || !((b.bpepcas & epSquaresMask) & (Bitboard{1} << dst))) return m;
    // The captured pawn stands one rank behind the target as the mover sees it. White from 36 to
    // 43 captures on 35, which is src - 1 and selects kind 0x4000.
    const Square captured = colorToMove(p) == White ? dst - 8 : dst + 8;
    return makeEnPasMove(src, dst, captured);
}

Move specialMoveOr(Move m, const MyPos& p) {
    if (m & moveKindMask) return m;
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!isKingAt(p.basicPos, src)) return m;
    const bool white = colorToMove(p) == White;
    // A normal king step changes the square number by 1, 7, 8 or 9, so a difference of 2 means
    // castling. The result is the fixed word for the side to move, which takes the king to be on
    // its home square; rights are not checked here.
    if (dst - src == 2) return white ? castleWhiteShort : castleBlackShort;
    if (dst - src == -2) return white ? castleWhiteLong : castleBlackLong;
    return m;
}

char pcToCh(Piece p) {
    switch (p) {
        case Knight: return 'n';
        case Bishop: return 'b';
        case Rook: return 'r';
        case Queen: return 'q';
        default: fatal("pcToCh: not a promotion piece: " + render(p));
    }
}

// Coordinate form: squares 12 to 28 give "e2e4", and a queen promotion ends in 'q'. Castling shows
// as the king's own move, and en passant gets no mark.
std::string showMove(Move m) {
    std::string s;
    const Square src = moveSource(m), dst = moveTarget(m);
    s += static_cast<char>('a' + src % 8);
    s += static_cast<char>('1' + src / 8);
    s += static_cast<char>('a' + dst % 8);
    s += static_cast<char>('1' + dst / 8);
    if (moveIsPromo(m)) s += pcToCh(movePromoPiece(m));
    return s;
}

std::string showMoveList(const std::vector<Move>& moves, const std::string& following) {
    std::string s = "[";
    for (size_t i = 0; i < moves.size(); ++i) {
        if (i) s += ',';
        s += showMove(moves[i]);
    }
    s += ']';
    // The text in following comes right after the closing bracket; an empty list gives "[]".
    return s + following;
}

// ---------------------------------------------------------------------------
// Renderings

namespace {

// Both tables are indexed by enum value, so their order must match the enums.
const char* const colorNames[] = {"White", "Black"};
const char* const pieceNames[] = {"Pawn", "Knight", "Bishop", "Rook", "Queen", "King"};

// Appends "Name {" fields "}" with optional parentheses.
struct RecordWriter {
    // Borrowed from the caller and written directly, so text added to the same string between
    // field calls lands in place.
    std::string& out;
    bool paren;
    bool first = true;
    RecordWriter(std::string& o, const char* name, int prec) : out(o), paren(prec >= 11) {
        if (paren) out += '(';
        out += name;
        out += " {";
    }
    template <typename T>
    void field(const char* name, const T& v) {
        if (!first) out += ", ";
        first = false;
        out += name;
        out += " = ";
        // Precedence 0 keeps nested records and negative numbers free of parentheses. For built-in
        // types only overloads declared before this template are found, so they must stay in the
        // header.
        renderPrec(out, v, 0);
    }
    // Must be called once after the last field; no destructor closes the record.
    void finish() {
        out += '}';
        if (paren) out += ')';
    }
};

void renderPins(std::string& out, const PinList& pins) {
    out += '[';
    // Reads only the first size entries, as those past it may hold old data.
    for (int i = 0; i < pins.size; ++i) {
        if (i) out += ',';
        out += '(';
        renderPrec(out, pins.items[i].sq, 0);
        out += ',';
        renderPrec(out, pins.items[i].line, 0);
        out += ')';
    }
    out += ']';
}

}  // namespace

void renderPrec(std::string& out, Color c, int) { out += colorNames[c]; }
void renderPrec(std::string& out, Piece p, int) { out += pieceNames[p]; }

void renderPrec(std::string& out, const TabCont& t, int prec) {
    if (!t.busy) {
        out += "Empty";
        return;
    }
    if (prec >= 11) out += '(';
    out += "Busy ";
    // The arguments are rendered at 11, as for any constructor argument, but colour and piece
    // names never need parentheses.
    renderPrec(out, t.color, 11);
    out += ' ';
    renderPrec(out, t.piece, 11);
    if (prec >= 11) out += ')';
}

void renderPrec(std::string& out, const BPos& b, int prec) {
    RecordWriter w(out, "BPos", prec);
    w.field("bpblack", b.bpblack);
    w.field("bpslide", b.bpslide);
    w.field("bpkkrq", b.bpkkrq);
    w.field("bpdiag", b.bpdiag);
    w.field("bpepcas", b.bpepcas);
    w.finish();
}

// Reached from the readers only while a call is pending. The argument is not owned, so it must
// still be valid at the first read.
void MyPos::runStatic() const {
    const DeferredEval call = pending_;
    // The call is still pending while fn runs, so fn must not use this position's staticScore or
    // staticFeats, or it would recurse without end. If fn throws, the call stays pending and the
    // next read runs it again.
    score_ = call.fn(*this, call.arg, feats_);
    pending_ = {};
}

bool operator==(const MyPos& a, const MyPos& b) {
    auto fields = [](const MyPos& p) {
        // Ties references, so nothing is copied. A new field must be added here and in the
        // rendering below.
        return std::tie(p.basicPos, p.zobkey, p.mater, p.white, p.occup, p.kings, p.pawns, p.queens, p.rooks, p.bishops,
                        p.knights, p.whAttacs, p.blAttacs, p.check, p.whPAttacs, p.whNAttacs, p.whBAttacs, p.whRAttacs,
                        p.whQAttacs, p.whKAttacs, p.blPAttacs, p.blNAttacs, p.blBAttacs, p.blRAttacs, p.blQAttacs,
                        p.blKAttacs, p.pinned, p.wpindirs, p.bpindirs);
    };
    // The static results come after the plain fields, so positions that already differ there do
    // not run a deferred evaluation.
    return fields(a) == fields(b) && a.staticScore() == b.staticScore() && a.staticFeats() == b.staticFeats() &&
           a.realMove == b.realMove;
}

void renderPrec(std::string& out, const MyPos& p, int prec) {
    RecordWriter w(out, "MyPos", prec);
    w.field("basicPos", p.basicPos);
    w.field("zobkey", p.zobkey);
    w.field("mater", p.mater);
    w.field("white", p.white);
    w.field("occup", p.occup);
    w.field("kings", p.kings);
    w.field("pawns", p.pawns);
    w.field("queens", p.queens);
    w.field("rooks", p.rooks);
    w.field("bishops", p.bishops);
    w.field("knights", p.knights);
    w.field("whAttacs", p.whAttacs);
    w.field("blAttacs", p.blAttacs);
    w.field("check", p.check);
    w.field("whPAttacs", p.whPAttacs);
    w.field("whNAttacs", p.whNAttacs);
    w.field("whBAttacs", p.whBAttacs);
    w.field("whRAttacs", p.whRAttacs);
    w.field("whQAttacs", p.whQAttacs);
    w.field("whKAttacs", p.whKAttacs);
    w.field("blPAttacs", p.blPAttacs);
    w.field("blNAttacs", p.blNAttacs);
    w.field("blBAttacs", p.blBAttacs);
    w.field("blRAttacs", p.blRAttacs);
    w.field("blQAttacs", p.blQAttacs);
    w.field("blKAttacs", p.blKAttacs);
    w.field("pinned", p.pinned);
    // PinList has no renderPrec overload, so its fields are written by hand. The leading comma is
    // right because earlier fields have already been written.
    out += ", wpindirs = ";
    renderPins(out, p.wpindirs);
    out += ", bpindirs = ";
    renderPins(out, p.bpindirs);
    // Runs a deferred evaluation, so even rendering a const position can write to it.
    w.field("staticScore", p.staticScore());
    w.field("staticFeats", p.staticFeats().toVector());
    w.field("realMove", p.realMove);
    w.finish();
}

void renderPrec(std::string& out, int32_t v, int prec) { renderPrec(out, static_cast<int64_t>(v), prec); }

void renderPrec(std::string& out, int64_t v, int prec) {
    // A minus sign binds less tightly than an operand at precedence 7: -5 gives "(-5)" there and
    // "-5" below it.
    const bool paren = v < 0 && prec >= 7;
    if (paren) out += '(';
    out += std::to_string(v);
    if (paren) out += ')';
}

void renderPrec(std::string& out, uint64_t v, int) { out += std::to_string(v); }
void renderPrec(std::string& out, bool v, int) { out += v ? "True" : "False"; }

void renderPrec(std::string& out, double v, int prec) {
    // signbit also catches negative zero, which prints as "-0.0"; a NaN prints without a sign, so
    // it gets no parentheses.
    const bool paren = std::signbit(v) && !std::isnan(v) && prec >= 7;
    if (paren) out += '(';
    out += showReal(v);
    if (paren) out += ')';
}

namespace {

// The text of a finite x > 0 whose digits d1..dn satisfy x ~ 0.d1..dn * 10^e:
// plain for 0 <= e <= 7, d1.d2..dn e<e-1> otherwise.
std::string layoutReal(const std::string& digits, int e) {
    if (e >= 0 && e <= 7) {
        if (e == 0) return "0." + digits;
        // The digits end before the decimal point, so zeros fill up to it: "12" with e = 4 gives
        // "1200.0".
        if (static_cast<int>(digits.size()) <= e) return digits + std::string(e - digits.size(), '0') + ".0";
        // Here the point falls inside the digits: "125" with e = 1 gives "1.25".
        return digits.substr(0, e) + "." + digits.substr(e);
    }
    // The exponent drops by one because one digit moves before the point: "5" with e = -1 gives
    // "5.0e-2".
    return digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "e" + std::to_string(e - 1);
}

// The words shared by both real forms; the digits of a finite x > 0 come from
// `digitsOf`, which returns them and sets e.
template <typename DigitsOf>
std::string showRealWith(double x, DigitsOf digitsOf) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    // Taking the sign off before the zero test keeps "-0.0" and means digitsOf sees only positive
    // values.
    if (std::signbit(x)) return "-" + showRealWith(-x, digitsOf);
    // Zero has no leading nonzero digit, and exactDigits could not take its logarithm.
    if (x == 0.0) return "0.0";
    int e = 0;
    const std::string digits = digitsOf(x, e);
    return layoutReal(digits, e);
}

// Shortest round-trip digits as the library's conversion gives them.
std::string roundTripDigits(double x, int& e) {
    // The shortest scientific form of a double needs at most 24 characters, so the conversion
    // cannot run out of room.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);  // d[.ddd]e[+-]XX
    const size_t epos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits += sci[i];
    // The library counts from d.ddd, the layout from 0.ddd, hence the added 1: 0.05 arrives as
    // "5e-02" and gives digits "5" with e = -1.
    e = std::stoi(sci.substr(epos + 1)) + 1;
    return digits;
}

// A non-negative integer of any size, little-endian in 32-bit limbs, with the
// few operations the exact digit generation needs.
class BigNat {
public:
    // Zero becomes an empty limb list, the form that trim keeps and the comparisons need.
    explicit BigNat(uint64_t v = 0) {
        while (v) {
            limbs_.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
    }

    BigNat& mulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (uint32_t& l : limbs_) {
            // The product plus carry stays below 2^64, so it cannot overflow.
            const uint64_t t = uint64_t{l} * m + carry;
            l = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
        // Only matters for m = 0, which leaves nothing but zero limbs.
        trim();
        return *this;
    }
    BigNat& mulPow2(int n) {
        // Zero must stay empty; inserting low limbs would give it a nonzero length. n must not be
        // negative.
        if (limbs_.empty()) return *this;
        limbs_.insert(limbs_.begin(), static_cast<size_t>(n / 32), 0u);
        const int bits = n % 32;
        // With bits at 0 the shift by 32 - bits would be a shift by the full width, which is
        // undefined.
        if (bits) {
            uint32_t carry = 0;
            for (uint32_t& l : limbs_) {
                const uint32_t next = l >> (32 - bits);
                l = (l << bits) | carry;
                carry = next;
            }
            if (carry) limbs_.push_back(carry);
        }
        return *this;
    }
    BigNat& mulPow10(int n) {
        // 10^9 is the largest power of ten that fits a limb. For n = 20 this multiplies by it
        // twice and leaves 2, so the table adds a factor of 100.
        for (; n >= 9; n -= 9) mulSmall(1000000000u);
        static constexpr uint32_t small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        return mulSmall(small[n]);
    }
    BigNat& operator+=(const BigNat& o) {
        if (limbs_.size() < o.limbs_.size()) limbs_.resize(o.limbs_.size(), 0u);
        uint64_t carry = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            const uint64_t t = uint64_t{limbs_[i]} + (i < o.limbs_.size() ? o.limbs_[i] : 0u) + carry;
            limbs_[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
        return *this;
    }
    // Requires *this >= o.
    BigNat& operator-=(const BigNat& o) {
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            int64_t t = int64_t{limbs_[i]} - (i < o.limbs_.size() ? o.limbs_[i] : 0u) - borrow;
            borrow = t < 0;
            // Borrows 2^32 from the next limb; the precondition ensures the last borrow is 0.
            if (t < 0) t += int64_t{1} << 32;
            limbs_[i] = static_cast<uint32_t>(t);
        }
        // Top limbs can become zero here, and the size-first comparison would then give wrong
        // results.
        trim();
        return *this;
    }
    friend BigNat operator+(BigNat a, const BigNat& b) { return a += b; }

    friend std::strong_ordering operator<=>(const BigNat& a, const BigNat& b) {
        // More limbs means a larger number, which holds only while the top limb is nonzero.
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
        for (size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
        return std::strong_ordering::equal;
    }
    friend bool operator==(const BigNat& a, const BigNat& b) = default;

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    // Least significant limb first, with no zero limb at the top; zero is the empty vector.
    std::vector<uint32_t> limbs_;
};

// The digits of x > 0 generated from the left over exact integers: x = r / s,
// the gaps to the neighbouring doubles' midpoints mDn / s below and mUp / s
// above. Generation stops at the first digit whose truncated value lies
// strictly above the lower midpoint or whose raised value lies strictly
// below the upper one; when both hold the nearer wins, the raised on a tie.
std::string exactDigits(double x, int& e) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // x is positive, so the sign bit is clear and the shift leaves the exponent alone.
    const int biased = static_cast<int>(bits >> 52);
    uint64_t f = bits & ((uint64_t{1} << 52) - 1);
    int be = -1074;  // x = f * 2^be
    if (biased > 0) {
        // Normal numbers have an implicit leading 1 bit. Subnormals lack it and keep the exponent
        // -1074.
        f |= uint64_t{1} << 52;
        be = biased - 1075;
    }
    // The gap below a power of two (not the smallest normal) is half the gap above.
    const bool narrowBelow = f == (uint64_t{1} << 52) && biased > 1;
    // The factor 2 makes half a gap a whole number: r = 2f, s = 2 and both margins 1. Where the
    // lower gap is half as wide, the factor is 4, with mUp = 2 and mDn = 1.
    BigNat r(f), s(1), mUp(1), mDn(1);
    r.mulPow2(narrowBelow ? 2 : 1);
    s.mulPow2(narrowBelow ? 2 : 1);
    mUp.mulPow2(narrowBelow ? 1 : 0);
    // The power of two goes to the numerators or to s, so all four stay integers.
    if (be >= 0) {
        r.mulPow2(be);
        mUp.mulPow2(be);
        mDn.mulPow2(be);
    } else {
        s.mulPow2(-be);
    }

    // k: the least with (r + mUp) / s <= 10^k; the estimate is within one.
    auto fits = [&](int k) {
        // Multiplies whichever side avoids a fraction: s for k >= 0, the sum otherwise.
        BigNat hi = r + mUp, lim = s;
        if (k >= 0) {
            lim.mulPow10(k);
        } else {
            hi.mulPow10(-k);
        }
        return hi <= lim;
    };
    // The logarithm is rounded and ignores mUp, so the loops correct it in both directions. For x
    // = 5 it gives 1, which fits while 0 does not.
    int k = static_cast<int>(std::ceil(std::log10(x)));
    while (!fits(k)) ++k;
    while (fits(k - 1)) --k;
    // Divides x by 10^k, so that r + mUp <= s and r < s before the first digit.
    if (k >= 0) {
        s.mulPow10(k);
    } else {
        r.mulPow10(-k);
        mUp.mulPow10(-k);
        mDn.mulPow10(-k);
    }

    std::string digits;
    for (;;) {
        // Multiplying by ten moves the next digit before the point. As r was below s, the
        // subtraction loop runs at most nine times.
        r.mulSmall(10);
        mUp.mulSmall(10);
        mDn.mulSmall(10);
        int d = 0;
        while (r >= s) {
            r -= s;
            ++d;
        }
        // Dropping the remainder loses r / s, raising the digit adds (s - r) / s; each is tested
        // against its own margin. For the double nearest 10^23, the 16th digit leaves 1611392 with
        // a margin of 8388608 at a unit of 10^7. So low holds, while r + mUp equals s exactly and
        // high fails.
        const bool low = r < mDn;
        const bool high = r + mUp > s;
        if (low || high) {
            BigNat twice = r;
            twice.mulSmall(2);
            const bool raise = low && high ? !(twice < s) : high;
            // Raising cannot go past 9: the loop continues only while r + mUp <= s, so after a
            // digit of 9 high is false.
            digits += static_cast<char>('0' + d + (raise ? 1 : 0));
            break;
        }
        digits += static_cast<char>('0' + d);
    }
    // After the scaling the digits read as 0.d1d2... times 10^k, the form layoutReal expects.
    e = k;
    return digits;
}

}  // namespace

std::string showReal(double x) { return showRealWith(x, roundTripDigits); }

std::string showTuningReal(double x) { return showRealWith(x, exactDigits); }

}  // namespace zandrel
