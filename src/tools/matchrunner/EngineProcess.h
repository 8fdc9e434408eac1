// Engines as child processes: started without a shell from an argument
// vector, spoken to line by line through two pipes, and always reaped. Each
// leads a process group of its own, and ending it ends the group: whatever
// it started there is terminated too, also when the engine itself has quit.
// An engine that moved to another group is still ended itself.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "Struct/ChildProcess.h"

namespace zandrel::match {

using Clock = ChildClock;

// The stop request shared by every game of a run: set by a signal, by a lost
// standard output or by a fatal error. Waits on engine output wake up at once
// when it is set.
class StopSwitch {
public:
    StopSwitch();
    ~StopSwitch();
    StopSwitch(const StopSwitch&) = delete;
    StopSwitch& operator=(const StopSwitch&) = delete;

    // Safe to call from a signal handler.
    void trigger();
    bool triggered() const { return flag_.load(std::memory_order_relaxed); }
    // Readable once triggered.
    int fd() const { return pipe_[0]; }

    // A descriptor whose error or hang-up counts as a stop request (the
    // runner's standard output: a reader that went away); -1 for none.
    void watch(int fd) { watched_ = fd; }
    int watched() const { return watched_; }

private:
    std::atomic<bool> flag_{false};
    int pipe_[2] = {-1, -1};
    int watched_ = -1;
};

// How to start one engine.
struct LaunchSpec {
    std::string command;            // a path, or a name looked up in PATH
    std::vector<std::string> args;  // the arguments after the program name
    std::string workDir;            // empty: the runner's own
};

class EngineProcess {
public:
    enum class Read { Line, Timeout, Closed, Stopped };

    // Starts the engine; throws std::runtime_error with the reason when it
    // cannot be started.
    explicit EngineProcess(const LaunchSpec& launch);
    // Kills the engine if it still runs, ends whatever it started, and reaps
    // it.
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    pid_t pid() const { return child_.pid(); }

    // Writes one line (a line feed is added); false when the engine's input
    // is closed or it does not take the line before the deadline.
    bool send(std::string_view line, Clock::time_point deadline);
    // The next line of the engine's output, without its line end. The output
    // counts as closed once the engine has exited or let go of it, though
    // something it started may keep the pipe open.
    Read readLine(std::string& line, Clock::time_point deadline, StopSwitch& stop);

    // Whether the engine has ended by the deadline: waits for its end until
    // then or a stop request, and looks once when the deadline has passed.
    bool endedBy(Clock::time_point deadline, const StopSwitch& stop);

    // Asks the engine to quit, then terminates it if it has not ended within
    // the grace time; returns once it is reaped.
    void shutdown(std::chrono::milliseconds grace);
    // Sends "quit" and closes the engine's input without waiting.
    void requestQuit();
    // Waits for the end until the deadline, then terminates and reaps.
    void finish(Clock::time_point deadline);

private:
    ChildProcess child_;
    std::string buffer_;
};

// Ends engines whose game is over in the background, so that the next game
// does not wait for the last one's engines to quit.
class EngineReaper {
public:
    EngineReaper();
    // Waits for every retired engine.
    ~EngineReaper();
    EngineReaper(const EngineReaper&) = delete;
    EngineReaper& operator=(const EngineReaper&) = delete;

    // The engine has been asked to quit; it is terminated if it still runs
    // at the deadline.
    void retire(std::unique_ptr<EngineProcess> engine, Clock::time_point deadline);
    // Returns once every engine retired so far is reaped.
    void drain();

private:
    void run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::pair<std::unique_ptr<EngineProcess>, Clock::time_point>> queue_;
    int32_t busy_ = 0;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace zandrel::match
