// OBJPACK's whole conversion on any object bytes: read, warn, check, write
// the program file and stamp its checksum, then check the file's own fields.
#include <cstdlib>
#include <string>

#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"
#include "fuzz-input.h"
#include "object-file.h"
#include "program-file.h"
#include "program-warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes;
    FILE *in = stream_on(data, size, &bytes);
    if (!in)
        return 0;
    ObjectCode object;
    std::string why;
    ObjectResult read = read_object(in, PROGRAM_CODE_MAX, &object, &why);
    std::fclose(in);
    if (read != ObjectResult::ok)
        return 0;
    object_warnings(object);  // looks at the code beside each PC-relative field
    if (check_program(object) != ProgramCheck::ok)
        return 0;
    const std::vector<uint8_t> program = program_file("fuzz", object);
    FILE *out = tmpfile();
    if (!out)
        return 0;
    if (!write_program(out, program) || !fix_sum(out, &why))
        std::abort();  // a checked object always gives a program file
    uint64_t file_length = 0;
    uint8_t field[4];
    if (!file_size(out, &file_length) || !seek_to(out, LENGTH_FIELD) ||
        !read_exact(out, field, sizeof field) || read_le32(field) != file_length ||
        file_length != object.code.size() + 2 * object.relocs.size() + 109)
        std::abort();
    std::fclose(out);
    return 0;
}
