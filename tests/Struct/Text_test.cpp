/*
 * Checks the UTF-8 text helpers: the set of white-space characters, strict decoding, and quoting
 * for messages. The last test makes sure that the FEN reader splits its fields by the same
 * white-space set.
 */
#include "Struct/Text.h"

#include <gtest/gtest.h>

#include "Moves/Board.h"
#include "Struct/Struct.h"

namespace zandrel {
namespace {

TEST(Text, WhiteSpaceIsTheListedClassOnly) {
    for (char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t{0xA0}, char32_t{0x1680}, char32_t{0x180E}, char32_t{0x2000},
          char32_t{0x2005}, char32_t{0x200A}, char32_t{0x202F}, char32_t{0x205F}, char32_t{0x3000}})
        EXPECT_TRUE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
    // Neighbours of the listed ones, the line and paragraph separators, the
    // next-line control and the zero-width characters are not white space.
    for (char32_t c :
         {char32_t{0}, char32_t{8}, char32_t{14}, char32_t{0x1F}, char32_t{0x21}, char32_t{0x85}, char32_t{0x9F},
          char32_t{0xA1}, char32_t{0x167F}, char32_t{0x180D}, char32_t{0x180F}, char32_t{0x1FFF}, char32_t{0x200B},
          char32_t{0x2028}, char32_t{0x2029}, char32_t{0x2060}, char32_t{0x3001}, char32_t{0xFEFF}})
        EXPECT_FALSE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Text, Utf8DecodingRejectsMalformedBytes) {
    struct Case {
        std::string_view bytes;
        char32_t code;
        size_t length;  // 0: malformed
    } cases[] = {
        {"A", U'A', 1},
        {"\xC2\xA0", 0xA0, 2},
        {"\xE1\xA0\x8E", 0x180E, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", 0, 0},              // continuation byte first
        {"\xC0\x80", 0, 0},          // overlong
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, 0},      // overlong
        {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xE2\x80", 0, 0},  // cut off
        {"\xC2"
         "A",
         0, 0},  // bad continuation
    };
    for (const Case& c : cases) {
        const Utf8Char d = decodeUtf8(c.bytes, 0);
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
        // A malformed sequence is recognised by length 0 alone, so its code is not checked. A
        // valid one must also encode back to the same bytes.
        if (c.length) {
            EXPECT_EQ(d.code, c.code);
            std::string back;
            appendUtf8(back, d.code);
            EXPECT_EQ(back, c.bytes);
        }
    }
    // An offset at the end of the text gives length 0 too, so 0 does not by itself mean bad bytes.
    EXPECT_EQ(decodeUtf8("ab", 2).length, 0u);
    // The result counts bytes, not characters: U+3000 takes three. Cut to two bytes it no longer
    // decodes and counts as no white space.
    EXPECT_EQ(whiteSpaceLength("a\xE3\x80\x80", 1), 3u);
    EXPECT_EQ(whiteSpaceLength("a\xE3\x80", 1), 0u);
}

TEST(Text, QuotedTextEscapesWhatIsNotPrintableAscii) {
    std::string out;
    // Code points up to U+FFFF become four hex digits and larger ones eight; the final 0xFF
    // belongs to no valid sequence and is shown as a raw byte.
    appendQuotedUtf8(out, "a\"b\\c\n\t\r\x01\x7F\xC3\xA9\xF0\x9F\x98\x80\xFF");
    EXPECT_EQ(out, R"("a\"b\\c\n\t\r\u0001\u007F\u00E9\U0001F600\xFF")");
}

TEST(Text, TheFenReaderSplitsAtTheSameWhiteSpace) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8\xE1\xA0\x8E"
                         "b - - 0 1")
                  .basicPos.bpepcas,
              blackToMoveBit);
    // U+0085 is not in the set, so board and side to move stay one field and the reader fails.
    EXPECT_THROW(posFromFen("8/8/8/8/8/8/8/8\xC2\x85"
                            "b - - 0 1"),
                 FatalError);
}

}  // namespace
}  // namespace zandrel
