/*
 * Builds a variable file in memory as one block of bytes. The variables are grouped by folder
 * once, and that grouping fixes the order of both the table entries and the data behind them. The
 * header is filled in first, its offsets worked out from the data sizes alone; the data is then
 * appended in the same order, which is what makes those offsets come true.
 */
#include "var-file.h"

#include <algorithm>

#include "byte-order.h"
#include "fix-sum.h"
#include "var-table.h"

namespace {

// Text longer than `field` is cut. Shorter text keeps the zeros already in the header as its NUL
// padding, and text that fills the field gets no NUL.
void put_text(std::vector<uint8_t> *file, size_t offset, const std::string &text, size_t field) {
    std::copy_n(text.begin(), std::min(text.size(), field),
                file->begin() + static_cast<std::ptrdiff_t>(offset));
}

// The folders in the order their first variable comes, each with its
// variables in their order.
std::vector<std::vector<const VarFileEntry *>> by_folder(const std::vector<VarFileEntry> &vars) {
    std::vector<std::vector<const VarFileEntry *>> folders;
    for (const VarFileEntry &v : vars) {
        // front() is valid because a folder's list is made with its first variable in it. The
        // lists point into `vars`, which must outlive them.
        auto same = std::find_if(folders.begin(), folders.end(),
                                 [&](const auto &f) { return f.front()->folder == v.folder; });
        if (same == folders.end())
            folders.push_back({&v});
        else
            same->push_back(&v);
    }
    return folders;
}

}  // namespace

std::vector<uint8_t> sized_data(const std::vector<uint8_t> &bytes) {
    // The bytes 0A 0B 0C become 00 03 0A 0B 0C.
    std::vector<uint8_t> data(2 + bytes.size());
    write_be16(data.data(), static_cast<uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data.begin() + 2);
    return data;
}

size_t var_file_entries(const std::vector<VarFileEntry> &vars) {
    // Three variables in two folders take 3 + 2 = 5 entries.
    return vars.size() == 1 ? 1 : vars.size() + by_folder(vars).size();
}

std::vector<uint8_t> make_var_file(const std::vector<VarFileEntry> &vars,
                                   const std::string &comment, const std::string &signature) {
    const auto folders = by_folder(vars);
    const uint32_t count = static_cast<uint32_t>(var_file_entries(vars));
    const uint32_t data_start = header_size(count);
    // One variable with 10 bytes of data gives 82 + 4 + 10 + 2 = 98.
    uint64_t length = data_start;
    for (const VarFileEntry &v : vars)
        length += VARIABLE_PAD + v.data.size() + 2;
    std::vector<uint8_t> file;
    file.reserve(length);
    file.assign(data_start, 0);
    put_text(&file, 0, signature, SIGNATURE_SIZE);
    file[VERSION_FIELD] = 0x01;
    put_text(&file, FOLDER_FIELD, vars.front().folder, FOLDER_SIZE);
    put_text(&file, COMMENT_FIELD, comment, COMMENT_SIZE);
    write_le16(&file[ENTRY_COUNT_FIELD], static_cast<uint16_t>(count));

    uint32_t entry = TABLE_START;
    uint32_t offset = data_start;
    auto put_entry = [&](const std::string &name, uint8_t type, uint8_t attribute, uint16_t extra) {
        write_le32(&file[entry], offset);
        put_text(&file, entry + ENTRY_NAME, name, NAME_SIZE);
        file[entry + ENTRY_TYPE] = type;
        file[entry + ENTRY_ATTRIBUTE] = attribute;
        write_le16(&file[entry + ENTRY_EXTRA], extra);
        entry += ENTRY_SIZE;
    };
    std::vector<const VarFileEntry *> order;
    for (const auto &folder : folders) {
        // A folder's entry leaves `offset` where it is, so it carries the same offset as its first
        // variable.
        if (vars.size() > 1)
            put_entry(folder.front()->folder, TYPE_FOLDER, 0, static_cast<uint16_t>(folder.size()));
        for (const VarFileEntry *v : folder) {
            put_entry(v->name, v->type, v->attribute, 0);
            offset += static_cast<uint32_t>(VARIABLE_PAD + v->data.size() + 2);
            order.push_back(v);
        }
    }
    write_le32(&file[length_field_offset(count)], static_cast<uint32_t>(length));
    file[data_start - 2] = 0xA5;
    file[data_start - 1] = 0x5A;

    for (const VarFileEntry *v : order) {
        file.insert(file.end(), VARIABLE_PAD, 0);
        file.insert(file.end(), v->data.begin(), v->data.end());
        // The sum covers the size word and the data but not the zero bytes before them, and is
        // stored low byte first.
        uint16_t sum = add_to_sum(0, v->data.data(), v->data.size());
        file.push_back(static_cast<uint8_t>(sum));
        file.push_back(static_cast<uint8_t>(sum >> 8));
    }
    return file;
}
