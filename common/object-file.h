// Reading the code of an assembled object file: the bytes of its code block
// and the offsets of the longwords in it that hold code-relative addresses.
#ifndef COMMON_OBJECT_FILE_H
#define COMMON_OBJECT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ObjectCode {
    std::vector<uint8_t> code;     // the code block as assembled
    std::vector<uint32_t> relocs;  // byte offsets into the code, in file order
    // What an ELF object tells of the processor it was made for (a hunk
    // object tells nothing): its e_flags, and the offsets of the 32-bit
    // PC-relative fields (R_68K_PC32) resolved in the code.
    bool elf = false;
    uint32_t elf_flags = 0;
    std::vector<uint32_t> pc32_fields;
};

enum class ObjectResult {
    ok,
    too_big,  // the code block is longer than the caller's limit; nothing more was read
    invalid,  // see `why`
};

// Reads the object file open on `file` (binary): a GNU ELF object when it
// starts with 7F 'E' 'L' 'F' (elf-reader.h), else an AmigaDOS hunk file
// (hunk-reader.h). A code block longer than `max_code` bytes is too_big. An
// object that cannot be read as announced (truncated, unreadable) or that
// cannot be turned into one code block with code-relative relocations (an
// external reference, data in another hunk or section) is invalid, with `why`
// a phrase that follows the file's name ("is truncated: ...", "refers to the
// undefined symbol 'foo' ..."). Nothing is allocated for a size or count
// that the file is too short to hold.
ObjectResult read_object(FILE *file, uint32_t max_code, ObjectCode *object, std::string *why);

#endif
