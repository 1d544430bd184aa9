#include "group-builder.h"

#include <cstring>

GroupBuilder &GroupBuilder::folder(const std::string &name) {
    entries_.push_back({name, G_TYPE_FOLDER, 0, {}});
    return *this;
}

GroupBuilder &GroupBuilder::variable(const std::string &name, uint8_t type, const Bytes &data,
                                     uint8_t attribute) {
    entries_.push_back({name, type, attribute, data});
    return *this;
}

std::vector<BuiltVariable> GroupBuilder::variables() const {
    std::vector<BuiltVariable> out;
    // The data starts after the table, the length field and A5 5A.
    uint32_t at = G_TABLE + 16 * static_cast<uint32_t>(entries_.size()) + 6;
    for (const Entry &e : entries_) {
        if (e.type == G_TYPE_FOLDER)
            continue;
        Bytes d = e.data;
        uint16_t sum = sum16(d, 0, d.size());
        uint32_t checksum = at + 4 + static_cast<uint32_t>(d.size());
        out.push_back({at, checksum, sum});
        at = checksum + 2;
    }
    return out;
}

Bytes GroupBuilder::bytes() const {
    std::vector<BuiltVariable> vars = variables();
    uint32_t n = static_cast<uint32_t>(entries_.size());
    uint32_t length = vars.empty() ? G_TABLE + 16 * n + 6 : vars.back().checksum + 2;
    Bytes b(G_TABLE);
    // clang-format off
    std::memcpy(b.data(), "**TI92**", 8);             // 0x00: signature
    b[0x08] = 0x01;                                   // 0x08: 01 00
    std::memcpy(&b[0x0A], "main", 4);                 // 0x0A: default folder
    std::memcpy(&b[0x12], "Test group", 10);          // 0x12: comment
    b[0x3A] = static_cast<uint8_t>(n);                // 0x3A: entry count, LE16
    b[0x3B] = static_cast<uint8_t>(n >> 8);
    // clang-format on
    size_t v = 0;
    for (size_t i = 0; i < entries_.size(); i++) {
        const Entry &e = entries_[i];
        // A folder's offset is that of its first variable; its word is the
        // count of the variables that follow it.
        uint32_t offset = v < vars.size() ? vars[v].offset : length;
        uint32_t count = 0;
        if (e.type == G_TYPE_FOLDER) {
            for (size_t j = i + 1; j < entries_.size() && entries_[j].type != G_TYPE_FOLDER; j++)
                count++;
        } else {
            v++;
        }
        put_le32(b, offset);  // +0 offset
        Bytes name(8);        // +4 name, NUL-padded
        std::memcpy(name.data(), e.name.data(), e.name.size() < 8 ? e.name.size() : 8);
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(e.type);                       // +12 type code
        b.push_back(e.attribute);                  // +13 attribute
        b.push_back(static_cast<uint8_t>(count));  // +14 word, LE
        b.push_back(static_cast<uint8_t>(count >> 8));
    }
    put_le32(b, length);  // the file length field
    b.push_back(0xA5);    // the data marker
    b.push_back(0x5A);
    v = 0;
    for (const Entry &e : entries_) {
        if (e.type == G_TYPE_FOLDER)
            continue;
        put_le32(b, 0);  // 4 zero bytes
        b.insert(b.end(), e.data.begin(), e.data.end());
        b.push_back(static_cast<uint8_t>(vars[v].sum));  // checksum, LE
        b.push_back(static_cast<uint8_t>(vars[v].sum >> 8));
        v++;
    }
    return b;
}

Bytes string_data(const std::string &text) {
    Bytes d;
    put_be16(d, static_cast<uint32_t>(text.size() + 3));  // size word
    d.push_back(0x00);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0x00);
    d.push_back(0x2D);  // STR_TAG
    return d;
}
