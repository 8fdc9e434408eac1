// Where the tuner finds the engine its matches run and the match runner.
#pragma once

#include <string>

namespace zandrel {

struct TunerSettings {
    std::string engine;  // absolute path of the engine the candidates play with
    std::string runner;  // absolute path of the match runner
};

inline constexpr const char* tunerEngineVariable = "ZANDREL_TUNER_ENGINE";
inline constexpr const char* tunerRunnerVariable = "ZANDREL_TUNER_RUNNER";
inline constexpr const char* defaultTunerEngine = "Zandrel-evo";
inline constexpr const char* defaultTunerRunner = "matchrunner";

// The settings from the two variables' values (null or empty when unset), by
// default the programs of those names in programDir. Relative paths are made
// absolute against the current directory, so call this before the working
// directory changes. Stops with a FatalError naming the setting when a path
// is not an executable file.
TunerSettings resolveTunerSettings(const char* engineValue, const char* runnerValue, const std::string& programDir);

// The directory of the running program's executable.
std::string ownProgramDir();

}  // namespace zandrel
