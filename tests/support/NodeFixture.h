// A node over a position of one's choice, with a context that records what
// the node layer tells it and a clock the test sets.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Config/Config.h"
#include "Eval/Eval.h"
#include "Hash/TransTab.h"
#include "Moves/Base.h"
#include "Moves/Board.h"

namespace zandrel::testing {

class RecordingCtx : public CtxMon {
public:
    void informCtx(const SearchMes& message) const override { messages.push_back(message); }
    // Each reading advances the clock by `tick`: with a tick of 1 a search
    // with time limit K is cut at its clock check K + 1, whatever the
    // machine's speed.
    int64_t timeCtx() const override { return clock += tick; }

    // The texts of the LogMes messages, in order.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const SearchMes& m : messages)
            if (const auto* log = std::get_if<LogMes>(&m)) lines.push_back(log->lmText);
        return lines;
    }

    mutable std::vector<SearchMes> messages;
    mutable int64_t clock = 0;
    int64_t tick = 0;
};

// A state whose stack holds the completed position of `fen`, with a fresh
// smallest table (its generation advanced once, as for a first "go"), a zeroed
// history and the built-in evaluation parameters.
inline MyState stateFromFen(const TransTab& table, std::string_view fen) {
    MyState s;
    MyPos p = posFromFen(fen);
    completePos(p);
    s.stack.push_back(p);
    s.hash = newGen(table.cache());
    s.hist = newHist();
    s.evalst = std::make_shared<const EvalState>(defaultEvalState(engineParamTable));
    return s;
}

inline constexpr std::string_view startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct NodeFixture {
    explicit NodeFixture(std::string_view fen = startFen, uint64_t seed = 1)
        : table(uint64_t{1} << 18), state(stateFromFen(table, fen)), rng(seed), node(makeNodeDict(ctx), state, rng) {}

    const MyPos& pos() const { return state.stack.back(); }

    // Plays game moves given as UCI-like text ("e2e4", "e7e8q").
    void play(std::initializer_list<std::string_view> moves) {
        for (std::string_view text : moves) {
            Move m = makeNormalMove(text[0] - 'a' + 8 * (text[1] - '1'), text[2] - 'a' + 8 * (text[3] - '1'));
            if (text.size() > 4) m = makePromoFromChar(text[4], m);
            if (node.doMoveWorker(true, m, false) == Illegal) fatal("NodeFixture: illegal game move");
        }
    }

    RecordingCtx ctx;
    TransTab table;
    MyState state;
    ChoiceRng rng;
    Node node;
};

// Leaf count through the node layer: both move lists of every node, each
// move kept when doMove does not reject it.
inline int64_t nodePerft(Node& node, int depth) {
    if (depth == 0) return 1;
    const MoveLists lists = node.genMoves(0, 0, false);
    int64_t total = 0;
    for (const MoveList* list : {&lists.first, &lists.second})
        for (Move m : *list) {
            if (node.doMove(m, true) == Illegal) continue;
            total += depth == 1 ? 1 : nodePerft(node, depth - 1);
            node.undoMove();
        }
    return total;
}

// The moves of both lists of the node's position that doMove accepts.
inline std::vector<Move> legalNodeMoves(Node& node) {
    const MoveLists lists = node.genMoves(0, 0, false);
    std::vector<Move> legal;
    for (const MoveList* l : {&lists.first, &lists.second})
        for (Move m : *l)
            if (node.doMove(m, true) != Illegal) {
                legal.push_back(m);
                node.undoMove();
            }
    return legal;
}

// The root moves the node layer accepts, as move texts.
inline std::set<std::string> nodeRootMoves(std::string_view fen) {
    NodeFixture f(fen);
    std::set<std::string> out;
    const MoveLists lists = f.node.genMoves(0, 0, false);
    for (const MoveList* l : {&lists.first, &lists.second})
        for (Move m : *l)
            if (f.node.doMove(m, true) != Illegal) {
                out.insert(showMove(m));
                f.node.undoMove();
            }
    return out;
}

}  // namespace zandrel::testing
