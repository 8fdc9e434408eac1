#include "tools/matchrunner/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zandrel::match {

namespace {

// Lines longer than this are cut: an engine cannot make the runner hold
// unbounded output.
constexpr size_t maxLineLength = 1 << 20;

// How often a wait for output looks whether the engine has exited or let go
// of its output, which something it started may keep open.
constexpr int endCheckMs = 20;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string errnoText(int err) { return std::strerror(err); }

}  // namespace

StopSwitch::StopSwitch() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe: " + errnoText(errno));
}

StopSwitch::~StopSwitch() {
    closeFd(pipe_[0]);
    closeFd(pipe_[1]);
}

void StopSwitch::trigger() {
    flag_.store(true, std::memory_order_relaxed);
    // One byte is enough: it is never read, so the pipe stays readable.
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &b, 1);
}

namespace {

// The child of a launch: its own process group, its input and output on
// pipes, started in the working directory when one is given.
ChildLaunch childLaunch(const LaunchSpec& launch) {
    ChildLaunch call;
    // A relative path names a file below the runner's directory, not below
    // the engine's working directory.
    call.program = launch.command;
    if (call.program.find('/') != std::string::npos && call.program[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) call.program = std::string(cwd) + "/" + call.program;
    }
    call.searchPath = launch.command.find('/') == std::string::npos;
    call.argv.push_back(launch.command);
    call.argv.insert(call.argv.end(), launch.args.begin(), launch.args.end());
    call.workDir = launch.workDir;
    call.withInput = true;
    call.ownGroup = true;
    return call;
}

// The child, or std::runtime_error with the reason it could not start.
ChildProcess startChild(const LaunchSpec& launch) {
    // Said here: a directory the child cannot enter would be reported as a
    // missing program.
    if (!launch.workDir.empty()) {
        struct stat st {};
        if (::stat(launch.workDir.c_str(), &st) != 0) {
            throw std::runtime_error("working directory " + launch.workDir + ": " + errnoText(errno));
        }
        if (!S_ISDIR(st.st_mode)) throw std::runtime_error("working directory " + launch.workDir + ": not a directory");
    }
    try {
        return ChildProcess(childLaunch(launch));
    } catch (const ChildStartError& e) {
        throw std::runtime_error((e.atPipe ? std::string("pipe") : launch.command) + ": " + e.what());
    }
}

}  // namespace

EngineProcess::EngineProcess(const LaunchSpec& launch) : child_(startChild(launch)) {
    for (int fd : {child_.input(), child_.output()}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() { finish(Clock::now()); }

namespace {

// Holds SIGPIPE back from this thread while it writes to an engine, so that
// an engine that went away shows as a failed write whatever the process does
// with the signal; a SIGPIPE the write raised is taken before the mask goes.
class NoPipeSignal {
public:
    NoPipeSignal() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
    }
    ~NoPipeSignal() {
        if (!wasPending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoPipeSignal(const NoPipeSignal&) = delete;
    NoPipeSignal& operator=(const NoPipeSignal&) = delete;

private:
    sigset_t pipeOnly_, old_;
    bool wasPending_ = false;
};

}  // namespace

bool EngineProcess::send(std::string_view line, Clock::time_point deadline) {
    const int toEngine = child_.input();
    if (toEngine < 0) return false;
    std::string text(line);
    text += '\n';
    const NoPipeSignal noSignal;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(toEngine, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{toEngine, POLLOUT, 0};
        const int left = msUntil(deadline);
        if (left == 0) return false;
        if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
    }
    return true;
}

EngineProcess::Read EngineProcess::readLine(std::string& line, Clock::time_point deadline, StopSwitch& stop) {
    // Once the engine has exited or let go of its output, what is left in
    // the pipe is read, and then the output counts as closed.
    bool gone = false;
    for (;;) {
        const size_t nl = buffer_.find('\n');
        if (nl != std::string::npos || buffer_.size() >= maxLineLength) {
            const size_t len = std::min(nl, buffer_.size());
            line.assign(buffer_, 0, len);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer_.erase(0, nl == std::string::npos ? len : len + 1);
            return Read::Line;
        }
        if (stop.triggered()) return Read::Stopped;
        const int fromEngine = child_.output();
        if (fromEngine < 0) return Read::Closed;

        char chunk[65536];
        const ssize_t n = ::read(fromEngine, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0 || gone || (errno != EAGAIN && errno != EINTR)) {
            child_.closeOutput();
            return Read::Closed;
        }
        const int left = msUntil(deadline);
        if (left == 0) return Read::Timeout;
        pollfd p[3] = {{fromEngine, POLLIN, 0}, {stop.fd(), POLLIN, 0}, {stop.watched(), 0, 0}};
        const int count = stop.watched() >= 0 ? 3 : 2;
        const int ready = ::poll(p, count, std::min(left, endCheckMs));
        if (ready < 0 && errno != EINTR) return Read::Closed;
        if (count == 3 && (p[2].revents & (POLLERR | POLLHUP))) stop.trigger();
        if (ready == 0) gone = child_.ended() || !child_.holdsOutput();
    }
}

bool EngineProcess::endedBy(Clock::time_point deadline, const StopSwitch& stop) {
    // In short steps, so that a stop request does not wait for the deadline.
    while (!child_.waitUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)))) {
        if (stop.triggered() || Clock::now() >= deadline) return false;
    }
    return true;
}

void EngineProcess::requestQuit() {
    if (child_.input() >= 0 && !child_.ended()) send("quit", Clock::now() + std::chrono::milliseconds(100));
    child_.closeInput();
}

void EngineProcess::finish(Clock::time_point deadline) {
    child_.closeInput();
    child_.waitUntil(deadline);
    // Also when the engine quit: what it started in its group is ended.
    child_.terminate(std::chrono::milliseconds(500));
    child_.closeOutput();
}

void EngineProcess::shutdown(std::chrono::milliseconds grace) {
    requestQuit();
    finish(Clock::now() + grace);
}

EngineReaper::EngineReaper() : thread_([this] { run(); }) {}

EngineReaper::~EngineReaper() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EngineReaper::retire(std::unique_ptr<EngineProcess> engine, Clock::time_point deadline) {
    {
        std::lock_guard guard(lock_);
        queue_.emplace_back(std::move(engine), deadline);
    }
    changed_.notify_all();
}

void EngineReaper::drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.empty() && busy_ == 0; });
}

void EngineReaper::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto [engine, deadline] = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        guard.unlock();
        engine->finish(deadline);
        engine.reset();
        guard.lock();
        --busy_;
        changed_.notify_all();
    }
}

}  // namespace zandrel::match
