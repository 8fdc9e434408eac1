// FEN text of a position, for talking to other engines. Castling rights are
// written only where king and rook still stand on their squares; the
// en-passant field is always "-".
#pragma once

#include <string>

#include "Moves/Board.h"

namespace zandrel::testing {

inline std::string toFen(const MyPos& p) {
    static constexpr char letters[] = "PNBRQK";  // by Piece
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const Square s = static_cast<Square>(8 * rank + file);
            if (!((p.occup >> s) & 1)) {
                ++gap;
                continue;
            }
            if (gap) fen += static_cast<char>('0' + gap);
            gap = 0;
            const char c = letters[pieceAt(p.basicPos, s)];
            fen += colorAt(p, s) == White ? c : static_cast<char>(c - 'A' + 'a');
        }
        if (gap) fen += static_cast<char>('0' + gap);
        if (rank) fen += '/';
    }
    fen += colorToMove(p) == White ? " w " : " b ";
    auto right = [&](Square king, Square rook, Color c) {
        const Bitboard bits = squareBit(king) | squareBit(rook);
        return (p.basicPos.bpepcas & bits) == bits && squareContents(p, king) == Busy(c, King) &&
               squareContents(p, rook) == Busy(c, Rook);
    };
    std::string rights;
    if (right(4, 7, White)) rights += 'K';
    if (right(4, 0, White)) rights += 'Q';
    if (right(60, 63, Black)) rights += 'k';
    if (right(60, 56, Black)) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += " - " + std::to_string(halfMoveCount(p.basicPos.bpepcas)) + " 1";
    return fen;
}

}  // namespace zandrel::testing
