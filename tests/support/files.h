// Small file helpers for the tests: a private temporary folder, and whole-file
// reads and writes that fail the test loudly.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string &name) const;
    // The names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

// The names of the entries in `folder`, sorted; none when it is no folder.
std::vector<std::string> entries_of(const std::string &folder);

// The shell's quoted form of a word (a file's path, a command): 'word', with
// each ' written as '\''.
std::string shell_quote(const std::string &word);

Bytes read_file(const std::string &path);
void write_file(const std::string &path, const Bytes &bytes);
bool file_exists(const std::string &path);

// Appends big-endian and little-endian words to a byte vector.
void put_be16(Bytes &b, uint32_t v);
void put_be32(Bytes &b, uint32_t v);
void put_le32(Bytes &b, uint32_t v);

// Reads and writes big-endian and little-endian words in place; the bytes
// must be there (a test that reaches past them fails loudly).
uint32_t get_le32(const Bytes &b, size_t at);
uint32_t get_be32(const Bytes &b, size_t at);
void set_le32(Bytes &b, size_t at, uint32_t v);
void set_be32(Bytes &b, size_t at, uint32_t v);
void set_be16(Bytes &b, size_t at, uint32_t v);

// The 16-bit sum of the bytes [from, to), worked out independently of the
// code under test.
uint16_t sum16(const Bytes &b, size_t from, size_t to);

// Stores the file checksum of the calculator file `b`: the sum of its bytes
// from 0x52 up to length - 3, the length taken from the field at 0x4C,
// little-endian at length - 2.
void stamp_checksum(Bytes &b);

#endif
