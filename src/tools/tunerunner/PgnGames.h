// The games of one pairing in a generation's PGN file. A match cut by a stop
// leaves the games it finished in the file, and the resumed tuner plays that
// match again from its first game: its old games are dropped before it
// starts, so that the file holds each game once.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// The PGN text without the games between a and b (either with White) and
// without a record cut short at its end: one whose tag section, or whose
// movetext, is not closed by a blank line. Each record is its tag lines, a
// blank line, its movetext and a blank line, as the match runner writes it.
std::string withoutPairingGames(std::string_view pgn, std::string_view a, std::string_view b);

// Rewrites the file at once without those games; a missing file is left
// missing, and an unchanged one is not written. Stops with a FatalError that
// names the file when it cannot be read or replaced.
void dropPairingGames(const std::string& path, std::string_view a, std::string_view b);

}  // namespace zandrel
