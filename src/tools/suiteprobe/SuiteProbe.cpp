/*
 * Searches chess positions to a fixed depth and reports the move, node count, time and speed.
 * probeMain parses the arguments and passes the options to runProbe, which builds one RunTables
 * and sends either the given FEN or each built-in row through searchToDepth. The table and history
 * are shared, so one search can influence the next and the order of the rows matters. An unusable
 * FEN surfaces as BadFen, which runProbe turns into a message and status 1; other exceptions pass
 * through to the caller.
 */
#include "tools/suiteprobe/SuiteProbe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Config/Config.h"
#include "Eval/Eval.h"
#include "Hash/TransTab.h"
#include "Moves/Board.h"
#include "Moves/PositionCheck.h"
#include "Search/HistoryTable.h"
#include "tools/suiteprobe/TestPositions.h"

namespace zandrel::suiteprobe {

namespace {

constexpr std::string_view blanks = " \t\n\r\f\v";

std::string_view trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(blanks);
    // A text of blanks alone has no first character to start from and gives an empty view.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// What every position's search shares: the table and the history, which
// carry over from one position to the next, and the evaluation state.
struct RunTables {
    TransTab table = newCache(defaultGConfig());
    std::shared_ptr<History> hist = newHist();
    std::shared_ptr<const EvalState> eval = std::make_shared<const EvalState>(defaultEvalState(engineParamTable));
};

// A FEN the reader rejects or the move rules cannot play.
struct BadFen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The position stack is new for each call; table, history and evaluation state are the run's. Both
// ways a FEN can fail, a reader error and an unplayable position, end in the same BadFen.
MyState positionState(std::string_view fen, const RunTables& run) {
    MyPos pos;
    try {
        pos = updatePos(posFromFen(fen));
    } catch (const FatalError& e) {
        throw BadFen(e.what());
    }
    if (const std::string why = playabilityError(pos); !why.empty()) throw BadFen(why);
    MyState state;
    state.stack.push_back(pos);
    state.hash = run.table.cache();
    state.hist = run.hist;
    state.evalst = run.eval;
    return state;
}

// Searches one position to the depth and writes " -> bm <move>, ns <nodes>"
// (or " -> bm empty PV (<nodes> nodes)"); returns the node count over all
// depths.
int64_t searchToDepth(std::string_view fen, int32_t depth, const RunTables& run, const DepthSearch& search,
                      std::ostream& out) {
    MyState state = positionState(fen, run);
    const SearchResult last = deepenToDepth(search, state, depth, 16, true);
    const int64_t nodes = state.mstats.nodes;
    if (last.pv.empty())
        out << " -> bm empty PV (" << nodes << " nodes)";
    else
        out << " -> bm " << showMove(last.pv.front()) << ", ns " << nodes;
    return nodes;
}

// Placement and side to move of a FEN.
std::string positionHeader(std::string_view fen) {
    std::string head;
    size_t at = 0;
    for (int field = 0; field < 2; ++field) {
        const size_t start = fen.find_first_not_of(blanks, at);
        if (start == std::string_view::npos) break;
        // After the last field find_first_of gives npos; the clamp to the size makes the next
        // round find nothing and stop. "8/8  w - -" gives "8/8 w".
        at = std::min(fen.find_first_of(blanks, start), fen.size());
        if (field > 0) head += ' ';
        head += fen.substr(start, at - start);
    }
    return head;
}

// withNodes is false for a single position, whose count already stands on its result line.
void writeTimeAndSpeed(std::ostream& out, double seconds, int64_t nodes, bool withNodes) {
    out << "Total time (secs): " << showReal(seconds) << '\n';
    if (withNodes) out << "Total nodes      : " << nodes << '\n';
    out << "Total nps        : " << nodesPerSecond(nodes, seconds) << '\n';
}

}  // namespace

std::optional<int32_t> parseDepth(std::string_view text) {
    const std::string_view t = trimmed(text);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars stops at the first character it cannot use, so end must be the end of the text:
    // "6x" is refused, as are "+6" and a number too big for int32_t. Only the upper bound is
    // checked: 64 and -1 pass, 65 does not.
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || value > maxProbeDepth) return std::nullopt;
    return value;
}

std::variant<Options, std::string> parseArgs(std::span<const std::string_view> args) {
    Options options;
    if (args.empty()) return options;
    const std::optional<int32_t> depth = parseDepth(args[0]);
    if (!depth)
        return "suiteprobe: the depth must be a whole number not above " + std::to_string(maxProbeDepth) + ", not \"" +
               std::string(args[0]) + "\"";
    options.depth = *depth;
    if (args.size() >= 2) {
        std::string fen(args[1]);
        // A FEN typed without quotes arrives as several arguments: "8/8", "w", "-" become "8/8 w
        // -".
        for (size_t i = 2; i < args.size(); ++i) (fen += ' ') += args[i];
        options.fen = std::move(fen);
    }
    return options;
}

// The picosecond difference may be negative and then reduces the seconds: from 1 s + 0.9e12 ps to
// 3 s + 0.1e12 ps gives 2 - 0.8 = 1.2.
double elapsedSeconds(WallTime start, WallTime end) {
    const int64_t seconds = end.seconds - start.seconds;
    const int64_t picos = end.picoseconds - start.picoseconds;
    return static_cast<double>(seconds) + static_cast<double>(picos) / 1e12;
}

int64_t nodesPerSecond(int64_t nodes, double seconds) {
    // Zero seconds give an infinity or, with zero nodes, a NaN; the check below turns both into 0.
    // 5 nodes in 2 seconds are 2.5, rounded to 2.
    const double speed = std::nearbyint(static_cast<double>(nodes) / seconds);
    // Beyond 2^63 a double cannot be converted; no run comes near it.
    if (!std::isfinite(speed) || std::fabs(speed) >= 9.2e18) return 0;
    return static_cast<int64_t>(speed);
}

int runProbe(const Options& options, const Services& services, std::ostream& out, std::ostream& err) {
    if (options.fen)
        out << "Analyse depth " << options.depth << " fen " << *options.fen << '\n';
    else
        out << "Analyse depth " << options.depth << " for all selections of STS\n";
    out.flush();
    const RunTables run;
    // Read after the tables are built, so their setup does not count as search time.
    const WallTime start = services.clock();
    try {
        if (options.fen) {
            const int64_t nodes = searchToDepth(*options.fen, options.depth, run, services.search, out);
            const WallTime end = services.clock();
            out << '\n';
            writeTimeAndSpeed(out, elapsedSeconds(start, end), nodes, false);
        } else {
            int64_t total = 0;
            for (const TestPosition& row : testPositions) {
                out << positionHeader(row.fen);
                total += searchToDepth(row.fen, options.depth, run, services.search, out);
                out << " (" << row.bestMove << ")\n";
            }
            const WallTime end = services.clock();
            writeTimeAndSpeed(out, elapsedSeconds(start, end), total, true);
        }
    } catch (const BadFen& bad) {
        // Brings out the part of the report already written before the error message appears.
        out.flush();
        err << "suiteprobe: cannot analyse the FEN: " << bad.what() << '\n';
        return 1;
    }
    return 0;
}

int probeMain(std::span<const std::string_view> args, const Services& services, std::ostream& out, std::ostream& err) {
    const auto parsed = parseArgs(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        err << *error << '\n';
        return 1;
    }
    return runProbe(std::get<Options>(parsed), services, out, err);
}

}  // namespace zandrel::suiteprobe
