#include "program-warnings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "byte-order.h"
#include "refusal.h"
#include "var-name.h"

namespace {

// e_flags of a 68000 object (EF_M68K_M68000); m68k-linux-gnu-as and -gcc set
// it for -m68000, and leave e_flags 0 for their default, the 68020.
constexpr uint32_t EF_M68K_M68000 = 0x01000000;

// What one instruction is, as far as following the code needs: its length
// in bytes (0 for a word that is no 68000 or 68010 instruction, where
// following stops), whether the next instruction follows it, and the offset
// it may branch or call to.
struct Instruction {
    uint32_t length = 0;
    bool falls_through = true;
    bool has_target = false;
    uint32_t target = 0;
    const char *later = nullptr;  // a 68010 instruction, or the 68020 branch
};

// The extension words of an effective address (mode, register) for an
// operand of `size` bytes; -1 for one the 68000 does not have.
int ea_words(uint32_t mode, uint32_t reg, uint32_t size) {
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return 0;
    case 5:
    case 6:
        return 1;
    default:
        switch (reg) {
        case 0:
        case 2:
        case 3:
            return 1;
        case 1:
            return 2;
        case 4:
            return size == 4 ? 2 : 1;
        default:
            return -1;
        }
    }
}

// The size in bytes of the two-bit size field 00 byte, 01 word, 10 long.
uint32_t size_of(uint32_t bits) { return bits == 0 ? 1 : bits == 1 ? 2 : 4; }

// The code's instructions, read from offsets the caller has checked.
class Decoder {
  public:
    Decoder(const ObjectCode &object) : code_(object.code), relocs_(object.relocs) {
        std::sort(relocs_.begin(), relocs_.end());
    }

    Instruction decode(uint32_t at) const;

  private:
    bool word(uint32_t at, uint16_t *w) const {
        if (at >= code_.size() || code_.size() - at < 2)
            return false;
        *w = read_be16(&code_[at]);
        return true;
    }
    // An instruction of 2 bytes, an extra `words` and the effective address
    // in the low six bits of `op`.
    Instruction with_ea(uint16_t op, uint32_t words, uint32_t size) const {
        Instruction i;
        int ea = ea_words((op >> 3) & 7, op & 7, size);
        if (ea >= 0)
            i.length = 2 + 2 * (words + static_cast<uint32_t>(ea));
        return i;
    }
    Instruction jump(uint32_t at, uint16_t op, bool call) const;
    Instruction branch(uint32_t at, uint16_t op) const;
    Instruction line0(uint16_t op) const;
    Instruction line4(uint32_t at, uint16_t op) const;

    const std::vector<uint8_t> &code_;
    std::vector<uint32_t> relocs_;
};

Instruction Decoder::decode(uint32_t at) const {
    uint16_t op = 0;
    Instruction none;
    if (!word(at, &op))
        return none;
    uint32_t mode = (op >> 3) & 7, reg = op & 7;
    switch (op >> 12) {
    case 0x0:
        return line0(op);
    case 0x1:
    case 0x2:
    case 0x3: {  // MOVE, MOVEA
        uint32_t size = (op >> 12) == 1 ? 1 : (op >> 12) == 3 ? 2 : 4;
        int dst = ea_words((op >> 6) & 7, (op >> 9) & 7, size);
        Instruction i = with_ea(op, 0, size);
        if (dst < 0 || (((op >> 6) & 7) == 7 && ((op >> 9) & 7) > 1) || i.length == 0)
            return none;
        i.length += 2 * static_cast<uint32_t>(dst);
        return i;
    }
    case 0x4:
        return line4(at, op);
    case 0x5:
        if ((op & 0xF8) == 0xC8) {  // DBcc
            Instruction i = branch(at, 0x6000);
            i.falls_through = true;
            return i;
        }
        if ((op & 0xC0) == 0xC0)  // Scc
            return mode == 7 && reg > 1 ? none : with_ea(op, 0, 1);
        return with_ea(op, 0, size_of((op >> 6) & 3));  // ADDQ, SUBQ
    case 0x6:
        return branch(at, op);
    case 0x7:
        if (op & 0x100)
            return none;
        return {2, true, false, 0, nullptr};  // MOVEQ
    case 0x8:
    case 0xC:
        if ((op & 0x1F0) == 0x100)  // SBCD, ABCD
            return {2, true, false, 0, nullptr};
        if ((op >> 12) == 0xC &&
            ((op & 0x1F8) == 0x140 || (op & 0x1F8) == 0x148 || (op & 0x1F8) == 0x188))  // EXG
            return {2, true, false, 0, nullptr};
        if ((op & 0xC0) == 0xC0)  // DIVU, DIVS, MULU, MULS
            return with_ea(op, 0, 2);
        return with_ea(op, 0, size_of((op >> 6) & 3));  // OR, AND
    case 0x9:
    case 0xD:
    case 0xB:
        if ((op & 0xC0) == 0xC0)  // SUBA, ADDA, CMPA
            return with_ea(op, 0, (op & 0x100) ? 4 : 2);
        if ((op >> 12) != 0xB && (op & 0x130) == 0x100)  // SUBX, ADDX
            return {2, true, false, 0, nullptr};
        if ((op >> 12) == 0xB && (op & 0x138) == 0x108)  // CMPM
            return {2, true, false, 0, nullptr};
        return with_ea(op, 0, size_of((op >> 6) & 3));  // SUB, ADD, CMP, EOR
    case 0xE:
        if ((op & 0xC0) != 0xC0)  // shifts and rotates of a register
            return {2, true, false, 0, nullptr};
        if (op & 0x800)  // bit field instructions: 68020
            return none;
        return with_ea(op, 0, 2);
    default:  // line A and line F: exceptions, not followed
        return none;
    }
}

// 0x0xxx: bit operations, MOVEP, immediate operations, MOVES.
Instruction Decoder::line0(uint16_t op) const {
    Instruction none;
    switch (op) {
    case 0x003C:
    case 0x007C:
    case 0x023C:
    case 0x027C:
    case 0x0A3C:
    case 0x0A7C:
        return {4, true, false, 0, nullptr};  // to CCR, to SR
    default:
        break;
    }
    if ((op & 0x138) == 0x108)  // MOVEP
        return {4, true, false, 0, nullptr};
    if (op & 0x100)  // BTST, BCHG, BCLR, BSET with a register
        return with_ea(op, 0, 1);
    uint32_t kind = (op >> 9) & 7, size = (op >> 6) & 3;
    if (kind == 4)  // BTST, BCHG, BCLR, BSET with an immediate bit number
        return size == 3 ? none : with_ea(op, 1, 1);
    if (kind == 7) {  // MOVES
        if (size == 3)
            return none;
        Instruction i = with_ea(op, 1, size_of(size));
        i.later = "MOVES";
        return i;
    }
    if (size == 3)  // CMP2, CHK2, CAS: 68020
        return none;
    return with_ea(op, size == 2 ? 2 : 1, size_of(size));  // ORI ANDI SUBI ADDI EORI CMPI
}

// 0x4xxx: the miscellaneous instructions.
Instruction Decoder::line4(uint32_t at, uint16_t op) const {
    Instruction none, two{2, true, false, 0, nullptr}, ends{2, false, false, 0, nullptr};
    switch (op) {
    case 0x4AFC:  // ILLEGAL
    case 0x4E73:  // RTE
    case 0x4E75:  // RTS
    case 0x4E77:  // RTR
        return ends;
    case 0x4E74: {  // RTD #d16
        Instruction i{4, false, false, 0, "RTD"};
        return i;
    }
    case 0x4E70:
    case 0x4E71:
    case 0x4E76:  // RESET, NOP, TRAPV
        return two;
    case 0x4E72:  // STOP #imm
        return {4, true, false, 0, nullptr};
    case 0x4E7A:
    case 0x4E7B:  // MOVEC
        return {4, true, false, 0, "MOVEC"};
    default:
        break;
    }
    if ((op & 0xFFF0) == 0x4E40 || (op & 0xFFF0) == 0x4E60 || (op & 0xFFF8) == 0x4E58)
        return two;               // TRAP, MOVE USP, UNLK
    if ((op & 0xFFF8) == 0x4E50)  // LINK.W
        return {4, true, false, 0, nullptr};
    if ((op & 0xFF80) == 0x4E80)  // JSR, JMP
        return jump(at, op, (op & 0x40) == 0);
    if ((op & 0xFFF8) == 0x4848)
        return {2, true, false, 0, "BKPT"};
    if ((op & 0xFFF8) == 0x4840)  // SWAP
        return two;
    if ((op & 0xFFC0) == 0x4840)  // PEA
        return with_ea(op, 0, 4);
    if ((op & 0xFFB8) == 0x4880)  // EXT
        return two;
    if ((op & 0xFB80) == 0x4880)  // MOVEM
        return with_ea(op, 1, 4);
    if ((op & 0xF1C0) == 0x41C0)  // LEA
        return with_ea(op, 0, 4);
    if ((op & 0xF1C0) == 0x4180)  // CHK.W
        return with_ea(op, 0, 2);
    if ((op & 0xFFC0) == 0x42C0) {  // MOVE from CCR
        Instruction i = with_ea(op, 0, 2);
        i.later = "MOVE from CCR";
        return i;
    }
    if ((op & 0xFFC0) == 0x40C0 || (op & 0xFDC0) == 0x44C0)  // MOVE from SR, to CCR, to SR
        return with_ea(op, 0, 2);
    if ((op & 0xFFC0) == 0x4800 || (op & 0xFFC0) == 0x4AC0)  // NBCD, TAS
        return with_ea(op, 0, 1);
    if ((op & 0xF900) == 0x4000 && (op & 0xC0) != 0xC0)  // NEGX, CLR, NEG, NOT
        return with_ea(op, 0, size_of((op >> 6) & 3));
    if ((op & 0xFF00) == 0x4A00 && (op & 0xC0) != 0xC0)  // TST
        return with_ea(op, 0, size_of((op >> 6) & 3));
    return none;
}

// JSR or JMP: the target is followed when it is known, an address in the
// code that the relocation table relocates or a distance from the PC.
Instruction Decoder::jump(uint32_t at, uint16_t op, bool call) const {
    Instruction i = with_ea(op, 0, 4);
    uint32_t mode = (op >> 3) & 7, reg = op & 7;
    if (i.length == 0 || mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3))
        return Instruction();
    i.falls_through = call;
    uint16_t high = 0, low = 0;
    if (mode == 7 && reg == 1 && std::binary_search(relocs_.begin(), relocs_.end(), at + 2) &&
        word(at + 2, &high) && word(at + 4, &low)) {
        i.has_target = true;
        i.target = uint32_t{high} << 16 | low;
    } else if (mode == 7 && reg == 2 && word(at + 2, &low)) {
        i.has_target = true;
        i.target = at + 2 + static_cast<uint32_t>(static_cast<int16_t>(low));
    }
    return i;
}

// Bcc, BRA, BSR (op 0x6cdd) and, called with 0x6000, DBcc: the
// displacement counts from the word after the opcode; a byte displacement
// of 0xFF announces the 68020's 32-bit one.
Instruction Decoder::branch(uint32_t at, uint16_t op) const {
    Instruction i;
    uint32_t condition = (op >> 8) & 0xF, displacement = op & 0xFF;
    i.falls_through = condition != 0;  // BRA does not come back
    i.has_target = true;
    uint16_t high = 0, low = 0;
    if (displacement == 0) {
        if (!word(at + 2, &low))
            return Instruction();
        i.length = 4;
        i.target = at + 2 + static_cast<uint32_t>(static_cast<int16_t>(low));
    } else if (displacement == 0xFF) {
        if (!word(at + 2, &high) || !word(at + 4, &low))
            return Instruction();
        i.length = 6;
        i.target = at + 2 + (uint32_t{high} << 16 | low);
        i.later = "BRA.L";
    } else {
        i.length = 2;
        i.target = at + 2 + static_cast<uint32_t>(static_cast<int8_t>(displacement));
    }
    return i;
}

struct Finding {
    uint32_t at;       // the opcode's offset
    const char *what;  // Instruction::later
};

// Follows the code from its first byte, where the shell enters it, and from
// every ELF function symbol (code reached through a pointer): each path
// ends where an instruction does not come back (RTS, BRA, JMP, ...), at a
// word that is no 68000 or 68010 instruction, or at code already followed.
// Each word is decoded as an opcode at most once: linear in the code.
std::vector<Finding> follow_code(const ObjectCode &object) {
    Decoder decoder(object);
    const size_t words = object.code.size() / 2;
    std::vector<bool> seen(words, false);
    std::vector<uint32_t> todo = {0};
    for (const ObjectSymbol &s : object.symbols)
        if (s.function && s.kind != SymbolKind::absolute)
            todo.push_back(s.value);
    std::vector<Finding> findings;
    while (!todo.empty()) {
        uint32_t at = todo.back();
        todo.pop_back();
        while (at % 2 == 0 && at / 2 < words && !seen[at / 2]) {
            seen[at / 2] = true;
            Instruction i = decoder.decode(at);
            if (i.length == 0)
                break;
            if (i.later)
                findings.push_back({at, i.later});
            if (i.has_target)
                todo.push_back(i.target);
            if (!i.falls_through)
                break;
            at += i.length;
        }
    }
    std::sort(findings.begin(), findings.end(),
              [](const Finding &a, const Finding &b) { return a.at < b.at; });
    return findings;
}

// Where an offset of the code is, in a message.
std::string code_place(const ObjectCode &object, uint32_t at) {
    return (object.elf ? ".text+" : "offset ") + hex(at) + (object.elf ? "" : " of the code hunk");
}

// The warning for a program whose first byte is not its main function.
void check_entry(const ObjectCode &object, std::vector<std::string> *warnings) {
    const ObjectSymbol *entry = nullptr, *first = nullptr;
    for (const char *name : {"main", "_main", "_start"}) {
        for (const ObjectSymbol &s : object.symbols)
            if (s.name == name && s.kind == SymbolKind::global)
                entry = &s;
        if (entry)
            break;
    }
    if (!entry || entry->value == 0)
        return;
    for (const ObjectSymbol &s : object.symbols)
        if (s.value == 0 && s.kind != SymbolKind::absolute && !first)
            first = &s;
    warnings->push_back("has \"" + entry->name + "\" at " + code_place(object, entry->value) +
                        ", but a program starts at its first byte, " + code_place(object, 0) +
                        (first ? " (\"" + first->name + "\")" : std::string()) + ": put " +
                        entry->name + " first" +
                        (object.elf ? " (korvo.ld puts .text.startup first, where gcc at -O2 "
                                      "and -Os puts main; at -O0 make main the first function "
                                      "of the first object)"
                                    : ""));
}

}  // namespace

std::vector<std::string> object_warnings(const ObjectCode &object) {
    std::vector<std::string> warnings;
    if (object.elf && (object.elf_flags & EF_M68K_M68000) == 0)
        warnings.push_back("is not marked for the 68000 (its ELF flags are " +
                           hex(object.elf_flags) +
                           "): it may hold instructions of later processors, which the TI-92 "
                           "cannot run; assemble and compile with -m68000");
    for (const Finding &f : follow_code(object)) {
        if (std::string(f.what) == "BRA.L")
            warnings.push_back(
                "has a branch with a 32-bit displacement at " + code_place(object, f.at) +
                " (BRA.L, BSR.L or Bcc.L, 68020 and later), which a 68000 takes as a branch to "
                "an odd address; Debian's m68k libgcc is built so: link the 68000 helpers "
                "muldiv.s that come with these tools instead");
        else
            warnings.push_back("has an instruction the 68000 lacks at " + code_place(object, f.at) +
                               " (" + f.what +
                               ", 68010 and later), which a TI-92 takes as an illegal "
                               "instruction; assemble with -m68000, which refuses it");
    }
    check_entry(object, &warnings);
    return warnings;
}

std::vector<std::string> name_warnings(const std::string &progname) {
    std::vector<std::string> warnings = name_rule_breaks(progname, "program");
    std::string reserved = reserved_name_use(progname);
    if (!reserved.empty())
        warnings.push_back(reserved + ", and sending the program may replace it or be refused");
    return warnings;
}
