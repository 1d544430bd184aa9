// CHKFIX's whole road, fix_checksums, on any bytes: single-variable files,
// groups of many entries, and anything else. It either refuses and changes
// nothing, or changes checksum bytes only: with one table entry the two at
// length - 2, to the sum of 0x52 to length - 3; with more, the two at the end
// of each variable, to the sum of its data after the 4 zero bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "fix-sum.h"
#include "fuzz-input.h"
#include "variable-sums.h"

namespace {

uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// What the file must hold after a successful run, worked out here from the
// table's layout: the count at 0x3A, 16-byte entries from 0x3C (offset at +0,
// type code at +12, 0x1F for a folder), the length field after them.
std::vector<uint8_t> expected(const uint8_t *data, size_t size) {
    std::vector<uint8_t> want(data, data + size);
    uint32_t n = data[0x3A] | data[0x3B] << 8;
    uint32_t length = le32(data + 0x3C + size_t{16} * n);
    if (length > size)
        std::abort();              // accepted a length beyond the file
    std::vector<uint32_t> starts;  // data offsets of the variables
    std::vector<uint32_t> ends;
    if (n == 1) {
        starts.push_back(0x52);
        ends.push_back(length);
    } else {
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *e = data + 0x3C + size_t{16} * i;
            if (e[12] == 0x1F)
                continue;
            if (!ends.empty())
                ends.back() = le32(e);
            starts.push_back(le32(e) + (e[12] == 0x1D ? 0 : 4));
            ends.push_back(length);
        }
    }
    for (size_t v = 0; v < starts.size(); v++) {
        if (ends[v] < starts[v] + 2 || ends[v] > length)
            std::abort();  // accepted a variable that does not fit
        uint16_t sum = add_to_sum(0, data + starts[v], ends[v] - 2 - starts[v]);
        want[ends[v] - 2] = static_cast<uint8_t>(sum);
        want[ends[v] - 1] = static_cast<uint8_t>(sum >> 8);
    }
    return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes;
    if (!fixed_in_place(data, size, &bytes, fix_checksums))
        return 0;
    if (bytes.size() != size || bytes != expected(data, size))
        std::abort();
    return 0;
}
