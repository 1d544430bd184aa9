// How file names are shown in the tools' messages: as they are unless they
// hold control characters, which are escaped in C style.
#include <gtest/gtest.h>

#include <string>

#include "console-output.h"

// A single control character switches the whole name to escaping: quotes and backslashes, left
// alone in a name without controls, then get a backslash too, while UTF-8 letters still pass
// unchanged.
TEST(PrintableName, EscapesControlCharactersOnly) {
    struct Case {
        const char *name;
        std::string given, shown;
    };
    // Some literals are split because \x takes every hex digit that follows: \xBC joined to the f
    // of "fung" would read as \xBCf. The expected octal escapes have three digits each, so \233
    // followed by 2J stays unambiguous.
    const Case cases[] = {
        {"plain ASCII", "prog.o", "prog.o"},
        {"blanks, quotes and backslashes without a control", "a \"b\" c\\d.o", "a \"b\" c\\d.o"},
        {"UTF-8 beyond ASCII",
         "pr\xC3\xBC"
         "fung \xCE\xA9mega.o",
         "pr\xC3\xBC"
         "fung \xCE\xA9mega.o"},
        {"bytes that are not UTF-8", "caf\xE9.o", "caf\xE9.o"},
        {"U+00A0, just past the C1 controls",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"an escape sequence and a forged line", "a\x1B[31mb\nfake.o", "a\\033[31mb\\nfake.o"},
        {"the named C escapes", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {"other C0 controls and DEL in octal", "\x01x\x1Fy\x7F", "\\001x\\037y\\177"},
        {"a C1 control (U+009B, CSI) as its two bytes",
         "a\xC2\x9B"
         "2J",
         "a\\302\\2332J"},
        {"quotes and backslashes beside a control", "\"a\\b\"\t", "\\\"a\\\\b\\\"\\t"},
        {"UTF-8 beside a control", "\xC3\xBC\n", "\xC3\xBC\\n"},
        {"a lone C2 at the end", "a\xC2", "a\xC2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable_name(c.given), c.shown);
    }
}
