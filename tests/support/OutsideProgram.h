// Programs from outside the project that tests use as references, opponents
// and clients (stockfish, glaurung, polyglot, pgn-extract, python3, and the
// match runner cutechess-cli). Those of Debian are looked up as .ci/run
// looks them up: on PATH, then in the games directory where Debian installs
// its engines (/usr/games, or ZANDREL_GAMES_DIR where that is set, so that a
// missing program can be staged). .ci/run installs them, so under CI (CI set)
// a missing one fails the test that needs it; elsewhere that test skips,
// naming the program.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zandrel::testing {

inline std::string gamesDirectory() {
    const char* dir = std::getenv("ZANDREL_GAMES_DIR");
    return dir && *dir ? dir : "/usr/games";
}

inline bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable file of that name in a directory of PATH (an empty
// entry is the working directory); empty when there is none.
inline std::string findOnPath(std::string_view name) {
    const char* pathVar = std::getenv("PATH");
    std::string_view rest = pathVar ? pathVar : "";
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(name);
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return "";
}

// The path of the program `name`: on PATH, else in the games directory;
// empty when there is none.
inline std::string findOutsideProgram(std::string_view name) {
    if (std::string found = findOnPath(name); !found.empty()) return found;
    const std::string games = gamesDirectory() + "/" + std::string(name);
    return isExecutableFile(games) ? games : "";
}

// A match runner (cutechess-cli) comes in no Debian package: it is looked
// for on PATH, then in the runners' directory (ZANDREL_RUNNERS_DIR, by
// default ../shared/tools/runners from the source tree, where CI has it),
// and a test that needs one skips where it is absent, under CI too.
inline std::string runnersDirectory() {
    const char* dir = std::getenv("ZANDREL_RUNNERS_DIR");
    if (dir && *dir) return dir;
    return (std::filesystem::path(ZANDREL_SOURCE_DIR).parent_path() / "shared/tools/runners").string();
}

inline std::string findMatchRunner(std::string_view name) {
    if (std::string found = findOnPath(name); !found.empty()) return found;
    const std::string there = runnersDirectory() + "/" + std::string(name);
    return isExecutableFile(there) ? there : "";
}

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

inline std::string missingProgramText(std::string_view name) {
    return std::string(name) + " is not installed (looked on PATH and in " + gamesDirectory() +
           "; .ci/run installs it)";
}

}  // namespace zandrel::testing

// Declares the string `var` as the path of the match runner `name`; where
// there is none, the enclosing void function skips, naming where it looked.
#define ZANDREL_MATCH_RUNNER(var, name)                                                             \
    const std::string var = ::zandrel::testing::findMatchRunner(name);                              \
    if (var.empty()) {                                                                              \
        GTEST_SKIP() << name << " is not on PATH nor in " << ::zandrel::testing::runnersDirectory() \
                     << " (ZANDREL_RUNNERS_DIR)";                                                   \
    }

// Declares the string `var` as the path of the outside program `name`. When
// there is none, the enclosing void function (a test body or a helper of one)
// fails under CI and skips elsewhere, with a message naming the program.
#define ZANDREL_OUTSIDE_PROGRAM(var, name)                                                               \
    const std::string var = ::zandrel::testing::findOutsideProgram(name);                                \
    if (var.empty()) {                                                                                   \
        if (::zandrel::testing::underCi()) GTEST_FAIL() << ::zandrel::testing::missingProgramText(name); \
        GTEST_SKIP() << ::zandrel::testing::missingProgramText(name);                                    \
    }
