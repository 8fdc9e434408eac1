/*
 * Decodes a line into characters, runs the primitive parsing steps over them and turns failures
 * into readable text. Each step takes a state by value and returns a reply with the state after
 * it, so nothing is shared and a caller backtracks simply by reusing its old state. Successful
 * steps also carry an error saying what stopped them; Sequence and mergeErrors combine these, and
 * showParseError removes the repeats that build up on the way.
 */
#include "Uci/ParseKit.h"

#include <algorithm>
#include <cstdio>

#include "Struct/Text.h"

namespace zandrel::uci {

// ---------------------------------------------------------------------------
// Parse errors

ParseError mergeErrors(ParseError a, const ParseError& b) {
    // Only equal positions reach the insertion below. It keeps duplicates, since listText drops
    // them when the error is shown.
    if (b.pos > a.pos) return b;
    if (a.pos > b.pos) return a;
    a.messages.insert(a.messages.end(), b.messages.begin(), b.messages.end());
    return a;
}

namespace {

// "a", "a or b", "a, b or c": empty texts and repeats left out.
std::string listText(const std::vector<const std::string*>& texts) {
    std::vector<const std::string*> kept;
    for (const std::string* t : texts) {
        if (t->empty()) continue;
        // Compares the strings, not the pointers, because equal texts usually come from different
        // messages.
        if (std::none_of(kept.begin(), kept.end(), [&](const std::string* k) { return *k == *t; })) kept.push_back(t);
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += i + 1 == kept.size() ? " or " : ", ";
        out += *kept[i];
    }
    return out;
}

}  // namespace

std::string showParseError(const ParseError& e) {
    std::string out = "(line " + std::to_string(e.pos.line) + ", column " + std::to_string(e.pos.column) + "):";
    if (e.messages.empty()) return out + "unknown parse error";

    // Indexed by the value of MessageKind, so a new kind needs a larger array. The pointers refer
    // to strings inside e.
    std::vector<const std::string*> byKind[4];
    for (const ParseMessage& m : e.messages) byKind[static_cast<int>(m.kind)].push_back(&m.text);
    const auto& sysUnexpect = byKind[static_cast<int>(MessageKind::SysUnexpect)];
    const auto& unexpect = byKind[static_cast<int>(MessageKind::Unexpect)];

    std::vector<std::string> lines;
    // The character found is reported only when no explicit Unexpect message exists, and only the
    // first one, as merged errors at one position tend to repeat it. An empty text means the input
    // ended.
    if (unexpect.empty() && !sysUnexpect.empty())
        lines.push_back("unexpected " +
                        (sysUnexpect.front()->empty() ? std::string("end of input") : *sysUnexpect.front()));
    const auto prefixed = [](const char* prefix, const std::string& list) {
        return list.empty() ? std::string() : prefix + list;
    };
    lines.push_back(prefixed("unexpected ", listText(unexpect)));
    lines.push_back(prefixed("expecting ", listText(byKind[static_cast<int>(MessageKind::Expect)])));
    lines.push_back(listText(byKind[static_cast<int>(MessageKind::Message)]));

    // Points into lines, which must not grow from here on.
    std::vector<const std::string*> written;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (std::any_of(written.begin(), written.end(), [&](const std::string* w) { return *w == line; })) continue;
        written.push_back(&line);
        out += '\n';
        out += line;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Input and state

SourcePos advancePos(SourcePos p, char32_t c) {
    if (c == U'\n') return {p.line + 1, 1};
    // Columns 1 to 8 all lead to 9: from column 5, 5 + 8 - 4 = 9. Column 9 itself leads to 17.
    if (c == U'\t') return {p.line, p.column + 8 - (p.column - 1) % 8};
    return {p.line, p.column + 1};
}

DecodedText decodeInput(std::string_view text) {
    DecodedText d;
    // Every character takes at least one byte, so the byte count is an upper bound.
    d.chars.reserve(text.size());
    SourcePos pos;
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (!c.length) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            d.ok = false;
            // pos counts the characters decoded so far, not bytes, and so names the place of the
            // bad byte. The characters before it are dropped, leaving no partial text beside ok ==
            // false.
            d.error = {pos,
                       {{MessageKind::Unexpect, std::string("byte ") + byte}, {MessageKind::Expect, "UTF-8 text"}}};
            d.chars.clear();
            return d;
        }
        d.chars += c.code;
        pos = advancePos(pos, c.code);
        i += c.length;
    }
    return d;
}

// ---------------------------------------------------------------------------
// Primitive steps

std::string quoted(char32_t c) { return quoted(Text(&c, 1)); }

std::string quoted(Text t) {
    std::string out;
    appendQuoted(out, t);
    return out;
}

namespace {

// Moves index and position together, so that errors always name the place the index stands at.
ParseState advanced(ParseState s, char32_t c) { return {s.at + 1, advancePos(s.pos, c)}; }

// What stands at s: the quoted character, or nothing at the end.
std::string found(Text in, ParseState s) { return s.at < in.size() ? quoted(in[s.at]) : std::string(); }

}  // namespace

// Success leaves an error without messages at the new position, ready to be merged with whatever
// fails there next. On failure the state stays at s and nothing counts as consumed.
Reply<char32_t> satisfy(Text in, ParseState s, CharTest test, std::string_view item) {
    Reply<char32_t> r;
    if (s.at < in.size() && test(in[s.at])) {
        r.ok = r.consumed = true;
        r.value = in[s.at];
        r.next = advanced(s, in[s.at]);
        r.error = {r.next.pos, {}};
        return r;
    }
    r.next = s;
    r.error = {s.pos, {{MessageKind::SysUnexpect, found(in, s)}}};
    return item.empty() ? r : labelled(std::move(r), item);
}

Reply<char32_t> letter(Text in, ParseState s, char32_t c) {
    Reply<char32_t> r;
    if (s.at < in.size() && in[s.at] == c) {
        r.ok = r.consumed = true;
        r.value = c;
        r.next = advanced(s, c);
        r.error = {r.next.pos, {}};
        return r;
    }
    r.next = s;
    // Built with its Expect message directly, so no labelled call is needed as in satisfy.
    r.error = {s.pos, {{MessageKind::Expect, quoted(c)}, {MessageKind::SysUnexpect, found(in, s)}}};
    return r;
}

Reply<Unit> exactText(Text in, ParseState s, Text t) {
    Reply<Unit> r;
    ParseState cur = s;
    for (size_t i = 0; i < t.size(); ++i) {
        if (cur.at >= in.size() || in[cur.at] != t[i]) {
            // Matching "go" against "gx" fails at the second character with consumed set, so a
            // choice stops here unless the step is wrapped in attempt. The error keeps the
            // position of the "g" but names "x" as found.
            r.consumed = i > 0;
            r.next = s;
            r.error = {s.pos, {{MessageKind::Expect, quoted(t)}, {MessageKind::SysUnexpect, found(in, cur)}}};
            return r;
        }
        cur = advanced(cur, t[i]);
    }
    r.ok = true;
    // An empty t succeeds without consuming.
    r.consumed = !t.empty();
    r.next = cur;
    r.error = {cur.pos, {}};
    return r;
}

Reply<char32_t> spaceChar(Text in, ParseState s) { return satisfy(in, s, isWhiteSpace, "space"); }

Reply<Unit> whiteSpace(Text in, ParseState s) {
    ParseState cur = s;
    while (cur.at < in.size() && isWhiteSpace(in[cur.at])) cur = advanced(cur, in[cur.at]);
    // What stopped the run: the failed test of one more white-space character.
    Reply<char32_t> stop = spaceChar(in, cur);
    const bool consumed = cur.at != s.at;
    // The reply succeeds yet keeps the error of the failed test. If a later step fails at the same
    // place, the message can then also offer more white space. labelled renames it only when
    // nothing was consumed.
    Reply<Unit> r{true, consumed, {}, cur, std::move(stop.error)};
    return consumed ? r : labelled(std::move(r), "white space");
}

Reply<Unit> keyword(Text in, ParseState s, Text word) {
    Sequence q(s);
    // The second step must start from q.state(), behind the white space. For the input " x" and
    // the word "go" the merged error expects space or "go", and the failure counts as consumed
    // because the blank was read.
    if (!q.step(whiteSpace(in, s)) || !q.step(exactText(in, q.state(), word))) return q.fail<Unit>();
    return q.done(Unit{});
}

// With digits as the test, "12a" gives the value "12", a view into in that lives only as long as
// the input. An empty run fails when least is 1 and succeeds when it is 0, in both cases without
// consuming.
Reply<Text> charRun(Text in, ParseState s, CharTest test, int least, std::string_view item) {
    ParseState cur = s;
    while (cur.at < in.size() && test(in[cur.at])) cur = advanced(cur, in[cur.at]);
    // Repeats the test that ended the run, to obtain its error with item as the expected text.
    Reply<char32_t> stop = satisfy(in, cur, test, item);
    const size_t length = cur.at - s.at;
    Reply<Text> r{length >= static_cast<size_t>(least), length > 0, in.substr(s.at, length), cur,
                  std::move(stop.error)};
    if (!r.ok) r.next = s;
    return r;
}

}  // namespace zandrel::uci
