/*
 * Turns the tuner's environment values and the file of kept programs into checked settings. A path
 * from a variable is made absolute and tested at once, then weighed against the kept file once the
 * working directory is the evolve directory; the defaults are used only where no such file exists.
 * An empty path stands for "not given" between these functions, which is why reading the kept file
 * refuses one. Bad values stop through fatal instead of being replaced by a default.
 */
#include "tools/tunerunner/TunerSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "Struct/Evolve.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

// Why the file at path is no program to run, or nothing when it is one.
std::string notAProgram(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return systemReason(errno);
    // The type test is needed beside access, which also grants X_OK on a directory that may be
    // searched. stat follows symbolic links, so a link to an executable file passes.
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return "not an executable file";
    return {};
}

// The path made absolute and checked; what names it in a failure.
std::string checkedProgram(const std::string& what, const std::string& given) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(given, ec).string();
    if (ec) fatal(what + ": " + ec.message());
    const std::string problem = notAProgram(path);
    if (!problem.empty()) fatal(what + ": " + problem);
    return path;
}

// The program a variable gives, checked; empty when it is unset.
std::string givenOne(const char* variable, const char* value) {
    // Returns an empty path without checking anything, which leaves the choice to the kept program
    // or the default.
    if (value == nullptr || *value == '\0') return {};
    return checkedProgram(std::string(variable) + "=\"" + value + "\"", value);
}

std::string orDefault(const std::string& given, const char* fallback, const std::string& programDir) {
    // A given path was already checked by givenOne, so only the default is checked here, and a
    // missing default does no harm while a variable names the program.
    if (!given.empty()) return given;
    const std::string path = joinPath(programDir, fallback);
    return checkedProgram("the default \"" + path + "\"", path);
}

// The space belongs to the key: it is written before the path and cut off with the key on reading.
// "runner /opt/a b" therefore gives "/opt/a b", with the space inside the path kept.
constexpr std::string_view runnerKey = "runner ";
constexpr std::string_view engineKey = "engine ";

// The program this start plays through, of the one a variable gives and the
// one the run keeps; what is "match runner" or "engine". The kept one is
// checked only where it is played, and a given one that differs from it is
// said, as it replaces it in the file.
std::string givenOrKept(const char* variable, const char* what, const std::string& given, const std::string& kept,
                        std::ostream& err) {
    namespace fs = std::filesystem;
    if (given.empty()) {
        const std::string problem = notAProgram(kept);
        if (!problem.empty())
            fatal(std::string("the ") + what + " \"" + kept + "\" that the run keeps in \"" + keptProgramsFileName +
                  "\": " + problem + " (" + variable + " names the one to play through instead)");
        return kept;
    }
    // Compares spellings without asking the disk: "/opt/./x" equals "/opt/x", while two different
    // links to one file differ. This decides only the message; playedPrograms compares the exact
    // strings, so a new spelling of the same path is still written to the file, silently.
    if (fs::path(given).lexically_normal() != fs::path(kept).lexically_normal())
        err << "tunerunner: " << variable << "=\"" << given << "\" differs from the " << what << " the run had, \""
            << kept << "\": the run plays through it and keeps it from now on" << std::endl;
    return given;
}

// Each program of the pair given, else of the pair kept; the runner first.
TunerPrograms givenOrKeptPrograms(const TunerPrograms& given, const TunerPrograms& kept, std::ostream& err) {
    TunerPrograms played;
    played.runner = givenOrKept(tunerRunnerVariable, "match runner", given.runner, kept.runner, err);
    played.engine = givenOrKept(tunerEngineVariable, "engine", given.engine, kept.engine, err);
    return played;
}

// The programs the run in the working directory keeps; none for a run made
// by an earlier release, which keeps no file.
std::optional<TunerPrograms> keptPrograms() {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as a present file and fails in the
    // reading, instead of passing for a run that keeps no programs. Only ENOENT means that there
    // is no file; another error stops the start, since defaults might otherwise replace the run's
    // own programs.
    if (::lstat(keptProgramsFileName, &st) == 0) return readKeptPrograms(readTextFile(keptProgramsFileName));
    if (errno != ENOENT) fatal(std::string("cannot read \"") + keptProgramsFileName + "\": " + systemReason(errno));
    return std::nullopt;
}

}  // namespace

TunerPrograms givenPrograms(const char* engineValue, const char* runnerValue) {
    // The values fill TunerPrograms by position, so they must stay in the order of its fields:
    // engine, then runner.
    return {givenOne(tunerEngineVariable, engineValue), givenOne(tunerRunnerVariable, runnerValue)};
}

TunerPrograms programsOrDefaults(const TunerPrograms& given, const std::string& programDir) {
    return {orDefault(given.engine, defaultTunerEngine, programDir),
            orDefault(given.runner, defaultTunerRunner, programDir)};
}

std::string keptProgramsText(const TunerPrograms& programs) {
    // Since the file is read line by line, a path with a line break would come back cut short, and
    // its remainder could even be taken for another key.
    for (const auto& [what, path] : {std::pair{"match runner", &programs.runner}, std::pair{"engine", &programs.engine}})
        if (path->find('\n') != std::string::npos)
            fatal(std::string("cannot keep the ") + what + " " + showTextLiteral(*path) + " in \"" +
                  keptProgramsFileName + "\": its path holds a line break");
    return "# The match runner and engine this run plays through, kept by tunerunner for its resumes\n" +
           std::string(runnerKey) + programs.runner + "\n" + std::string(engineKey) + programs.engine + "\n";
}

TunerPrograms readKeptPrograms(const std::string& text) {
    TunerPrograms p;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        // The last line may lack its line break: the view then runs to the end of the text, and
        // start moves there to end the loop.
        const std::string_view line =
            std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        // Lines with neither key, such as the leading comment, are passed over. When a key occurs
        // twice the later line wins.
        if (line.starts_with(runnerKey))
            p.runner = line.substr(runnerKey.size());
        else if (line.starts_with(engineKey))
            p.engine = line.substr(engineKey.size());
    }
    // A key with nothing after it fails here just as a missing line does.
    for (const auto& [key, path] : {std::pair{runnerKey, &p.runner}, std::pair{engineKey, &p.engine}})
        if (path->empty())
            fatal(std::string(keptProgramsFileName) + ": no \"" + std::string(key) +
                  "<path>\" line: it keeps no program; remove the file to play through the variables or the "
                  "defaults");
    return p;
}

TunerPrograms playedPrograms(const TunerPrograms& given, const std::string& programDir, std::ostream& err) {
    const std::optional<TunerPrograms> kept = keptPrograms();
    const TunerPrograms played = kept ? givenOrKeptPrograms(given, *kept, err) : programsOrDefaults(given, programDir);
    // An absent file compares unequal to any pair, so the first start writes it; an unchanged
    // choice leaves the file untouched. The choice has passed its checks by now, so a program that
    // fails them never reaches the file.
    if (played != kept) replaceTextFile(keptProgramsFileName, keptProgramsText(played));
    err << "tunerunner: playing through the match runner \"" << played.runner << "\" with the engine \""
        << played.engine << "\"" << std::endl;
    return played;
}

std::chrono::milliseconds retryPauseSetting(const char* value) {
    if (value == nullptr || *value == '\0') return TunerSettings{}.retryPause;
    const std::string_view text(value);
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // from_chars accepts a minus sign and stops quietly at the first character that is no digit,
    // hence the tests on the first character and on the end. "250" gives 250 ms; "250ms" stops at
    // the "m" and is refused, as are "-5" and a number too large for int64_t, which sets ec.
    if (text.front() < '0' || text.front() > '9' || ec != std::errc() || end != text.data() + text.size() ||
        ms > 600000)
        fatal(std::string(tunerRetryPauseVariable) + "=\"" + std::string(text) +
              "\": not a number of milliseconds from 0 to 600000");
    return std::chrono::milliseconds(ms);
}

bool keepLogsSetting(const char* value) {
    const std::string_view text = value ? value : "";
    if (text.empty() || text == "0") return false;
    if (text == "1") return true;
    fatal(std::string(tunerKeepLogsVariable) + "=\"" + std::string(text) + "\": not 1 (keep every engine log) or 0");
}

std::string ownProgramDir() {
    std::error_code ec;
    // The link names the running executable itself, so the result depends neither on how the
    // program was called nor on the working directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) fatal("cannot find the program's own directory: " + ec.message());
    return exe.parent_path().string();
}

}  // namespace zandrel
