/*
 * Turns raw UTF-8 bytes into characters and back, splits text at white space and writes quoted,
 * ASCII-only forms of it. decodeUtf8 alone judges whether bytes are well formed; the white-space
 * test and the quoting build on it and read length 0 as "no character here", so the loops over
 * text then move on by a single byte. The append functions add to the caller's string and keep
 * what it already holds.
 */
#include "Struct/Text.h"

#include <cstdio>

namespace zandrel {

Utf8Char decodeUtf8(std::string_view text, size_t at) {
    if (at >= text.size()) return {};
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length;
    char32_t code, lowest;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could start only overlong forms of
    // ASCII, so neither group counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return {};
    }
    // The range check at the top keeps this subtraction from wrapping; the test itself keeps
    // byte(k) inside the text.
    if (text.size() - at < length) return {};
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // The bytes 0xE0 0x80 0x80 pass the bit tests but give 0, below the 0x800 where three-byte
    // forms begin, so they are refused here.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives 0xE2 0x82 0xAC: the top 4 bits go into the lead, then 6 bits into each
        // continuation byte.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t whiteSpaceLength(std::string_view text, size_t at) {
    const Utf8Char c = decodeUtf8(text, at);
    return c.length && isWhiteSpace(c.code) ? c.length : 0;
}

namespace {

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\t': out += "\\t"; return;
        case U'\r': out += "\\r"; return;
        default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
    out += buf;
}

}  // namespace

void appendQuoted(std::string& out, std::u32string_view text) {
    out += '"';
    for (char32_t c : text) appendEscaped(out, c);
    out += '"';
}

void appendQuotedUtf8(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (c.length) {
            appendEscaped(out, c.code);
            i += c.length;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            out += buf;
            // Skipping just one byte lets decoding resume at the very next one, so a valid
            // character after a bad byte still shows normally.
            ++i;
        }
    }
    out += '"';
}

// The words are views into text, so its storage must outlive the result. start is npos between
// words and otherwise the index where the current word began.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        const size_t n = whiteSpaceLength(text, i);
        if (n) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
            i += n;
        } else {
            if (start == std::string_view::npos) start = i;
            // A single byte is enough even inside a multi-byte character: its continuation bytes
            // are no valid lead, so whiteSpaceLength gives 0 for them.
            ++i;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

}  // namespace zandrel
