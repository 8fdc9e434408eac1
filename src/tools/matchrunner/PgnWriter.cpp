/*
 * Turns a finished game into PGN text and appends text to a file. pgnText writes the tags, then
 * walks the stored boards to number and name each move, and ends with the reason and the result.
 * Tag values and the reason pass through oneLine, so a line break inside them cannot split the
 * output.
 */
#include "tools/matchrunner/PgnWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zandrel::match {

namespace {

// A quote or backslash in the value gets a backslash before it, since a bare quote would end the
// value early.
std::string tag(const std::string& name, const std::string& value) {
    std::string v;
    for (char c : oneLine(value)) {
        if (c == '"' || c == '\\') v += '\\';
        v += c;
    }
    return "[" + name + " \"" + v + "\"]\n";
}

}  // namespace

std::string oneLine(const std::string& text) {
    std::string s = text;
    for (char& c : s) {
        // Without the cast, bytes of UTF-8 letters could be negative, count as below 0x20 and turn
        // into blanks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return s;
}

std::string pgnDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &local);
    return buf;
}

std::string pgnText(const PgnHeader& h, const GameResult& r) {
    const std::string result = resultText(r.outcome);
    std::string out;
    out += tag("Event", h.event);
    out += tag("Site", h.site);
    out += tag("Date", h.date);
    out += tag("Round", h.round);
    out += tag("White", h.white);
    out += tag("Black", h.black);
    out += tag("Result", result);
    const RefBoard& start = r.game.startingBoard();
    // The test compares texts, so fenOf must write the normal start exactly as startFen spells it.
    if (fenOf(start) != startFen) {
        out += tag("SetUp", "1");
        out += tag("FEN", fenOf(start));
    }
    out += tag("PlyCount", std::to_string(r.game.moves().size()));
    if (!h.timeControl.empty()) out += tag("TimeControl", h.timeControl);
    out += '\n';

    std::string line;
    auto word = [&](const std::string& w) {
        // The 1 is the blank before the word: a line of 75 takes a word of 3 (79 in all) but not
        // one of 4.
        if (!line.empty() && line.size() + 1 + w.size() > 79) {
            out += line + '\n';
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += w;
    };
    const auto& moves = r.game.moves();
    for (size_t i = 0; i < moves.size(); ++i) {
        // A move number stays on the line of its move.
        const RefBoard& b = r.game.boardBefore(i);
        std::string number;
        if (b.side == White) {
            number = std::to_string(b.fullMove) + ". ";
        } else if (i == 0) {
            // A game that starts with Black to move opens like "1... e5"; later black moves carry
            // no number.
            number = std::to_string(b.fullMove) + "... ";
        }
        word(number + sanText(b, moves[i]));
    }
    if (!r.reason.empty()) {
        // A comment ends at the first closing brace.
        std::string reason = oneLine(r.reason);
        for (char& c : reason) {
            if (c == '}') c = ')';
        }
        word("{" + reason + "}");
    }
    word(result);
    out += line + "\n\n";
    return out;
}

bool appendToFile(const std::string& path, const std::string& text, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done. A failure can leave the
    // first part in the file.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zandrel::match
