// libFuzzer target: any bytes given as a GUI line, a console command or a
// move text parse to a value or a parse error without throwing; both have a
// display text, error positions (those of a go line's skipped text too) lie
// within the text, kept FEN texts use only their fields' characters, and the
// position reader stops cleanly on them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Moves/Board.h"
#include "Uci/UCI.h"

using namespace zandrel;
using namespace zandrel::uci;

namespace {

void checkError(const ParseError& e, std::string_view text) {
    const int64_t lines = 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (e.pos.line < 1 || e.pos.line > lines || e.pos.column < 1) __builtin_trap();
    if (e.pos.column > 8 * static_cast<int64_t>(text.size()) + 1) __builtin_trap();
    if (showParseError(e).empty()) __builtin_trap();
}

void checkFen(const std::string& fen) {
    if (fen.find_first_not_of("/12345678rnbqkpRNBQKPwbQKqk-abcdefgh36 0123456789") != std::string::npos)
        __builtin_trap();
    try {
        MyPos p = posFromFen(fen);
        completePos(p);
    } catch (const FatalError&) {
        // A text with the right characters but no position behind it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const UciParse line = parseUciLine(text);
    if (const UciCommand* c = std::get_if<UciCommand>(&line)) {
        if (showCommand(*c).empty()) __builtin_trap();
        if (const Position* p = std::get_if<Position>(c))
            if (const Pos* fen = std::get_if<Pos>(&p->from)) checkFen(fen->fen);
        if (const Go* go = std::get_if<Go>(c)) {
            findTime(White, go->options);
            findTInc(Black, go->options);
            findMovesToGo(go->options);
            for (const ParseError& e : go->skipped) checkError(e, text);
        }
    } else {
        checkError(std::get<ParseError>(line), text);
    }

    const ConsoleParse console = readConsoleCommand(text);
    if (const ParseError* e = std::get_if<ParseError>(&console)) checkError(*e, text);
    if (const ConsoleCommand* c = std::get_if<ConsoleCommand>(&console))
        if (const Fen* f = std::get_if<Fen>(c)) checkFen(f->fen);

    const MoveParse move = parseMoveText(text);
    if (const ParseError* e = std::get_if<ParseError>(&move)) checkError(*e, text);
    if (const Move* m = std::get_if<Move>(&move))
        if (*m & ~0xEFFFu) __builtin_trap();
    return 0;
}
