/*
 * Builds a synthetic memory image for tests. The builder calls only collect folders, variables and
 * system blocks; write() then numbers the handles, lays the blocks out one after another from
 * HEAP_START, has BackupBuilder make the header, and fills in the handle table and the blocks. A
 * table slot leads from a handle to its block's contents, and list entries refer to blocks by
 * handle. The checksum is stamped last, so a test that pokes the finished image must call stamp()
 * again for it to match.
 */
#include "memory-image-writer.h"

#include <cstring>
#include <stdexcept>

#include "backup-builder.h"

namespace {

constexpr uint16_t FOLDER_LIST = 0x000B;
constexpr uint32_t HEAP_START = IMAGE_TABLE + 4 * IMAGE_TABLE_SLOTS;  // 0x846C

// A list block's contents: capacity, count, then 12-byte entries (name
// NUL-padded to 8, flags, handle). The capacity is 10, or the count when
// that is larger, as the calculator grows its lists.
struct Entry {
    std::string name;
    uint16_t flags;
    uint16_t handle;
};

Bytes list_block(const std::vector<Entry> &entries) {
    size_t capacity = entries.size() > 10 ? entries.size() : 10;
    Bytes b;
    put_be16(b, static_cast<uint32_t>(capacity));
    put_be16(b, static_cast<uint32_t>(entries.size()));
    for (const Entry &e : entries) {
        if (e.name.size() > 8)
            throw std::invalid_argument("a name has at most 8 bytes");
        Bytes name(8, 0);
        std::memcpy(name.data(), e.name.data(), e.name.size());
        b.insert(b.end(), name.begin(), name.end());
        put_be16(b, e.flags);
        put_be16(b, e.handle);
    }
    // Unused entries become zeros: 3 entries take 4 + 36 bytes, and the block is padded to 4 + 12
    // * 10 = 124.
    b.resize(4 + 12 * capacity, 0);
    return b;
}

}  // namespace

Bytes variable_bytes(const Bytes &data) {
    Bytes b;
    put_be16(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

uint32_t WrittenImage::be32_at(uint32_t address) const {
    // The address becomes an index into `file`; at() throws when that index lies past the end.
    uint32_t o = offset(address);
    return static_cast<uint32_t>(file.at(o)) << 24 | file.at(o + 1) << 16 | file.at(o + 2) << 8 |
           file.at(o + 3);
}

uint16_t WrittenImage::be16_at(uint32_t address) const {
    uint32_t o = offset(address);
    return static_cast<uint16_t>(file.at(o) << 8 | file.at(o + 1));
}

void WrittenImage::poke_be32(uint32_t address, uint32_t value) {
    poke_be16(address, static_cast<uint16_t>(value >> 16));
    poke_be16(address + 2, static_cast<uint16_t>(value));
}

void WrittenImage::poke_be16(uint32_t address, uint16_t value) {
    uint32_t o = offset(address);
    file.at(o) = static_cast<uint8_t>(value >> 8);
    file.at(o + 1) = static_cast<uint8_t>(value);
}

void WrittenImage::stamp() {
    size_t n = file.size();
    // The sum is stored in the last two bytes, low byte first, unlike the big-endian values the
    // poke methods write.
    uint16_t sum = sum16(file, 0x52, n - 2);
    file.at(n - 2) = static_cast<uint8_t>(sum);
    file.at(n - 1) = static_cast<uint8_t>(sum >> 8);
}

MemoryImageWriter::MemoryImageWriter(std::string rom_version)
    : rom_version_(std::move(rom_version)) {}

MemoryImageWriter &MemoryImageWriter::folder(const std::string &name) {
    folders_.push_back({name, {}});
    return *this;
}

MemoryImageWriter &MemoryImageWriter::variable(const std::string &name, const Bytes &bytes,
                                               uint16_t flags) {
    if (folders_.empty())
        throw std::logic_error("a variable goes into a folder");
    // Empty `bytes` are accepted: write() then gives the variable handle 0 and no block.
    folders_.back().variables.push_back({name, bytes, flags});
    return *this;
}

MemoryImageWriter &MemoryImageWriter::cell(uint32_t address) {
    cell_ = address;
    return *this;
}

MemoryImageWriter &MemoryImageWriter::system_block(uint16_t handle, const Bytes &contents) {
    if (handle == 0 || handle >= FOLDER_LIST)
        throw std::invalid_argument("a system block's handle lies below the folder list's");
    system_.emplace_back(handle, contents);
    return *this;
}

WrittenImage MemoryImageWriter::write() const {
    WrittenImage w;
    // Handles: 0x000B the folder list, then each folder's list followed by
    // its variables, from 0x000C on.
    uint16_t next = 0x000C;
    std::vector<Entry> folder_entries;
    // For example, a first folder with two non-empty variables gets 0x000C and they get 0x000D and
    // 0x000E; the next folder gets 0x000F. An empty variable uses up no number.
    for (const ImageFolderSpec &f : folders_) {
        w.folder_handles.push_back(next++);
        folder_entries.push_back({f.name, 0x0080, w.folder_handles.back()});
        std::vector<uint16_t> hs;
        for (const ImageVariableSpec &v : f.variables)
            hs.push_back(v.bytes.empty() ? 0 : next++);
        w.handles.push_back(hs);
    }

    // The blocks in handle order (the system's first), each with its
    // contents padded to even.
    struct Placed {
        uint16_t handle;
        Bytes contents;
    };
    std::vector<Placed> blocks;
    for (const auto &b : system_)
        blocks.push_back({b.first, b.second});
    blocks.push_back({FOLDER_LIST, list_block(folder_entries)});
    for (size_t i = 0; i < folders_.size(); i++) {
        std::vector<Entry> vars;
        for (size_t k = 0; k < folders_[i].variables.size(); k++)
            vars.push_back(
                {folders_[i].variables[k].name, folders_[i].variables[k].flags, w.handles[i][k]});
        blocks.push_back({w.folder_handles[i], list_block(vars)});
        for (size_t k = 0; k < folders_[i].variables.size(); k++)
            if (w.handles[i][k] != 0)
                blocks.push_back({w.handles[i][k], folders_[i].variables[k].bytes});
    }
    uint32_t address = HEAP_START;
    std::vector<uint32_t> contents_at;
    // Each block is a 2-byte size word followed by its contents, and table slots point at the
    // contents. A 124-byte folder list placed first has its contents at 0x846E, and the next block
    // starts at 0x84EA. Even lengths keep the later blocks on even addresses.
    for (Placed &b : blocks) {
        if (b.contents.size() % 2)
            b.contents.push_back(0);
        contents_at.push_back(address + 2);
        address += 2 + static_cast<uint32_t>(b.contents.size());
    }
    uint32_t free_start = address;

    // The extra 2 bytes hold the checksum that stamp() writes.
    uint32_t size = free_start - IMAGE_BIAS + 2;
    // An address given to cell() wins unless it is 0. Otherwise the version is compared as text,
    // so "1.12" selects the ROM1 cell.
    uint32_t cell = cell_ ? cell_ : (rom_version_ < "2.0" ? IMAGE_CELL_ROM1 : IMAGE_CELL_ROM2);
    BackupBuilder builder(size);
    // Both known cells are zeroed before the chosen one is set. The chosen cell can be one of
    // those two, so the reverse order would erase the table's address.
    builder.rom_version(rom_version_.c_str())
        .be32(0x0A, 0)  // 0x0A: no default folder, as link software writes backups
        .be32(0x0E, 0)
        .be32(B_ANCHOR_FIELD, IMAGE_BIAS + 0x7DE)
        .be32(B_END_FIELD, 0x0001FFF4)  // E = 0x20000, the end of 128 KiB of RAM
        .be32(B_FREE_SPACE_FIELD, free_start)
        .be32(IMAGE_CELL_ROM1 - IMAGE_BIAS, 0)
        .be32(IMAGE_CELL_ROM2 - IMAGE_BIAS, 0)
        .be32(cell - IMAGE_BIAS, IMAGE_TABLE);
    w.file = builder.bytes();
    w.cell = cell;
    for (uint32_t h = 0; h < IMAGE_TABLE_SLOTS; h++)
        w.poke_be32(IMAGE_TABLE + 4 * h, 0);
    for (size_t i = 0; i < blocks.size(); i++) {
        uint32_t at = contents_at[i];
        w.poke_be32(IMAGE_TABLE + 4 * uint32_t{blocks[i].handle}, at);
        // The size word counts 2-byte units and includes itself: 124 bytes of contents give 1 + 62
        // = 63.
        w.poke_be16(at - 2, static_cast<uint16_t>(1 + blocks[i].contents.size() / 2));
        std::memcpy(&w.file.at(WrittenImage::offset(at)), blocks[i].contents.data(),
                    blocks[i].contents.size());
    }
    // The addresses are read back from the finished table, in the same folder and variable order
    // as w.handles, with 0 for an empty variable.
    for (size_t i = 0; i < folders_.size(); i++) {
        std::vector<uint32_t> as;
        for (uint16_t h : w.handles[i])
            as.push_back(h ? w.be32_at(IMAGE_TABLE + 4 * uint32_t{h}) : 0);
        w.addresses.push_back(as);
    }
    w.stamp();
    return w;
}
