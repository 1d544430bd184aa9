// DUMPDEC's septet decoding on any dump bytes, decoded over the dump in one
// buffer as the tool does it, against the rule itself worked out bit by bit:
// out[k] = in[k] << (k + 1) | (in[k + 1] & 0x7F) >> (6 - k), low 8 bits.
#include <cstdlib>
#include <vector>

#include "septets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t groups = size / GROUP_IN;
    std::vector<uint8_t> block(data, data + groups * GROUP_IN);
    decode_groups(block.data(), groups, block.data());
    for (size_t g = 0; g < groups; g++) {
        const uint8_t *in = data + g * GROUP_IN;
        for (size_t k = 0; k < GROUP_OUT; k++) {
            uint8_t want = static_cast<uint8_t>(in[k] << (k + 1) | (in[k + 1] & 0x7F) >> (6 - k));
            if (block[g * GROUP_OUT + k] != want)
                std::abort();
        }
    }
    return 0;
}
