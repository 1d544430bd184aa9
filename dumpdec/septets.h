// The septet groups of a TI-92 ROM dump: every group of 8 dump bytes carries
// 7 bytes of ROM, seven bits per byte.
#ifndef DUMPDEC_SEPTETS_H
#define DUMPDEC_SEPTETS_H

#include <cstddef>
#include <cstdint>

constexpr size_t GROUP_IN = 8;   // dump bytes per group
constexpr size_t GROUP_OUT = 7;  // image bytes per group

// Decodes n groups from in to out, 7 bytes each. out may lie at or below in
// in the same buffer: every group is loaded before anything is stored over
// it, and nothing is stored at or beyond in + 8n. A separate out needs room
// for 7n + 2 bytes: the bytes after the image are scratch.
void decode_groups(const uint8_t *in, size_t n, uint8_t *out);

#endif
