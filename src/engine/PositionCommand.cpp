#include "engine/PositionCommand.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "Moves/Base.h"
#include "Moves/PositionCheck.h"
#include "Search/SearchBridge.h"
#include "Struct/Text.h"

namespace zandrel {

namespace {

// Castling by the rules of chess: the right, king and rook at home, nothing
// between them, and neither the king's square nor the two it crosses and
// reaches attacked.
bool castleLegal(const MyPos& p, Move m, Color side) {
    const Square home = side == White ? 4 : 60;
    const bool shortSide = moveTarget(m) > home;
    const Square rook = shortSide ? home + 3 : home - 4;
    const Bitboard path = side == White ? (shortSide ? castlePathWhiteShort : castlePathWhiteLong)
                                        : (shortSide ? castlePathBlackShort : castlePathBlackLong);
    const Bitboard kingWalk =
        squareBit(home) | (shortSide ? squareBit(home + 1) | squareBit(home + 2) : squareBit(home - 1) | squareBit(home - 2));
    const Bitboard mine = side == White ? p.white : p.basicPos.bpblack;
    const Bitboard rights = p.basicPos.bpepcas;
    return moveSource(m) == home && (rights & squareBit(home)) && (rights & squareBit(rook)) &&
           (p.kings & mine & squareBit(home)) && (p.rooks & mine & squareBit(rook)) && !(p.occup & path) &&
           !(attacksOf(p, otherColor(side)) & kingWalk);
}

}  // namespace

Color posSpecColor(const uci::PosSpec& from) {
    const auto* pos = std::get_if<uci::Pos>(&from);
    if (!pos) return White;
    const std::string& fen = pos->fen;
    size_t i = 0;
    while (i < fen.size() && isAsciiWhiteSpace(fen[i])) ++i;
    while (i < fen.size() && !isAsciiWhiteSpace(fen[i])) ++i;
    while (i < fen.size() && isAsciiWhiteSpace(fen[i])) ++i;
    if (i < fen.size() && fen[i] == 'w') return White;
    if (i < fen.size() && fen[i] == 'b') return Black;
    throw PositionError("Wrong fen: " + fen);
}

bool gameMoveLegal(const MyPos& p, Move m, Node& node) {
    const Color side = colorToMove(p);
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!((ownPieces(p, side) >> src) & 1)) return false;
    const Move full = recogniseGameMove(m, p);
    const bool pawnToLastRank = ((p.pawns >> src) & 1) && onLastRank(dst);
    if (moveIsPromo(full) != pawnToLastRank) return false;  // a piece letter only on a pawn's last step
    if (moveIsCastle(full)) return castleLegal(p, full, side);
    if (!moveIsEnPas(full)) {
        const MoveLists lists = node.genMoves(0, 0, false);
        auto sameSquares = [&](Move g) { return moveSource(g) == src && moveTarget(g) == dst; };
        if (std::none_of(lists.first.begin(), lists.first.end(), sameSquares) &&
            std::none_of(lists.second.begin(), lists.second.end(), sameSquares))
            return false;
    }
    return true;  // the king's safety is tested when the move is made
}

GamePosition buildGamePosition(const uci::PosSpec& from, const std::vector<Move>& moves, const MyState& current,
                               const CtxMon& mon) {
    const Color specColor = posSpecColor(from);
    MyPos first = startPosition();
    if (const auto* pos = std::get_if<uci::Pos>(&from)) {
        try {
            first = updatePos(posFromFen(pos->fen));
        } catch (const FatalError& e) {
            throw PositionError("Wrong fen: " + pos->fen + ": " + e.what());
        }
        if (const std::string why = playabilityError(first); !why.empty())
            throw PositionError("Wrong fen: " + pos->fen + ": " + why);
    }

    GamePosition g;
    g.state.stack.push_back(first);
    g.state.hash = current.hash;
    g.state.hist = newHist();
    g.state.evalst = current.evalst;
    const NodeDict dict = makeNodeDict(mon);
    Node node(dict, g.state);
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move m = moves[i];
        if (!gameMoveLegal(g.state.stack.back(), m, node) || node.doMoveWorker(true, m, false) == Illegal)
            throw PositionError("Illegal move " + showMove(m) + " (move " + std::to_string(i + 1) + ")");
    }
    g.toMove = moves.size() % 2 == 0 ? specColor : otherColor(specColor);
    return g;
}

void doPosition(const uci::Position& command, Ctx& ctx) {
    const Chg chg = readChg(ctx);
    if (chg.working) {
        logInCtx("Warn", "GUI sent Position while I'm working...", ctx);
        return;
    }
    try {
        const EngineCtxMon mon(ctx);
        GamePosition g = buildGamePosition(command.from, command.moves, chg.curState, mon);
        modifyChg(
            [&](const Chg& c) {
                Chg n = c;
                n.curState = std::move(g.state);
                n.toMove = g.toMove;
                return n;
            },
            ctx);
    } catch (const PositionError& e) {
        logInCtx("Error", std::string(e.what()) + "; the position stays as it was", ctx);
    }
}

}  // namespace zandrel
