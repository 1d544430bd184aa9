#include "variable-file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "byte-order.h"
#include "fix-sum.h"

namespace {

void put_text(std::vector<uint8_t> *file, size_t offset, const std::string &text, size_t field) {
    std::copy_n(text.begin(), std::min(text.size(), field),
                file->begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::vector<uint8_t> make_variable_file(const VariableFile &v) {
    constexpr size_t DATA = 0x56;
    std::vector<uint8_t> file(DATA + v.length + 2, 0);
    put_text(&file, 0x00, v.signature, 8);
    file[0x08] = 0x01;
    put_text(&file, 0x0A, v.folder, 8);
    put_text(&file, 0x12, EXTRACT_COMMENT, 40);
    file[0x3A] = 0x01;
    file[0x3C] = 0x52;
    put_text(&file, 0x40, v.name, 8);
    file[0x48] = v.type;
    file[0x49] = v.attribute;
    write_le32(&file[LENGTH_FIELD], static_cast<uint32_t>(file.size()));
    file[0x50] = 0xA5;
    file[0x51] = 0x5A;
    if (v.length > 0)
        std::memcpy(&file[DATA], v.bytes, v.length);
    uint16_t sum = add_to_sum(0, &file[DATA], v.length);
    write_le16(&file[DATA + v.length], sum);
    return file;
}
