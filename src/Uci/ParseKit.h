// A small parsing toolkit for one line of text: parse errors with their
// positions and messages, the parse state, replies that say whether input
// was consumed, and the primitive steps (one character, exact text, white
// space, runs of characters) with the sequencing, choice and backtracking
// rules that the command grammars are built from.
//
// The rules: a step that fails without consuming input lets a choice try
// its next alternative, one that consumed commits the choice unless it is
// wrapped in `attempt`. Errors of steps that did not consume are merged with
// the errors before them, so a failure lists everything that would have been
// accepted at its position.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel::uci {

// ---------------------------------------------------------------------------
// Parse errors

// Line and column from 1; a tab moves the column to the next of 9, 17, 25...
struct SourcePos {
    int64_t line = 1;
    int64_t column = 1;
    friend auto operator<=>(const SourcePos&, const SourcePos&) = default;
};

// In the order in which the text form lists them.
enum class MessageKind { SysUnexpect, Unexpect, Expect, Message };

struct ParseMessage {
    MessageKind kind = MessageKind::Message;
    std::string text;  // SysUnexpect: the quoted character found, empty at the end of the input
};

struct ParseError {
    SourcePos pos;
    std::vector<ParseMessage> messages;
};

// The error further into the input, or at equal positions a's messages
// followed by b's.
ParseError mergeErrors(ParseError a, const ParseError& b);

// The log text: "(line L, column C):" and then, each on its own line,
// "unexpected ...", "expecting a, b or c" and free messages; "unknown parse
// error" for an error without messages.
std::string showParseError(const ParseError& e);

// ---------------------------------------------------------------------------
// Input and state

// The text as characters, or the error at its first malformed UTF-8 byte.
struct DecodedText {
    std::u32string chars;
    bool ok = true;
    ParseError error;
};
DecodedText decodeInput(std::string_view text);

struct ParseState {
    size_t at = 0;  // index of the next character
    SourcePos pos;
};

// The position after reading c at p.
SourcePos advancePos(SourcePos p, char32_t c);

// The outcome of one step. On failure `next` is meaningless; `error` is the
// failure, or on success what failed where the step stopped looking.
template <typename T>
struct Reply {
    bool ok = false;
    bool consumed = false;
    T value{};
    ParseState next;
    ParseError error;
};

struct Unit {};

// ---------------------------------------------------------------------------
// Combining steps

// Runs steps one after the other from a start state: `step` takes each
// step's reply; a consuming step replaces the error so far, a step that
// consumed nothing adds its error to it.
class Sequence {
public:
    explicit Sequence(ParseState s) : state_(s), error_{s.pos, {}} {}

    const ParseState& state() const { return state_; }

    // False when the step failed; the sequence has failed then.
    template <typename T>
    bool step(const Reply<T>& r) {
        if (r.consumed) {
            consumed_ = true;
            error_ = r.error;
        } else {
            error_ = mergeErrors(std::move(error_), r.error);
        }
        if (r.ok) state_ = r.next;
        return r.ok;
    }

    template <typename T>
    Reply<T> fail() const {
        return {false, consumed_, T{}, state_, error_};
    }
    template <typename T>
    Reply<T> done(T value) const {
        return {true, consumed_, std::move(value), state_, error_};
    }

private:
    ParseState state_;
    bool consumed_ = false;
    ParseError error_;
};

// A failure after consumed input becomes one without: the caller may try
// another alternative from the same place.
template <typename T>
Reply<T> attempt(Reply<T> r) {
    if (!r.ok) r.consumed = false;
    return r;
}

// The choice of r and the alternative that `next` runs: r unless it failed
// without consuming; then next's reply, with r's error added when next
// consumed nothing either.
template <typename T, typename F>
Reply<T> orElse(Reply<T> r, F&& next) {
    if (r.ok || r.consumed) return r;
    Reply<T> other = next();
    if (!other.consumed) other.error = mergeErrors(std::move(r.error), other.error);
    return other;
}

// A successful reply that consumed nothing, with the given error.
template <typename T>
Reply<T> emptyOk(ParseState s, T value, ParseError error) {
    return {true, false, std::move(value), s, std::move(error)};
}

// Names what a step expects when it consumed nothing: the Expect messages of
// its error become this one item.
template <typename T>
Reply<T> labelled(Reply<T> r, std::string_view item) {
    if (!r.consumed && (!r.ok || !r.error.messages.empty())) {
        std::vector<ParseMessage> kept{{MessageKind::Expect, std::string(item)}};
        for (ParseMessage& m : r.error.messages)
            if (m.kind != MessageKind::Expect) kept.push_back(std::move(m));
        r.error.messages = std::move(kept);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Primitive steps over the characters of the input

using Text = std::u32string_view;
using CharTest = bool (*)(char32_t);

// The quoted text of a character or a text, as errors name them.
std::string quoted(char32_t c);
std::string quoted(Text t);

// One character that passes the test; the error names the character found
// (nothing is expected unless `item` names it).
Reply<char32_t> satisfy(Text in, ParseState s, CharTest test, std::string_view item = {});

// Exactly the character c; expects it, quoted.
Reply<char32_t> letter(Text in, ParseState s, char32_t c);

// Exactly the text t, character by character. A mismatch after the first
// character has consumed input; either failure lies where t began.
Reply<Unit> exactText(Text in, ParseState s, Text t);

// The longest run of white space, possibly empty; never fails. Stopping
// after nothing it expects "white space", after some "space".
Reply<Unit> whiteSpace(Text in, ParseState s);

// One white-space character, expected as "space".
Reply<char32_t> spaceChar(Text in, ParseState s);

// Optional white space, then exactly the keyword.
Reply<Unit> keyword(Text in, ParseState s, Text word);

// The longest run of characters that pass the test: at least `least` (0 or
// 1) of them. The result is the run itself.
Reply<Text> charRun(Text in, ParseState s, CharTest test, int least, std::string_view item = {});

}  // namespace zandrel::uci
