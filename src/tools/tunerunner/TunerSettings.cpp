#include "tools/tunerunner/TunerSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

std::string resolveOne(const char* variable, const char* value, const char* fallback, const std::string& programDir) {
    const bool set = value != nullptr && *value != '\0';
    const std::string given = set ? std::string(value) : joinPath(programDir, fallback);
    const std::string what = set ? std::string(variable) + "=\"" + given + "\"" : "the default \"" + given + "\"";
    std::error_code ec;
    const std::string path = std::filesystem::absolute(given, ec).string();
    if (ec) fatal(what + ": " + ec.message());
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) fatal(what + ": " + systemReason(errno));
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) fatal(what + ": not an executable file");
    return path;
}

}  // namespace

TunerSettings resolveTunerSettings(const char* engineValue, const char* runnerValue, const std::string& programDir) {
    TunerSettings s;
    s.engine = resolveOne(tunerEngineVariable, engineValue, defaultTunerEngine, programDir);
    s.runner = resolveOne(tunerRunnerVariable, runnerValue, defaultTunerRunner, programDir);
    return s;
}

std::chrono::milliseconds retryPauseSetting(const char* value) {
    if (value == nullptr || *value == '\0') return TunerSettings{}.retryPause;
    const std::string_view text(value);
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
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
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) fatal("cannot find the program's own directory: " + ec.message());
    return exe.parent_path().string();
}

}  // namespace zandrel
