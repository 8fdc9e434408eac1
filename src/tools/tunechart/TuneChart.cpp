/*
 * Averages the parameters of the best-placed players of each game and writes one line per game to
 * a results file. runTuneChart checks for arguments and calls runChart, which lists and sorts the
 * game files, reads the leading names from each, loads the file of every distinct player once, and
 * leaves the averaging to writeResults. The sorted games and their name lists are parallel arrays
 * joined by index. Failures are thrown from wherever they occur, and runTuneChart turns them into
 * a message and status 1.
 */
#include "tools/tunechart/TuneChart.h"

#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Eval/Eval.h"
#include "Eval/EvalParamFile.h"
#include "Eval/TuningParams.h"
#include "Struct/Struct.h"

namespace zandrel::tunechart {

namespace {

// A compiled POSIX extended expression, newline-sensitive, used unanchored.
class Pattern {
public:
    // A throw from here means the destructor never runs, so regfree is not called on an expression
    // that failed to compile.
    explicit Pattern(const char* expr) {
        if (const int rc = regcomp(&re_, expr, REG_EXTENDED | REG_NEWLINE); rc != 0) {
            char buf[256];
            regerror(rc, &re_, buf, sizeof buf);
            throw std::logic_error(std::string("Pattern: ") + expr + ": " + buf);
        }
    }
    ~Pattern() { regfree(&re_); }
    // re_ owns memory that the destructor frees; a copy would free it a second time.
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The texts of the parenthesised subexpressions of the first match in
    // text, in order; nothing without a match.
    std::optional<std::vector<std::string>> firstMatch(const std::string& text) const {
        // Slot 0 takes the whole match, which leaves room for three groups; groups is capped to
        // fit, and further ones would be ignored.
        regmatch_t m[4];
        const size_t groups = std::min<size_t>(re_.re_nsub, 3);
        if (regexec(&re_, text.c_str(), groups + 1, m, 0) != 0) return std::nullopt;
        std::vector<std::string> subs;
        // A group that took no part in the match has rm_so -1 and yields an empty string, so the
        // later groups keep their index.
        for (size_t i = 1; i <= groups; ++i)
            subs.push_back(m[i].rm_so < 0 ? std::string() : text.substr(m[i].rm_so, m[i].rm_eo - m[i].rm_so));
        return subs;
    }

private:
    regex_t re_;
};

// Group 1 is the whole match and group 2 the digits between the last dash and ".txt": "e1-12.txt"
// gives "e1-12.txt" and "12". The static is compiled once, at the first call.
const Pattern& gameFilePattern() {
    static const Pattern p("(.*-([0-9]+)\\.txt)");
    return p;
}

// Captures the word after a rank number: " 1. abc 10" gives "abc".
const Pattern& rankingLinePattern() {
    static const Pattern p(" *[0-9]+\\. ([^ ]+)");
    return p;
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string readTextFile(const std::string& path) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) throw ChartError("cannot open " + inQuotes(path) + ": " + std::strerror(errno));
    std::string text;
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; without this check a partly
    // read file would pass as complete.
    if (std::ferror(f.get()))
        throw ChartError("cannot read " + inQuotes(path) + ": " + std::strerror(errno ? errno : EIO));
    return text;
}

void printLine(std::ostream& out, std::string_view line) { out << line << '\n' << std::flush; }

// The matching entries of the games directory, in listing order.
std::vector<GameFile> listGames(const std::string& gamesDir) {
    std::vector<GameFile> games;
    std::error_code ec;
    // On failure the iterator equals end and ec is set, so the loop is skipped or left, and the
    // one check after it reports errors of opening and of stepping.
    std::filesystem::directory_iterator it(gamesDir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (auto g = matchGameFile(it->path().filename().string())) games.push_back(std::move(*g));
    if (ec) throw ChartError("cannot list the games directory " + inQuotes(gamesDir) + ": " + ec.message());
    return games;
}

// A player's file, its settings as read, and its vector once a game has
// needed it: a bad value stops the program only when the vector is built.
struct PlayerParams {
    std::string file;
    std::vector<ParamSetting> settings;
    std::optional<std::vector<double>> vector;

    // Builds the vector at the first call and keeps it for later games. The reference points into
    // this object and holds as long as the object stays where it is.
    const std::vector<double>& params() {
        if (!vector) {
            try {
                vector = makeTuningParams(settings).esDParams;
            } catch (const EvalParamError& e) {
                throw ChartError("parameter file " + inQuotes(file) + ": " + e.what());
            }
        }
        return *vector;
    }
};

void writeResults(const std::string& resultsPath, std::span<const GameFile> games,
                  std::span<const std::vector<std::string>> namesPerGame,
                  std::map<std::string, PlayerParams>& players) {
    std::ofstream f(resultsPath, std::ios::out | std::ios::trunc);
    if (!f) throw ChartError("cannot create " + inQuotes(resultsPath) + ": " + std::strerror(errno));
    const auto put = [&](const std::string& line) {
        f << line << '\n';
        if (!f) throw ChartError("cannot write " + inQuotes(resultsPath));
    };
    put(resultsHeader());
    // The pointers lead into the entries of players, which stay put because the map is not changed
    // here.
    std::vector<const std::vector<double>*> vectors;
    for (size_t g = 0; g < games.size(); ++g) {
        vectors.clear();
        // A name without an entry in players is passed over and so does not count in the divisor
        // of the average either.
        for (const std::string& name : namesPerGame[g])
            if (const auto it = players.find(name); it != players.end()) vectors.push_back(&it->second.params());
        put(resultsLine(games[g].cycle, vectors));
    }
    // Closing writes out what is still buffered, so a full disk may show only now; the check has
    // to follow it.
    f.close();
    if (!f) throw ChartError("cannot write " + inQuotes(resultsPath));
}

// args must not be empty; runTuneChart sees to that.
void runChart(std::span<const std::string> args, std::ostream& out, const std::string& resultsPath) {
    const std::string& evolveDir = args[0];
    const std::string gamesDir = joinPath(evolveDir, "Games");
    printLine(out, "Get the games from " + gamesDir);

    std::vector<GameFile> games = listGames(gamesDir);
    printLine(out, std::to_string(games.size()) + " games found");

    int64_t places = 3;
    if (args.size() > 1) {
        const auto k = parsePlaces(args[1]);
        if (!k) throw ChartError("the number of places is not an integer: " + inQuotes(args[1]));
        // parsePlaces accepts zero and negative numbers, so the range is checked here, with a
        // message of its own.
        if (*k < 1) throw ChartError("the number of places is below 1: " + inQuotes(args[1]));
        places = *k;
    }
    printLine(out, "Read the games results (first " + std::to_string(places) + " places)");

    // Must come before the names are read: namesPerGame is filled in this order, and writeResults
    // pairs its entry g with games[g].
    sortGames(games);
    std::vector<std::vector<std::string>> namesPerGame;
    namesPerGame.reserve(games.size());
    for (const GameFile& g : games)
        namesPerGame.push_back(rankingNames(readTextFile(joinPath(gamesDir, g.fileName)), places));

    const std::vector<std::string> distinct = distinctPlayers(namesPerGame);
    printLine(out, std::to_string(distinct.size()) + " distinct players found");

    printLine(out, "Getting the players patameters");
    // Holds only players whose file was found; a missing file is no error.
    std::map<std::string, PlayerParams> players;
    for (const std::string& name : distinct)
        if (auto file = playerFile(evolveDir, name)) {
            // Read before the next line moves the path out of file.
            std::vector<ParamSetting> settings = parseEvalParams(readTextFile(*file));
            players.emplace(name, PlayerParams{std::move(*file), std::move(settings), std::nullopt});
        }

    printLine(out, "Compute the averages");
    writeResults(resultsPath, games, namesPerGame, players);
}

}  // namespace

// Adds a slash only where one is missing: "a" and "a/" joined with "b" both give "a/b". An empty
// dir gives the bare name, not a path from the root.
std::string joinPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string path(dir);
    if (path.back() != '/') path += '/';
    return path += name;
}

std::optional<GameFile> matchGameFile(const std::string& entryName) {
    // The outer group spans the match, which must be the whole name: an
    // editor's "e1-2.txt~" or ".e1-2.txt.swp" holds one inside it.
    const auto subs = gameFilePattern().firstMatch(entryName);
    if (!subs || (*subs)[0] != entryName) return std::nullopt;
    const std::string& digits = (*subs)[1];
    // Strips leading zeros but keeps one digit: "007" gives "7", and for "000" the search finds
    // nothing, so the minimum picks the last zero. cycleLess depends on this form.
    const size_t firstNonZero = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    return GameFile{digits.substr(firstNonZero), (*subs)[0]};
}

// Compares numbers as text of any length, without overflow: the shorter one is smaller, and equal
// lengths compare digit by digit. "9" comes before "10". Leading zeros would break this.
bool cycleLess(std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

void sortGames(std::vector<GameFile>& games) {
    // Stable, so games of the same cycle, such as "a-7.txt" and "b-07.txt", keep their listing
    // order.
    std::stable_sort(games.begin(), games.end(),
                     [](const GameFile& a, const GameFile& b) { return cycleLess(a.cycle, b.cycle); });
}

std::optional<int64_t> parsePlaces(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty()) return std::nullopt;
    // Accumulated negatively so that the most negative value fits.
    int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // Tests beforehand whether v * 10 - d would fall below INT64_MIN, as signed overflow is
        // undefined. With v at -922337203685477580 a further 8 just fits, while a 9 is refused.
        if (v < (INT64_MIN + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (negative) return v;
    // The positive counterpart of INT64_MIN does not fit in int64_t, so it cannot be negated.
    if (v == INT64_MIN) return std::nullopt;
    return -v;
}

// k counts lines, not names: a line without a rank still uses up a place. With k = 3, one heading
// and two ranked lines give two names.
std::vector<std::string> rankingNames(std::string_view text, int64_t k) {
    std::vector<std::string> names;
    // Lines end at each line feed; a final line feed opens no further line.
    for (size_t pos = 0; k > 0 && pos < text.size(); --k) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto subs = rankingLinePattern().firstMatch(std::string(text.substr(pos, end - pos))))
            names.push_back(std::move((*subs)[0]));
        // For a last line without a line feed this is one past the size, which ends the loop.
        pos = end + 1;
    }
    return names;
}

std::vector<std::string> distinctPlayers(std::span<const std::vector<std::string>> namesPerGame) {
    std::vector<std::string> all;
    for (const auto& names : namesPerGame) all.insert(all.end(), names.begin(), names.end());
    // std::unique drops only neighbouring duplicates, so equal names must first be brought
    // together.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::optional<std::string> playerFile(std::string_view evolveDir, const std::string& name) {
    // The name comes from a game file's text; these forms would name a directory or lead out of
    // the two folders tried below.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    // The order matters: a player present in both folders is read from Current.
    for (const char* folder : {"Current", "Players"})
        if (std::string path = joinPath(joinPath(evolveDir, folder), name); isPresentFile(path)) return path;
    return std::nullopt;
}

std::string resultsHeader() {
    std::string line = "#";
    for (const ParamRow& row : tuningParamTable) (line += ' ') += row.name;
    return line;
}

// Each column is a sum divided by the number of vectors: 10 and 20 give 15. A vector shorter than
// the table adds only to its leading columns but still counts in the divisor.
std::string resultsLine(std::string_view cycle, std::span<const std::vector<double>* const> vectors) {
    std::vector<double> sums(tuningParamTable.size(), 0.0);
    for (const std::vector<double>* v : vectors)
        for (size_t i = 0; i < sums.size() && i < v->size(); ++i) sums[i] += (*v)[i];
    // With no vectors n is 0 and each quotient is 0.0 / 0.0, a NaN, so the game still gets its
    // line.
    const double n = static_cast<double>(vectors.size());
    std::string line(cycle);
    for (const double s : sums) (line += ' ') += showTuningReal(s / n);
    return line;
}

int runTuneChart(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                 const std::string& resultsPath) {
    // A call without arguments prints the hint and counts as success, not as an error.
    if (args.empty()) {
        printLine(out, "Run with directory and optional with places as parameters!");
        return 0;
    }
    try {
        runChart(args, out, resultsPath);
        return 0;
    } catch (const std::exception& e) {
        // Puts the progress lines out ahead of the error message.
        out.flush();
        err << "tunechart: " << e.what() << '\n' << std::flush;
        return 1;
    }
}

}  // namespace zandrel::tunechart
