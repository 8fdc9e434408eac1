// Preloaded into a program (LD_PRELOAD), makes opendir(3) of one folder fail
// with EACCES, as a folder the program may not read, at chosen calls:
// ZANDREL_FAIL_OPENDIR names the folder as the program passes it, and
// ZANDREL_FAIL_OPENDIR_AT the one call (1 for the first) of opendir on that
// name that fails; the others go through. Unlike a folder's mode, it holds
// for root too. Without the variables every call goes through.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};

}  // namespace

extern "C" DIR* opendir(const char* name) {
    static const auto next = reinterpret_cast<DIR* (*)(const char*)>(dlsym(RTLD_NEXT, "opendir"));
    const char* folder = getenv("ZANDREL_FAIL_OPENDIR");
    const char* at = getenv("ZANDREL_FAIL_OPENDIR_AT");
    if (folder != nullptr && at != nullptr && name != nullptr && strcmp(name, folder) == 0 &&
        ++calls == atol(at)) {
        errno = EACCES;
        return nullptr;
    }
    return next(name);
}
