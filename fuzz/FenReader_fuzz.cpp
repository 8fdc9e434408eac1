// libFuzzer target: any text given to the FEN reader either stops with the
// engine's fatal error or gives a position that completes, whose material
// agrees with a recount, and on which every generated move can be made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Moves/Board.h"
#include "Moves/MoveGen.h"

using namespace zandrel;

namespace {

void makeEveryMove(const MyPos& p) {
    const Color c = colorToMove(p);
    PairList pairs;
    CastleList castles;
    genMoveLists(p, c, pairs, castles);
    MyPos out;
    for (const SquarePair& pr : pairs) {
        doFromToMoveInto(makeNormalMove(pr.src, pr.dst), p, out);
        for (Piece k : promoPieces) doFromToMoveInto(makePromoMove(k, pr.src, pr.dst), p, out);
    }
    for (Move m : castles) doFromToMoveInto(m, p, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        MyPos p = posFromFen(text);
        completePos(p);
        if (keyAndMaterialFromScratch(p).mater != p.mater) __builtin_trap();
        makeEveryMove(p);
    } catch (const FatalError&) {
        // A malformed text, or a move the crafted board does not allow.
    }
    return 0;
}
