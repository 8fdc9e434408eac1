// Preloaded into a program (LD_PRELOAD), kills it with SIGKILL at its N-th
// call of the file functions below, before that call is carried out, N
// given by ZANDREL_KILL_AT_CALL: a kill at a chosen point of the program's
// work on its files, the same on a busy machine as on an idle one. Without
// the variable every call goes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};

// Counts the call and kills the process at the chosen one.
void count() {
    static const long at = [] {
        const char* v = getenv("ZANDREL_KILL_AT_CALL");
        return v != nullptr ? atol(v) : 0L;
    }();
    if (at > 0 && ++calls == at) kill(getpid(), SIGKILL);
}

// The function the name stands for after this library.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The mode argument of an open call that creates a file.
mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

// A function of the C library that counts its call first.
#define COUNTED(result, name, params, args)                    \
    extern "C" result name params {                            \
        count();                                               \
        static const auto f = next<result(*) params>(#name);   \
        return f args;                                         \
    }

// An open function: its mode argument is there only when it creates a file.
#define COUNTED_OPEN(name, params, args)                                \
    extern "C" int name(params, int flags, ...) {                       \
        va_list rest;                                                   \
        va_start(rest, flags);                                          \
        const mode_t mode = modeOf(flags, rest);                        \
        va_end(rest);                                                   \
        count();                                                        \
        static const auto f = next<int (*)(params, int, ...)>(#name);   \
        return f(args, flags, mode);                                    \
    }

#define COMMA ,

COUNTED(int, mkdir, (const char* path, mode_t mode), (path, mode))
COUNTED(int, rmdir, (const char* path), (path))
COUNTED(int, unlink, (const char* path), (path))
COUNTED(int, rename, (const char* from, const char* to), (from, to))
COUNTED(int, renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned flags),
        (fromDir, from, toDir, to, flags))
COUNTED(ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
COUNTED(int, fsync, (int fd), (fd))
COUNTED(int, flock, (int fd, int operation), (fd, operation))
COUNTED(int, chdir, (const char* path), (path))
COUNTED_OPEN(open, const char* path, path)
COUNTED_OPEN(open64, const char* path, path)
COUNTED_OPEN(openat, int dir COMMA const char* path, dir COMMA path)
