#include "tools/matchrunner/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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
constexpr std::chrono::milliseconds endCheck{20};

// How much of a watched engine's output is kept until it is read.
constexpr size_t maxWatchedOutput = 4 * maxLineLength;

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

bool EngineProcess::heldLine(std::string& line) {
    // From where the last look ended: a line that arrives in many pieces is
    // searched once.
    const size_t nl = buffer_.find('\n', std::max(head_, scanned_));
    if (nl == std::string::npos) {
        scanned_ = buffer_.size();
        if (held() < maxLineLength) return false;
    }
    const size_t len = std::min(nl, buffer_.size()) - head_;
    line.assign(buffer_, head_, len);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t taken = nl == std::string::npos ? len : len + 1;
    lineStart_ = consumed_;
    consumed_ += taken;
    head_ += taken;
    // The taken head goes once it is as long as what is left: each byte is
    // moved a bounded number of times, not once per line taken before it.
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = scanned_ = 0;
    } else if (head_ >= buffer_.size() - head_) {
        buffer_.erase(0, head_);
        scanned_ = scanned_ > head_ ? scanned_ - head_ : 0;
        head_ = 0;
    }
    return true;
}

int EngineProcess::pull() {
    const int fromEngine = child_.output();
    if (fromEngine < 0) return -1;
    char chunk[65536];
    size_t want = sizeof chunk;
    if (gone_) want = std::min(want, leftAfterEnd_);
    const ssize_t n = want == 0 ? 0 : ::read(fromEngine, chunk, want);
    if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
        if (gone_) leftAfterEnd_ -= static_cast<size_t>(n);
        return static_cast<int>(n);
    }
    if (n == 0 || gone_ || (errno != EAGAIN && errno != EINTR)) {
        child_.closeOutput();
        return -1;
    }
    return 0;
}

void EngineProcess::checkEnd(Clock::time_point now) {
    if (gone_ || child_.output() < 0 || now < endCheckAt_) return;
    endCheckAt_ = now + endCheck;
    if (!child_.ended() && child_.holdsOutput()) return;
    gone_ = true;
    int held = 0;
    if (::ioctl(child_.output(), FIONREAD, &held) == 0 && held > 0) leftAfterEnd_ = static_cast<size_t>(held);
}

void EngineProcess::catchUp() {
    int held = 0;
    if (child_.output() < 0 || ::ioctl(child_.output(), FIONREAD, &held) != 0) return;
    for (size_t left = static_cast<size_t>(std::max(held, 0)); left > 0;) {
        const int got = pull();
        if (got <= 0) return;
        left -= std::min(left, static_cast<size_t>(got));
    }
}

Clock::time_point EngineProcess::nextEndCheck() const {
    return gone_ || child_.output() < 0 ? Clock::time_point::max() : endCheckAt_;
}

EngineProcess::Read EngineProcess::readLine(std::string& line, Clock::time_point deadline, StopSwitch& stop,
                                            EngineProcess* watched) {
    for (;;) {
        if (heldLine(line)) return Read::Line;
        if (stop.triggered()) return Read::Stopped;
        // By the clock, also while output keeps arriving: a writer that the
        // engine started does not hide the engine's end.
        const auto now = Clock::now();
        checkEnd(now);
        const int got = pull();
        if (got < 0) return Read::Closed;
        int watchedGot = 0;
        if (watched) {
            watched->checkEnd(now);
            // Past the bound, once it is gone, what it left is not waited for.
            if (watched->held() < maxWatchedOutput) {
                watchedGot = watched->pull();
            } else if (watched->gone_) {
                watched->child_.closeOutput();
            }
            if (watched->child_.output() < 0) return Read::WatchedClosed;
        }
        if (got > 0 || watchedGot > 0) continue;

        const int left = msUntil(deadline);
        if (left == 0) return Read::Timeout;
        auto wake = nextEndCheck();
        if (watched) wake = std::min(wake, watched->nextEndCheck());
        pollfd p[4] = {{child_.output(), POLLIN, 0}, {stop.fd(), POLLIN, 0}, {stop.watched(), 0, 0}, {-1, POLLIN, 0}};
        if (watched && watched->held() < maxWatchedOutput) p[3].fd = watched->child_.output();
        const int ready = ::poll(p, 4, std::min(left, msUntil(std::min(wake, deadline))));
        if (ready < 0 && errno != EINTR) return Read::Closed;
        if (p[2].revents & (POLLERR | POLLHUP)) stop.trigger();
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
