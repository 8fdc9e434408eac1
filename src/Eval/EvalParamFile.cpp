/*
 * Turns parameter text into an evaluation state and decides which file supplies it. forEachSetting
 * is the one line scanner: parseEvalParams and unknownParamLines both run on it, so settings and
 * warnings agree on what is skipped. readChoice reads the file once and takes the state and both
 * kinds of warning from that same text. loadEvalParams reaches it directly for an explicit name,
 * or through findEvalParamFile for names built from the parts. Failures travel as EvalParamError,
 * and nothing is kept between calls.
 */
#include "Eval/EvalParamFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "Struct/Text.h"

namespace zandrel {

namespace {

// The text with every white-space character removed.
std::string withoutSpace(std::string_view t) {
    std::string out;
    for (size_t i = 0; i < t.size();) {
        // A white-space character may take several bytes, so the index moves by its length; 0
        // means that none starts here.
        if (const size_t n = whiteSpaceLength(t, i)) {
            i += n;
        } else {
            out += t[i++];
        }
    }
    return out;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void cannotRead(const std::string& fileName, int err) {
    throw EvalParamError("cannot read evaluation parameter file \"" + fileName + "\": " + std::strerror(err));
}

std::string readWholeFile(const std::string& fileName) {
    // A failing fread need not set errno. Starting from 0 lets the ferror check below fall back to
    // EIO instead of reporting a stale reason.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!f) cannotRead(fileName, errno);
    std::string text;
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // Where a directory can be opened for reading, its failure shows up here.
    if (std::ferror(f.get())) cannotRead(fileName, errno ? errno : EIO);
    return text;
}

bool isParamName(const ParamTable& table, std::string_view name) {
    return std::ranges::any_of(table, [&](const ParamRow& row) { return row.name == name; });
}

constexpr bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Calls f(line number from 1, setting) for each line that is not skipped.
template <typename F>
void forEachSetting(std::string_view text, F f) {
    int32_t number = 0;
    size_t begin = 0;
    // The bound is inclusive, so empty text or text after a final newline gives one last empty
    // line, which isSkipLine drops. A last line without a newline is handled like the others.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        // Counted before the skip test, so that the number matches the line in the file even after
        // comments and blank lines.
        ++number;
        if (isSkipLine(line)) continue;
        // The first "=" splits the line. A second one stays in the value, so "a=1=2" gives the
        // text "1=2", which has no value. Without "=", eq is npos and the whole line becomes the
        // name.
        const size_t eq = line.find('=');
        ParamSetting s;
        s.name = withoutSpace(line.substr(0, eq));
        if (eq != std::string_view::npos) {
            s.text = withoutSpace(line.substr(eq + 1));
            s.value = parseParamValue(s.text);
        }
        f(number, std::move(s));
    }
}

// The state of a file's text; an error names the file.
EvalState stateOfText(const ParamTable& table, const std::string& fileName, std::string_view text) {
    try {
        return makeEvalParams(table, parseEvalParams(text));
    } catch (const EvalParamError& e) {
        throw EvalParamError(fileName + ": " + e.what());
    }
}

// The file's text, its state and its warnings, with name as the choice's name.
EvalParamChoice readChoice(const ParamTable& table, const std::string& fileName, std::string name) {
    const std::string text = readWholeFile(fileName);
    // The state is built first: a setting that makes it throw ends the call before any warning is
    // collected.
    EvalParamChoice choice{std::move(name), stateOfText(table, fileName, text)};
    for (const UnknownParamLine& u : unknownParamLines(table, text))
        choice.warnings.push_back(unknownParamWarning(fileName, u));
    if (!setsAParameter(table, text)) choice.warnings.push_back(noParameterWarning(fileName));
    return choice;
}

}  // namespace

bool isPresentFile(const std::string& name) {
    // The error_code overload reports a failure instead of throwing. Presence does not promise
    // readability: a file that is present but cannot be opened still throws in readChoice.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool isSkipLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size())
        if (const size_t n = whiteSpaceLength(line, i)) {
            i += n;
        } else {
            break;
        }
    const std::string_view rest = line.substr(i);
    return rest.empty() || rest.starts_with("--");
}

std::optional<double> parseParamValue(std::string_view t) {
    if (t == "NaN" || t == "-NaN") return std::numeric_limits<double>::quiet_NaN();
    if (t == "Infinity") return std::numeric_limits<double>::infinity();
    if (t == "-Infinity") return -std::numeric_limits<double>::infinity();

    // The grammar is checked by hand because from_chars is laxer: it would take ".5", "5." and
    // "inf", all refused here.
    size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (negative) ++i;
    const size_t intBegin = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    const size_t intEnd = i;
    if (intEnd == intBegin) return std::nullopt;
    // Both ends start equal, so a number without a point adds no fraction digits to the magnitude
    // test below.
    size_t fracBegin = i, fracEnd = i;
    if (i < t.size() && t[i] == '.') {
        fracBegin = ++i;
        while (i < t.size() && isDigit(t[i])) ++i;
        fracEnd = i;
        if (fracEnd == fracBegin) return std::nullopt;
    }
    int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        const size_t expBegin = i;
        // Digits past the cap are still consumed, so the syntax check stays exact, while the value
        // stops below 10^10 and cannot overflow.
        for (; i < t.size() && isDigit(t[i]); ++i)
            if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
        if (i == expBegin) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;

    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec == std::errc() && end == t.data() + t.size()) return v;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range: the decimal exponent of the leading digit decides between
    // an overflow and an underflow.
    const std::string digits = std::string(t.substr(intBegin, intEnd - intBegin)) +
                               std::string(t.substr(fracBegin, fracEnd - fracBegin));
    const size_t lead = digits.find_first_not_of('0');
    // A zero has no leading digit. Without this return, npos would be cast to -1 and "0e500", if
    // reported out of range, would become infinity.
    if (lead == std::string::npos) return negative ? -0.0 : 0.0;
    // "123.4e400" gives 3 - 1 - 0 + 400 = 402, an infinity; "0.001e-400" has the digits "0001", so
    // 1 - 1 - 3 - 400 = -403, a zero.
    const int64_t magnitude = static_cast<int64_t>(intEnd - intBegin) - 1 - static_cast<int64_t>(lead) + exponent;
    const double big = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -big : big;
}

std::vector<ParamSetting> parseEvalParams(std::string_view text) {
    std::vector<ParamSetting> out;
    forEachSetting(text, [&](int32_t, ParamSetting s) { out.push_back(std::move(s)); });
    return out;
}

std::vector<UnknownParamLine> unknownParamLines(const ParamTable& table, std::string_view text) {
    std::vector<UnknownParamLine> out;
    forEachSetting(text, [&](int32_t line, ParamSetting s) {
        // The name arrives with its white space removed, so "my param = 3" is tested, and reported
        // if unknown, as "myparam".
        if (!s.value || s.name.empty() || !isNameStart(s.name[0])) return;
        if (!std::ranges::all_of(s.name, [](char c) { return isNameStart(c) || isDigit(c); })) return;
        if (isParamName(table, s.name)) return;
        out.push_back({line, std::move(s.name)});
    });
    return out;
}

bool setsAParameter(const ParamTable& table, std::string_view text) {
    return std::ranges::any_of(parseEvalParams(text), [&](const ParamSetting& s) { return isParamName(table, s.name); });
}

std::string noParameterWarning(const std::string& fileName) {
    return "the parameter file " + fileName + " sets no parameter; playing with the built-in parameters";
}

std::string unknownParamWarning(const std::string& fileName, const UnknownParamLine& unknown) {
    return "the parameter file " + fileName + ", line " + std::to_string(unknown.line) + ": " + unknown.name +
           " is no parameter; the line is ignored";
}

EvalState readEvalState(const ParamTable& table, const std::string& fileName) {
    // The file is read before stateOfText is entered, so a read error, which already names the
    // file, does not get the name prefixed again.
    return stateOfText(table, fileName, readWholeFile(fileName));
}

std::string evalParamFileName(std::span<const std::string_view> parts) {
    std::string name = "evalParams";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        name += '-';
        name += *it;
    }
    return name + ".txt";
}

EvalParamChoice findEvalParamFile(const ParamTable& table, std::span<const std::string> candidates) {
    // The first present file settles the choice: if reading it or building its state throws, later
    // candidates are not tried.
    for (const std::string& name : candidates)
        if (isPresentFile(name)) return readChoice(table, name, "");
    return {"", defaultEvalState(table)};
}

EvalParamChoice loadEvalParams(const ParamTable& table, std::span<const std::string> explicitNames,
                               std::string_view partA, std::string_view partB) {
    // No isPresentFile test here, so a missing explicit file is an error and never falls back to
    // the defaults.
    if (!explicitNames.empty()) return readChoice(table, explicitNames.front(), explicitNames.front());
    // evalParamFileName writes the parts backwards, hence B before A. With A "x" and B "y" the
    // candidates are evalParams-x-y.txt, evalParams-x.txt and evalParams.txt, the most specific
    // first.
    const std::string_view both[] = {partB, partA};
    const std::string candidates[] = {evalParamFileName(both), evalParamFileName(std::span(both).last(1)),
                                      evalParamFileName({})};
    return findEvalParamFile(table, candidates);
}

}  // namespace zandrel
