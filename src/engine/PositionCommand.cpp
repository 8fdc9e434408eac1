/*
 * Turns a "position" command into a game state and puts it into the change record once all its
 * moves have been accepted. buildGamePosition sets up the first position and sends each move
 * through playGameMove, which asks gameMoveLegal before the Node makes it. The en-passant right
 * travels beside the state as an optional square, because the node layer does not list those
 * captures. Bad input surfaces as PositionError, on which doPosition keeps the old state. The
 * search for any legal move uses the same steps on a copy.
 */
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
    // Squares count along the ranks from a1 = 0. White's king is at home on e1 = 4, so the rooks
    // stand on 4 + 3 = 7 (h1) and 4 - 4 = 0 (a1); for Black, 60 gives 63 and 56.
    const Square rook = shortSide ? home + 3 : home - 4;
    const Bitboard path = side == White ? (shortSide ? castlePathWhiteShort : castlePathWhiteLong)
                                        : (shortSide ? castlePathBlackShort : castlePathBlackLong);
    // The king's start, the square it crosses and its target. On White's long side these are 4, 3
    // and 2; b1 = 1 is left out, since an attack on it does not forbid castling.
    const Bitboard kingWalk = squareBit(home) | (shortSide ? squareBit(home + 1) | squareBit(home + 2)
                                                           : squareBit(home - 1) | squareBit(home - 2));
    const Bitboard mine = side == White ? p.white : p.basicPos.bpblack;
    // Castling rights are bits on the home squares: both the king's and the rook's must still be
    // set.
    const Bitboard rights = p.basicPos.bpepcas;
    return moveSource(m) == home && (rights & squareBit(home)) && (rights & squareBit(rook)) &&
           (p.kings & mine & squareBit(home)) && (p.rooks & mine & squareBit(rook)) && !(p.occup & path) &&
           !(attacksOf(p, otherColor(side)) & kingWalk);
}

}  // namespace

// Reads the second word of the FEN, and of that just the first letter. A specification without a
// FEN means White; a missing or different letter throws PositionError.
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

std::optional<Square> fenEnPassant(std::string_view fen, const MyPos& p) {
    const std::vector<std::string_view> fields = splitWords(fen);
    if (fields.size() < 4 || fields[3].size() != 2) return std::nullopt;
    const Color side = colorToMove(p);
    const char file = fields[3][0], rank = fields[3][1];
    // The rank must suit the side to move. This also keeps the shifts below on the board, as the
    // square is in 40 to 47 for White or 16 to 23 for Black, and 8 either way stays within 0 to
    // 63.
    if (file < 'a' || file > 'h' || rank != (side == White ? '6' : '3')) return std::nullopt;
    const Square behind = (file - 'a') + 8 * (rank - '1');
    const int forward = side == White ? 8 : -8;  // the way the capturing side's pawns go
    const Bitboard theirPawns = p.pawns & ownPieces(p, otherColor(side));
    // With White to move and "e6", behind is 4 + 8 * 5 = 44. A black pawn must stand on 36 (e5),
    // and 44 and 52 (e7) must be empty, as after a double step; otherwise the right is dropped.
    const bool pawnInFront = (theirPawns >> (behind - forward)) & 1;
    const bool pathEmpty = !((p.occup >> behind) & 1) && !((p.occup >> (behind + forward)) & 1);
    if (!pawnInFront || !pathEmpty) return std::nullopt;
    return behind;
}

// p is the position before the move. A pawn going from 12 (e2) to 28 (e4) moves by 16, and the
// middle, (12 + 28) / 2 = 20, is e3.
std::optional<Square> enPassantAfter(const MyPos& p, Move m) {
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!((p.pawns >> src) & 1) || (dst - src != 16 && src - dst != 16)) return std::nullopt;
    return (src + dst) / 2;
}

// node must stand at p, since ordinary moves are matched against its lists. For these, and for en
// passant, true does not yet mean that the king is left out of check; playGameMove learns that by
// making the move.
bool gameMoveLegal(const MyPos& p, Move m, Node& node, std::optional<Square> enPassant) {
    const Color side = colorToMove(p);
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!((ownPieces(p, side) >> src) & 1)) return false;
    const Move full = recogniseGameMove(m, p);
    const bool pawnToLastRank = ((p.pawns >> src) & 1) && onLastRank(dst);
    // Works both ways: a pawn reaching the last rank without a piece letter is refused, and so is
    // a letter on any other move.
    if (moveIsPromo(full) != pawnToLastRank) return false;  // a piece letter only on a pawn's last step
    if (moveIsCastle(full)) return castleLegal(p, full, side);
    // An empty right compares unequal to each square, so the capture is then refused.
    if (moveIsEnPas(full)) return enPassant == dst;
    // Any other move as the generators list it; the king's safety is tested
    // when the move is made.
    const MoveLists lists = node.genMoves(0, 0, false);
    // Squares alone are compared, because a listed move may carry more than the given one does.
    // The promotion letter was settled above.
    auto sameSquares = [&](Move g) { return moveSource(g) == src && moveTarget(g) == dst; };
    return std::any_of(lists.first.begin(), lists.first.end(), sameSquares) ||
           std::any_of(lists.second.begin(), lists.second.end(), sameSquares);
}

bool playGameMove(const MyPos& p, Move m, Node& node, std::optional<Square>& enPassant) {
    if (!gameMoveLegal(p, m, node, enPassant)) return false;
    // Worked out before the move is made: buildGamePosition passes p as a reference into the
    // node's own stack, which making the move changes.
    const std::optional<Square> next = enPassantAfter(p, m);
    if (node.doMoveWorker(true, m, false) == Illegal) return false;
    // Set after success alone, so a refused move leaves the right as it was. A played move that is
    // no double step clears it.
    enPassant = next;
    return true;
}

namespace {

// The first move of the node's lists that is legal in its current position.
std::optional<Move> firstListedMove(Node& node) {
    const MoveLists lists = node.genMoves(0, 0, false);
    for (const MoveList* list : {&lists.first, &lists.second})
        for (Move m : *list) {
            // An Illegal result is not undone, while a legal move is taken back, so the node ends
            // where it began.
            if (node.doMoveWorker(true, m, false) == Illegal) continue;
            node.undoMove();
            return m;
        }
    return std::nullopt;
}

}  // namespace

std::optional<Move> anyListedMove(const MyState& state, const CtxMon& mon) {
    // Without an en-passant right, the game's moves are the listed ones.
    return anyLegalGameMove(state, std::nullopt, mon);
}

std::optional<Move> anyLegalGameMove(const MyState& state, std::optional<Square> enPassant, const CtxMon& mon) {
    if (state.stack.empty()) return std::nullopt;
    // Moves are tried on a copy, which leaves the caller's stack as it was.
    MyState s = state;
    const NodeDict dict = makeNodeDict(mon);
    Node node(dict, s);
    if (const std::optional<Move> m = firstListedMove(node)) return m;
    // The node layer lists no en passant: try the pawns beside the right's square.
    if (!enPassant) return std::nullopt;
    // Copied, not referenced, because p is read again after playGameMove has changed the stack.
    const MyPos p = s.current();
    const Square behind = *enPassant;
    const int forward = colorToMove(p) == White ? 8 : -8;
    for (const int fileStep : {-1, 1}) {
        const int file = (behind & 7) + fileStep;
        // For a right on a6 = 40, White's left source would be 40 - 8 - 1 = 31, which is h4 on the
        // other edge; the file test rules it out. For e6 = 44 the sources are 35 (d5) and 37 (f5).
        if (file < 0 || file > 7) continue;
        const Move m = makeNormalMove(behind - forward + fileStep, behind);
        // A fresh copy for each try, as playGameMove overwrites it on success. The move found is
        // not undone, since the copied state is dropped on return.
        std::optional<Square> right = enPassant;
        if (playGameMove(p, m, node, right)) return recogniseGameMove(m, p);
    }
    return std::nullopt;
}

GamePosition buildGamePosition(const uci::PosSpec& from, const std::vector<Move>& moves, const MyState& current,
                               const CtxMon& mon) {
    const Color specColor = posSpecColor(from);
    MyPos first = startPosition();
    if (const auto* pos = std::get_if<uci::Pos>(&from)) {
        try {
            first = updatePos(posFromFen(pos->fen));
        } catch (const FatalError& e) {
            // Rethrown as PositionError, the one type doPosition catches to keep the old position.
            throw PositionError("Wrong fen: " + pos->fen + ": " + e.what());
        }
        if (const std::string why = playabilityError(first); !why.empty())
            throw PositionError("Wrong fen: " + pos->fen + ": " + why);
    }

    GamePosition g;
    if (const auto* pos = std::get_if<uci::Pos>(&from)) g.enPassant = fenEnPassant(pos->fen, first);
    g.state.stack.push_back(first);
    // The table handle and the evaluation parameters carry over from the current state, while the
    // history table starts anew.
    g.state.hash = current.hash;
    g.state.hist = newHist();
    g.state.evalst = current.evalst;
    const NodeDict dict = makeNodeDict(mon);
    Node node(dict, g.state);
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move m = moves[i];
        if (!playGameMove(g.state.stack.back(), m, node, g.enPassant))
            throw PositionError("Illegal move " + showMove(m) + " (move " + std::to_string(i + 1) + ")");
    }
    // Each move passes the turn: with Black to move at first and three moves played, White is
    // next.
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
                // g.state is moved out here, so this function must run just once; a second run
                // would install an emptied state.
                Chg n = c;
                n.curState = std::move(g.state);
                n.toMove = g.toMove;
                n.enPassant = g.enPassant;
                return n;
            },
            ctx);
    } catch (const PositionError& e) {
        // The record is changed as the last step of the try block, so a PositionError finds it
        // untouched. Exceptions of other types pass on to readerLoop, which logs them.
        logInCtx("Error", std::string(e.what()) + "; the position stays as it was", ctx);
    }
}

}  // namespace zandrel
