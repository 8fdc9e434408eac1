// The tuner's file operations. Every descriptor is opened close-on-exec, so
// that none leaks into the match runners and engines the tuner starts; every
// failure stops with a FatalError that names the file and the reason.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zandrel {

// The evolve directory's entries, relative to it: the run's state, the stop
// switch, and its folders (in the order a new run makes them): the parameter
// files of retired candidates, the ranking and game files, and the parameter
// files of the current population.
inline constexpr const char* statusFileName = "status.txt";
inline constexpr const char* runningFileName = "running";
inline constexpr const char* playersDirName = "Players";
inline constexpr const char* gamesDirName = "Games";
inline constexpr const char* currentDirName = "Current";
inline constexpr const char* evolveDirNames[] = {playersDirName, gamesDirName, currentDirName};

// Creates or truncates the file and writes the text.
void writeTextFile(const std::string& path, std::string_view text);

// The temporary name beside path under which what takes its place is made
// before it is renamed there: "<path>.new".
std::string besideName(const std::string& path);

// Replaces the file's content at once: the text goes to a temporary file
// beside it (besideName), which is flushed to disk and renamed over the
// file, and the rename is flushed with the file's folder, so a kill, a crash
// or a full disk leaves either the old text or the new one.
void replaceTextFile(const std::string& path, std::string_view text);

// The whole content of the file, as bytes.
std::string readTextFile(const std::string& path);

// Joins two paths: the second when it is absolute or the first is empty,
// else with one "/" between them.
std::string joinPath(const std::string& a, const std::string& b);

// The reason of the last failed system call, as text.
std::string systemReason(int errnum);

// The file an evolve directory's lock is taken on where the directory itself
// cannot be locked.
inline constexpr const char* evolveLockFileName = "lock";

// The lock that lets one tuner at a time run on an evolve directory, held
// while the object lives: a lock on the directory itself (nothing is added
// to it), or, where the filesystem cannot lock a directory (NFS, which
// carries the lock out as a byte-range lock), on the file "lock" in it,
// opened for writing (made when missing and left there). The system lets it
// go when the process ends, however it ends, and its descriptor is
// close-on-exec, so no program the tuner starts can hold it on. Stops with a
// FatalError that names the directory when another process holds it, or
// when the lock file cannot be opened; where neither lock can be had (no
// lock manager), the object holds none and says so in warning().
class EvolveDirLock {
public:
    // The directory at path, called name in messages; a lock held by another
    // process is refused at once.
    EvolveDirLock(const std::string& path, const std::string& name);
    ~EvolveDirLock();
    EvolveDirLock(const EvolveDirLock&) = delete;
    EvolveDirLock& operator=(const EvolveDirLock&) = delete;

    // Empty while the lock is held; else what a second tuner could do.
    const std::string& warning() const { return warning_; }

private:
    int fd_;
    std::string warning_;
};

// The lock on the evolve directory's folder "Current" that marks it in use by
// matches: the tuner takes it before its first match and hands it on to
// every match runner it starts, and so to their engines, so that it stays
// held while any of them runs, also after the tuner itself has gone. A later
// tuner on the directory waits up to `patience` for what an earlier one left
// to end before it plays (saying so on err after a second), and stops with a
// FatalError naming the directory (called name) when that has not ended.
// Where "Current" is missing or cannot be locked so that children share the
// lock (NFS, where a lock is its process's own), none is held.
class MatchesLock {
public:
    MatchesLock(const std::string& name, std::chrono::milliseconds patience, std::ostream& err);
    ~MatchesLock();
    MatchesLock(const MatchesLock&) = delete;
    MatchesLock& operator=(const MatchesLock&) = delete;

    // The descriptor of the lock, -1 without one: the one a match runner is
    // given.
    int descriptor() const { return fd_; }

private:
    int fd_;
};

}  // namespace zandrel
