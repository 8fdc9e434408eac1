// Checking an engine's moves: the game so far as a node, and whether a move
// text from the engine is legal chess in its current position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PositionCommand.h"
#include "support/NodeFixture.h"

namespace zandrel::testing {

inline Move moveOfText(std::string_view t) {
    Move m = makeNormalMove(t[0] - 'a' + 8 * (t[1] - '1'), t[2] - 'a' + 8 * (t[3] - '1'));
    return t.size() > 4 ? makePromoFromChar(t[4], m) : m;
}

inline bool isMoveText(std::string_view t) {
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    return (t.size() == 4 || (t.size() == 5 && std::string_view("qrbn").find(t[4]) != std::string_view::npos)) &&
           file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]);
}

// A game from a FEN, played with game moves as a GUI sends them.
struct Game {
    explicit Game(std::string_view fen = startFen) : fixture(fen), enPassant(fenEnPassant(fen, fixture.pos())) {}

    // Plays the move when it is legal chess here; false (nothing played) when not.
    bool play(std::string_view text) {
        if (!isMoveText(text)) return false;
        const Move m = moveOfText(text);
        if (!playGameMove(fixture.pos(), m, fixture.node, enPassant)) return false;
        moves.emplace_back(text);
        return true;
    }

    // The text of a legal move of the side to move, "" when it has none.
    std::string firstLegalMove() {
        const std::optional<Move> m = anyLegalGameMove(fixture.state, enPassant, fixture.ctx);
        return m ? showMove(*m) : "";
    }

    bool hasMoves() { return !firstLegalMove().empty(); }

    std::string positionCommand() const {
        std::string line = "position startpos";
        if (!moves.empty()) line += " moves";
        for (const std::string& m : moves) line += " " + m;
        return line;
    }

    NodeFixture fixture;
    std::vector<std::string> moves;
    std::optional<Square> enPassant;
};

}  // namespace zandrel::testing
