#include "Uci/UCI.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Struct/Text.h"
#include "Uci/LetterDigitRanges.h"

namespace zandrel::uci {

namespace {

// ---------------------------------------------------------------------------
// Character classes

bool isFileChar(char32_t c) { return c >= U'a' && c <= U'h'; }
bool isRankChar(char32_t c) { return c >= U'1' && c <= U'8'; }
bool isPromoChar(char32_t c) { return c == U'q' || c == U'r' || c == U'b' || c == U'n'; }
bool isDigitChar(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isLetterOrDigit(char32_t c) {
    const auto it = std::upper_bound(letterDigitRanges.begin(), letterDigitRanges.end(), c,
                                     [](char32_t x, const CodeRange& r) { return x < r.first; });
    return it != letterDigitRanges.begin() && c <= std::prev(it)->last;
}

constexpr Text boardChars = U"/12345678rnbqkpRNBQKP";
constexpr Text castlingChars = U"-QKqk";
constexpr Text enPassantChars = U"-abcdefgh36";

bool isBoardChar(char32_t c) { return boardChars.find(c) != Text::npos; }
bool isSideChar(char32_t c) { return c == U'w' || c == U'b'; }
bool isCastlingChar(char32_t c) { return castlingChars.find(c) != Text::npos; }
bool isEnPassantChar(char32_t c) { return enPassantChars.find(c) != Text::npos; }

std::string utf8Of(Text t) {
    std::string out;
    for (char32_t c : t) appendUtf8(out, c);
    return out;
}

// ---------------------------------------------------------------------------
// Moves and FEN texts

// Two squares and an optional promotion letter; the word is built from the
// characters alone. Fails without consuming only when the first character
// is no file letter.
Reply<Move> moveParser(Text in, ParseState s) {
    Sequence q(s);
    Square squares[2];
    for (Square& sq : squares) {
        const Reply<char32_t> file = satisfy(in, q.state(), isFileChar);
        if (!q.step(file)) return q.fail<Move>();
        const Reply<char32_t> rank = satisfy(in, q.state(), isRankChar);
        if (!q.step(rank)) return q.fail<Move>();
        sq = static_cast<Square>(file.value - U'a') + 8 * static_cast<Square>(rank.value - U'1');
    }
    Move m = makeNormalMove(squares[0], squares[1]);
    const Reply<char32_t> promo = satisfy(in, q.state(), isPromoChar);
    q.step(promo);
    if (promo.ok) m = makePromoFromChar(static_cast<char>(promo.value), m);
    return q.done(m);
}

// The gap between two FEN fields: any run of white space. A field that
// fails after it is reported as after a single blank.
Reply<Unit> fieldGap(Text in, ParseState s) {
    const Reply<char32_t> one = spaceChar(in, s);
    if (!one.ok) return {false, one.consumed, Unit{}, one.next, one.error};
    const ParseState next = whiteSpace(in, one.next).next;
    return {true, true, Unit{}, next, ParseError{next.pos, {}}};
}

// The FEN fields up to the move number, checked by character class only.
// The result keeps the six fields joined by single blanks, so that a message
// about the FEN shows it whole.
Reply<std::string> fenParser(Text in, ParseState s) {
    struct Field {
        CharTest test;
        bool single;
        std::string_view item;
    };
    static constexpr Field fields[] = {{isBoardChar, false, {}},      {isSideChar, true, {}},
                                       {isCastlingChar, false, {}},   {isEnPassantChar, false, {}},
                                       {isDigitChar, false, "digit"}, {isDigitChar, false, "digit"}};
    Sequence q(s);
    std::string kept;
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0 && !q.step(fieldGap(in, q.state()))) return q.fail<std::string>();
        const Field& f = fields[i];
        Reply<Text> run;
        if (f.single) {
            const Reply<char32_t> one = satisfy(in, q.state(), f.test);
            run = {one.ok, one.consumed, in.substr(q.state().at, one.ok ? 1 : 0), one.next, one.error};
        } else {
            run = charRun(in, q.state(), f.test, 1, f.item);
        }
        if (!q.step(run)) return q.fail<std::string>();
        if (i > 0) kept += ' ';
        kept += utf8Of(run.value);
    }
    return q.done(std::move(kept));
}

// Where a move list may end. After "searchmoves" it ends after its last
// move, before the first text that is no move (a word such as "depth" that
// only begins like one included), so that the options after it are read.
// After "moves" it ends at the end of the line only: any other text there is
// a move that cannot be read.
enum class ListEnd { BeforeOtherText, AtLineEnd };

// A moves clause's error, where it found something other than moves, with
// what a move is.
ParseError unreadableMove(ParseError e) {
    e.messages.push_back({MessageKind::Message, "a move is two squares and an optional q, r, b or n"});
    return e;
}

// Moves separated by white space or by nothing, ending as `end` says. After
// "moves" a broken move fails the list.
Reply<std::vector<Move>> moveListParser(Text in, ParseState s, ListEnd end) {
    std::vector<Move> moves;
    const bool strict = end == ListEnd::AtLineEnd;
    if (s.at >= in.size()) return emptyOk(s, std::move(moves), ParseError{s.pos, {}});
    if (!isFileChar(in[s.at])) {
        if (!strict) return emptyOk(s, std::move(moves), ParseError{s.pos, {}});
        return {false, false, {}, s, unreadableMove({s.pos, {{MessageKind::SysUnexpect, quoted(in[s.at])}}})};
    }
    Sequence q(s);
    // Where a list that meets text other than moves ends: after its last move.
    ParseState kept = s;
    const auto endedAtKept = [&] {
        return Reply<std::vector<Move>>{true, kept.at != s.at, std::move(moves), kept, ParseError{kept.pos, {}}};
    };
    for (;;) {
        const Reply<Move> m = moveParser(in, q.state());
        if (!m.ok && !strict) return endedAtKept();
        if (!q.step(m)) break;
        moves.push_back(m.value);
        const ParseState afterMove = q.state();
        kept = afterMove;
        const Reply<Unit> gap = whiteSpace(in, afterMove);
        const ParseState next = gap.next;
        if (next.at >= in.size()) {
            q.step(gap);
            return q.done(std::move(moves));
        }
        if (isFileChar(in[next.at])) {
            q.step(gap);
            continue;
        }
        if (!strict) return endedAtKept();
        q.step(gap);
        Reply<Unit> broken{false, false, {}, next, {next.pos, {{MessageKind::SysUnexpect, quoted(in[next.at])}}}};
        q.step(broken);
        break;
    }
    Reply<std::vector<Move>> failed = q.fail<std::vector<Move>>();
    if (strict) failed.error = unreadableMove(std::move(failed.error));
    return failed;
}

// ---------------------------------------------------------------------------
// The commands

// A command's name, read as a whole word: the keyword, then the end of the
// line or white space, which is not read. A line whose first word only
// begins with a command's name is no command.
Reply<Unit> commandWord(Text in, ParseState s, Text word) {
    Sequence q(s);
    if (!q.step(keyword(in, s, word))) return q.fail<Unit>();
    const ParseState at = q.state();
    if (at.at < in.size() && !isWhiteSpace(in[at.at])) {
        q.step(Reply<Unit>{false,
                           false,
                           {},
                           at,
                           {at.pos,
                            {{MessageKind::SysUnexpect, quoted(in[at.at])},
                             {MessageKind::Expect, "white space"},
                             {MessageKind::Expect, "end of input"}}}});
        return q.fail<Unit>();
    }
    return q.done(Unit{});
}

template <typename C>
Reply<UciCommand> keywordCommand(Text in, ParseState s, Text word) {
    Sequence q(s);
    if (!q.step(commandWord(in, s, word))) return q.fail<UciCommand>();
    return q.done(UciCommand{C{}});
}

Reply<UciCommand> uciNewGameParser(Text in, ParseState s) { return keywordCommand<UciNewGame>(in, s, U"ucinewgame"); }
Reply<UciCommand> uciParser(Text in, ParseState s) { return keywordCommand<Uci>(in, s, U"uci"); }
Reply<UciCommand> isReadyParser(Text in, ParseState s) { return keywordCommand<IsReady>(in, s, U"isready"); }
Reply<UciCommand> stopParser(Text in, ParseState s) { return keywordCommand<Stop>(in, s, U"stop"); }
Reply<UciCommand> quitParser(Text in, ParseState s) { return keywordCommand<Quit>(in, s, U"quit"); }

// "debug", white space, "o", then "n" (on) or "ff" (off).
Reply<UciCommand> debugParser(Text in, ParseState s) {
    Sequence q(s);
    if (!q.step(commandWord(in, s, U"debug")) || !q.step(whiteSpace(in, q.state())) ||
        !q.step(letter(in, q.state(), U'o')))
        return q.fail<UciCommand>();
    const ParseState at = q.state();
    const Reply<bool> on = orElse(
        [&] {
            const Reply<char32_t> n = letter(in, at, U'n');
            return Reply<bool>{n.ok, n.consumed, true, n.next, n.error};
        }(),
        [&] {
            const Reply<Unit> ff = exactText(in, at, U"ff");
            return Reply<bool>{ff.ok, ff.consumed, false, ff.next, ff.error};
        });
    if (!q.step(on)) return q.fail<UciCommand>();
    return q.done(UciCommand{Debug{on.value}});
}

// The characters before the first occurrence of t; t is consumed. Fails at
// the end of the line when t does not occur.
Reply<std::u32string> textUpTo(Text in, ParseState s, Text t) {
    ParseState cur = s;
    for (;;) {
        const Reply<Unit> end = exactText(in, cur, t);
        if (end.ok) {
            const bool consumed = cur.at != s.at || end.consumed;
            return {true, consumed, std::u32string(in.substr(s.at, cur.at - s.at)), end.next, end.error};
        }
        if (cur.at >= in.size()) {
            ParseError e = mergeErrors(end.error, {cur.pos, {{MessageKind::SysUnexpect, ""}}});
            return {false, cur.at != s.at, {}, s, std::move(e)};
        }
        cur = {cur.at + 1, advancePos(cur.pos, in[cur.at])};
    }
}

// "setoption", "name", white space, and either a name up to the first
// "value" followed by a value of letters and digits, or a name of letters
// and digits alone.
Reply<UciCommand> setOptionParser(Text in, ParseState s) {
    Sequence q(s);
    if (!q.step(commandWord(in, s, U"setoption")) || !q.step(keyword(in, q.state(), U"name")) ||
        !q.step(whiteSpace(in, q.state())))
        return q.fail<UciCommand>();
    const ParseState p = q.state();
    const auto nameAndValue = [&] {
        Sequence a(p);
        const Reply<std::u32string> upTo = textUpTo(in, p, U"value");
        if (!a.step(upTo) || !a.step(whiteSpace(in, a.state()))) return a.fail<OptionSpec>();
        const Reply<Text> value = charRun(in, a.state(), isLetterOrDigit, 0, "letter or digit");
        a.step(value);
        std::u32string_view name = upTo.value;
        while (!name.empty() && isWhiteSpace(name.back())) name.remove_suffix(1);
        return a.done(OptionSpec{NameValue{utf8Of(name), utf8Of(value.value)}});
    };
    const auto nameOnly = [&] {
        const Reply<Text> name = charRun(in, p, isLetterOrDigit, 0, "letter or digit");
        return Reply<OptionSpec>{true, name.consumed, Name{utf8Of(name.value)}, name.next, name.error};
    };
    const Reply<OptionSpec> option = orElse(attempt(nameAndValue()), nameOnly);
    q.step(option);
    return q.done(UciCommand{SetOption{option.value}});
}

// "position", then "startpos" or "fen" and a FEN text, then a moves clause:
// "moves" and moves up to the end of the line. A missing or broken-off
// "moves" is no clause; after it, text that is not moves fails the command.
Reply<UciCommand> positionParser(Text in, ParseState s) {
    Sequence q(s);
    if (!q.step(commandWord(in, s, U"position")) || !q.step(whiteSpace(in, q.state()))) return q.fail<UciCommand>();
    const ParseState at = q.state();
    const auto startPos = [&] {
        const Reply<Unit> k = keyword(in, at, U"startpos");
        return attempt(Reply<PosSpec>{k.ok, k.consumed, StartPos{}, k.next, k.error});
    };
    const auto fen = [&] {
        Sequence f(at);
        if (!f.step(keyword(in, at, U"fen")) || !f.step(whiteSpace(in, f.state()))) return f.fail<PosSpec>();
        const Reply<std::string> text = fenParser(in, f.state());
        if (!f.step(text)) return f.fail<PosSpec>();
        return f.done(PosSpec{Pos{text.value}});
    };
    const Reply<PosSpec> from = orElse(startPos(), fen);
    if (!q.step(from) || !q.step(whiteSpace(in, q.state()))) return q.fail<UciCommand>();

    std::vector<Move> moves;
    if (q.step(attempt(keyword(in, q.state(), U"moves")))) {
        q.step(whiteSpace(in, q.state()));
        Reply<std::vector<Move>> list = moveListParser(in, q.state(), ListEnd::AtLineEnd);
        if (!q.step(list)) return q.fail<UciCommand>();
        moves = std::move(list.value);
    }
    return q.done(UciCommand{Position{from.value, std::move(moves)}});
}

// One go option: its keyword and its argument. Tried in the table's order;
// a failing option gives back everything it read. A Number is a sign or
// none, then digits, read as GUIs write it: past the range of the option's
// field it is the largest (or smallest) value the field takes. A GUI sends
// a negative time once a side has overrun; a move time or a depth at or
// below 0 is answered after the first depth.
struct GoKeyword {
    Text word;
    enum Arg { None, Number, MoveList } arg;
    GoOption (*make)(int64_t n, std::vector<Move>&& moves);
};

// A number read in the 64-bit range, held to the range of a field of type T.
template <typename T>
T held(int64_t n) {
    return static_cast<T>(std::clamp<int64_t>(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

template <typename O>
GoOption numberOption(int64_t n, std::vector<Move>&&) {
    return O{held<decltype(O::n)>(n)};
}

template <typename O, Color C>
GoOption clockOption(int64_t n, std::vector<Move>&&) {
    return O{C, held<decltype(O::ms)>(n)};
}

constexpr GoKeyword goKeywords[] = {
    {U"ponder", GoKeyword::None, [](int64_t, std::vector<Move>&&) { return GoOption{Ponder{}}; }},
    {U"wtime", GoKeyword::Number, clockOption<Time, White>},
    {U"btime", GoKeyword::Number, clockOption<Time, Black>},
    {U"winc", GoKeyword::Number, clockOption<TInc, White>},
    {U"binc", GoKeyword::Number, clockOption<TInc, Black>},
    {U"movestogo", GoKeyword::Number, numberOption<MovesToGo>},
    {U"depth", GoKeyword::Number, numberOption<Depth>},
    {U"nodes", GoKeyword::Number, numberOption<Nodes>},
    {U"mate", GoKeyword::Number, numberOption<Mate>},
    {U"movetime", GoKeyword::Number, numberOption<MoveTime>},
    {U"infinite", GoKeyword::None, [](int64_t, std::vector<Move>&&) { return GoOption{Infinite{}}; }},
    {U"searchmoves", GoKeyword::MoveList,
     [](int64_t, std::vector<Move>&& m) { return GoOption{SearchMoves{std::move(m)}}; }},
};

bool isSignChar(char32_t c) { return c == U'+' || c == U'-'; }

// The decimal value of the digits, negated after a minus sign, held to the
// signed 64-bit range.
int64_t saturatedNumber(bool negative, Text digits) {
    constexpr uint64_t limit = uint64_t{1} << 63;  // the largest magnitude, that of the smallest value
    uint64_t v = 0;
    for (char32_t d : digits) {
        const uint64_t digit = d - U'0';
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    if (negative) return v == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
    return static_cast<int64_t>(std::min(v, limit - 1));
}

Reply<GoOption> goOptionParser(Text in, ParseState s, const GoKeyword& k) {
    Sequence q(s);
    if (!q.step(keyword(in, s, k.word))) return q.fail<GoOption>();
    int64_t number = 0;
    std::vector<Move> moves;
    if (k.arg != GoKeyword::None && !q.step(whiteSpace(in, q.state()))) return q.fail<GoOption>();
    if (k.arg == GoKeyword::Number) {
        // A missing sign consumes nothing: the digits are then expected in its place.
        const Reply<char32_t> sign = satisfy(in, q.state(), isSignChar);
        q.step(sign);
        const Reply<Text> digits = charRun(in, q.state(), isDigitChar, 1, "digit");
        if (!q.step(digits)) return q.fail<GoOption>();
        number = saturatedNumber(sign.ok && sign.value == U'-', digits.value);
    } else if (k.arg == GoKeyword::MoveList) {
        Reply<std::vector<Move>> list = moveListParser(in, q.state(), ListEnd::BeforeOtherText);
        if (!q.step(list)) return q.fail<GoOption>();
        moves = std::move(list.value);
    }
    return q.done(k.make(number, std::move(moves)));
}

// "go", then its options in any order, apart by white space or by nothing.
// Text where no option can be read (a word that is no option, the rest of an
// option's value that does not read, an option without its value) is
// skipped up to the next white space, its parse error kept, and the options
// after it are read.
Reply<UciCommand> goParser(Text in, ParseState s) {
    Sequence q(s);
    if (!q.step(commandWord(in, s, U"go"))) return q.fail<UciCommand>();
    Go go;
    for (;;) {
        q.step(whiteSpace(in, q.state()));
        const ParseState at = q.state();
        if (at.at >= in.size()) break;
        Reply<GoOption> option;
        option.error = {at.pos, {}};
        for (const GoKeyword& k : goKeywords) {
            Reply<GoOption> r = attempt(goOptionParser(in, at, k));
            if (r.ok) {
                option = std::move(r);
                break;
            }
            option.error = mergeErrors(std::move(option.error), r.error);
        }
        if (option.ok) {
            q.step(option);
            go.options.push_back(std::move(option.value));
            continue;
        }
        go.skipped.push_back(std::move(option.error));
        const Reply<Text> word = charRun(in, at, [](char32_t c) { return !isWhiteSpace(c); }, 1, {});
        q.step(word);
    }
    return q.done(UciCommand{std::move(go)});
}

using CommandParser = Reply<UciCommand> (*)(Text, ParseState);

// Tried in this order, each from the start of the line: "ucinewgame" must
// come before "uci", which also matches its first three letters.
constexpr CommandParser commandParsers[] = {uciNewGameParser, uciParser,      debugParser, isReadyParser, stopParser,
                                            setOptionParser,  positionParser, goParser,    quitParser};

// ---------------------------------------------------------------------------
// The console commands

struct ConsoleLetter {
    char32_t letter;
    ConsoleCommand plain;  // the command of a letter without argument
};

constexpr char32_t fenLetter = U'f', downLetter = U'd';

const ConsoleLetter consoleLetters[] = {{U'f', Fen{}},  {U'i', Init{}}, {U'm', Moves{}}, {U'q', QMoves{}},
                                        {U'd', Down{}}, {U'u', Up{}},   {U'h', Help{}},  {U'x', Exit{}},
                                        {U'e', Eval{}}, {U'v', QEval{}}};

Reply<ConsoleCommand> consoleParser(Text in, ParseState s) {
    ParseError error{s.pos, {}};
    for (const ConsoleLetter& c : consoleLetters) {
        const Reply<char32_t> head = letter(in, s, c.letter);
        if (!head.ok) {
            error = mergeErrors(std::move(error), head.error);
            continue;
        }
        Sequence q(s);
        q.step(head);
        if (c.letter == fenLetter) {
            if (!q.step(whiteSpace(in, q.state()))) return q.fail<ConsoleCommand>();
            const Reply<std::string> fen = fenParser(in, q.state());
            if (!q.step(fen)) return q.fail<ConsoleCommand>();
            return q.done(ConsoleCommand{Fen{fen.value}});
        }
        if (c.letter == downLetter) {
            const Reply<Move> m = moveParser(in, q.state());
            if (!q.step(m)) return q.fail<ConsoleCommand>();
            return q.done(ConsoleCommand{Down{m.value}});
        }
        return q.done(c.plain);
    }
    return {false, false, {}, s, std::move(error)};
}

// Runs a parser over a whole text from line 1, column 1.
template <typename T, typename P>
std::variant<T, ParseError> runParser(std::string_view text, P parser) {
    const DecodedText d = decodeInput(text);
    if (!d.ok) return d.error;
    Reply<T> r = parser(Text(d.chars), ParseState{});
    if (r.ok) return std::move(r.value);
    return std::move(r.error);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser entries

UciParse parseUciLine(std::string_view line) {
    return runParser<UciCommand>(line, [](Text in, ParseState s) {
        ParseError error{s.pos, {}};
        for (CommandParser p : commandParsers) {
            Reply<UciCommand> r = attempt(p(in, s));
            if (r.ok) return r;
            error = mergeErrors(std::move(error), r.error);
        }
        return Reply<UciCommand>{false, false, {}, s, std::move(error)};
    });
}

ConsoleParse readConsoleCommand(std::string_view text) { return runParser<ConsoleCommand>(text, consoleParser); }

MoveParse parseMoveText(std::string_view text) { return runParser<Move>(text, moveParser); }

// ---------------------------------------------------------------------------
// Go-option queries

namespace {

template <typename O>
std::optional<int32_t> findColored(Color c, const std::vector<GoOption>& options) {
    for (const GoOption& o : options)
        if (const O* x = std::get_if<O>(&o); x && x->color == c) return x->ms;
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> findTime(Color c, const std::vector<GoOption>& options) { return findColored<Time>(c, options); }
std::optional<int32_t> findTInc(Color c, const std::vector<GoOption>& options) { return findColored<TInc>(c, options); }

std::optional<int32_t> findMovesToGo(const std::vector<GoOption>& options) { return findNumber<MovesToGo>(options); }

// ---------------------------------------------------------------------------
// Display texts

namespace {

using zandrel::renderPrec;

// A constructor with fields: its name, then " " and each field's text,
// the whole in parentheses at argument precedence.
class Applied {
public:
    Applied(std::string& out, const char* name, int prec) : out_(out), paren_(prec >= 11) {
        if (paren_) out_ += '(';
        out_ += name;
    }
    ~Applied() {
        if (paren_) out_ += ')';
    }
    Applied& field(const std::string& text) {
        out_ += ' ';
        appendQuotedUtf8(out_, text);
        return *this;
    }
    template <typename T>
    Applied& field(const T& value) {
        out_ += ' ';
        renderPrec(out_, value, 11);
        return *this;
    }
    Applied& moves(const std::vector<Move>& ms) {
        out_ += ' ';
        out_ += showMoveList(ms);
        return *this;
    }

private:
    std::string& out_;
    bool paren_;
};

}  // namespace

void renderPrec(std::string& out, const PosSpec& v, int prec) {
    if (const Pos* p = std::get_if<Pos>(&v))
        Applied(out, "Pos", prec).field(p->fen);
    else
        out += "StartPos";
}

void renderPrec(std::string& out, const OptionSpec& v, int prec) {
    if (const NameValue* nv = std::get_if<NameValue>(&v))
        Applied(out, "NameValue", prec).field(nv->name).field(nv->value);
    else
        Applied(out, "Name", prec).field(std::get<Name>(v).name);
}

void renderPrec(std::string& out, const GoOption& v, int prec) {
    struct Visit {
        std::string& out;
        int prec;
        void operator()(const SearchMoves& o) const { Applied(out, "SearchMoves", prec).moves(o.moves); }
        void operator()(Ponder) const { out += "Ponder"; }
        void operator()(Time o) const { Applied(out, "Time", prec).field(o.color).field(o.ms); }
        void operator()(TInc o) const { Applied(out, "TInc", prec).field(o.color).field(o.ms); }
        void operator()(MovesToGo o) const { Applied(out, "MovesToGo", prec).field(o.n); }
        void operator()(Depth o) const { Applied(out, "Depth", prec).field(o.n); }
        void operator()(Nodes o) const { Applied(out, "Nodes", prec).field(o.n); }
        void operator()(Mate o) const { Applied(out, "Mate", prec).field(o.n); }
        void operator()(MoveTime o) const { Applied(out, "MoveTime", prec).field(o.n); }
        void operator()(Infinite) const { out += "Infinite"; }
    };
    std::visit(Visit{out, prec}, v);
}

void renderPrec(std::string& out, const UciCommand& v, int prec) {
    struct Visit {
        std::string& out;
        int prec;
        void operator()(Uci) const { out += "Uci"; }
        void operator()(Debug d) const { Applied(out, "Debug", prec).field(d.on); }
        void operator()(IsReady) const { out += "IsReady"; }
        void operator()(const SetOption& c) const { Applied(out, "SetOption", prec).field(c.option); }
        void operator()(UciNewGame) const { out += "UciNewGame"; }
        void operator()(const Position& c) const { Applied(out, "Position", prec).field(c.from).moves(c.moves); }
        void operator()(const Go& c) const {
            Applied a(out, "Go", prec);
            out += ' ';
            out += showGoOptions(c.options);
        }
        void operator()(Stop) const { out += "Stop"; }
        void operator()(Ponderhit) const { out += "Ponderhit"; }
        void operator()(Quit) const { out += "Quit"; }
    };
    std::visit(Visit{out, prec}, v);
}

std::string showGoOptions(const std::vector<GoOption>& options) {
    std::string out = "[";
    for (size_t i = 0; i < options.size(); ++i) {
        if (i > 0) out += ',';
        renderPrec(out, options[i], 0);
    }
    return out + "]";
}

std::string showCommand(const UciCommand& command) {
    std::string out;
    renderPrec(out, command, 0);
    return out;
}

}  // namespace zandrel::uci
