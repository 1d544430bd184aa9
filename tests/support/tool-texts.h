// Texts and bytes that the tools print or write the same in every run, as
// the tests expect them, written out here once: the banners (each with the
// line ends it has always had: OBJPACK's is followed by an empty line) and
// the 17-byte footer of every Korvo program.
#ifndef TESTS_SUPPORT_TOOL_TEXTS_H
#define TESTS_SUPPORT_TOOL_TEXTS_H

#include "files.h"

constexpr char OBJPACK_BANNER[] = "OBJPACK 1.0.1  Free software under the MIT License\n\n";
constexpr char COREPUT_BANNER[] = "COREPUT 1.1.0  Free software under the MIT License\n";
constexpr char BAKCUT_BANNER[] = "BAKCUT 1.0.0  Free software under the MIT License\n";

// The fixed tail of a Korvo program, after the relocation table.
inline const Bytes PROGRAM_FOOTER = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0xE5, 0x51, 0xE4, 0x00,
                                     0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x40, 0xDC};

#endif
