#include "type-codes.h"

uint8_t type_from_tag(const uint8_t *data, size_t s) {
    uint8_t tag = data[s - 1];
    switch (tag) {
    case 0xD9:
        return s >= 2 && data[s - 2] == 0xD9 ? 0x06 : 0x04;
    case 0xDD:
        return 0x0A;
    case 0xE0:
        return 0x0B;
    case 0x2D:
        return 0x0C;
    case 0xDE:
        return 0x0D;
    case 0xE1:
        return 0x0E;
    case 0xDF:
        return 0x10;
    case 0xE2:
        return 0x14;
    case 0xF3:
        return 0x21;
    case 0xDC:
        if (s >= 7 && data[s - 6] == 0xE4 && data[s - 5] == 0xE5) {
            if (data[s - 7] == 0x19)
                return 0x12;
            if (data[s - 7] == 0x17)
                return 0x13;
        }
        return s >= 2 && data[s - 2] == 0x40 ? 0x12 : 0x13;
    default:
        return 0x00;  // EXPR
    }
}
