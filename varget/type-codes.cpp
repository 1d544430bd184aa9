#include "type-codes.h"

const char *type_name(uint8_t code) {
    switch (code) {
    case 0x00: return "EXPR";
    case 0x04: return "LIST";
    case 0x06: return "MAT";
    case 0x0A: return "DATA";
    case 0x0B: return "TEXT";
    case 0x0C: return "STR";
    case 0x0D: return "GDB";
    case 0x0E: return "FIG";
    case 0x10: return "PIC";
    case 0x12: return "PRGM";
    case 0x13: return "FUNC";
    case 0x14: return "MAC";
    case 0x19: return "RDIR";
    case 0x1D: return "BKUP";
    case 0x1F: return "DIR";
    case 0x21: return "ASM";
    default: return nullptr;
    }
}

uint8_t type_from_tag(const uint8_t *data, size_t s) {
    uint8_t tag = data[s - 1];
    switch (tag) {
    case 0xD9: return s >= 2 && data[s - 2] == 0xD9 ? 0x06 : 0x04;
    case 0xDD: return 0x0A;
    case 0xE0: return 0x0B;
    case 0x2D: return 0x0C;
    case 0xDE: return 0x0D;
    case 0xE1: return 0x0E;
    case 0xDF: return 0x10;
    case 0xE2: return 0x14;
    case 0xF3: return 0x21;
    case 0xDC:
        if (s >= 7 && data[s - 6] == 0xE4 && data[s - 5] == 0xE5) {
            if (data[s - 7] == 0x19)
                return 0x12;
            if (data[s - 7] == 0x17)
                return 0x13;
        }
        return s >= 2 && data[s - 2] == 0x40 ? 0x12 : 0x13;
    default: return TYPE_EXPR;
    }
}
