// The temporary file's name: the target's name and ".tmp-" and the random
// suffix, with the target's file name part shortened, at a whole UTF-8
// character, where the whole would pass the folder's limit on a name.
#include <gtest/gtest.h>

#include "replace-file.h"

namespace {

struct NameCase {
    const char *what;
    std::string target;
    size_t name_start;
    size_t name_max;
    std::string expected;
};

TEST(TemporaryName, FitsTheLimitAndCutsNoCharacter) {
    const std::string e_acute = "\xC3\xA9";
    std::string accents;  // "x" and 122 two-byte characters: 245 bytes
    accents = "x";
    for (int i = 0; i < 122; i++)
        accents += e_acute;
    const NameCase cases[] = {
        {"short name", "dir/b.92b", 4, 255, "dir/b.92b.tmp-XXXXXX"},
        {"bare name", "b.92b", 0, 255, "b.92b.tmp-XXXXXX"},
        {"exactly at the limit", std::string(244, 'b'), 0, 255,
         std::string(244, 'b') + ".tmp-XXXXXX"},
        {"one byte over", std::string(245, 'b'), 0, 255, std::string(244, 'b') + ".tmp-XXXXXX"},
        {"longest name", "/d/" + std::string(255, 'b'), 3, 255,
         "/d/" + std::string(244, 'b') + ".tmp-XXXXXX"},
        // Byte 244 is the second byte of a character: the cut goes before it.
        {"two-byte characters", "f/" + accents, 2, 255,
         "f/" + accents.substr(0, 243) + ".tmp-XXXXXX"},
        {"a limit shorter than the tail", "f/abc", 2, 8, "f/.tmp-XXXXXX"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = temporary_name(c.target, c.name_start, "XXXXXX", c.name_max);
        EXPECT_EQ(name, c.expected);
    }
}

}  // namespace
