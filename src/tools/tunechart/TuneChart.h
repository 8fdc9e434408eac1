// The results tool: for every tournament of an evolve directory, the
// parameters of its best-placed players averaged into one line of
// "results.txt", the cycle first, for plotting.
//
// It only reads the evolve directory: the ranking files in "Games" and the
// players' parameter files in "Current" or "Players".
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::tunechart {

// A failure that ends the program; the message names the file or argument.
struct ChartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// dir and name joined by one "/", none added when dir already ends with one.
// An empty dir stands for the working directory: the name alone.
std::string joinPath(std::string_view dir, std::string_view name);

// A ranking file of the games directory. The cycle is kept as its decimal
// digits without leading zeros, so a number of any length in a file name
// sorts and prints by its value instead of overflowing.
struct GameFile {
    std::string cycle;
    std::string fileName;
    friend bool operator==(const GameFile&, const GameFile&) = default;
};

// The game a directory entry names: a name that "(.*-([0-9]+)\.txt)" matches
// as a whole is the file name and gives the cycle; nothing for another name
// (one with a match inside it, such as an editor's backup or swap file).
std::optional<GameFile> matchGameFile(const std::string& entryName);

// Cycles compared as numbers.
bool cycleLess(std::string_view a, std::string_view b);

// Sorted by cycle, ascending; games of equal cycles keep their order.
void sortGames(std::vector<GameFile>& games);

// The number of places: a whole decimal integer with an optional minus,
// nothing for any other text (a sign "+", blanks, digits beyond 64 bits).
std::optional<int64_t> parsePlaces(std::string_view text);

// The player names on the first k lines of a ranking file's text, in line
// order; a line that does not match " *[0-9]+\. ([^ ]+)" gives none, and
// k <= 0 gives none at all.
std::vector<std::string> rankingNames(std::string_view text, int64_t k);

// The names of all games, sorted by character code, each once.
std::vector<std::string> distinctPlayers(std::span<const std::vector<std::string>> namesPerGame);

// A player's parameter file: the one under "Current" of the evolve directory
// when present there, else the one under "Players"; nothing when neither is
// present. Names come from ranking files, so one that could lead out of its
// folder ("/" in it, ".", "..") or is empty has no file.
std::optional<std::string> playerFile(std::string_view evolveDir, const std::string& name);

// "# " and the parameter names of the tools' table, separated by blanks.
std::string resultsHeader();

// One game's line: the cycle, then per parameter a blank and the sum over
// the vectors (from 0.0, in order) divided by their count. Without vectors
// every quotient is 0/0, NaN.
std::string resultsLine(std::string_view cycle, std::span<const std::vector<double>* const> vectors);

// The whole tool on its arguments (program name not included): console
// lines to out, a failure's message to err, the results to resultsPath.
// Returns the exit status: 0, or 1 after a failure.
int runTuneChart(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                 const std::string& resultsPath);

}  // namespace zandrel::tunechart
