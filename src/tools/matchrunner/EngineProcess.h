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
#include <cstdint>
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
    enum class Read { Line, Timeout, Closed, Stopped, WatchedClosed };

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
    // something it started may keep the pipe open: every 20 ms by the clock,
    // whatever arrives, it is looked whether it has, and then what the pipe
    // held at that moment is still read. While it waits, the watched engine
    // (another one) is looked at the same way: once its output counts as
    // closed, WatchedClosed. What the watched engine writes meanwhile is
    // kept for its own reads, up to a bound; past it, it is left in the pipe.
    Read readLine(std::string& line, Clock::time_point deadline, StopSwitch& stop, EngineProcess* watched = nullptr);
    // Reads, without waiting, what the pipe holds now (and no more, though
    // the engine keeps writing).
    void catchUp();
    // The next line of what has been read, without reading more: a whole
    // one, or one cut at the length bound; false when there is none.
    bool heldLine(std::string& line);
    // Where in the engine's output the last line taken began, and how much
    // of it has been read so far: a line with lineStart() < received() at a
    // moment had begun to arrive by then.
    uint64_t lineStart() const { return lineStart_; }
    uint64_t received() const { return consumed_ + held(); }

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
    // The bytes read and not yet taken.
    size_t held() const { return buffer_.size() - head_; }
    // Reads once from the pipe without waiting: the bytes read, 0 when it
    // holds nothing now, -1 once the output counts as closed (and is).
    int pull();
    // Looks whether the engine has exited or let go of its output, when the
    // time for a look has come.
    void checkEnd(Clock::time_point now);
    // When the next look is due; the end of time once none is needed.
    Clock::time_point nextEndCheck() const;

    ChildProcess child_;
    // What has been read: lines are taken from head_ on, and no newline is
    // before scanned_; consumed_ counts the bytes taken since the start.
    std::string buffer_;
    size_t head_ = 0, scanned_ = 0;
    uint64_t consumed_ = 0, lineStart_ = 0;
    Clock::time_point endCheckAt_{};
    // Once the engine is seen gone, what the pipe held then is still read.
    bool gone_ = false;
    size_t leftAfterEnd_ = 0;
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
