// Outside text: UTF-8 decoding and encoding, the one white-space class of
// every reader of outside input, and quoted text for logs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The ASCII white space: tab, line feed, vertical tab, form feed, carriage
// return (9 to 13) and the blank. Readers that go byte by byte through text
// that is ASCII by its format use it; a byte of a multi-byte character (a
// negative char) is none.
constexpr bool isAsciiWhiteSpace(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

// White space wherever outside input is read: the ASCII white space and the
// space separators U+00A0, U+1680, U+180E, U+2000 to U+200A, U+202F, U+205F
// and U+3000.
constexpr bool isWhiteSpace(char32_t c) {
    if (isAsciiWhiteSpace(c)) return true;
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// One character decoded from UTF-8; length 0 when the bytes at that place
// are no well-formed character (bad lead or continuation byte, overlong
// form, surrogate, above U+10FFFF, or cut off by the end of the text).
struct Utf8Char {
    char32_t code = 0;
    size_t length = 0;
};

Utf8Char decodeUtf8(std::string_view text, size_t at);

// Appends the UTF-8 form of c (a code point up to U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

// Byte length of the white-space character at text[at], 0 when there is
// none (also at the end of the text or on malformed bytes).
size_t whiteSpaceLength(std::string_view text, size_t at);

// The words of a text: the runs between white space, none for white space
// at either end.
std::vector<std::string_view> splitWords(std::string_view text);

// Appends the text quoted: a double quote, the printable ASCII characters
// as they are with a backslash before '"' and '\', "\n", "\t" and "\r",
// every other character as \uXXXX (\UXXXXXXXX above U+FFFF), a double
// quote. The fixed-width escapes keep a following hex digit unambiguous.
void appendQuoted(std::string& out, std::u32string_view text);

// The same for a UTF-8 text; a malformed byte shows as \xHH.
void appendQuotedUtf8(std::string& out, std::string_view text);

}  // namespace zandrel
