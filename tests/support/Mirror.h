// Colour mirrors: the board turned top to bottom with White and Black
// exchanged, as a FEN text and as a position, for symmetry tests.
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Moves/Board.h"

namespace zandrel::testing {

// Ranks in reverse order with the letters' case swapped, the other side to
// move, the castling letters' case swapped (in KQkq order) and the
// en-passant square's rank mirrored; later fields are kept.
inline std::string mirrorFen(std::string_view fen) {
    std::istringstream in{std::string(fen)};
    std::vector<std::string> fields;
    for (std::string w; in >> w;) fields.push_back(w);
    auto swapCase = [](char ch) {
        return static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    };

    std::vector<std::string> ranks(1);
    for (char ch : fields.at(0)) {
        if (ch == '/') {
            ranks.emplace_back();
        } else {
            ranks.back() += swapCase(ch);
        }
    }
    if (ranks.back().empty()) ranks.pop_back();
    std::reverse(ranks.begin(), ranks.end());
    std::string out;
    for (size_t i = 0; i < ranks.size(); ++i) out += (i ? "/" : "") + ranks[i];

    out += fields.size() > 1 && fields[1] == "b" ? " w" : " b";
    if (fields.size() > 2) {
        std::string castle;
        for (char ch : std::string_view("KQkq"))
            if (fields[2].find(swapCase(ch)) != std::string::npos) castle += ch;
        out += " " + (castle.empty() ? std::string("-") : castle);
    }
    if (fields.size() > 3) {
        std::string ep = fields[3];
        if (ep.size() == 2) ep[1] = static_cast<char>('1' + ('8' - ep[1]));
        out += " " + ep;
    }
    for (size_t i = 4; i < fields.size(); ++i) out += " " + fields[i];
    return out;
}

// The mirrored position, completed: the planes turned (a byte swap), the
// colour plane exchanged, castling and en-passant bits turned, the half-move
// counter kept, the other side to move; key and material from the pieces.
inline MyPos mirrorPos(const MyPos& p) {
    const BPos& b = p.basicPos;
    const Bitboard occ = b.bpkkrq | b.bpdiag;
    MyPos q = emptyPos;
    q.basicPos.bpblack = __builtin_bswap64(occ & ~b.bpblack);
    q.basicPos.bpslide = __builtin_bswap64(b.bpslide);
    q.basicPos.bpkkrq = __builtin_bswap64(b.bpkkrq);
    q.basicPos.bpdiag = __builtin_bswap64(b.bpdiag);
    q.basicPos.bpepcas = __builtin_bswap64(b.bpepcas & (castleBitsAll | epSquaresMask)) | (b.bpepcas & halfMoveMask) |
                         ((b.bpepcas & blackToMoveBit) ^ blackToMoveBit);
    const CA totals = keyAndMaterialFromScratch(q);
    q.zobkey = totals.key;
    q.mater = totals.mater;
    completePos(q);
    return q;
}

}  // namespace zandrel::testing
