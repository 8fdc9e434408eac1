#include "Moves/GenMagics.h"

#include <string>

namespace zandrel {

std::vector<Square> squareList(Bitboard b) {
    std::vector<Square> out;
    while (b) out.push_back(popLsb(b));
    return out;
}

namespace {

Bitboard maskAt(const std::array<Bitboard, 8>& masks, int32_t i) {
    if (i < 0 || i > 7) fatal("Ix{Int}.index: Index (" + std::to_string(i) + ") out of range ((0,7))");
    return masks[i];
}

}  // namespace

Bitboard fileMask(int32_t file) { return maskAt(fileMasks, file); }
Bitboard rankMask(int32_t rank) { return maskAt(rankMasks, rank); }

}  // namespace zandrel
