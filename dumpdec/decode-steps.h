// Where DUMPDEC's decoding of a dump pauses: the output positions of the
// short group and of the progress texts, and the stretches of groups decoded
// in one go between them. Pure functions, for decode_dump and its tests.
#ifndef DUMPDEC_DECODE_STEPS_H
#define DUMPDEC_DECODE_STEPS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "septets.h"

// The groups start after the leading byte.
constexpr uint64_t FIRST_GROUP_OFFSET = 1;
// The group decoded at this output position gives only 4 bytes.
constexpr uint64_t SHORT_GROUP_POS = 0xFFFFC;
constexpr size_t SHORT_GROUP_OUT = 4;
// A progress text is shown once pos has moved on by more than this.
constexpr uint64_t PROGRESS_STEP = 1024;

// How many of the `left` groups read in full, the first of them at output
// position `pos`, are decoded in one go: up to the one after which a
// progress text is due (with `show`, the last text shown at `shown`), and up
// to the short group, which ends a stretch. At least one.
inline size_t groups_in_one_go(size_t left, bool show, uint64_t pos, uint64_t shown) {
    size_t groups = left;
    if (show) {
        size_t to_progress = static_cast<size_t>((shown + PROGRESS_STEP - pos) / GROUP_OUT);
        groups = std::min(groups, to_progress + 1);
    }
    if (pos <= SHORT_GROUP_POS && SHORT_GROUP_POS - pos < groups * GROUP_OUT)
        groups = static_cast<size_t>((SHORT_GROUP_POS - pos) / GROUP_OUT + 1);
    return groups;
}

// How many dump bytes the next block reads: `block_size` or what is left,
// but the block that holds the short group ends with it. The image is then
// at 1 MiB, and every write after it starts on a page boundary again.
inline size_t next_block_size(uint64_t remaining, uint64_t pos, size_t block_size) {
    size_t want = remaining < block_size ? static_cast<size_t>(remaining) : block_size;
    if (pos <= SHORT_GROUP_POS) {
        uint64_t to_short_end = ((SHORT_GROUP_POS - pos) / GROUP_OUT + 1) * GROUP_IN;
        if (to_short_end < want)
            want = static_cast<size_t>(to_short_end);
    }
    return want;
}

#endif
