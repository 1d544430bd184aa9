// The object file reader on any bytes: it accepts or refuses without a crash,
// and what it accepts is self-consistent.
#include <cstdlib>
#include <string>

#include "fuzz-input.h"
#include "object-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes;
    FILE *f = stream_on(data, size, &bytes);
    if (!f)
        return 0;
    ObjectCode object;
    std::string why;
    ObjectResult result = read_object(f, 1 << 20, &object, &why);
    std::fclose(f);
    if (result == ObjectResult::invalid && why.empty())
        std::abort();  // a refusal always says why
    // Code cannot come from nowhere (an odd-length ELF .text gets one byte of
    // padding).
    if (result == ObjectResult::ok && object.code.size() > size + 1)
        std::abort();
    return 0;
}
