/*
 * Picks the type code from the last byte, looking further back only where one tag serves two
 * types.
 */
#include "type-codes.h"

#include "var-table.h"

uint8_t type_from_tag(const uint8_t *data, size_t s) {
    uint8_t tag = data[s - 1];
    switch (tag) {
    case 0xD9:
        return s >= 2 && data[s - 2] == 0xD9 ? TYPE_MATRIX : TYPE_LIST;
    case 0xDD:
        return TYPE_DATA;
    case 0xE0:
        return TYPE_TEXT;
    case 0x2D:
        return TYPE_STRING;
    case 0xDE:
        return TYPE_GDB;
    case 0xE1:
        return TYPE_FIGURE;
    case 0xDF:
        return TYPE_PICTURE;
    case 0xE2:
        return TYPE_MACRO;
    case 0xF3:
        return TYPE_ASM;
    case 0xDC:
        // With s = 7 the three bytes tested are data[0] to data[2]. A shorter variable, or another
        // byte before E4 E5, falls to the 0x40 test.
        if (s >= 7 && data[s - 6] == 0xE4 && data[s - 5] == 0xE5) {
            if (data[s - 7] == 0x19)
                return TYPE_PROGRAM;
            if (data[s - 7] == 0x17)
                return TYPE_FUNCTION;
        }
        return s >= 2 && data[s - 2] == 0x40 ? TYPE_PROGRAM : TYPE_FUNCTION;
    default:
        return TYPE_EXPRESSION;
    }
}
