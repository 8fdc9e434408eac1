/*
 * Reads win, loss and draw counts by taking text off the front of a view, and turns played
 * pairings into doubled points, so that a draw stays a whole number. A line that does not parse
 * yields nothing and leaves the reaction to the caller.
 */
#include "tools/tunerunner/MatchResult.h"

#include <charconv>
#include <string>

#include "Struct/Struct.h"
#include "Struct/Text.h"

namespace zandrel {

MatchScore listToTrio(const std::vector<int32_t>& values) {
    if (values.size() < 3) fatal("listToTrio: fewer than three numbers");
    return MatchScore{values[0], values[1], values[2]};
}

namespace {

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && isAsciiWhiteSpace(rest.front())) rest.remove_prefix(1);
}

// A count at the start of rest: decimal digits only, no sign.
std::optional<int32_t> takeCount(std::string_view& rest) {
    // from_chars would accept a minus for a signed type, so the first character is checked here.
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // A value beyond 32 bits, such as 2147483648, ends here.
    if (ec != std::errc()) return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    return v;
}

}  // namespace

std::optional<MatchScore> parseScoreLine(std::string_view line, std::string_view first, std::string_view second) {
    const std::string head = "Score of " + std::string(first) + " vs " + std::string(second) + ":";
    if (!line.starts_with(head)) return std::nullopt;
    std::string_view rest = line.substr(head.size());
    int32_t counts[3] = {};
    for (int k = 0; k < 3; ++k) {
        skipBlanks(rest);
        if (k > 0) {
            if (rest.empty() || rest.front() != '-') return std::nullopt;
            rest.remove_prefix(1);
            skipBlanks(rest);
        }
        const std::optional<int32_t> v = takeCount(rest);
        if (!v) return std::nullopt;
        counts[k] = *v;
    }
    // The last count must stand alone: "1 - 0 - 1x" is refused, while "1 - 0 - 1  [0.750] 2"
    // passes.
    if (!rest.empty() && !isAsciiWhiteSpace(rest.front())) return std::nullopt;
    return MatchScore{counts[0], counts[1], counts[2]};
}

std::vector<std::pair<int32_t, int64_t>> gameScores(const std::vector<Pairing>& games) {
    std::vector<std::pair<int32_t, int64_t>> out;
    for (const Pairing& p : games) {
        if (!p.result) continue;
        const MatchScore& r = *p.result;
        // Widened before doubling, so large counts cannot overflow. A result of 1 win, 0 losses
        // and 1 draw gives the first player 3 and the second 1.
        out.emplace_back(p.pair.first, 2 * int64_t{r.w} + r.d);
        out.emplace_back(p.pair.second, 2 * int64_t{r.l} + r.d);
    }
    return out;
}

}  // namespace zandrel
