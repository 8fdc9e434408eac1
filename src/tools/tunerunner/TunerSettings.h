// Where the tuner finds the engine its matches run and the match runner.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace zandrel {

struct TunerSettings {
    std::string engine;  // absolute path of the engine the candidates play with
    std::string runner;  // absolute path of the match runner
    // After a match without a result, before the next step.
    std::chrono::milliseconds retryPause{5000};
    // Whether the logs of a booked match's engines stay in "Current".
    bool keepLogs = false;
};

inline constexpr const char* tunerEngineVariable = "ZANDREL_TUNER_ENGINE";
inline constexpr const char* tunerRunnerVariable = "ZANDREL_TUNER_RUNNER";
inline constexpr const char* defaultTunerEngine = "Zandrel-evo";
inline constexpr const char* defaultTunerRunner = "matchrunner";
inline constexpr const char* tunerRetryPauseVariable = "ZANDREL_TUNER_RETRY_PAUSE_MS";
inline constexpr const char* tunerKeepLogsVariable = "ZANDREL_TUNER_KEEP_LOGS";

// The engine and match runner a run plays through, absolute paths.
struct TunerPrograms {
    std::string engine;
    std::string runner;
    friend bool operator==(const TunerPrograms&, const TunerPrograms&) = default;
};

// The programs the two variables' values give (null or empty when unset:
// an empty path). Relative paths are made absolute against the current
// directory, so call this before the working directory changes. Stops with
// a FatalError naming the variable when a path is not an executable file.
TunerPrograms givenPrograms(const char* engineValue, const char* runnerValue);

// The given programs, with the programs of the default names in programDir
// where none is given; a default that is not an executable file stops with
// a FatalError naming it.
TunerPrograms programsOrDefaults(const TunerPrograms& given, const std::string& programDir);

// The file in the evolve directory that keeps the programs a run plays
// through, so that a resume goes on with those the run was started with.
inline constexpr const char* keptProgramsFileName = "programs.txt";

// The text of that file: a comment line, then "runner <path>" and "engine
// <path>" lines. Stops with a FatalError for a path that holds a line break,
// which the file cannot keep.
std::string keptProgramsText(const TunerPrograms& programs);

// The programs that text keeps; stops with a FatalError naming the file
// when it does not hold both.
TunerPrograms readKeptPrograms(const std::string& text);

// The programs this start of the run in the working directory plays
// through: each that a variable gives (said on err when it differs from the
// one kept), else the one kept, else, for a run whose directory keeps none
// (made by an earlier release), the default. Keeps them in the file when
// they are not what it holds (written as status.txt is, whole or not at all),
// and says on err, in one line, which runner and engine the run plays
// through. Stops with a FatalError when a kept program is no longer an
// executable file, or the file cannot be read. Read, choose, keep and say are
// one call because each needs the one before it: what the file holds decides
// the choice, and only a choice that stands is kept and said.
TunerPrograms playedPrograms(const TunerPrograms& given, const std::string& programDir, std::ostream& err);

// The pause after a match without a result from the variable's value in
// milliseconds (0 to 600000; null or empty when unset: 5000). Stops with a
// FatalError naming the variable on any other value.
std::chrono::milliseconds retryPauseSetting(const char* value);

// Whether every engine log is kept, from the variable's value: "1" keeps
// them, "0" (null or empty when unset) removes those of each booked match.
// Stops with a FatalError naming the variable on any other value.
bool keepLogsSetting(const char* value);

// The directory of the running program's executable.
std::string ownProgramDir();

}  // namespace zandrel
