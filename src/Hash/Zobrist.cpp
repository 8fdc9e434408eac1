/*
 * Compile-time checks that the piece key layout has no gaps.
 */
#include "Hash/Zobrist.h"

namespace zandrel {

static_assert(zobBaseBlack[Pawn] == zobBaseWhite[King] + 64);
// 384 + 64 * 5 + 63 = 767, just below the side-to-move key.
static_assert(pieceKey(Black, King, 63) == zobKeys[767]);

}  // namespace zandrel
