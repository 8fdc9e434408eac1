#include "Struct/Struct.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zandrel {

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
    for (int32_t v = x; v >= lo && v <= hi; v += step) out.push_back(static_cast<E>(v));
    return out;
}

template <typename E>
std::vector<E> fromThenTo(int32_t x, int32_t y, int32_t z, int32_t last) {
    int32_t step = y - x;
    if (step >= 0) {
        if (z < x) return {};
        return stepped<E>(x, step == 0 ? 1 : step, 0, std::min(z, last));
    }
    if (z > x) return {};
    return stepped<E>(x, step, std::max(z, 0), last);
}

}  // namespace

Piece toEnumPiece(int32_t ordinal) {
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
std::vector<Piece> enumFromToPiece(Piece x, Piece y) { return stepped<Piece>(x, 1, 0, y); }
std::vector<Piece> enumFromThenPiece(Piece x, Piece y) {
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
    return x - lo;
}
int32_t pieceRangeHelper(Piece lo, Piece hi) { return lo <= hi ? hi - lo + 1 : 0; }

std::vector<Color> colorRange(Color lo, Color hi) { return enumFromToColor(lo, hi); }
bool colorInRange(Color lo, Color hi, Color x) { return lo <= x && x <= hi; }
int32_t colorIndex(Color lo, Color hi, Color x) {
    if (!colorInRange(lo, hi, x)) fatal("Ix{Color}.index: Index (" + render(x) + ") out of range");
    return x - lo;
}
int32_t colorRangeSize(Color lo, Color hi) { return lo <= hi ? hi - lo + 1 : 0; }

TabCont squareContents(const MyPos& p, Square s) {
    const Bitboard bit = Bitboard{1} << s;
    if (!(p.occup & bit)) return Empty;
    return Busy((p.white & bit) ? White : Black, pieceOfCode(pieceCode(p.basicPos, s)));
}

// ---------------------------------------------------------------------------
// Moves

Move makePromoFromChar(char letter, Move m) {
    Move kind;
    switch (letter) {
        case 'q': kind = 0xE000; break;
        case 'r': kind = 0xA000; break;
        case 'b': kind = 0x6000; break;
        case 'n': kind = 0x2000; break;
        default: fatal(std::string("chToPc: no promotion piece for '") + letter + "'");
    }
    return (m & 0xFFF) | kind;
}

namespace {

constexpr bool isPawnAt(const BPos& b, Square s) {
    return ((b.bpdiag >> s) & 1) && !((b.bpkkrq >> s) & 1) && !((b.bpslide >> s) & 1);
}
constexpr bool isKingAt(const BPos& b, Square s) {
    return ((b.bpdiag >> s) & 1) && ((b.bpkkrq >> s) & 1) && !((b.bpslide >> s) & 1);
}

}  // namespace

Move specialMoveOr2(Move m, const MyPos& p) {
    if (m & moveKindMask) return m;
    const BPos& b = p.basicPos;
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!isPawnAt(b, src) || !((b.bpepcas & epSquaresMask) & (Bitboard{1} << dst))) return m;
    const Square captured = colorToMove(p) == White ? dst - 8 : dst + 8;
    return makeEnPasMove(src, dst, captured);
}

Move specialMoveOr(Move m, const MyPos& p) {
    if (m & moveKindMask) return m;
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!isKingAt(p.basicPos, src)) return m;
    const bool white = colorToMove(p) == White;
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
    return s + following;
}

// ---------------------------------------------------------------------------
// Renderings

namespace {

const char* const colorNames[] = {"White", "Black"};
const char* const pieceNames[] = {"Pawn", "Knight", "Bishop", "Rook", "Queen", "King"};

// Appends "Name {" fields "}" with optional parentheses.
struct RecordWriter {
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
        renderPrec(out, v, 0);
    }
    void finish() {
        out += '}';
        if (paren) out += ')';
    }
};

void renderPins(std::string& out, const PinList& pins) {
    out += '[';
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
    out += ", wpindirs = ";
    renderPins(out, p.wpindirs);
    out += ", bpindirs = ";
    renderPins(out, p.bpindirs);
    w.field("staticScore", p.staticScore);
    w.field("staticFeats", p.staticFeats.toVector());
    w.field("realMove", p.realMove);
    w.finish();
}

void renderPrec(std::string& out, int32_t v, int prec) { renderPrec(out, static_cast<int64_t>(v), prec); }

void renderPrec(std::string& out, int64_t v, int prec) {
    const bool paren = v < 0 && prec >= 7;
    if (paren) out += '(';
    out += std::to_string(v);
    if (paren) out += ')';
}

void renderPrec(std::string& out, uint64_t v, int) { out += std::to_string(v); }
void renderPrec(std::string& out, bool v, int) { out += v ? "True" : "False"; }

void renderPrec(std::string& out, double v, int prec) {
    const bool paren = std::signbit(v) && !std::isnan(v) && prec >= 7;
    if (paren) out += '(';
    out += showReal(v);
    if (paren) out += ')';
}

std::string showReal(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    if (std::signbit(x)) return "-" + showReal(-x);
    if (x == 0.0) return "0.0";

    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const size_t epos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exp10 = std::stoi(sci.substr(epos + 1));  // x = d.ddd * 10^exp10
    const int e = exp10 + 1;                             // x = 0.dddd * 10^e

    std::string out;
    if (e >= 0 && e <= 7) {
        if (e == 0) {
            out = "0." + digits;
        } else if (static_cast<int>(digits.size()) <= e) {
            out = digits + std::string(e - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, e) + "." + digits.substr(e);
        }
    } else {
        out = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "e" +
              std::to_string(exp10);
    }
    return out;
}

}  // namespace zandrel
