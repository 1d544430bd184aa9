// Builds TI-92 calculator files of several variables (groups, .92G) and of
// one, laid out field by field for the tests, independently of the code
// under test.
#ifndef TESTS_SUPPORT_GROUP_BUILDER_H
#define TESTS_SUPPORT_GROUP_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"

// Offsets of the header, written out here independently of the code under
// test.
constexpr uint32_t G_COUNT_FIELD = 0x3A;  // entry count, LE16
constexpr uint32_t G_TABLE = 0x3C;        // 16-byte entries from here
constexpr uint8_t G_TYPE_STRING = 0x0C;
constexpr uint8_t G_TYPE_PROGRAM = 0x12;
constexpr uint8_t G_TYPE_FOLDER = 0x1F;

// Where one variable of a built file lies.
struct BuiltVariable {
    uint32_t offset;    // the table's offset: the 4 zero bytes start here
    uint32_t checksum;  // the offset of its checksum, LE16
    uint16_t sum;       // the checksum written there
};

class GroupBuilder {
  public:
    // Entries follow in the order they are added. A folder entry's variable
    // count is the number of variables added after it, up to the next folder.
    GroupBuilder &folder(const std::string &name);
    // `data` is the variable as in calculator memory (its big-endian size
    // word, then the bytes); 4 zero bytes go before it, its checksum after.
    GroupBuilder &variable(const std::string &name, uint8_t type, const Bytes &data,
                           uint8_t attribute = 0);

    // The file: "**TI92**", 01 00, folder "main", a comment, the table, the
    // length field, A5 5A, the variables one after the other.
    Bytes bytes() const;
    // The variables of bytes(), in order (folders left out).
    std::vector<BuiltVariable> variables() const;

  private:
    struct Entry {
        std::string name;
        uint8_t type;
        uint8_t attribute;
        Bytes data;
    };
    std::vector<Entry> entries_;
};

// A string variable's memory image: size word, 00, the text, 00, tag 2D.
Bytes string_data(const std::string &text);

#endif
