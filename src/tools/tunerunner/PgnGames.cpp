#include "tools/tunerunner/PgnGames.h"

#include <sys/stat.h>

#include <cerrno>

#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

// The value of a tag line `[Name "value"]` named `name` to *value, its
// escapes undone; false for another line.
bool tagValue(std::string_view line, std::string_view name, std::string& value) {
    if (line.size() < name.size() + 5 || line[0] != '[' || line.substr(1, name.size()) != name ||
        line.substr(name.size() + 1, 2) != " \"" || !line.ends_with("\"]"))
        return false;
    const std::string_view quoted = line.substr(name.size() + 3, line.size() - name.size() - 5);
    value.clear();
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
        value += quoted[i];
    }
    return true;
}

}  // namespace

std::string withoutPairingGames(std::string_view pgn, std::string_view a, std::string_view b) {
    std::string kept;
    size_t pos = 0;
    while (pos < pgn.size()) {
        // One record: lines up to the blank line that closes its movetext.
        std::string white, black, value;
        int blanks = 0;
        bool started = false, closed = false;
        size_t end = pos;
        while (!closed) {
            const size_t nl = pgn.find('\n', end);
            if (nl == std::string_view::npos) break;
            const std::string_view line = pgn.substr(end, nl - end);
            end = nl + 1;
            if (line.empty()) {
                // Blank lines before a record's first line belong to it.
                if (started) closed = ++blanks == 2;
                continue;
            }
            started = true;
            if (blanks > 0) continue;
            if (tagValue(line, "White", value)) white = value;
            if (tagValue(line, "Black", value)) black = value;
        }
        if (!closed) break;
        const bool ofPairing = (white == a && black == b) || (white == b && black == a);
        if (!ofPairing) kept.append(pgn.substr(pos, end - pos));
        pos = end;
    }
    return kept;
}

void dropPairingGames(const std::string& path, std::string_view a, std::string_view b) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    const std::string text = readTextFile(path);
    const std::string kept = withoutPairingGames(text, a, b);
    if (kept.size() != text.size()) replaceTextFile(path, kept);
}

}  // namespace zandrel
