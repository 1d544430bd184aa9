// Feeds a fuzzer's bytes to code that reads a C stream.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <cstdint>
#include <cstdio>
#include <vector>

// A stream open for reading and writing on a private copy of the bytes (an
// empty input gets a stream on an empty file). Close it with fclose.
inline FILE *stream_on(const uint8_t *data, size_t size, std::vector<uint8_t> *copy) {
    if (size == 0)
        return tmpfile();
    copy->assign(data, data + size);
    return fmemopen(copy->data(), copy->size(), "r+b");
}

#endif
