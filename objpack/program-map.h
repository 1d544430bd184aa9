// The map OBJPACK writes beside a program (--map FILE): which symbol and
// which relocation entry sit at which offset of the code, so that an offset
// into the running program (its program counter minus the address of its
// first byte, the variable's address + 2) can be turned into a place in the
// source. One fact per line, "key: fields":
//
//   map: PROGRAM, program NAME
//   code: at 0x58 in the file, N bytes; on the calculator at the variable's address + 2
//   symbols: COUNT
//   symbol: 0x00000010 local NAME            (one a line, by value; the kind is
//                                             global, local or absolute: an
//                                             absolute symbol's value is its address)
//   relocations: COUNT
//   relocation: offset 0x0002 longword 0x00000010 in NAME+0x0
//                                            (in file order; "in .text+0x.." when no
//                                             symbol of the code lies at or below it)
//   disassemble: m68k-linux-gnu-objdump ... PROGRAM
#ifndef OBJPACK_PROGRAM_MAP_H
#define OBJPACK_PROGRAM_MAP_H

#include <string>

#include "object-file.h"
#include "replace-file.h"

// The map's text for `object` packed into the program file `program` (the
// name as the messages show it) under the program name `progname`.
std::string program_map(const ObjectCode &object, const std::string &program,
                        const std::string &progname);

// Opens `file` for `name` and writes `text` to it, flushed: commit() then
// puts it in place. False with `why`, a phrase that follows the file's name.
bool write_map(ReplaceFile *file, const char *name, const std::string &text, std::string *why);

#endif
