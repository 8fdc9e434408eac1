// Programs run by tests as a user would: arguments, extra environment and a
// working directory in; standard output and standard error collected in
// files, so that a child can be signalled at any moment and its output read
// afterwards. Also a temporary directory that cleans up after itself.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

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

private:
    std::filesystem::path saved_;
};

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChildProcess {
public:
    // Starts program with args (argv[0] is the program); env entries
    // "NAME=value" are added to (or replace those of) the test's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, const std::string& cwd = "")
        : outPath_(outDir_ / "out"), errPath_(outDir_ / "err") {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envv;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& add : env)
                if (entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
            if (!replaced) envv.push_back(entry);
        }
        envv.insert(envv.end(), env.begin(), env.end());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envv) e.push_back(s.data());
        e.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        const int rc = ::posix_spawn(&pid_, program.c_str(), &fa, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot start " + program);
    }
    ~ChildProcess() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) { ::kill(pid_, sig); }

    // The raw wait status.
    int wait() {
        if (!reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }
    // The exit status, or -1 when a signal ended the child.
    int exitCode() {
        const int s = wait();
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    std::string out() const { return fileText(outPath_); }
    std::string err() const { return fileText(errPath_); }

private:
    TempDir outDir_;
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = 0;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace zandrel::testing
