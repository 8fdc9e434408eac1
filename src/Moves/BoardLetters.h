// A board as an eight-line diagram of piece letters, for diagnostics.
#pragma once

#include <cstdint>
#include <string>

namespace zandrel {

// Letter of each square code 8*black + 4*slide + 2*kkrq + diag.
inline constexpr char pieceLetters[17] = ".PNKxBRQ.pnkybrq";

// Square code of bit 7 of four 8-bit row values.
int32_t topBitCode(uint32_t black, uint32_t slide, uint32_t kkrq, uint32_t diag);

// One row from four 8-bit values (bit 0 = file a): "letter blank" eight times.
std::string showRow(uint32_t black, uint32_t slide, uint32_t kkrq, uint32_t diag);

// `rows` lines, the top rank first, each ended by a line feed.
std::string showBoard(uint64_t black, uint64_t slide, uint64_t kkrq, uint64_t diag, int32_t rows);

}  // namespace zandrel
