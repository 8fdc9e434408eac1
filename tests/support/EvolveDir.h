// An evolve directory for tests of the tuner's steps: a temporary directory
// with "Current", "Players" and "Games", made the working directory for the
// life of the object.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zandrel::testing {

// The line on standard error with which every start of the tuner names the
// match runner and engine it plays through.
inline std::string tunerStartLine(const std::string& runner, const std::string& engine) {
    return "tunerunner: playing through the match runner \"" + runner + "\" with the engine \"" + engine + "\"\n";
}

class EvolveDir {
public:
    EvolveDir() {
        for (const char* sub : {"Current", "Players", "Games"}) std::filesystem::create_directory(tmp_ / sub);
        std::filesystem::current_path(tmp_.path());
    }
    const std::string& path() const { return tmp_.path(); }

    // The names in a folder of the evolve directory, sorted.
    static std::vector<std::string> files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempDir tmp_;
    CwdGuard cwd_;  // goes first: the directory is left before it is removed
};

}  // namespace zandrel::testing
