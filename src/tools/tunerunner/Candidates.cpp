/*
 * Builds the names, paths and text of parameter files, writes them, and checks them before and
 * after a match. One text builder serves both writing and the first check, so a file passes only
 * when its bytes match what the state's values produce, the creation time aside. The second check
 * compares with the text that the first one returned, so the two must run in that order, and both
 * report through one shared refusal.
 */
#include "tools/tunerunner/Candidates.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "Eval/Eval.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

std::string candidateFileName(const std::string& runName, int32_t cycle, int32_t number) {
    return runName + "-" + std::to_string(cycle) + "-" + std::to_string(number) + ".txt";
}

std::string candidateFilePath(const std::string& name) { return joinPath(currentDirName, name); }

std::vector<PlayerParams> nameCandidates(const std::string& runName, int32_t cycle,
                                         const std::vector<std::vector<double>>& vectors) {
    std::vector<PlayerParams> out;
    // The index is shifted by one: vectors[0] of run "r" in cycle 4 is named "r-4-1.txt".
    for (size_t i = 0; i < vectors.size(); ++i)
        out.emplace_back(candidateFileName(runName, cycle, static_cast<int32_t>(i + 1)), vectors[i]);
    return out;
}

std::string creationTimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // The program never sets a locale, so strftime writes the C locale's
    // English names.
    char buf[128];
    // strftime returns 0 when the text does not fit, and the result is then empty, not a read of
    // unspecified buffer contents.
    const size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Z %Y", &local);
    return std::string(buf, n);
}

std::string candidateFileText(const std::string& name, const std::vector<double>& values, const std::string& timeText) {
    std::string text = "-- Candidate " + name + " created on " + timeText + "\n";
    for (size_t i = 0; i < values.size() && i < tuningParamTable.size(); ++i)
        text += std::string(tuningParamTable[i].name) + " = " + showTuningReal(values[i]) + "\n";
    return text;
}

void writeCandidates(const std::vector<PlayerParams>& pairs) {
    const std::string timeText = creationTimeText(std::time(nullptr));
    for (const auto& [name, values] : pairs)
        replaceTextFile(candidateFilePath(name), candidateFileText(name, values, timeText));
}

namespace {

// The file's whole text, or nothing with the problem in `problem`.
std::optional<std::string> readCandidateFile(const std::string& path, std::string& problem) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted, while a dangling one
    // gives ENOENT and counts as missing.
    if (::stat(path.c_str(), &st) != 0) {
        problem = errno == ENOENT ? "is missing" : "cannot be read: " + systemReason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "is not a file";
        return std::nullopt;
    }
    // The reader's own error is swallowed here so that the caller's refusal, which names the
    // player and what to restore, is the one that gets out.
    try {
        return readTextFile(path);
    } catch (const FatalError&) {
        problem = "cannot be read";
        return std::nullopt;
    }
}

[[noreturn]] void refuseCandidateFile(const std::string& name, const std::string& problem, const char* whatHappened) {
    fatal("the parameter file \"" + candidateFilePath(name) + "\" of the player " + name + " " + problem +
          ": the candidates' files in " + currentDirName + " are part of the run's state (with " + statusFileName +
          ", " + playersDirName + " and " + gamesDirName + "); " + whatHappened + "; put the file back and resume");
}

}  // namespace

std::string requireCandidateFile(const std::string& name, const std::vector<double>& values) {
    std::string problem;
    const std::optional<std::string> text = readCandidateFile(candidateFilePath(name), problem);
    if (text) {
        // The header's time is the only part that the values do not fix.
        const std::string expected = candidateFileText(name, values, "");
        // With an empty time the header ends in "created on ", so the file's first line need only
        // begin with it. From that line's feed onward the file must equal the expected text to the
        // last byte: a final "x = 1" without its line feed is refused.
        const std::string header = expected.substr(0, expected.find('\n'));
        const size_t headerEnd = text->find('\n');
        if (text->empty())
            problem = "is empty";
        else if (!text->starts_with(header) || headerEnd == std::string::npos ||
                 text->compare(headerEnd, std::string::npos, expected, header.size()) != 0)
            problem = "does not hold the player's parameters (it is cut short or changed)";
        else
            return *text;
    }
    refuseCandidateFile(name, problem, "nothing was played or saved");
}

void requireCandidateFileKept(const std::string& name, const std::string& held) {
    std::string problem;
    const std::optional<std::string> text = readCandidateFile(candidateFilePath(name), problem);
    // Stricter than the first check: the creation time counts too, so a file rewritten with equal
    // values at another second is refused.
    if (text && *text == held) return;
    refuseCandidateFile(name,
                        (text ? std::string("changed") : "was removed (it " + problem + ")") +
                            " during the match, so its engines may have played without it",
                        "the match's result was not booked and nothing was saved");
}

}  // namespace zandrel
