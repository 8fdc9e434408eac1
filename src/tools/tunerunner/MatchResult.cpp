#include "tools/tunerunner/MatchResult.h"

#include <charconv>
#include <string>

#include "Struct/Struct.h"

namespace zandrel {

MatchScore listToTrio(const std::vector<int32_t>& values) {
    if (values.size() < 3) fatal("listToTrio: fewer than three numbers");
    return MatchScore{values[0], values[1], values[2]};
}

MatchScore parseScoreLine(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !space(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    const size_t first = words.size() > 5 ? words.size() - 5 : 0;
    std::vector<std::string_view> kept;
    for (size_t k = first; k < words.size(); k += 2) kept.push_back(words[k]);
    const std::string quoted = " in the result line \"" + std::string(line) + "\"";
    // The triple is taken before its numbers are read, as a short line
    // fails for want of a triple whatever its words are.
    if (kept.size() < 3) fatal(std::string("listToTrio: fewer than three numbers") + quoted);
    std::vector<int32_t> values;
    for (const std::string_view w : kept) {
        int32_t v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || end != w.data() + w.size()) fatal("not a number: \"" + std::string(w) + "\"" + quoted);
        values.push_back(v);
    }
    return listToTrio(values);
}

std::vector<std::pair<int32_t, int64_t>> gameScores(const std::vector<Pairing>& games) {
    std::vector<std::pair<int32_t, int64_t>> out;
    for (const Pairing& p : games) {
        if (!p.result) continue;
        const MatchScore& r = *p.result;
        out.emplace_back(p.pair.first, 2 * int64_t{r.w} + r.d);
        out.emplace_back(p.pair.second, 2 * int64_t{r.l} + r.d);
    }
    return out;
}

}  // namespace zandrel
