#include "program-warnings.h"

#include <cstdint>
#include <cstdio>

#include "byte-order.h"
#include "refusal.h"
#include "var-name.h"

namespace {

// e_flags of a 68000 object (EF_M68K_M68000); m68k-linux-gnu-as and -gcc set
// it for -m68000, and leave e_flags 0 for their default, the 68020.
constexpr uint32_t EF_M68K_M68000 = 0x01000000;

}  // namespace

std::vector<std::string> object_warnings(const ObjectCode &object) {
    std::vector<std::string> warnings;
    if (object.elf && (object.elf_flags & EF_M68K_M68000) == 0)
        warnings.push_back("is not marked for the 68000 (its ELF flags are " +
                           hex(object.elf_flags) +
                           "): it may hold instructions of later processors, which the TI-92 "
                           "cannot run; assemble and compile with -m68000");
    for (uint32_t field : object.pc32_fields) {
        if (field < 2 || field > object.code.size())
            continue;
        uint16_t opcode = read_be16(&object.code[field - 2]);
        if ((opcode & 0xF0FF) == 0x60FF)
            warnings.push_back(
                "has a branch with a 32-bit displacement at .text+" + hex(field - 2) +
                " (BRA.L, BSR.L or Bcc.L, 68020 and later), which a 68000 takes as a branch to "
                "an odd address; Debian's m68k libgcc is built so: link the 68000 helpers "
                "muldiv.s that come with these tools instead");
    }
    return warnings;
}

std::vector<std::string> name_warnings(const std::string &progname) {
    std::vector<std::string> warnings = name_rule_breaks(progname, "program");
    std::string reserved = reserved_name_use(progname);
    if (!reserved.empty())
        warnings.push_back(reserved + ", and sending the program may replace it or be refused");
    return warnings;
}
