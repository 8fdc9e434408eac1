#include "tools/tunerunner/PgnGames.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "Struct/Struct.h"
#include "Struct/Text.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

// The text ends inside a record (or a comment) before it is closed.
struct TextEnds {};

// The text is not PGN records from `at` on.
struct NotPgn {
    size_t at;
    std::string why;
};

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool continuesSymbol(char c) { return isLetterOrDigit(c) || (c != '\0' && std::strchr("_+#=:-", c) != nullptr); }

constexpr std::string_view drawResult = "1/2-1/2";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The players of one record.
struct GameTags {
    std::string white, black;
};

class PgnReader {
public:
    // Reads the text from begin on, which counts as a line's start.
    PgnReader(std::string_view text, size_t begin) : t_(text), begin_(begin), p_(begin) {}

    size_t pos() const { return p_; }
    bool atEnd() const { return p_ >= t_.size(); }
    char peek() const { return t_[p_]; }

    // Passes over white space, comments and escape lines.
    void skipToToken() {
        while (!atEnd()) {
            const char c = peek();
            if (isAsciiWhiteSpace(c)) {
                ++p_;
            } else if (c == ';' || (c == '%' && (p_ == begin_ || t_[p_ - 1] == '\n'))) {
                p_ = std::min(t_.find('\n', p_), t_.size());
            } else if (c == '{') {
                const size_t close = t_.find('}', p_);
                if (close == std::string_view::npos) throw TextEnds{};
                p_ = close + 1;
            } else {
                return;
            }
        }
    }

    // One record from its first "[" through its result and the blank lines
    // after it.
    GameTags game() {
        GameTags tags;
        const size_t start = p_;
        while (!atEnd() && peek() == '[') {
            tagPair(tags);
            skipToToken();
        }
        int depth = 0;
        for (;;) {
            skipToToken();
            if (atEnd()) throw TextEnds{};
            const size_t at = p_;
            const char c = peek();
            bool result = false;
            if (c == '[') {
                throw NotPgn{at, "a tag before the result of the game on line " + std::to_string(lineAt(start))};
            } else if (c == '(') {
                ++depth, ++p_;
            } else if (c == ')') {
                if (depth == 0) throw NotPgn{at, "\")\" closes no variation"};
                --depth, ++p_;
            } else if (c == '.') {
                ++p_;
            } else if (c == '!' || c == '?') {
                while (!atEnd() && (peek() == '!' || peek() == '?')) ++p_;
            } else if (c == '$') {
                ++p_;
                if (atEnd()) throw TextEnds{};
                if (peek() < '0' || peek() > '9') throw NotPgn{at, "\"$\" without its number"};
                while (!atEnd() && peek() >= '0' && peek() <= '9') ++p_;
            } else if (c == '*') {
                ++p_;
                result = true;
            } else if (isLetterOrDigit(c)) {
                result = symbol();
            } else {
                throw NotPgn{at, "the character " + shown(c) + " has no place in a game"};
            }
            if (result) {
                if (depth > 0) throw NotPgn{at, "a result inside a variation"};
                passLineEnd();
                return tags;
            }
        }
    }

    size_t lineAt(size_t at) const {
        return 1 + static_cast<size_t>(std::count(t_.begin(), t_.begin() + static_cast<ptrdiff_t>(at), '\n'));
    }

private:
    static std::string shown(char c) {
        if (c > ' ' && c < 127) return std::string("'") + c + "'";
        return "of code " + std::to_string(static_cast<unsigned char>(c));
    }

    // `[Name "value"]`; the value of White and Black is kept, its escapes
    // undone.
    void tagPair(GameTags& tags) {
        const size_t at = p_++;
        skipToToken();
        const size_t nameStart = p_;
        while (!atEnd() && continuesSymbol(peek())) ++p_;
        if (p_ == nameStart && !atEnd()) throw NotPgn{at, "a tag without a name"};
        const std::string_view name = t_.substr(nameStart, p_ - nameStart);
        skipToToken();
        if (atEnd()) throw TextEnds{};
        if (peek() != '"') throw NotPgn{at, "a tag without a quoted value"};
        std::string value;
        for (++p_;; ++p_) {
            if (atEnd()) throw TextEnds{};
            const char c = peek();
            if (c == '"') break;
            if (c == '\n') throw NotPgn{at, "a tag value that runs past its line"};
            if (c == '\\') {
                if (++p_ == t_.size()) throw TextEnds{};
            }
            value += peek();
        }
        ++p_;
        skipToToken();
        if (atEnd()) throw TextEnds{};
        if (peek() != ']') throw NotPgn{at, "a tag not closed by \"]\""};
        ++p_;
        if (name == "White") tags.white = std::move(value);
        if (name == "Black") tags.black = std::move(value);
    }

    // A move, a move number or a result; true for a result.
    bool symbol() {
        const std::string_view rest = t_.substr(p_);
        if (rest.starts_with(drawResult) &&
            (rest.size() == drawResult.size() || !continuesSymbol(rest[drawResult.size()]))) {
            p_ += drawResult.size();
            return true;
        }
        // A draw cut short by the end of the text.
        if (rest.size() < drawResult.size() && drawResult.starts_with(rest)) throw TextEnds{};
        const size_t start = p_;
        while (!atEnd() && continuesSymbol(peek())) ++p_;
        const std::string_view word = t_.substr(start, p_ - start);
        return word == "1-0" || word == "0-1";
    }

    // After a result: the rest of its line when only blanks follow, and the
    // blank lines after it.
    void passLineEnd() {
        size_t q = p_;
        while (q < t_.size() && (t_[q] == ' ' || t_[q] == '\t')) ++q;
        if (q < t_.size() && t_[q] == '\r' && q + 1 < t_.size() && t_[q + 1] == '\n') ++q;
        if (q < t_.size() && t_[q] != '\n') return;
        p_ = std::min(q + 1, t_.size());
        for (;;) {
            q = p_;
            while (q < t_.size() && (t_[q] == ' ' || t_[q] == '\t' || t_[q] == '\r')) ++q;
            if (q == t_.size()) {
                p_ = q;
                return;
            }
            if (t_[q] != '\n') return;
            p_ = q + 1;
        }
    }

    std::string_view t_;
    size_t begin_;
    size_t p_;
};

// The file a path names, through any symbolic links: the path itself when it
// is none.
std::string fileBehindLinks(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::unique_ptr<char, void (*)(void*)> target(::realpath(path.c_str(), nullptr), ::free);
    if (!target) fatal("cannot follow the link \"" + path + "\": " + systemReason(errno));
    return target.get();
}

}  // namespace

PgnWithoutPairing withoutPairingGames(std::string_view whole, std::string_view a, std::string_view b) {
    // The NUL bytes a crash can leave where an append had made the file
    // longer are no text: an unfinished end, dropped with what they cut.
    const std::string_view pgn = whole.substr(0, whole.find_last_not_of('\0') + 1);
    // A byte-order mark is passed over; it stays in the kept text.
    PgnReader reader(pgn, pgn.starts_with(byteOrderMark) ? byteOrderMark.size() : 0);
    std::string kept;
    size_t copied = 0;  // the text before this is in kept or dropped
    try {
        for (;;) {
            try {
                reader.skipToToken();
            } catch (const TextEnds&) {
                throw NotPgn{reader.pos(), "a comment that is never closed"};
            }
            if (reader.atEnd()) break;
            if (reader.peek() != '[') throw NotPgn{reader.pos(), "a game that does not begin with its tags"};
            const size_t start = reader.pos();
            GameTags tags;
            try {
                tags = reader.game();
            } catch (const TextEnds&) {
                // Cut short: dropped with the rest of the text.
                kept.append(pgn.substr(copied, start - copied));
                return {std::move(kept), {}};
            }
            if ((tags.white == a && tags.black == b) || (tags.white == b && tags.black == a)) {
                kept.append(pgn.substr(copied, start - copied));
                copied = reader.pos();
            }
        }
    } catch (const NotPgn& e) {
        return {std::nullopt, "line " + std::to_string(reader.lineAt(e.at)) + ": " + e.why};
    }
    kept.append(pgn.substr(copied));
    return {std::move(kept), {}};
}

void dropPairingGames(const std::string& path, std::string_view a, std::string_view b, PgnWarnings& told,
                      std::ostream& err) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    const std::string text = readTextFile(path);
    const PgnWithoutPairing r = withoutPairingGames(text, a, b);
    if (!r.kept) {
        // Every later match that adds to the file comes here, and finds the
        // same problem: it is told once.
        if (!told.firstTime(path, r.problem)) return;
        err << "tunerunner: warning: \"" << path << "\" cannot be read as PGN games (" << r.problem
            << "); it is left as it stands, with any games of " << a << " against " << b
            << " in it (not said again at later matches)" << std::endl;
        return;
    }
    // A link stays: the file it names is rewritten, in its own directory.
    if (r.kept->size() != text.size()) replaceTextFile(fileBehindLinks(path), *r.kept);
}

}  // namespace zandrel
