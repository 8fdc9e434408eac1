// The UCI protocol: the command values and their display texts, the line
// parser that turns one line of GUI input into a command or a parse error,
// the queries on go options, and the one-letter console command parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Struct/Struct.h"
#include "Uci/ParseKit.h"

namespace zandrel::uci {

// ---------------------------------------------------------------------------
// Values. Every alternative is a plain record; the variants keep their
// alternatives in a fixed order, so index() is the constructor's ordinal.

// Position of a "position" command: the start position, or a FEN text as the
// FEN grammar keeps it (its six fields joined by single blanks).
struct StartPos {};
struct Pos {
    std::string fen;
};
using PosSpec = std::variant<StartPos, Pos>;

// Subject of a "setoption" command.
struct Name {
    std::string name;
};
struct NameValue {
    std::string name;
    std::string value;
};
using OptionSpec = std::variant<Name, NameValue>;

// Options of a "go" command. A number is held to its field's range: one
// past it is the largest or the smallest value the field takes.
struct SearchMoves {
    std::vector<Move> moves;
    friend bool operator==(const SearchMoves&, const SearchMoves&) = default;
};
struct Ponder {
    friend bool operator==(Ponder, Ponder) = default;
};
// A side's clock value: Time is the milliseconds left, TInc the increment
// per move. The tag keeps the two kinds apart.
template <typename Tag>
struct ClockOption {
    Color color = White;
    int32_t ms = 0;
    friend bool operator==(ClockOption, ClockOption) = default;
};
using Time = ClockOption<struct TimeTag>;
using TInc = ClockOption<struct TIncTag>;
// The options with one number; a node count takes 64 bits.
template <typename Tag, typename T = int32_t>
struct NumberOption {
    T n = 0;
    friend bool operator==(NumberOption, NumberOption) = default;
};
using MovesToGo = NumberOption<struct MovesToGoTag>;
using Depth = NumberOption<struct DepthTag>;
using Nodes = NumberOption<struct NodesTag, int64_t>;
using Mate = NumberOption<struct MateTag>;
using MoveTime = NumberOption<struct MoveTimeTag>;
struct Infinite {
    friend bool operator==(Infinite, Infinite) = default;
};
// Equal when the constructor and every field are equal.
using GoOption = std::variant<SearchMoves, Ponder, Time, TInc, MovesToGo, Depth, Nodes, Mate, MoveTime, Infinite>;

// The commands, one alternative per handler of the engine. No line parses to
// Ponderhit.
struct Uci {};
struct Debug {
    bool on = false;
};
struct IsReady {};
struct SetOption {
    OptionSpec option;
};
struct UciNewGame {};
struct Position {
    PosSpec from;
    std::vector<Move> moves;  // in line order, plain source-target words unless promoted
};
struct Go {
    std::vector<GoOption> options;  // in line order, repeats kept
    std::vector<ParseError> skipped;  // where text that is no option was skipped, in line order
};
struct Stop {};
struct Ponderhit {};
struct Quit {};
using UciCommand = std::variant<Uci, Debug, IsReady, SetOption, UciNewGame, Position, Go, Stop, Ponderhit, Quit>;

// Commands of the one-letter console language; no program handles them.
struct Fen {
    std::string fen;  // as the FEN grammar keeps it
};
struct Init {};
struct Moves {};
struct QMoves {};
struct Down {
    Move move = 0;
};
struct Up {};
struct Eval {};
struct QEval {};
struct Help {};
struct Exit {};
using ConsoleCommand = std::variant<Fen, Init, Moves, QMoves, Down, Up, Eval, QEval, Help, Exit>;

// ---------------------------------------------------------------------------
// Parsers. Pure; a command's name is a whole word, and nothing after a
// recognised command is examined, except that a position command's moves and
// a go command's options run to the end of the line. A text that is not
// well-formed UTF-8 is a parse error at its first malformed byte.

using UciParse = std::variant<UciCommand, ParseError>;
using ConsoleParse = std::variant<ConsoleCommand, ParseError>;
using MoveParse = std::variant<Move, ParseError>;

// One line of GUI input, without its line end.
UciParse parseUciLine(std::string_view line);

// One console command: its letter, and a FEN after "f" or a move after "d".
ConsoleParse readConsoleCommand(std::string_view text);

// The move at the start of the text (e2e4, e7e8q); what follows is not read.
MoveParse parseMoveText(std::string_view text);

// ---------------------------------------------------------------------------
// Go-option queries: the first matching option of the list, values as parsed.

std::optional<int32_t> findTime(Color c, const std::vector<GoOption>& options);
std::optional<int32_t> findTInc(Color c, const std::vector<GoOption>& options);
std::optional<int32_t> findMovesToGo(const std::vector<GoOption>& options);
// The number of the first option of kind O (Depth, Nodes, MoveTime, ...).
template <typename O>
std::optional<decltype(O::n)> findNumber(const std::vector<GoOption>& options) {
    for (const GoOption& o : options)
        if (const O* x = std::get_if<O>(&o)) return x->n;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Display texts, in the renderPrec family of Struct.h: a constructor with
// fields is parenthesised at precedence 11 or more, texts are quoted, move
// lists show as [e2e4,e7e5].

void renderPrec(std::string& out, const PosSpec& v, int prec);
void renderPrec(std::string& out, const OptionSpec& v, int prec);
void renderPrec(std::string& out, const GoOption& v, int prec);
void renderPrec(std::string& out, const UciCommand& v, int prec);

// "[Time White 60000,MovesToGo 40]"; "[]" for no options.
std::string showGoOptions(const std::vector<GoOption>& options);
std::string showCommand(const UciCommand& command);

}  // namespace zandrel::uci
