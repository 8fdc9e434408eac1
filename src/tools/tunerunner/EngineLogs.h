// The logs that the engines of a match write in "Current": told from every
// other file there, so that those of a booked match can be removed and those
// of a failed one named.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Whether the name is one an engine gives its log: "zandrel-0.63", the
// seconds (digits) and ".log".
bool isEngineLogName(std::string_view name);

// An engine log in the folder: its name and the file it is.
struct EngineLog {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const EngineLog&, const EngineLog&) = default;
};

// The engine logs in the folder: the regular files (not links) with an
// engine log's name, sorted by name. Nothing when the folder cannot be
// listed whole, and why in `failure`: a list that misses logs would make
// them look new to logsNewSince.
std::optional<std::vector<EngineLog>> engineLogs(const std::string& dir, std::string& failure);

// The logs of `after` that are no file of `before` (both sorted by name, as
// engineLogs gives them): new since then, under a new name or as a new file
// under an old one. Logs are named after their engine's start second, so a
// log of before that grew since then may hold an earlier engine's lines too,
// and is none of them.
std::vector<std::string> logsNewSince(const std::vector<EngineLog>& before, const std::vector<EngineLog>& after);

// Removes the files, each a path; one that cannot be removed (gone already
// excepted) is said on err, and the rest go all the same.
void removeLogs(const std::vector<std::string>& paths, std::ostream& err);

}  // namespace zandrel
