// The games of one pairing in a generation's PGN file. A match cut by a stop
// leaves the games it finished in the file, and the resumed tuner plays that
// match again from its first game: its old games are dropped before it
// starts, so that the file holds each game once.
#pragma once

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace zandrel {

// The PGN text read as records, without the games between a and b.
struct PgnWithoutPairing {
    // Absent when the text cannot be read as records.
    std::optional<std::string> kept;
    // Why not, with the line where reading stopped.
    std::string problem;
};

// Reads the text record by record as PGN defines it: tag pairs, then the
// movetext up to its result ("1-0", "0-1", "1/2-1/2" or "*"); comments in
// braces (line ends included) or from ";" to the end of the line, and lines
// that begin with "%", are passed over; line ends are LF or CRLF. A record
// runs from its first "[" to its result, with the rest of that line and the
// blank lines after it when only blanks follow the result. The kept text is
// the text without the records whose White and Black are a and b (either
// way round) and without a record the text ends in before its result; all
// else stays byte for byte. A UTF-8 byte-order mark at the start is passed
// over and kept; NUL bytes at the end (what a crash in an append can leave)
// end the text there and are dropped. A record without tags, a tag section
// opened before the result of the game before it, or a character that has no
// place in PGN makes the text unreadable.
PgnWithoutPairing withoutPairingGames(std::string_view pgn, std::string_view a, std::string_view b);

// The problems of PGN files that have been told, each told once for the life
// of the object: the tuner keeps one for its run.
class PgnWarnings {
public:
    // True the first time it is asked about this file and problem.
    bool firstTime(const std::string& path, const std::string& problem) { return told_.emplace(path, problem).second; }

private:
    std::set<std::pair<std::string, std::string>> told_;
};

// Rewrites the file at once without those games; a missing file is left
// missing, and an unchanged one is not written. A symbolic link stays: the
// file it names (through any further links) is rewritten in its own
// directory. A file that cannot be read as records is left as it stands,
// with a warning on err, given once per file and problem in told. Stops with
// a FatalError that names the file when it cannot be read or replaced.
void dropPairingGames(const std::string& path, std::string_view a, std::string_view b, PgnWarnings& told,
                      std::ostream& err);

}  // namespace zandrel
