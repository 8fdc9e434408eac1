/*
 * Reads four bit planes a rank at a time from their top byte and turns each square's four bits
 * into a letter. showBoard shifts the planes left by eight after each line, so the ranks come out
 * from the eighth down.
 */
#include "Moves/BoardLetters.h"

namespace zandrel {

// A black king has black, kkrq and diag set: 8 + 2 + 1 = 11, the letter k.
int32_t topBitCode(uint32_t black, uint32_t slide, uint32_t kkrq, uint32_t diag) {
    return static_cast<int32_t>(((black >> 7) & 1) * 8 + ((slide >> 7) & 1) * 4 + ((kkrq >> 7) & 1) * 2 +
                                ((diag >> 7) & 1));
}

std::string showRow(uint32_t black, uint32_t slide, uint32_t kkrq, uint32_t diag) {
    // The h-file square is read first and each letter goes in front.
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text.insert(0, {pieceLetters[topBitCode(black, slide, kkrq, diag)], ' '});
        black = (black << 1) & 0xFF;
        slide = (slide << 1) & 0xFF;
        kkrq = (kkrq << 1) & 0xFF;
        diag = (diag << 1) & 0xFF;
    }
    return text;
}

std::string showBoard(uint64_t black, uint64_t slide, uint64_t kkrq, uint64_t diag, int32_t rows) {
    std::string text;
    for (int32_t r = 0; r < rows; ++r) {
        text += showRow(static_cast<uint32_t>(black >> 56), static_cast<uint32_t>(slide >> 56),
                        static_cast<uint32_t>(kkrq >> 56), static_cast<uint32_t>(diag >> 56));
        text += '\n';
        // The shifts bring in zeros, so lines past the eighth show blank squares.
        black <<= 8;
        slide <<= 8;
        kkrq <<= 8;
        diag <<= 8;
    }
    return text;
}

}  // namespace zandrel
