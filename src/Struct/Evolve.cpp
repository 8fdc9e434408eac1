/*
 * Does exact arithmetic on 64-bit fractions, writes an evolve state as text and reads it back, and
 * checks the names a state holds. Writing appends field after field to one string. Reading first
 * cuts the whole text into tokens and then descends over them: a mismatch returns false so that
 * another form can be tried, while input that cannot be right in any form throws ReadError, which
 * ends as a fatal error. Writer and reader share no table of fields, so labels and their order
 * have to be changed in both.
 */
#include "Struct/Evolve.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "Struct/Struct.h"
#include "Struct/Text.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Fractions

namespace {

// The magnitude of INT64_MIN is one more than INT64_MAX, so its negation would overflow; the
// program stops instead, naming the caller given in what.
int64_t checkedNegate(int64_t v, const char* what) {
    if (v == INT64_MIN) fatal(std::string(what) + ": fraction beyond 64 bits");
    return -v;
}

}  // namespace

// Gives the fraction in lowest terms with a positive denominator, the form the comparison, the sum
// and the printer rely on. 3/-6 first becomes -3/6 and then -1/2.
Fraction makeFraction(int64_t n, int64_t d) {
    if (d == 0) fatal("makeFraction: denominator 0");
    if (d < 0) {
        n = checkedNegate(n, "makeFraction");
        d = checkedNegate(d, "makeFraction");
    }
    // gcd of magnitudes; |INT64_MIN| does not fit, so reduce through unsigned.
    const uint64_t un = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // For n = 0 the gcd is d itself, so 0/5 becomes 0/1 and zero has a single form.
    const uint64_t g = std::gcd(un, static_cast<uint64_t>(d));
    if (g > 1) {
        // g is at least 2 here, so un / g is at most 2^62 and the cast back to signed cannot
        // overflow, even for INT64_MIN.
        n = n < 0 ? -static_cast<int64_t>(un / g) : static_cast<int64_t>(un / g);
        d = static_cast<int64_t>(static_cast<uint64_t>(d) / g);
    }
    return Fraction{n, d};
}

Fraction operator+(const Fraction& a, const Fraction& b) {
    // a.num/a.den + b.num/b.den over the least common denominator.
    const int64_t g = std::gcd(a.den, b.den);
    // Each numerator is scaled by what its own denominator lacks. For 1/6 + 1/4, g is 2, bs is 2
    // and as is 3, which gives (2 + 3) / 12.
    const int64_t bs = b.den / g;
    const int64_t as = a.den / g;
    int64_t left = 0;
    int64_t right = 0;
    int64_t num = 0;
    int64_t den = 0;
    // Every intermediate value has to fit 64 bits, not just the reduced result.
    if (__builtin_mul_overflow(a.num, bs, &left) || __builtin_mul_overflow(b.num, as, &right) ||
        __builtin_add_overflow(left, right, &num) || __builtin_mul_overflow(a.den, bs, &den))
        fatal("Fraction: sum beyond 64 bits");
    // The sum may still have a common factor: 1/6 + 1/3 comes out as 3/6 and is reduced to 1/2.
    return makeFraction(num, den);
}

std::strong_ordering operator<=>(const Fraction& a, const Fraction& b) {
    // Denominators are positive, so cross products order the fractions; 128
    // bits hold any product of two 64-bit values.
    const __int128 l = static_cast<__int128>(a.num) * b.den;
    const __int128 r = static_cast<__int128>(b.num) * a.den;
    return l < r ? std::strong_ordering::less : l > r ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Numerator and denominator are each rounded to a double before the division, so beyond 2^53 the
// result is an approximation of the exact quotient.
double fractionToDouble(const Fraction& f) { return static_cast<double>(f.num) / static_cast<double>(f.den); }

// ---------------------------------------------------------------------------
// Printer

namespace {

// Indexed by character code, so the order is fixed. Codes 7 to 13 have the one-letter escapes, the
// rest their ASCII names.
const char* const controlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
                                      "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes a quoted literal that Lexer::stringLiteral decodes to the same bytes. The output itself
// is pure printable ASCII, since control characters and bytes above 127 go out as escapes.
void putText(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // At the end of the text next is a zero byte, which is neither 'H' nor a digit, so no
        // separator is added there.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == 127) {
            out += "\\DEL";
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += '\\';
            out += controlNames[c];
            // "\SOH" would read as one character.
            if (c == 14 && next == 'H') out += "\\&";
        } else {
            out += '\\';
            out += std::to_string(c);
            // The empty escape ends the number. Byte 200 followed by the character 5 is written
            // \200\&5; without the separator the reader would go on to 2005 and reject it.
            if (isDigit(next)) out += "\\&";
        }
    }
    out += '"';
}

void putInt(std::string& out, int64_t v) { out += std::to_string(v); }

// A negative numerator is put in parentheses, as in "(-1) % 2". The denominator needs none, being
// positive after makeFraction.
void putFraction(std::string& out, const Fraction& f) {
    if (f.num < 0) {
        out += '(';
        putInt(out, f.num);
        out += ')';
    } else {
        putInt(out, f.num);
    }
    out += " % ";
    putInt(out, f.den);
}

// The order is w, l, d, and Parser::score reads it back by position, there being no labels to
// catch a swap.
void putScore(std::string& out, const MatchScore& s) {
    out += '(';
    putInt(out, s.w);
    out += ',';
    putInt(out, s.l);
    out += ',';
    putInt(out, s.d);
    out += ')';
}

void putTournament(std::string& out, const Tournament& t) {
    out += "Tournament {event = ";
    putText(out, t.event);
    out += ", players = [";
    for (size_t i = 0; i < t.players.size(); ++i) {
        if (i) out += ',';
        putText(out, t.players[i]);
    }
    out += "], games = [";
    for (size_t i = 0; i < t.games.size(); ++i) {
        const Pairing& p = t.games[i];
        if (i) out += ',';
        out += "Pairing {pair = (";
        putInt(out, p.pair.first);
        out += ',';
        putInt(out, p.pair.second);
        out += "), result = ";
        if (p.result) {
            out += "Just ";
            putScore(out, *p.result);
        } else {
            out += "Nothing";
        }
        out += '}';
    }
    out += "]}";
}

}  // namespace

// Parser::phase recognises a phase by comparing with these names, so changing one changes what can
// be read back from texts already written.
std::string showEvolvePhase(EvolvePhase p) {
    switch (p) {
        case EvolvePhase::Initialize: return "Initialize";
        case EvolvePhase::Prepare: return "Prepare";
        case EvolvePhase::Play: return "Play";
    }
    fatal("showEvolvePhase: not a phase");
}

std::string showFraction(const Fraction& f) {
    std::string out;
    putFraction(out, f);
    return out;
}

std::string showMatchScore(const MatchScore& s) {
    std::string out;
    putScore(out, s);
    return out;
}

std::string showTextLiteral(std::string_view text) {
    std::string out;
    putText(out, text);
    return out;
}

// Writes every field, also the empty ones, in the order in which Parser::state demands them. The
// blank after each "=" matters: without it a following minus sign would join the "=" into one
// operator token.
std::string evolveStateText(const EvolveState& s) {
    std::string out = "Evs {evName = ";
    putText(out, s.evName);
    out += ", evPopCount = ";
    putInt(out, s.evPopCount);
    out += ", evPhase = " + showEvolvePhase(s.evPhase);
    out += ", evDistrib = " + showParamDistrib(s.evDistrib);
    out += ", evCycle = ";
    putInt(out, s.evCycle);
    out += ", evPParams = [";
    for (size_t i = 0; i < s.evPParams.size(); ++i) {
        if (i) out += ',';
        out += '(';
        putText(out, s.evPParams[i].first);
        out += ',';
        out += showRealList(s.evPParams[i].second);
        out += ')';
    }
    out += "], evActSucc = [";
    for (size_t i = 0; i < s.evActSucc.size(); ++i) {
        if (i) out += ',';
        out += '(';
        putText(out, s.evActSucc[i].first);
        out += ',';
        putFraction(out, s.evActSucc[i].second);
        out += ')';
    }
    out += "], evCurTour = ";
    if (s.evCurTour) {
        // The record is wrapped in parentheses after "Just"; a text literal, as for evWitness
        // below, goes without. The reader takes both forms.
        out += "Just (";
        putTournament(out, *s.evCurTour);
        out += ')';
    } else {
        out += "Nothing";
    }
    out += ", evWitness = ";
    if (s.evWitness) {
        out += "Just ";
        putText(out, *s.evWitness);
    } else {
        out += "Nothing";
    }
    out += ", evWitSucc = [";
    for (size_t i = 0; i < s.evWitSucc.size(); ++i) {
        if (i) out += ',';
        putFraction(out, s.evWitSucc[i]);
    }
    out += "]}";
    return out;
}

// ---------------------------------------------------------------------------
// Reader: a tokenizer, then a recursive descent over the tokens that backs up
// where a parenthesis may open either a value or a pair around it.

namespace {

// End is a token of its own and closes every token list. The parser steps only over tokens it has
// matched and never matches End, so it can look at its current token without a bounds check.
enum class Tok { Ident, Punct, Op, Number, String, Char, End };

// The offset is the byte at which the token starts, kept for error messages only.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, operator, number as written; decoded literal
    size_t offset = 0;
};

// Thrown inside the reader; readEvolveState turns it into the FatalError.
struct ReadError {
    std::string message;
};

[[noreturn]] void readError(std::string message) { throw ReadError{std::move(message)}; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctDigit(char c) { return c >= '0' && c <= '7'; }
// strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
// separately, here and in isPunct.
bool isOpChar(char c) { return std::strchr("!#$%&*+./<=>?\\^|:-~@", c) != nullptr && c != '\0'; }
bool isPunct(char c) { return std::strchr("()[]{},;`", c) != nullptr && c != '\0'; }

// Cuts the text into tokens in one pass. pos_ stands on the first unread byte, and each helper
// moves it past what it has consumed.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            while (pos_ < s_.size() && isAsciiWhiteSpace(s_[pos_])) ++pos_;
            Token t;
            t.offset = pos_;
            if (pos_ == s_.size()) {
                out.push_back(t);
                return out;
            }
            const char c = s_[pos_];
            // An apostrophe may continue an identifier but not start one; at the start of a token
            // it opens a character literal. Words such as Just, Nothing and NaN are plain
            // identifiers here, and the parser gives them their meaning.
            if (isLetter(c) || c == '_') {
                const size_t start = pos_;
                while (pos_ < s_.size() &&
                       (isLetter(s_[pos_]) || isDigit(s_[pos_]) || s_[pos_] == '_' || s_[pos_] == '\''))
                    ++pos_;
                t.kind = Tok::Ident;
                t.text = std::string(s_.substr(start, pos_ - start));
            } else if (isPunct(c)) {
                t.kind = Tok::Punct;
                t.text = std::string(1, c);
                ++pos_;
            } else if (isOpChar(c)) {
                // The longest run of operator characters makes one token. "1 % -2" yields "%" and
                // "-", but "1 %-2" yields "%-", which the parser does not accept as "%".
                const size_t start = pos_;
                while (pos_ < s_.size() && isOpChar(s_[pos_])) ++pos_;
                t.kind = Tok::Op;
                t.text = std::string(s_.substr(start, pos_ - start));
            } else if (isDigit(c)) {
                t.kind = Tok::Number;
                t.text = number();
            } else if (c == '"') {
                t.kind = Tok::String;
                t.text = stringLiteral();
            } else if (c == '\'') {
                t.kind = Tok::Char;
                t.text = charLiteral();
            } else {
                // Bytes above 127 end up here too, as they are allowed only inside literals.
                readError("unexpected character code " + std::to_string(static_cast<unsigned char>(c)) + where(pos_));
            }
            out.push_back(std::move(t));
        }
    }

    static std::string where(size_t offset) { return " at byte " + std::to_string(offset); }

private:
    std::string_view s_;
    size_t pos_ = 0;

    bool at(size_t i, auto pred) const { return i < s_.size() && pred(s_[i]); }

    // Returns the number as spelled, not its value, because only the parser knows whether an
    // integer or a real is wanted.
    std::string number() {
        const size_t start = pos_;
        // A prefix counts only with a digit of its base behind it: "0xg" is read as the number 0
        // followed by the identifier xg.
        if (s_[pos_] == '0' && pos_ + 1 < s_.size()) {
            const char x = s_[pos_ + 1];
            if ((x == 'x' || x == 'X') && at(pos_ + 2, isHexDigit)) {
                pos_ += 2;
                while (at(pos_, isHexDigit)) ++pos_;
                return std::string(s_.substr(start, pos_ - start));
            }
            if ((x == 'o' || x == 'O') && at(pos_ + 2, isOctDigit)) {
                pos_ += 2;
                while (at(pos_, isOctDigit)) ++pos_;
                return std::string(s_.substr(start, pos_ - start));
            }
        }
        while (at(pos_, isDigit)) ++pos_;
        // A point belongs to the number only when a digit follows, so "1." is the number 1 and an
        // operator ".".
        if (pos_ < s_.size() && s_[pos_] == '.' && at(pos_ + 1, isDigit)) {
            ++pos_;
            while (at(pos_, isDigit)) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            // e looks ahead while pos_ stays put, so that without exponent digits nothing is
            // consumed: "2e" is the number 2 and the identifier e.
            size_t e = pos_ + 1;
            if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
            if (at(e, isDigit)) {
                pos_ = e;
                while (at(pos_, isDigit)) ++pos_;
            }
        }
        return std::string(s_.substr(start, pos_ - start));
    }

    // A numeric escape's code; texts hold bytes, so codes above 255 fail.
    unsigned numericEscape(int base, auto digitOk) {
        const size_t start = pos_;
        unsigned v = 0;
        while (at(pos_, digitOk)) {
            const char c = s_[pos_];
            // Setting bit 0x20 turns an upper-case letter into its lower-case one, so both 'F' and
            // 'f' give 15.
            const unsigned d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            v = v * base + d;
            // Checked after every digit, so v is at most 255 before the next multiplication and
            // cannot overflow however long the digits run on.
            if (v > 255) readError("character code beyond 255 in a text" + where(start));
            ++pos_;
        }
        return v;
    }

    // After a backslash: appends the character the escape stands for, or
    // nothing for "\&" and a gap (allowed only in strings).
    void escape(std::string& out, bool inString) {
        // pos_ is already past the backslash; start goes back to it so that errors point at the
        // escape's beginning.
        const size_t start = pos_ - 1;
        if (pos_ >= s_.size()) readError("text cut short" + where(start));
        const char c = s_[pos_];
        static const char simple[][2] = {{'a', 7}, {'b', 8},  {'f', 12},    {'n', 10},  {'r', 13},
                                         {'t', 9}, {'v', 11}, {'\\', '\\'}, {'"', '"'}, {'\'', '\''}};
        // These one-character escapes can be tried first because none of them begins a name in the
        // table further down, whose names are upper case.
        for (const auto& e : simple) {
            if (c == e[0]) {
                out += e[1];
                ++pos_;
                return;
            }
        }
        // Adds nothing to the text; it separates an escape from a character that would otherwise
        // be read as part of it.
        if (inString && c == '&') {
            ++pos_;
            return;
        }
        // A gap is a backslash, white space and a closing backslash. It lets a literal run over
        // several lines, though a bare line break inside one is an error.
        if (inString && isAsciiWhiteSpace(c)) {
            while (at(pos_, isAsciiWhiteSpace)) ++pos_;
            if (pos_ >= s_.size() || s_[pos_] != '\\') readError("unfinished gap in a text" + where(start));
            ++pos_;
            return;
        }
        if (isDigit(c)) {
            out += static_cast<char>(numericEscape(10, isDigit));
            return;
        }
        // A digit has to follow; without one the letter falls through to the names and is reported
        // as an unknown escape.
        if ((c == 'o' && at(pos_ + 1, isOctDigit)) || (c == 'x' && at(pos_ + 1, isHexDigit))) {
            ++pos_;
            out += static_cast<char>(c == 'o' ? numericEscape(8, isOctDigit) : numericEscape(16, isHexDigit));
            return;
        }
        // The control form subtracts '@', which is 64: "\^A" is 65 - 64 = 1, and the range from
        // '@' to '_' covers the codes 0 to 31.
        if (c == '^' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '@' && s_[pos_ + 1] <= '_') {
            out += static_cast<char>(s_[pos_ + 1] - '@');
            pos_ += 2;
            return;
        }
        // ASCII names, the longest match first: "\SOH" is SOH, not SO and H.
        static const std::pair<const char*, int> names[] = {
            {"NUL", 0},  {"SOH", 1},  {"STX", 2},  {"ETX", 3},  {"EOT", 4},  {"ENQ", 5},   {"ACK", 6},
            {"BEL", 7},  {"DLE", 16}, {"DC1", 17}, {"DC2", 18}, {"DC3", 19}, {"DC4", 20},  {"NAK", 21},
            {"SYN", 22}, {"ETB", 23}, {"CAN", 24}, {"SUB", 26}, {"ESC", 27}, {"DEL", 127}, {"BS", 8},
            {"HT", 9},   {"LF", 10},  {"VT", 11},  {"FF", 12},  {"CR", 13},  {"SO", 14},   {"SI", 15},
            {"EM", 25},  {"FS", 28},  {"GS", 29},  {"RS", 30},  {"US", 31},  {"SP", 32}};
        for (const auto& [name, code] : names) {
            const size_t n = std::strlen(name);
            // substr is cut off at the end of the text, so a name that would run past it just
            // compares unequal.
            if (s_.substr(pos_, n) == name) {
                out += static_cast<char>(code);
                pos_ += n;
                return;
            }
        }
        readError("unknown escape in a text" + where(start));
    }

    // A literal's own character: printable, or any byte above 127.
    static bool plainByte(char c) {
        // Where char is signed, a byte above 127 is negative and would fail the test against 32
        // without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u >= 32 && u != 127;
    }

    std::string stringLiteral() {
        const size_t start = pos_++;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) readError("unterminated text" + where(start));
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                ++pos_;
                escape(out, true);
            } else if (plainByte(c)) {
                out += c;
                ++pos_;
            } else {
                readError("control character inside a text" + where(pos_));
            }
        }
    }

    // Accepts exactly one byte. An empty literal leaves out empty, and a character of several
    // UTF-8 bytes leaves a byte where the closing quote should be; both fail in the one check at
    // the end.
    std::string charLiteral() {
        const size_t start = pos_++;
        std::string out;
        if (pos_ < s_.size() && s_[pos_] == '\\') {
            ++pos_;
            escape(out, false);
        } else if (pos_ < s_.size() && plainByte(s_[pos_]) && s_[pos_] != '\'') {
            out += s_[pos_++];
        }
        if (out.size() != 1 || pos_ >= s_.size() || s_[pos_] != '\'') readError("bad character literal" + where(start));
        ++pos_;
        return out;
    }
};

// Parentheses nest at most this deep, so that a crafted file cannot exhaust
// the stack.
constexpr int maxParenDepth = 1000;

// Each reading function returns true with its tokens consumed, or false after noting through
// expect what it wanted. On false the output may be partly filled and i_ may have moved on; parens
// is what puts i_ back before another form is tried.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    EvolveState whole() {
        EvolveState s;
        if (!parens([&] { return state(s); }) || t_[i_].kind != Tok::End) {
            // When a state was read but more follows, nothing has been noted for this place yet.
            // After a failed read i_ is back at 0, and the note is dropped if some alternative got
            // farther.
            if (t_[i_].kind != Tok::End) expect("the end of the text");
            // The message names the farthest token reached, because backing up has moved i_ away
            // from the real trouble spot.
            readError("expected " + (expected_.empty() ? std::string("a state") : expected_) +
                      Lexer::where(t_[farthest_].offset) + ", found " + describe(t_[farthest_]));
        }
        return s;
    }

private:
    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
    // The farthest token a failed alternative reached, and what it wanted there.
    size_t farthest_ = 0;
    std::string expected_;

    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::End: return "the end of the text";
            case Tok::String: return "a text";
            case Tok::Char: return "a character literal";
            default: return "\"" + t.text + "\"";
        }
    }

    // Returns false in every case, so that callers can end with "return expect(...)". Only wishes
    // at the farthest token are kept: one at token 9 replaces those from token 5, and a second one
    // at token 9 is joined on with "or".
    bool expect(const std::string& what) {
        if (i_ >= farthest_) {
            if (i_ > farthest_) expected_.clear();
            farthest_ = i_;
            expected_ = expected_.empty() ? what : expected_ + " or " + what;
        }
        return false;
    }

    bool is(Tok kind, std::string_view text) const { return t_[i_].kind == kind && t_[i_].text == text; }

    bool punct(char c) {
        if (is(Tok::Punct, std::string_view(&c, 1))) {
            ++i_;
            return true;
        }
        return expect(std::string("\"") + c + "\"");
    }

    bool ident(std::string_view name) {
        if (is(Tok::Ident, name)) {
            ++i_;
            return true;
        }
        return expect("\"" + std::string(name) + "\"");
    }

    bool op(std::string_view text) {
        if (is(Tok::Op, text)) {
            ++i_;
            return true;
        }
        return expect("\"" + std::string(text) + "\"");
    }

    // value, or "(" value ")" around it any number of times.
    template <typename F>
    bool parens(F&& inner) {
        const size_t start = i_;
        // The bare value is tried first, since it may open with "(" itself. For "((1,0,2))" the
        // score fails at the second "(", then the outer one is taken as a wrapper and the score is
        // read inside it. inner can thus run several times on the same output, so whatever appends
        // has to clear first.
        if (inner()) return true;
        i_ = start;
        if (!is(Tok::Punct, "(")) return false;
        // depth_ is shared by all values being read, so the limit covers wrappers nested through
        // different fields and lists together, not just those around one value.
        if (++depth_ > maxParenDepth) readError("parentheses nested deeper than 1000" + Lexer::where(t_[i_].offset));
        ++i_;
        const bool ok = parens(inner) && punct(')');
        --depth_;
        if (!ok) i_ = start;
        return ok;
    }

    // A field: its label, "=" and the value.
    template <typename F>
    bool field(const char* label, bool first, F&& value) {
        // Evaluation stops at the first part that does not match. Fields are therefore neither
        // optional nor free in their order, and a comma goes before each but the first.
        return (first || punct(',')) && ident(label) && op("=") && value();
    }

    template <typename F>
    bool list(F&& element) {
        if (!punct('[')) return false;
        if (is(Tok::Punct, "]")) {
            ++i_;
            return true;
        }
        // After a comma another element has to follow, so "[1,2,]" fails at the closing bracket.
        do {
            if (!element()) return false;
        } while (is(Tok::Punct, ",") && (++i_, true));
        return punct(']');
    }

    // Magnitude of a number token that is an integer, or nullopt when the
    // token has a point or an exponent or does not fit 64 unsigned bits.
    static std::optional<uint64_t> integerToken(const std::string& s) {
        int base = 10;
        size_t k = 0;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, k = 2;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) base = 8, k = 2;
        uint64_t v = 0;
        for (; k < s.size(); ++k) {
            const char c = s[k];
            // A point stops the conversion, and so does the "e" of an exponent in base 10, while
            // in base 16 it is a digit. Octal needs no test of its own, as the lexer put only
            // octal digits behind that prefix.
            if (!isHexDigit(c) || (base == 10 && !isDigit(c))) return std::nullopt;
            const uint64_t d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            if (__builtin_mul_overflow(v, static_cast<uint64_t>(base), &v) || __builtin_add_overflow(v, d, &v))
                return std::nullopt;
        }
        return v;
    }

    // An integer within [lo, hi], optionally negative; parentheses are the caller's.
    bool integerCore(int64_t lo, int64_t hi, int64_t& out) {
        const size_t start = i_;
        bool negative = false;
        // The sign is a token of its own, so blanks may stand between it and the number. On each
        // failure i_ returns to the sign before expect notes the place.
        if (is(Tok::Op, "-")) {
            negative = true;
            ++i_;
        }
        if (t_[i_].kind != Tok::Number) {
            i_ = start;
            return expect("an integer");
        }
        const auto mag = integerToken(t_[i_].text);
        if (!mag) {
            i_ = start;
            return expect("an integer (without point or exponent, within range)");
        }
        // With 128 bits the smallest value works too: the magnitude 2^63 fits the unsigned token
        // value, and its negation is compared with lo before it is narrowed.
        const __int128 v = negative ? -static_cast<__int128>(*mag) : static_cast<__int128>(*mag);
        if (v < lo || v > hi) {
            i_ = start;
            return expect("an integer within range");
        }
        ++i_;
        out = static_cast<int64_t>(v);
        return true;
    }

    // Reads into a wider temporary, so out changes only once the value and the parentheses around
    // it have been accepted.
    bool int32Value(int32_t& out) {
        int64_t v = 0;
        if (!parens([&] { return integerCore(INT32_MIN, INT32_MAX, v); })) return false;
        out = static_cast<int32_t>(v);
        return true;
    }

    bool int64Value(int64_t& out) {
        return parens([&] { return integerCore(INT64_MIN, INT64_MAX, out); });
    }

    static double numberToDouble(const std::string& s) {
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) {
            // Octal digits to hexadecimal ones, so that strtod rounds them.
            std::string bits;
            for (size_t k = 2; k < s.size(); ++k) {
                const int d = s[k] - '0';
                bits += (d & 4) ? '1' : '0';
                bits += (d & 2) ? '1' : '0';
                bits += (d & 1) ? '1' : '0';
            }
            // Pads on the left to whole groups of four bits. "0o17" gives 001111, two zeros make
            // it 00001111, and the result is 0x0f, which is 15. The outer remainder keeps the
            // padding at 0 when the length already fits.
            bits.insert(0, (4 - bits.size() % 4) % 4, '0');
            std::string hex = "0x";
            for (size_t k = 0; k < bits.size(); k += 4)
                hex += "0123456789abcdef"[(bits[k] - '0') * 8 + (bits[k + 1] - '0') * 4 + (bits[k + 2] - '0') * 2 +
                                          (bits[k + 3] - '0')];
            return std::strtod(hex.c_str(), nullptr);
        }
        // strtod rounds to nearest, reads 0x forms, and gives infinity beyond
        // the double range.
        return std::strtod(s.c_str(), nullptr);
    }

    // Takes integer spellings as well as ones with a point or an exponent, and the words NaN and
    // Infinity, which reach the parser as identifiers.
    bool realCore(double& out) {
        const size_t start = i_;
        bool negative = false;
        if (is(Tok::Op, "-")) {
            negative = true;
            ++i_;
        }
        const Token& t = t_[i_];
        if (t.kind == Tok::Number) {
            out = numberToDouble(t.text);
        } else if (t.kind == Tok::Ident && t.text == "NaN") {
            out = std::numeric_limits<double>::quiet_NaN();
        } else if (t.kind == Tok::Ident && t.text == "Infinity") {
            out = std::numeric_limits<double>::infinity();
        } else {
            i_ = start;
            return expect("a real");
        }
        ++i_;
        // Negating the finished double keeps the sign of zero, so "-0.0" is read as negative zero.
        if (negative) out = -out;
        return true;
    }

    bool realValue(double& out) {
        return parens([&] { return realCore(out); });
    }

    bool reals(std::vector<double>& out) {
        out.clear();
        return parens([&] {
            // Cleared at each try, because an earlier one that failed midway may have left values
            // behind.
            out.clear();
            return list([&] {
                double v = 0;
                if (!realValue(v)) return false;
                out.push_back(v);
                return true;
            });
        });
    }

    bool textCore(std::string& out) {
        if (t_[i_].kind == Tok::String) {
            out = t_[i_++].text;
            return true;
        }
        // A text may also be spelled as a list of characters: ['a','b'] is the same as "ab", and
        // [] is the empty text.
        if (!is(Tok::Punct, "[")) return expect("a text");
        out.clear();
        return list([&] {
            if (t_[i_].kind != Tok::Char) return expect("a character literal");
            out += t_[i_++].text;
            return true;
        });
    }

    bool text(std::string& out) {
        return parens([&] { return textCore(out); });
    }

    bool texts(std::vector<std::string>& out) {
        return parens([&] {
            out.clear();
            return list([&] {
                std::string s;
                if (!text(s)) return false;
                out.push_back(std::move(s));
                return true;
            });
        });
    }

    // Reads "n % d" and reduces it, so "2 % 4" gives 1/2. In "(-1) % 2" the parentheses are taken
    // by the numerator's own int64Value, not as a wrapper around the fraction.
    bool fraction(Fraction& out) {
        return parens([&] {
            int64_t n = 0;
            int64_t d = 0;
            if (!(int64Value(n) && op("%") && int64Value(d))) return false;
            // Thrown at once instead of returning false: the form is right and only the value is
            // bad, so no other way of reading could help. The offset is that of the last token
            // read for the denominator.
            if (d == 0) readError("fraction with denominator 0" + Lexer::where(t_[i_ - 1].offset));
            // makeFraction knows nothing of the text, so its failure, for instance on INT64_MIN
            // over a negative denominator, is turned into a read error that gives the place.
            try {
                out = makeFraction(n, d);
            } catch (const FatalError&) {
                readError("fraction beyond 64 bits" + Lexer::where(t_[i_ - 1].offset));
            }
            return true;
        });
    }

    template <typename T, typename F>
    bool optional(std::optional<T>& out, F&& value) {
        return parens([&] {
            if (is(Tok::Ident, "Nothing")) {
                ++i_;
                out.reset();
                return true;
            }
            // ident has already noted "Just" for this token; the second note makes the message
            // offer both words.
            if (!ident("Just")) return expect("\"Nothing\"");
            T v{};
            if (!value(v)) return false;
            out = std::move(v);
            return true;
        });
    }

    bool phase(EvolvePhase& out) {
        return parens([&] {
            // A new phase has to be added to this list as well as to showEvolvePhase, or it could
            // be written but not read back.
            for (EvolvePhase p : {EvolvePhase::Initialize, EvolvePhase::Prepare, EvolvePhase::Play}) {
                if (is(Tok::Ident, showEvolvePhase(p))) {
                    ++i_;
                    out = p;
                    return true;
                }
            }
            return expect("a phase (Initialize, Prepare or Play)");
        });
    }

    bool score(MatchScore& out) {
        return parens([&] {
            return punct('(') && int32Value(out.w) && punct(',') && int32Value(out.l) && punct(',') &&
                   int32Value(out.d) && punct(')');
        });
    }

    bool pairing(Pairing& out) {
        return parens([&] {
            return ident("Pairing") && punct('{') &&
                   field("pair", true,
                         [&] {
                             return parens([&] {
                                 return punct('(') && int32Value(out.pair.first) && punct(',') &&
                                        int32Value(out.pair.second) && punct(')');
                             });
                         }) &&
                   field("result", false,
                         [&] { return optional(out.result, [&](MatchScore& s) { return score(s); }); }) &&
                   punct('}');
        });
    }

    // Reads what putTournament writes. The event and both lists are replaced, not appended to, so
    // a repeated try starts afresh.
    bool tournament(Tournament& out) {
        return parens([&] {
            return ident("Tournament") && punct('{') && field("event", true, [&] { return text(out.event); }) &&
                   field("players", false, [&] { return texts(out.players); }) &&
                   field("games", false, [&] { return listOf(out.games, [&](Pairing& p) { return pairing(p); }); }) &&
                   punct('}');
        });
    }

    // The form is a count and a pair of lists, for example (2,([0.5,1],[0.1,0.2])). The inner pair
    // has a parens of its own, so extra parentheses are accepted around it too.
    bool distribution(ParamDistrib& out) {
        return parens([&] {
            return punct('(') && int32Value(out.count) && punct(',') && parens([&] {
                       return punct('(') && reals(out.centres) && punct(',') && reals(out.spreads) && punct(')');
                   }) &&
                   punct(')');
        });
    }

    // A parenthesised list whose elements `one` reads, each into a new value.
    template <typename T, typename F>
    bool listOf(std::vector<T>& out, F&& one) {
        return parens([&] {
            out.clear();
            return list([&] {
                T e{};
                if (!one(e)) return false;
                out.push_back(std::move(e));
                return true;
            });
        });
    }

    // Reads pairs of a name and a value, such as [("a",[1.5,2])], where the caller supplies the
    // reader of the value. It serves both evPParams and evActSucc, and the order of the entries is
    // kept.
    template <typename V, typename F>
    bool namedList(std::vector<std::pair<std::string, V>>& out, F&& value) {
        return listOf(out, [&](std::pair<std::string, V>& e) {
            return parens([&] { return punct('(') && text(e.first) && punct(',') && value(e.second) && punct(')'); });
        });
    }

    // The counterpart of evolveStateText. Every label has to be there in this order, so a field
    // added to the writer makes older texts unreadable unless it is made optional here.
    bool state(EvolveState& s) {
        return ident("Evs") && punct('{') && field("evName", true, [&] { return text(s.evName); }) &&
               field("evPopCount", false, [&] { return int32Value(s.evPopCount); }) &&
               field("evPhase", false, [&] { return phase(s.evPhase); }) &&
               field("evDistrib", false, [&] { return distribution(s.evDistrib); }) &&
               field("evCycle", false, [&] { return int32Value(s.evCycle); }) &&
               field("evPParams", false, [&] { return namedList(s.evPParams, [&](auto& v) { return reals(v); }); }) &&
               field("evActSucc", false,
                     [&] { return namedList(s.evActSucc, [&](auto& v) { return fraction(v); }); }) &&
               field("evCurTour", false,
                     [&] { return optional(s.evCurTour, [&](Tournament& t) { return tournament(t); }); }) &&
               field("evWitness", false,
                     [&] { return optional(s.evWitness, [&](std::string& w) { return text(w); }); }) &&
               field("evWitSucc", false,
                     [&] { return listOf(s.evWitSucc, [&](Fraction& f) { return fraction(f); }); }) &&
               punct('}');
    }
};

}  // namespace

EvolveState readEvolveState(std::string_view text) {
    try {
        // The whole text is tokenized before parsing starts, so a bad character near the end is
        // reported even when a misplaced field comes earlier.
        return Parser(Lexer(text).run()).whole();
    } catch (const ReadError& e) {
        fatal("the state text does not parse: " + e.message);
    }
}

// ---------------------------------------------------------------------------
// Names

std::string nameProblem(std::string_view name, size_t maxBytes) {
    // The phrases returned are the ends of sentences whose beginning the caller supplies; an empty
    // result means that the name passes.
    if (name.empty()) return "is empty";
    // The limit counts bytes, not characters: a letter that takes two bytes in UTF-8 counts twice.
    if (name.size() > maxBytes) return "is longer than " + std::to_string(maxBytes) + " bytes";
    if (name.front() == '-') return "starts with \"-\"";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') return std::string("holds \"") + c + "\"";
        // A ranking line's name ends at the first blank.
        if (c == ' ') return "holds a blank";
        // Bytes above 127 pass, so names may hold UTF-8 text; the unsigned value keeps them from
        // being taken for control characters.
        if (u < 32 || u == 127) return "holds a control character";
    }
    return "";
}

// Gives the first problem found, or an empty string. Once p is set, the later checks are skipped,
// so the order below decides which problem is reported: run name, parameter and success lists,
// tournament, witness.
std::string stateNameProblem(const EvolveState& s) {
    auto check = [](const std::string& what, const std::string& name, size_t maxBytes) -> std::string {
        const std::string problem = nameProblem(name, maxBytes);
        // The name is shown as an escaped literal, so that a line break in it appears as \n and
        // the message stays on one line.
        return problem.empty() ? "" : what + " " + showTextLiteral(name) + " " + problem;
    };
    std::string p = check("run name", s.evName, runNameMaxBytes);
    for (const auto& [name, _] : s.evPParams)
        if (p.empty()) p = check("player name", name, playerNameMaxBytes);
    for (const auto& [name, _] : s.evActSucc)
        if (p.empty()) p = check("player name", name, playerNameMaxBytes);
    if (s.evCurTour) {
        // The event name is held to the limit for player names, not to the one for run names.
        if (p.empty()) p = check("event name", s.evCurTour->event, playerNameMaxBytes);
        for (const auto& name : s.evCurTour->players)
            if (p.empty()) p = check("player name", name, playerNameMaxBytes);
    }
    if (s.evWitness && p.empty()) p = check("player name", *s.evWitness, playerNameMaxBytes);
    return p;
}

}  // namespace zandrel
