// Reading the code hunk of an AmigaDOS hunk file, block by block: an object
// unit (HUNK_UNIT first) or a linked load file (HUNK_HEADER first).
#ifndef COMMON_HUNK_READER_H
#define COMMON_HUNK_READER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "object-file.h"

// Reads the first code hunk of the hunk file open on `file`, which is `size`
// bytes long: its code (memory-type bits masked off the block's type and size
// words) and the entries of every HUNK_RELOC32 and HUNK_RELOC32SHORT group
// that points into it, in file order, and its symbols: the entries of its
// HUNK_SYMBOL blocks and the definitions of its HUNK_EXT blocks. HUNK_NAME
// and HUNK_DEBUG are skipped, as are the hunks before the code hunk; reading
// ends at the code hunk's HUNK_END. External references (all of them named), a relocation group
// that points into another hunk, a block this reader does not know, a block that runs past the end
// of the file, a missing HUNK_END and a load file whose table gives the code hunk more or less
// memory than its code make the object invalid, with `why` a phrase that follows the file's name.
ObjectResult read_hunk_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                              std::string *why);

#endif
