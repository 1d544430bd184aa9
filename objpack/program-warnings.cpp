#include "program-warnings.h"

#include <cstdint>
#include <cstdio>

#include "byte-order.h"
#include "refusal.h"

namespace {

// e_flags of a 68000 object (EF_M68K_M68000); m68k-linux-gnu-as and -gcc set
// it for -m68000, and leave e_flags 0 for their default, the 68020.
constexpr uint32_t EF_M68K_M68000 = 0x01000000;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii(const std::string &s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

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
    std::vector<std::string> warnings;
    if (progname.empty()) {
        warnings.push_back("is empty: a TI-92 variable needs a name of 1 to 8 characters");
        return warnings;
    }
    if (!is_lower(progname[0]) && !is_upper(progname[0]))
        warnings.push_back("does not start with a letter, as a TI-92 variable name must");
    bool upper = false, other = false;
    for (char c : progname) {
        upper = upper || is_upper(c);
        other = other || !(is_lower(c) || is_upper(c) || is_digit(c) || c == '_');
    }
    if (other)
        warnings.push_back(
            "holds characters other than letters, digits and _, which a TI-92 variable name "
            "cannot hold" +
            std::string(is_ascii(progname)
                            ? ""
                            : " (the TI-92 reads each byte beyond ASCII as one character of its "
                              "own character set, not as UTF-8)"));
    if (upper)
        warnings.push_back("holds upper-case letters: the TI-92 turns the names typed on it into "
                           "lower case, so the program could not be called by this name");
    return warnings;
}

std::string name_length_note(const std::string &progname) {
    if (is_ascii(progname))
        return "";
    return "The limit counts bytes, and this name is " + std::to_string(progname.size()) +
           " bytes long.";
}
