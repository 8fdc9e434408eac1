// Running a built program as a user would: in a scratch directory of its
// own, with its console output captured in files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zandrel::testing {

class ScratchDir : public TempDir {
public:
    std::string file(const std::string& name) const { return *this / name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return fileText(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    // Runs `program` with the argument text `args` (shell words) in this
    // directory; its standard output and error go to "stdout.txt" and
    // "stderr.txt". Returns the exit status, or -1 when it did not exit.
    int run(const std::string& program, const std::string& args = "") const {
        return runProgram("cd '" + path() + "' && '" + program + "' " + args +
                          " > stdout.txt 2> stderr.txt < /dev/null")
            .status;
    }
};

}  // namespace zandrel::testing
