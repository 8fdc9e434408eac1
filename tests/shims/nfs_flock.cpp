// Preloaded into a program (LD_PRELOAD), makes flock(2) behave as on a
// filesystem that carries it out as a byte-range lock of the whole file, as
// NFS does: an exclusive lock needs a descriptor open for writing (a shared
// one, for reading), else EBADF, so a directory cannot be locked; and the
// locks are those of fcntl(2), held by the process, not inherited by its
// children and let go when it closes any descriptor of the file.
// With ZANDREL_SHIM_LOCKS=none no lock can be had at all (ENOLCK), as where
// no lock manager answers.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

extern "C" int flock(int fd, int operation) {
    const char* mode = getenv("ZANDREL_SHIM_LOCKS");
    if (mode != nullptr && strcmp(mode, "none") == 0) {
        errno = ENOLCK;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    const int access = flags & O_ACCMODE;
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    const int kind = operation & ~LOCK_NB;
    if (kind != LOCK_EX && kind != LOCK_SH && kind != LOCK_UN) {
        errno = EINVAL;
        return -1;
    }
    if ((kind == LOCK_EX && access == O_RDONLY) || (kind == LOCK_SH && access == O_WRONLY)) {
        errno = EBADF;
        return -1;
    }
    range.l_type = kind == LOCK_EX ? F_WRLCK : kind == LOCK_SH ? F_RDLCK : F_UNLCK;
    if (fcntl(fd, (operation & LOCK_NB) != 0 ? F_SETLK : F_SETLKW, &range) == 0) return 0;
    // A range held by another process: F_SETLK may say either.
    if (errno == EACCES) errno = EWOULDBLOCK;
    return -1;
}
