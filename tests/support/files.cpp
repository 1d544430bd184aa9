/*
 * Gives tests a throwaway folder, whole-file input and output, and byte-order helpers on plain
 * vectors. File and folder failures mostly surface as exceptions, while the helpers that work in
 * place use at(), so an offset past the end throws instead of touching other memory. The put
 * functions append and the set functions overwrite, which is why only the latter need the bytes to
 * exist.
 */
#include "files.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the folder does not land in the root.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvo-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    // remove() handles both files and empty folders. A non-zero result ends the walk, leaving the
    // remaining entries in place.
    return ::remove(path);
}

TempDir::~TempDir() {
    // Make every folder writable again first: some tests take write access away.
    chmod(path_.c_str(), 0700);
    // FTW_DEPTH visits a folder after its contents, when it is empty and can be removed. FTW_PHYS
    // removes symbolic links themselves without following them out of the folder.
    nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string &name) const { return path_ + "/" + name; }

// The names of the entries in `folder`, sorted, into *names; false when the
// folder cannot be read.
static bool read_entries(const std::string &folder, std::vector<std::string> *names) {
    DIR *d = opendir(folder.c_str());
    if (!d)
        return false;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names->push_back(n);
    }
    closedir(d);
    std::sort(names->begin(), names->end());
    return true;
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (!read_entries(path_, &names))
        throw std::runtime_error("opendir failed: " + path_);
    return names;
}

std::vector<std::string> entries_of(const std::string &folder) {
    std::vector<std::string> names;
    // The result is ignored on purpose: an unreadable folder leaves names empty, where
    // TempDir::entries() throws.
    read_entries(folder, &names);
    return names;
}

Bytes read_file(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open " + path);
    Bytes b;
    unsigned char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + got);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad)
        throw std::runtime_error("cannot read " + path);
    return b;
}

void write_file(const std::string &path, const Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // buffered bytes, so its own failure counts as a write error.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// True for folders too; a symbolic link whose target is gone gives false, since stat follows
// links.
bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Only the low 16 bits are kept: 0x12345 appends 23 45.
void put_be16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void put_be32(Bytes &b, uint32_t v) {
    put_be16(b, v >> 16);
    put_be16(b, v & 0xFFFF);
}

void put_le32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The sum is kept modulo 65,536: 258 bytes of 0xFF add up to 65,790 and give 254. An empty range
// gives 0.
uint16_t sum16(const Bytes &b, size_t from, size_t to) {
    unsigned sum = 0;
    for (size_t i = from; i < to; i++)
        sum += b.at(i);
    return static_cast<uint16_t>(sum);
}

uint32_t get_le32(const Bytes &b, size_t at) {
    // The top byte is cast before its shift because it would otherwise be promoted to a signed
    // int, and 0x80 << 24 does not fit in one.
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<uint32_t>(b.at(at + 3)) << 24;
}

uint32_t get_be32(const Bytes &b, size_t at) {
    return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

void set_le32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void set_be32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void set_be16(Bytes &b, size_t at, uint32_t v) {
    b.at(at) = static_cast<uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<uint8_t>(v);
}

void stamp_checksum(Bytes &b) {
    uint32_t length = get_le32(b, 0x4C);
    uint16_t sum = sum16(b, 0x52, length - 2);
    b.at(length - 2) = static_cast<uint8_t>(sum);
    b.at(length - 1) = static_cast<uint8_t>(sum >> 8);
}

std::string shell_quote(const std::string &word) {
    std::string q = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added, and a new one opened: it's becomes 'it'\''s'. An empty word still yields '',
        // which the shell keeps as an argument.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}
