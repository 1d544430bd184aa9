#include "memory-image.h"

#include <cstdio>
#include <set>

#include "byte-order.h"

namespace {

constexpr uint32_t IMAGE_START = 0x52;  // the first byte of the memory image in the file

// The file offset of `n` bytes at calculator address `address`, when they
// lie wholly inside the image.
bool locate(const MemoryImage &image, uint32_t address, uint32_t n, uint32_t *offset) {
    uint32_t off = address - image.bias;
    if (off < IMAGE_START || uint64_t{off} + n > image.end)
        return false;
    *offset = off;
    return true;
}

std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, static_cast<unsigned>(v));
    return buf;
}

struct Block {
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;  // content bytes
};

// Block h of the table at `table`: its table entry, then its header word,
// then its contents must lie inside the image. `why` says which did not.
bool resolve(const MemoryImage &image, uint32_t table, uint16_t handle, Block *block,
             std::string *why) {
    uint32_t entry;
    if (!locate(image, table + 4 * uint32_t{handle}, 4, &entry)) {
        *why = "its handle table entry lies outside the image";
        return false;
    }
    uint32_t address = read_be32(image.file + entry);
    uint32_t header;
    if (address == 0) {
        *why = "the handle is not in use";
        return false;
    }
    if (address % 2 != 0 || !locate(image, address - 2, 2, &header)) {
        *why = "the handle points outside the image, to " + hex(address, 8);
        return false;
    }
    // Bits 0-14: the block length in words, the header word included.
    uint32_t words = read_be16(image.file + header) & 0x7FFFu;
    if (words < 1) {
        *why = "its block at " + hex(address, 8) + " has a header of length 0";
        return false;
    }
    uint32_t size = 2 * words - 2;
    uint32_t contents;
    if (!locate(image, address, size, &contents)) {
        *why = "its block at " + hex(address, 8) + " of " + std::to_string(size) +
               " bytes runs outside the image";
        return false;
    }
    block->address = address;
    block->offset = contents;
    block->size = size;
    return true;
}

struct Symbol {
    std::string name;
    uint16_t flags;
    uint16_t handle;
};

// The entries of a list block, which must hold its capacity and count, the
// count no larger than the capacity, and names made of name characters,
// NUL-padded.
bool read_list(const MemoryImage &image, const Block &block, std::vector<Symbol> *symbols) {
    if (block.size < 4)
        return false;
    const uint8_t *p = image.file + block.offset;
    uint32_t capacity = read_be16(p);
    uint32_t count = read_be16(p + 2);
    if (count > capacity || 4 + SYMBOL_SIZE * capacity > block.size)
        return false;
    symbols->clear();
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = p + 4 + SYMBOL_SIZE * i;
        size_t len = 0;
        while (len < SYMBOL_NAME_SIZE && e[len] != 0)
            len++;
        for (size_t k = len; k < SYMBOL_NAME_SIZE; k++)
            if (e[k] != 0)
                return false;
        std::string name(reinterpret_cast<const char *>(e), len);
        if (!is_variable_name(name))
            return false;
        symbols->push_back({name, read_be16(e + 8), read_be16(e + 10)});
    }
    return true;
}

// A variable's block: its size word and data must fit the block, and the
// data must hold at least the type tag.
void read_variable(const MemoryImage &image, uint32_t table, ImageVariable *v) {
    Block block;
    if (!resolve(image, table, v->handle, &block, &v->problem))
        return;
    v->address = block.address;
    v->offset = block.offset;
    if (block.size < 2) {
        v->problem = "its block at " + hex(block.address, 8) + " is too small for a size word";
        return;
    }
    uint32_t s = read_be16(image.file + block.offset);
    if (s == 0 || s + 2 > block.size) {
        v->problem = "its size word " + std::to_string(s) + " does not fit its block of " +
                     std::to_string(block.size) + " bytes";
        return;
    }
    v->length = s + 2;
}

// Reads the folder list and the folders' variable lists of the table at
// `table`; false when that structure does not hold up.
bool read_table_at(const MemoryImage &image, uint32_t table, std::vector<ImageFolder> *folders) {
    std::string why;
    Block list;
    std::vector<Symbol> entries;
    if (!resolve(image, table, FOLDER_LIST_HANDLE, &list, &why) ||
        !read_list(image, list, &entries) || entries.empty())
        return false;
    std::vector<ImageFolder> result;
    // Every list is a block of its own: no folder shares the folder list's
    // block or another folder's.
    std::set<uint32_t> lists = {list.address};
    bool has_main = false;
    for (const Symbol &f : entries) {
        Block vars;
        std::vector<Symbol> symbols;
        if (!(f.flags & FOLDER_FLAG) || !resolve(image, table, f.handle, &vars, &why) ||
            !lists.insert(vars.address).second || !read_list(image, vars, &symbols))
            return false;
        has_main = has_main || f.name == "main";
        ImageFolder folder;
        folder.name = f.name;
        folder.flags = f.flags;
        folder.handle = f.handle;
        for (const Symbol &s : symbols) {
            ImageVariable v;
            v.name = s.name;
            v.flags = s.flags;
            v.handle = s.handle;
            if (v.handle != 0)
                read_variable(image, table, &v);
            folder.variables.push_back(v);
        }
        result.push_back(folder);
    }
    if (!has_main)
        return false;
    *folders = result;
    return true;
}

}  // namespace

uint32_t table_cell_for(const std::string &rom_version) {
    return rom_version < "2.0" ? TABLE_CELL_ROM1 : TABLE_CELL_ROM2;
}

bool is_variable_name(const std::string &name) {
    if (name.empty() || name.size() > SYMBOL_NAME_SIZE)
        return false;
    if (name[0] >= '0' && name[0] <= '9')
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

bool read_variable_table(const MemoryImage &image, const std::string &rom_version,
                         VariableTable *table) {
    VariableTable t;
    t.cell = table_cell_for(rom_version);
    uint32_t cell;
    if (locate(image, t.cell, 4, &cell)) {
        t.table = read_be32(image.file + cell);
        if (read_table_at(image, t.table, &t.folders)) {
            t.found = TableFound::by_rom_version;
            *table = t;
            return true;
        }
    }
    // A search: the table is word-aligned, and its folder list's entry
    // (handle 0x000B) lies inside the image.
    t.found = TableFound::by_search;
    constexpr uint64_t list_entry = 4 * uint64_t{FOLDER_LIST_HANDLE};
    uint32_t first = IMAGE_START + ((IMAGE_START + image.bias) & 1u);
    for (uint64_t off = first; off + list_entry + 4 <= image.end; off += 2) {
        uint32_t address = static_cast<uint32_t>(off) + image.bias;
        uint32_t list = read_be32(image.file + off + list_entry);
        uint32_t header;
        if (list % 2 != 0 || !locate(image, list - 2, 6, &header))
            continue;
        if (read_table_at(image, address, &t.folders)) {
            t.table = address;
            // The longword that names the table, if one does.
            for (uint64_t c = first; c + 4 <= image.end; c += 2) {
                if (read_be32(image.file + c) == address) {
                    t.cell_known = true;
                    t.found_cell = static_cast<uint32_t>(c) + image.bias;
                    break;
                }
            }
            *table = t;
            return true;
        }
    }
    return false;
}
