// Programs run by tests as a user would. A ChildProcess collects standard
// output and error in files, so that the child can be signalled at any moment
// and its output read afterwards; startProgram puts them on pipes to be read
// as they come; runProgram runs a shell command line and collects its output.
// Also the children (zombies included) of a process, the processes found by a
// word of their command line, and the open descriptors of this one, to check
// that nothing is left behind; and a thread without the right to look into
// other users' processes, with the command that runs a program as another
// user.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace zandrel::testing {

// Starts argv[0] with the words argv, the file actions fa and the environment
// env; the child's pid, or -1 when it could not be started.
inline pid_t spawnProgram(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* fa,
                          char* const* env = environ) {
    std::vector<char*> words;
    for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
    words.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, words[0], fa, nullptr, words.data(), env) != 0) return -1;
    return pid;
}

// Waits for the program's end: its exit status (128 + the signal when a
// signal ended it), or none when it has not ended within limit.
inline std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits for the program's end; its exit status, or -1 when it did not end
// in time (it is then killed).
inline int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    if (const std::optional<int> status = waitFor(pid, limit)) return *status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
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
        std::vector<char*> e;
        for (auto& s : envv) e.push_back(s.data());
        e.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        pid_ = spawnProgram(argv, &fa, e.data());
        posix_spawn_file_actions_destroy(&fa);
        if (pid_ < 0) throw std::runtime_error("cannot start " + program);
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

// Whether the child has ended, seen without reaping it (exitCode does).
inline bool hasEnded(const ChildProcess& p) {
    siginfo_t info{};
    return ::waitid(P_PID, p.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid();
}

// The exit status of p, or -1 when it has not ended within limit (it is then
// killed).
inline int exitWithin(ChildProcess& p, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (hasEnded(p)) return p.exitCode();
        if (std::chrono::steady_clock::now() >= deadline) {
            p.signal(SIGKILL);
            p.wait();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A program started with its standard output (and error) on pipes.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// workDir: the program's working directory, empty for this one's.
inline Started startProgram(const std::vector<std::string>& argv, const std::string& workDir = "") {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
    Started s;
    s.pid = spawnProgram(argv, &fa);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    s.out = out[0];
    s.err = err[0];
    return s;
}

// Reads one line from fd (blocking, byte by byte); false at the end.
inline bool readLineFrom(int fd, std::string& line) {
    line.clear();
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

inline std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;

    friend bool operator==(const ProgramRun&, const ProgramRun&) = default;
};

// Runs a command line through the shell and collects its standard output.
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

// Calls f with the id of every process that /proc lists.
template <class F>
void forEachProcess(F f) {
    DIR* d = ::opendir("/proc");
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) f(std::stoi(name));
    }
    ::closedir(d);
}

// The environment entries that preload the shim into the programs a test
// starts, added to env. AddressSanitizer's runtime, which wants to come
// first, is told to let it.
inline std::vector<std::string> preloading(const std::string& shim, std::vector<std::string> env) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back("LD_PRELOAD=" + shim);
    env.push_back("ASAN_OPTIONS=" + (asan && *asan ? std::string(asan) + ":" : std::string()) +
                  "verify_asan_link_order=0");
    return env;
}

// The state, parent and process group of the process, as /proc/<pid>/stat
// gives them; false when it cannot be read.
inline bool processStat(pid_t pid, std::string& state, pid_t& parent, pid_t& group) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    return static_cast<bool>(rest >> state >> parent >> group);
}

// Every process whose parent is pid, as /proc lists it.
inline std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> out;
    forEachProcess([&](pid_t p) {
        std::string state;
        pid_t parent = 0, group = 0;
        if (processStat(p, state, parent, group) && parent == pid) out.push_back(p);
    });
    return out;
}

// The processes of the process group that run (zombies are none).
inline std::vector<pid_t> runningInGroup(pid_t group) {
    std::vector<pid_t> out;
    forEachProcess([&](pid_t p) {
        std::string state;
        pid_t parent = 0, itsGroup = 0;
        if (processStat(p, state, parent, itsGroup) && itsGroup == group && state != "Z" && state != "X")
            out.push_back(p);
    });
    return out;
}

// A word for "sleep" that no other process has in its command line, so that
// a test finds the sleeper it started however it was started:
// "1000.<this process's id><a count><a random number>", which sleeps 1000 s.
inline std::string sleeperWord() {
    static std::atomic<int> count{0};
    char digits[32];
    std::snprintf(digits, sizeof digits, "%07d%04d%06u", static_cast<int>(::getpid()), count++ % 10000,
                  static_cast<unsigned>(std::random_device{}() % 1000000));
    return std::string("1000.") + digits;
}

// The sleepers with this word: the processes whose command line is "sleep"
// and the word (a zombie has none). A shell forked to start one, or a
// command that looks for it, is none.
inline std::vector<pid_t> processesWithWord(const std::string& word) {
    std::vector<pid_t> out;
    forEachProcess([&](pid_t p) {
        std::ifstream cmdline("/proc/" + std::to_string(p) + "/cmdline");
        std::vector<std::string> words;
        for (std::string w; words.size() < 3 && std::getline(cmdline, w, '\0');) words.push_back(w);
        if (words.size() == 2 && words[1] == word &&
            (words[0] == "sleep" || words[0].ends_with("/sleep")))
            out.push_back(p);
    });
    return out;
}

// Kills every sleeper with the word, so that a test
// that finds one left behind leaves none; how many there were.
inline size_t killProcessesWithWord(const std::string& word) {
    const std::vector<pid_t> left = processesWithWord(word);
    for (pid_t p : left) ::kill(p, SIGKILL);
    return left.size();
}

// A shell command that starts "sleep <word>" in the background, and goes on
// once sleep itself runs (not the shell forked to start it): a child that a
// test's program leaves behind if it can. With holdsOutput the sleeper keeps
// the shell's standard output open, else it writes to /dev/null.
inline std::string startSleeper(const std::string& word, bool holdsOutput = false) {
    return "sleep " + word + (holdsOutput ? "" : " >/dev/null") +
           " 2>&1 & until read c </proc/$!/comm && [ \"$c\" = sleep ]; do sleep 0.01; done; ";
}

// Waits until a process with the word runs, or with running false until
// none does; false when that has not come about within limit.
inline bool awaitProcessWithWord(const std::string& word, std::chrono::milliseconds limit, bool running = true) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (processesWithWord(word).empty() == running) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The signals that /proc lists for the process under the field: "SigIgn"
// for those it ignores, "SigBlk" for those its main thread blocks; bit n - 1
// for signal n, every bit when it cannot be read.
inline uint64_t listedSignals(pid_t pid, const std::string& field) {
    const std::string status = fileText("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + field + ":\t");
    if (at == std::string::npos) return ~uint64_t{0};
    return std::stoull(status.substr(at + field.size() + 3), nullptr, 16);
}

inline uint64_t signalBit(int sig) { return uint64_t{1} << (sig - 1); }

inline int openDescriptorCount() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n - 1;  // the directory's own descriptor
}

// The words that run a program as another user (nobody); only a process
// run by root can start one.
inline std::vector<std::string> asOtherUser() {
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}
inline bool canRunAsOtherUser() { return ::geteuid() == 0 && ::access(asOtherUser()[0].c_str(), X_OK) == 0; }

// While it lives, the calling thread lacks the right to trace processes
// (CAP_SYS_PTRACE in its effective set), as a root process in a container
// does by default: the /proc links of another user's processes cannot be
// read then. Other threads keep their rights.
class WithoutTraceRight {
public:
    WithoutTraceRight() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
        dropped_ = ::syscall(SYS_capset, &header_, less) == 0;
    }
    ~WithoutTraceRight() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutTraceRight(const WithoutTraceRight&) = delete;
    WithoutTraceRight& operator=(const WithoutTraceRight&) = delete;
    bool dropped() const { return dropped_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

}  // namespace zandrel::testing
