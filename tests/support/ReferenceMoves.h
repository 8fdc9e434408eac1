// Root moves from another engine: what Debian's stockfish lists for
// "go perft 1", less what this engine does not play (judged by the slow
// reference rules, not by the engine's own attack maps).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Moves/Board.h"
#include "support/SlowMoves.h"

namespace zandrel::testing {

// The root move lists that the stockfish at `stockfish` prints for "go perft
// 1", one set per FEN, less under-promotions and queen-side castling across
// an attacked b1 or b8 (the FENs carry no en-passant square). Empty when
// stockfish fails.
inline std::vector<std::set<std::string>> referenceRootMoves(const std::string& stockfish,
                                                             const std::vector<std::string>& fens) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string in = dir / ("zandrel_sf_in_" + tag + ".txt"), out = dir / ("zandrel_sf_out_" + tag + ".txt");
    {
        std::ofstream cmds(in);
        for (const std::string& fen : fens) cmds << "position fen " << fen << "\ngo perft 1\n";
        cmds << "quit\n";
    }
    const bool ran = std::system(("'" + stockfish + "' < " + in + " > " + out).c_str()) == 0;
    std::vector<std::set<std::string>> result;
    std::ifstream text(out);
    std::set<std::string> current;
    for (std::string line; ran && std::getline(text, line);) {
        if (line.rfind("Nodes searched", 0) == 0) {
            result.push_back(current);
            current.clear();
            continue;
        }
        const auto colon = line.find(": ");
        if (colon == 4 || colon == 5) current.insert(line.substr(0, colon));
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    for (size_t i = 0; i < result.size() && i < fens.size(); ++i) {
        MyPos p = posFromFen(fens[i]);
        completePos(p);
        std::erase_if(result[i], [&](const std::string& m) {
            if (m.size() == 5) return m[4] != 'q';
            const bool whiteLong = m == "e1c1" && squareContents(p, 4) == Busy(White, King);
            const bool blackLong = m == "e8c8" && squareContents(p, 60) == Busy(Black, King);
            return (whiteLong && (slowAttackedBy(p, Black) >> 1 & 1)) ||
                   (blackLong && (slowAttackedBy(p, White) >> 57 & 1));
        });
    }
    return result;
}

}  // namespace zandrel::testing
