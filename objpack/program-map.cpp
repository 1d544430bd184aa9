#include "program-map.h"

#include <algorithm>
#include <cstdio>

#include "byte-order.h"
#include "file-io.h"
#include "refusal.h"

namespace {

constexpr uint32_t CODE_OFFSET = 0x58;  // where the code starts in a program file

const char *kind_name(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::global:
        return "global";
    case SymbolKind::local:
        return "local";
    default:
        return "absolute";
    }
}

// A file name as a POSIX shell takes it: as it is when it holds only
// characters no shell treats specially, else in single quotes.
std::string shell_word(const std::string &name) {
    bool plain = !name.empty() &&
                 name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm"
                                        "nopqrstuvwxyz0123456789._/+-") == std::string::npos;
    if (plain && name[0] != '-')
        return name;
    std::string quoted = name[0] == '-' ? "'./" : "'";
    for (char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The symbol of the code that an address in the code falls in: the last one
// at or below it, as NAME+0xD, or .text+0xD when there is none.
std::string place(const std::vector<ObjectSymbol> &code_symbols, uint32_t address) {
    auto after = std::upper_bound(code_symbols.begin(), code_symbols.end(), address,
                                  [](uint32_t a, const ObjectSymbol &s) { return a < s.value; });
    if (after == code_symbols.begin())
        return ".text+" + hex(address);
    const ObjectSymbol &s = *(after - 1);
    return s.name + "+" + hex(address - s.value);
}

}  // namespace

std::string program_map(const ObjectCode &object, const std::string &program,
                        const std::string &progname) {
    const uint32_t n = static_cast<uint32_t>(object.code.size());
    std::string map = "map: " + program + ", program " + progname + "\n";
    map += "code: at " + hex(CODE_OFFSET) + " in the file, " + std::to_string(n) +
           " bytes; on the calculator at the variable's address + 2\n";
    map += "symbols: " + std::to_string(object.symbols.size()) + "\n";
    std::vector<ObjectSymbol> code_symbols;
    for (const ObjectSymbol &s : object.symbols) {
        map += "symbol: " + hex(s.value, 8) + " " + kind_name(s.kind) + " " + s.name + "\n";
        if (s.kind != SymbolKind::absolute)
            code_symbols.push_back(s);
    }
    map += "relocations: " + std::to_string(object.relocs.size()) + "\n";
    for (uint32_t offset : object.relocs) {
        map += "relocation: offset " + hex(offset, 4);
        if (offset > n || n - offset < 4) {
            map += " outside the code\n";
            continue;
        }
        uint32_t longword = read_be32(&object.code[offset]);
        map += " longword " + hex(longword, 8) + " in " + place(code_symbols, longword) + "\n";
    }
    // objdump reads the file as raw bytes; moved by 2^32 - 0x58, the code at
    // file offset 0x58 lands at 2^32, which the 68000's 32-bit addresses show
    // as 0: the disassembly's addresses are the map's offsets.
    map += "disassemble: m68k-linux-gnu-objdump -D -b binary -m m68k:68000 --adjust-vma=" +
           hex(0x100000000 - CODE_OFFSET) + " --start-address=" + hex(0x100000000) +
           " --stop-address=" + hex(0x100000000 + uint64_t{n}) + " " + shell_word(program) + "\n";
    return map;
}

bool write_map(ReplaceFile *file, const char *name, const std::string &text, std::string *why) {
    if (!file->open(name, why))
        return false;
    if (!write_all(file->stream(), text.data(), text.size()) || std::fflush(file->stream()) != 0)
        return refuse(why, write_failure());
    return true;
}
