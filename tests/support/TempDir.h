// Temporary directories for tests: a fresh directory of this process's own
// that is removed with everything in it when it goes, a guard that restores
// the working directory, and a fixture that runs each test inside a fresh
// directory. Names come from mkdtemp, so tests running in parallel never meet.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zandrel::testing {

// A fresh directory below base (by default $TMPDIR or /tmp), removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& base = "") {
        std::string root = base;
        if (root.empty()) {
            const char* t = std::getenv("TMPDIR");
            root = t && *t ? t : "/tmp";
        }
        std::string pattern = root + "/zandrel-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The working directory of the test process, restored when the guard goes.
class CwdGuard {
public:
    CwdGuard() : saved_(std::filesystem::current_path()) {}
    ~CwdGuard() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    std::filesystem::path saved_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A test fixture whose current directory, while a test runs, is a fresh
// temporary directory (dir_) that is removed afterwards.
class TempCurrentDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.path();
        std::filesystem::current_path(dir_);
    }

    TempDir tmp_;
    CwdGuard cwd_;  // goes first: the directory is left before it is removed
    std::filesystem::path dir_;
};

}  // namespace zandrel::testing
