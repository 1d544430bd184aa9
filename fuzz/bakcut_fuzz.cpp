// BAKCUT's trim on any bytes, as the tool runs it on a file: the check that
// the file is a TI-92 backup, then read_trimmed. It refuses, or gives the
// first T - 2 bytes with T in the length field, followed by their checksum.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup-trim.h"
#include "byte-order.h"
#include "fix-sum.h"
#include "fuzz-input.h"
#include "var-table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes;
    FILE *in = stream_on(data, size, &bytes);
    if (!in)
        return 0;
    std::vector<uint8_t> trimmed;
    std::string why;
    TrimResult trim =
        check_ti92_backup(in, &why) ? read_trimmed(in, &trimmed, &why) : TrimResult::refused;
    std::fclose(in);
    if (trim != TrimResult::ok)
        return why.empty() ? (std::abort(), 0) : 0;
    size_t t = trimmed.size();
    if (t < MIN_LENGTH || t - 2 > size || read_le32(&trimmed[LENGTH_FIELD]) != t)
        std::abort();
    // Everything but the length field and the checksum is the old file's.
    for (size_t i = 0; i < t - 2; i++)
        if ((i < LENGTH_FIELD || i >= LENGTH_FIELD + 4) && trimmed[i] != data[i])
            std::abort();
    uint16_t sum = add_to_sum(0, &trimmed[SUM_START], t - MIN_LENGTH);
    if (trimmed[t - 2] != (sum & 0xFF) || trimmed[t - 1] != (sum >> 8))
        std::abort();
    return 0;
}
