/*
 * Lists a folder's engine logs, finds what appeared between two listings, and removes files by
 * path. The comparison is a single walk that depends on the sort by name done when listing. It
 * yields bare names, while removal unlinks its strings as given, so the folder has to be joined on
 * in between.
 */
#include "tools/tunerunner/EngineLogs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

#include "engine/Replies.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

bool isEngineLogName(std::string_view name) {
    constexpr std::string_view suffix = ".log";
    // Demanding more than prefix plus suffix ensures at least one character between them; all_of
    // would accept an empty middle.
    if (name.size() <= logNamePrefix.size() + suffix.size() || !name.starts_with(logNamePrefix) ||
        !name.ends_with(suffix))
        return false;
    const std::string_view seconds = name.substr(logNamePrefix.size(), name.size() - logNamePrefix.size() - suffix.size());
    return std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::vector<EngineLog>> engineLogs(const std::string& dir, std::string& failure) {
    std::vector<EngineLog> logs;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        failure = systemReason(errno);
        return std::nullopt;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        if (!isEngineLogName(e->d_name)) continue;
        struct stat st {};
        // An entry that vanished since it was read fails here and is skipped without failing the
        // listing.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            logs.push_back({e->d_name, st.st_dev, st.st_ino});
    }
    // Saved at once, because closedir may change errno.
    const int readError = errno;
    ::closedir(d);
    if (readError != 0) {
        failure = systemReason(readError);
        return std::nullopt;
    }
    std::sort(logs.begin(), logs.end(), [](const EngineLog& a, const EngineLog& b) { return a.name < b.name; });
    return logs;
}

std::vector<std::string> logsNewSince(const std::vector<EngineLog>& before, const std::vector<EngineLog>& after) {
    // Both are sorted by name, and a folder holds a name once: one walk.
    std::vector<std::string> added;
    auto old = before.begin();
    for (const EngineLog& log : after) {
        while (old != before.end() && old->name < log.name) ++old;
        if (old == before.end() || !(*old == log)) added.push_back(log.name);
    }
    return added;
}

void removeLogs(const std::vector<std::string>& paths, std::ostream& err) {
    for (const std::string& path : paths)
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            err << "tunerunner: cannot remove the engine log \"" << path << "\": " << systemReason(errno) << std::endl;
}

}  // namespace zandrel
