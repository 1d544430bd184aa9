// fix_sum on any bytes: it either refuses the length field or stores the sum
// of the bytes from 0x52 to length - 3 at length - 2, and nothing else changes;
// the plain, SSE2 and AVX2 sums agree.
#include <cstdlib>
#include <string>

#include "byte-order.h"
#include "fix-sum.h"
#include "fuzz-input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes;
    if (!fixed_in_place(data, size, &bytes, fix_sum))
        return 0;
    uint32_t length = read_le32(data + LENGTH_FIELD);
    if (length < MIN_LENGTH || length > size)
        std::abort();
    uint16_t sum = add_to_sum(0, data + SUM_START, length - MIN_LENGTH);
    // Every way of summing that this processor has gives the same sum.
    for (SumWay way : {SumWay::plain, SumWay::sse2, SumWay::avx2})
        if (sum_way_available(way) &&
            add_to_sum_by(way, 0, data + SUM_START, length - MIN_LENGTH) != sum)
            std::abort();
    for (size_t i = 0; i < size; i++) {
        uint8_t want = i == length - 2u   ? static_cast<uint8_t>(sum)
                       : i == length - 1u ? static_cast<uint8_t>(sum >> 8)
                                          : data[i];
        if (bytes[i] != want)
            std::abort();
    }
    return 0;
}
