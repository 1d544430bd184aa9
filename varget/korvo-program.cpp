#include "korvo-program.h"

#include <algorithm>
#include <cstring>

#include "byte-order.h"
#include "program-footer.h"

KorvoProgram read_korvo_program(const uint8_t *data, size_t size) {
    KorvoProgram p;
    if (size < sizeof PROGRAM_FOOTER || std::memcmp(data + size - sizeof PROGRAM_FOOTER,
                                                    PROGRAM_FOOTER, sizeof PROGRAM_FOOTER) != 0)
        return p;
    p.footer = true;
    size_t table_end = size - sizeof PROGRAM_FOOTER;  // just past the terminator
    if (table_end < 2 || read_be16(data + table_end - 2) != 0)
        return p;
    p.terminated = true;
    // Walk back from the terminator. With k entries the code is
    // table_end - 2 - 2k bytes long; every entry so far must still fit it.
    size_t code = table_end - 2;
    uint32_t highest_entry_end = 0;  // entry + 4
    uint32_t highest_address = 0;
    std::vector<uint16_t> back;  // the entries, last first
    std::vector<uint32_t> words;
    while (code >= 2) {
        uint16_t entry = read_be16(data + code - 2);
        size_t shorter = code - 2;
        uint32_t entry_end = uint32_t{entry} + 4;
        if (entry % 2 != 0 || std::max(entry_end, highest_entry_end) > shorter)
            break;
        uint32_t address = read_be32(data + entry);
        if (std::max(address, highest_address) > shorter)
            break;
        highest_entry_end = std::max(entry_end, highest_entry_end);
        highest_address = std::max(address, highest_address);
        back.push_back(entry);
        words.push_back(address);
        code = shorter;
    }
    p.code_length = static_cast<uint32_t>(code);
    p.relocations.assign(back.rbegin(), back.rend());
    p.longwords.assign(words.rbegin(), words.rend());
    return p;
}
