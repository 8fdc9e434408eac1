#include "tools/tunerunner/TunerFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <thread>

#include "Struct/Struct.h"

namespace zandrel {

namespace {

[[noreturn]] void fileFailure(const std::string& what, const std::string& path, int errnum) {
    fatal("cannot " + what + " \"" + path + "\": " + systemReason(errnum));
}

// Writes all of the text to fd, closing it on failure.
void writeAll(int fd, std::string_view text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            fileFailure("write", path, e);
        }
        done += static_cast<size_t>(n);
    }
}

int openForWriting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fileFailure("create", path, errno);
    return fd;
}

}  // namespace

std::string systemReason(int errnum) { return std::strerror(errnum); }

void writeTextFile(const std::string& path, std::string_view text) {
    const int fd = openForWriting(path);
    writeAll(fd, text, path);
    if (::close(fd) != 0) fileFailure("write", path, errno);
}

std::string besideName(const std::string& path) { return path + ".new"; }

void replaceTextFile(const std::string& path, std::string_view text) {
    const std::string temp = besideName(path);
    const int fd = openForWriting(temp);
    writeAll(fd, text, temp);
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        fileFailure("flush", temp, e);
    }
    if (::close(fd) != 0) fileFailure("write", temp, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) fileFailure("replace", path, errno);
    // The rename itself reaches the disk with the folder's entries.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fileFailure("flush the folder of", path, errno);
    // A filesystem that cannot flush a folder says EINVAL: nothing to wait for.
    if (::fsync(dir) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(dir);
        fileFailure("flush the folder of", path, e);
    }
    ::close(dir);
}

std::string readTextFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fileFailure("read", path, errno);
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            fileFailure("read", path, e);
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

namespace {

// Takes the exclusive lock on fd without waiting: 0, or the error it failed
// with (EWOULDBLOCK for a lock that another process holds).
int takeLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

EvolveDirLock::EvolveDirLock(const std::string& path, const std::string& name)
    : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) fileFailure("lock the evolve directory", name, errno);
    int e = takeLock(fd_);
    if (e != 0 && e != EWOULDBLOCK) {
        // Where the lock is carried out as a byte-range lock (NFS), an
        // exclusive one needs a descriptor open for writing, which a
        // directory cannot have: the lock file in it takes its place. The
        // descriptor stays open while the lock is held: there the system
        // lets the lock go at the close of any descriptor of the file.
        ::close(fd_);
        const std::string file = joinPath(path, evolveLockFileName);
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) fileFailure("lock the evolve directory", name, errno);
        e = takeLock(fd_);
    }
    if (e == 0) return;
    ::close(fd_);
    fd_ = -1;
    if (e == EWOULDBLOCK) fatal("another tuner runs on the evolve directory \"" + name + "\"");
    warning_ = "the evolve directory \"" + name + "\" cannot be locked (" + systemReason(e) +
               "); a second tuner started on it would not be refused";
}

EvolveDirLock::~EvolveDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

MatchesLock::MatchesLock(const std::string& name, std::chrono::milliseconds patience, std::ostream& err)
    : fd_(::open(currentDirName, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // A missing folder stops the run where it is first used.
    if (fd_ < 0) return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool told = false;
    for (;;) {
        const int e = takeLock(fd_);
        if (e == 0) return;
        if (e != EWOULDBLOCK) break;
        const auto waited = Clock::now() - start;
        if (waited >= patience) {
            ::close(fd_);
            fatal("a match runner or engine that an earlier tuner started on the evolve directory \"" + name +
                  "\" still runs (it holds " + currentDirName + " open); end it and resume");
        }
        if (!told && waited >= std::chrono::seconds(1)) {
            err << "tunerunner: waiting for the match runner and engines that an earlier tuner started on \"" << name
                << "\" to end" << std::endl;
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd_);
    fd_ = -1;
}

MatchesLock::~MatchesLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (!b.empty() && b.front() == '/') return b;
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

}  // namespace zandrel
