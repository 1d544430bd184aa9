// Feeds a fuzzer's bytes to code that reads a C stream.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A stream open for reading and writing on a private copy of the bytes (an
// empty input gets a stream on an empty file). Close it with fclose.
inline FILE *stream_on(const uint8_t *data, size_t size, std::vector<uint8_t> *copy) {
    if (size == 0)
        return tmpfile();
    copy->assign(data, data + size);
    return fmemopen(copy->data(), copy->size(), "r+b");
}

// Runs `fix(stream, &why)`, a repair in place, on a stream over `*bytes`, a
// copy of the input. A refusal must leave the bytes as they were (the run
// aborts if not). Returns whether the repair went through; `*bytes` then
// holds the repaired file.
template <class Fix>
bool fixed_in_place(const uint8_t *data, size_t size, std::vector<uint8_t> *bytes, Fix fix) {
    FILE *f = stream_on(data, size, bytes);
    if (!f)
        return false;
    std::string why;
    bool ok = fix(f, &why);
    std::fclose(f);
    if (!ok && bytes->size() == size && !std::equal(bytes->begin(), bytes->end(), data))
        std::abort();  // a refusal changed the file
    return ok;
}

#endif
