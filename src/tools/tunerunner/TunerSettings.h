// Where the tuner finds the engine its matches run and the match runner.
#pragma once

#include <chrono>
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

// The settings from the two variables' values (null or empty when unset), by
// default the programs of those names in programDir. Relative paths are made
// absolute against the current directory, so call this before the working
// directory changes. Stops with a FatalError naming the setting when a path
// is not an executable file.
TunerSettings resolveTunerSettings(const char* engineValue, const char* runnerValue, const std::string& programDir);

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
