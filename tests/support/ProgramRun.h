// Runs a command line through the shell and collects its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zandrel::testing {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;

    friend bool operator==(const ProgramRun&, const ProgramRun&) = default;
};

inline ProgramRun runProgram(const std::string& command) {
    ProgramRun run;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return run;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) run.out.append(buf, n);
    const int raw = pclose(p);
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    return run;
}

}  // namespace zandrel::testing
