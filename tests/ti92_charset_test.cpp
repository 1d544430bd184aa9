// The TI-92 character table against Debian's libticonv, code by code, and
// the conversion of UTF-8 text into TI-92 codes.
#include <gtest/gtest.h>

#include <map>

#include "required-tools.h"
#include "ti92-charset.h"
#include "ticonv-check.h"

// Where the table and libticonv part, each with its reason; every other code
// that both define must give the same characters (docs/character-set.md).
TEST(Ti92Charset, AgreesWithLibticonvForEveryCodeBothDefine) {
    SKIP_OR_FAIL_WITHOUT(ticonv_available(), "libticonv-dev");
    // The library's UTF-16 for these is a surrogate pair with D875 where
    // D835 was meant: U+2D5A4 and U+2D48A, two CJK ideographs, for the
    // exponent E and the imaginary i.
    const std::map<unsigned, std::vector<uint32_t>> library_differs = {
        {0x95, {0x2D5A4}},
        {0x97, {0x2D48A}},
    };
    // Codes the library passes through as C0 controls (0x00 as the end of
    // its string): the table gives them no character, so that a control
    // character in a text is refused instead of taken as a code whose look
    // on the calculator is no control.
    const std::vector<unsigned> controls = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                            0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D};
    for (unsigned code = 1; code < 256; code++) {
        SCOPED_TRACE(code);
        const uint8_t c = static_cast<uint8_t>(code);
        std::vector<uint32_t> theirs = ticonv_ti92_to_code_points({c});
        std::vector<uint32_t> ours = ti92_code_points(c);
        if (std::find(controls.begin(), controls.end(), code) != controls.end()) {
            EXPECT_EQ(theirs, std::vector<uint32_t>{code});
            EXPECT_EQ(ti92_char(c), nullptr);
            continue;
        }
        auto differs = library_differs.find(code);
        if (differs != library_differs.end()) {
            EXPECT_EQ(theirs, differs->second);
            EXPECT_FALSE(ours.empty());
            continue;
        }
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_EQ(ti92_char(0x00), nullptr);
    EXPECT_EQ(ti92_code_points(0x95), std::vector<uint32_t>{0x1D07});
    EXPECT_EQ(ti92_code_points(0x97), std::vector<uint32_t>{0x2148});
}

// Every character of the table converts back to its own code, alone and in a
// line: no two codes share a character.
TEST(Ti92Charset, EveryCharacterConvertsBackToItsCode) {
    std::string line;
    std::vector<uint8_t> want;
    for (unsigned code = 0; code < 256; code++) {
        const char *text = ti92_char(static_cast<uint8_t>(code));
        if (text == nullptr)
            continue;
        SCOPED_TRACE(code);
        std::vector<uint8_t> codes;
        CharsetError error;
        ASSERT_TRUE(utf8_to_ti92(text, &codes, &error)) << error.why;
        EXPECT_EQ(codes, std::vector<uint8_t>{static_cast<uint8_t>(code)});
        line += text;
        want.push_back(static_cast<uint8_t>(code));
    }
    EXPECT_EQ(want.size(), 256u - 13u);  // all but 0x00-0x0A, 0x0C, 0x0D
    std::vector<uint8_t> codes;
    CharsetError error;
    ASSERT_TRUE(utf8_to_ti92(line, &codes, &error)) << error.why;
    EXPECT_EQ(codes, want);
}

TEST(Ti92Charset, ColumnsCountCodePoints) {
    struct Case {
        const char *name;
        std::string line;
        size_t column;
        std::string why;
    };
    const Case cases[] = {
        {"after two-byte characters", "\xCE\xB1\xCE\xB2\xE2\x98\x83", 3,
         "\"\xE2\x98\x83\" (U+2603) has no TI-92 character code"},
        {"a mean counts its letter and its mark", "x\xCC\x85\x01", 3,
         "U+0001 has no TI-92 character code"},
        {"a combining mark on another letter", "e\xCC\x81", 2,
         "\"\xCC\x81\" (U+0301) has no TI-92 character code"},
        {"a surrogate written in UTF-8", "a\xED\xA0\x80", 2, "is not UTF-8 (byte 0xED)"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1, "is not UTF-8 (byte 0xF4)"},
        {"a lone continuation byte", "ab\x80", 3, "is not UTF-8 (byte 0x80)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> codes;
        CharsetError error;
        EXPECT_FALSE(utf8_to_ti92(c.line, &codes, &error));
        EXPECT_EQ(error.column, c.column);
        EXPECT_EQ(error.why, c.why);
    }
}
