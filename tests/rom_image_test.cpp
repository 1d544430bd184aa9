// What DUMPDEC learns of an image while it stores it: the CRC-32, the ROM
// version text, the ROM base, the EPROM mark, and the verdict on them. The
// version cases are those tried on the TI-92 emulator TiEmu 3.04's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crc32.h"
#include "dump-builder.h"
#include "files.h"
#include "rom-image.h"

namespace {

// The image handed over in pieces of `piece` bytes (0: all at once).
ImageFacts facts_of(const Bytes &image, size_t piece = 0) {
    ImageFacts facts;
    if (piece == 0)
        piece = image.size() + 1;
    for (size_t at = 0; at < image.size(); at += piece)
        facts.add(image.data() + at, std::min(piece, image.size() - at));
    return facts;
}

// 1 MiB with the given bytes placed at the given offset, the rest 0xFF.
Bytes image_with(size_t at, const std::string &text, size_t size = 1048576) {
    Bytes image(size, 0xFF);
    std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(at));
    return image;
}

const std::string NUL(1, '\0');

}  // namespace

TEST(Crc32, CheckValue) {
    const char *check = "123456789";
    EXPECT_EQ(crc32_update(0, reinterpret_cast<const uint8_t *>(check), 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
}

// Every length around the sizes at which the faster paths take over, from
// odd starting addresses, at once and in two parts.
TEST(Crc32, AgreesWithTheBitwiseDefinition) {
    Bytes data = rom_pattern(70000, 5);
    const size_t sizes[] = {1,   7,   15,  16,   17,   63,    64,    65,    127,
                            128, 129, 143, 144,  255,  256,   257,   383,   384,
                            511, 512, 513, 1000, 4096, 57344, 57345, 65536, 69990};
    for (size_t size : sizes) {
        for (size_t start : {0, 1, 3, 8}) {
            SCOPED_TRACE("size " + std::to_string(size) + " from " + std::to_string(start));
            const uint8_t *p = data.data() + start;
            uint32_t want = crc32_by_bits(p, size);
            EXPECT_EQ(crc32_update(0, p, size), want);
            size_t first = size / 3;
            EXPECT_EQ(crc32_update(crc32_update(0, p, first), p + first, size - first), want);
        }
    }
}

// The version text as TiEmu finds it: at an even offset from 0x12000 on, a
// digit, ".", one or two digits and a NUL, then a date or seven letters and
// digits; only where 16 bytes follow its start.
TEST(ImageFacts, VersionText) {
    struct Case {
        const char *name;
        size_t at;
        std::string text;
        const char *version;  // "" for none
    };
    const std::string DATE = NUL + "01/23/96" + NUL;
    const Case cases[] = {
        {"version and date", 0x12346, "1.11" + DATE, "1.11"},
        {"at 0x12000, the first offset looked at", 0x12000, "1.11" + DATE, "1.11"},
        {"below 0x12000", 0x11FF0, "1.11" + DATE, ""},
        {"at an odd offset", 0x12347, "1.11" + DATE, ""},
        {"one digit after the point", 0x20000, "2.1" + DATE, "2.1"},
        {"three digits after the point", 0x20000, "1.111" + DATE, ""},
        {"a letter after the digits", 0x20000, "1.0b" + DATE, ""},
        {"two digits before the point", 0x20000, "10.1" + DATE, ""},
        {"0 is a digit too", 0x20000, "0.11" + DATE, "0.11"},
        {"a date of letters", 0x20000, "1.11" + NUL + "ab/cd/ef" + NUL, "1.11"},
        {"a date with dashes", 0x20000, "1.11" + NUL + "01-23-96" + NUL, ""},
        {"a date of control bytes", 0x20000, "1.11" + NUL + "\x01\x02/\x03\x04/\x05\x06", ""},
        {"seven letters and digits", 0x20000, "1.11" + NUL + "aB3dE5g", "1.11"},
        {"six letters", 0x20000, "1.11" + NUL + "ABCDEF" + NUL, ""},
        {"nine letters", 0x20000, "1.11" + NUL + "ABCDEFGHI", "1.11"},
        {"a dash among the letters", 0x20000, "1.11" + NUL + "ABC-EFG", ""},
        {"no NUL after the text", 0x20000, "1.11" + std::string("01/23/96"), ""},
        {"two NULs after the text", 0x20000, "2.1" + NUL + NUL + "01/23/96", ""},
        {"18 bytes before the end", 1048576 - 18, "1.11" + DATE, "1.11"},
        {"16 bytes before the end", 1048576 - 16, "1.11" + DATE, ""},
    };
    for (const Case &c : cases) {
        Bytes image = image_with(c.at, c.text);
        // The pieces cut the text at every place in turn.
        for (size_t piece : {0, 1, 2, 7, 16, 17, 4093, 57344}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(facts_of(image, piece).version(), c.version);
        }
    }
}

TEST(ImageFacts, FirstVersionTextCounts) {
    Bytes image = image_with(0x20000, "1.12" + NUL + "01/23/96" + NUL);
    std::string later = "1.13" + NUL + "01/23/96" + NUL;
    std::copy(later.begin(), later.end(), image.begin() + 0x30000);
    EXPECT_EQ(facts_of(image).version(), "1.12");
}

TEST(ImageFacts, ReportAndVerdict) {
    struct Case {
        const char *name;
        RomFields fields;
        size_t size;  // the image's first bytes taken
        std::string report_start;
        std::string why;
    };
    RomFields flash;
    flash.kind = 0x00;
    RomFields base_0x400000;
    base_0x400000.reset_high = 0x40;
    RomFields base_0x100000;
    base_0x100000.reset_high = 0x1F;
    RomFields no_version;
    no_version.version = "";
    const Case cases[] = {
        {"whole", {}, 1048576, "Image: 1048576 bytes, ROM version 1.11, base 0x200000, ", ""},
        {"base 0x400000", base_0x400000, 1048576,
         "Image: 1048576 bytes, ROM version 1.11, base 0x400000, ", ""},
        {"4 bytes short",
         {},
         1048572,
         "Image: 1048572 bytes, ROM version 1.11, base 0x200000, ",
         "the dump ends 4 bytes before the end of the ROM: the transfer was cut short?"},
        {"empty",
         {},
         0,
         "Image: 0 bytes, ROM version unknown, base unknown, ",
         "the dump ends 1048576 bytes before the end of the ROM: the transfer was cut short?"},
        {"5 bytes: no base yet",
         {},
         5,
         "Image: 5 bytes, ROM version unknown, base unknown, ",
         "the dump ends 1048571 bytes before the end of the ROM: the transfer was cut short?"},
        {"6 bytes: the base",
         {},
         6,
         "Image: 6 bytes, ROM version unknown, base 0x200000, ",
         "the dump ends 1048570 bytes before the end of the ROM: the transfer was cut short?"},
        {"no version text", no_version, 1048576,
         "Image: 1048576 bytes, ROM version unknown, base 0x200000, ",
         "no ROM version text at 0x12000 or after, where a TI-92 ROM keeps it: not a ROM dump?"},
        {"base 0x100000", base_0x100000, 1048576,
         "Image: 1048576 bytes, ROM version 1.11, base 0x100000, ",
         "byte 5 gives the ROM base 0x100000, not 0x200000 or 0x400000: not a TI-92 ROM?"},
        {"Flash ROM", flash, 1048576, "Image: 1048576 bytes, ROM version 1.11, base 0x200000, ",
         "byte 0x65 marks a Flash ROM, not the TI-92's EPROM: a TI-89 or TI-92 Plus ROM?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = ti92_rom(c.fields);
        image.resize(c.size);
        ImageFacts facts = facts_of(image, 57344);
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", crc32_by_bits(image.data(), image.size()));
        EXPECT_EQ(describe_image(facts), c.report_start + "CRC-32 " + crc);
        EXPECT_EQ(why_not_a_rom(facts), c.why);
    }
    // Bytes beyond the ROM.
    Bytes longer = ti92_rom();
    longer.resize(1048590);
    EXPECT_EQ(why_not_a_rom(facts_of(longer)),
              "the dump goes on 14 bytes past the end of the ROM: stray bytes after the transfer?");
}
