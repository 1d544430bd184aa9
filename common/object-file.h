// Reading the code of an assembled object file: the bytes of its code block
// and the offsets of the longwords in it that hold code-relative addresses.
#ifndef COMMON_OBJECT_FILE_H
#define COMMON_OBJECT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A symbol the object defines in its code (global or local, its value an
// offset into the code) or at a fixed address (absolute, its value the
// address).
enum class SymbolKind { global, local, absolute };

struct ObjectSymbol {
    std::string name;  // as a message shows it (common/refusal.h: shown_text)
    uint32_t value;
    SymbolKind kind;
    bool function;  // an ELF symbol of type STT_FUNC: code starts there
};

struct ObjectCode {
    std::vector<uint8_t> code;     // the code block as assembled
    std::vector<uint32_t> relocs;  // byte offsets into the code, in file order
    // The symbols defined in the code block and the absolute ones, sorted by
    // value and then by name, each name and value once.
    std::vector<ObjectSymbol> symbols;
    // What an ELF object tells of the processor it was made for (a hunk
    // object tells nothing): its e_flags.
    bool elf = false;
    uint32_t elf_flags = 0;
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
// undefined symbol 'foo' ...", every undefined symbol named). Nothing is
// allocated for a size or count that the file is too short to hold.
ObjectResult read_object(FILE *file, uint32_t max_code, ObjectCode *object, std::string *why);

// Sorts symbols by value, then by name, and keeps one of each name and value:
// a global one before a local one of the same name.
void sort_symbols(std::vector<ObjectSymbol> *symbols);

#endif
