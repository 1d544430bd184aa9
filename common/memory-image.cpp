#include "memory-image.h"

#include <algorithm>
#include <utility>

#include "byte-order.h"
#include "fix-sum.h"

// The memory image starts at SUM_START (0x52), where the checksummed data
// does.
namespace {

constexpr uint32_t HANDLES = 0x10000;  // a handle is a word

// The file offset of `n` bytes at calculator address `address`, when they
// lie wholly inside the image.
bool locate(const MemoryImage &image, uint32_t address, uint32_t n, uint32_t *offset) {
    uint32_t off = address - image.bias;
    if (off < SUM_START || uint64_t{off} + n > image.end)
        return false;
    *offset = off;
    return true;
}

struct Block {
    uint32_t address = 0;
    uint32_t offset = 0;  // of the contents
    uint32_t size = 0;    // content bytes
};

// The block whose contents start at `address`: its header word, then its
// contents must lie inside the image.
VariableProblem block_at(const MemoryImage &image, uint32_t address, Block *block) {
    block->address = address;
    uint32_t header;
    if (address == 0)
        return VariableProblem::unused;
    if (address % 2 != 0 || !locate(image, address - 2, 2, &header))
        return VariableProblem::points_outside;
    // Bits 0-14: the block length in words, the header word included.
    uint32_t words = read_be16(image.file + header) & 0x7FFFu;
    if (words < 1)
        return VariableProblem::empty_header;
    block->size = 2 * words - 2;
    if (!locate(image, address, block->size, &block->offset))
        return VariableProblem::runs_outside;
    return VariableProblem::none;
}

// Block h of the table at `table`: its table entry, then the block.
VariableProblem resolve(const MemoryImage &image, uint32_t table, uint16_t handle, Block *block) {
    uint32_t entry;
    if (!locate(image, table + 4 * uint32_t{handle}, 4, &entry))
        return VariableProblem::entry_outside;
    return block_at(image, read_be32(image.file + entry), block);
}

struct Symbol {
    const uint8_t *name;
    uint8_t name_size;
    uint16_t flags;
    uint16_t handle;
};

// The entries of a list block, which must hold its capacity and count, the
// count no larger than the capacity, and names made of name characters,
// NUL-padded. Stops at the first entry that fails.
bool read_list(const MemoryImage &image, const Block &block, std::vector<Symbol> *symbols,
               uint64_t *work) {
    if (block.size < 4)
        return false;
    const uint8_t *p = image.file + block.offset;
    uint32_t capacity = read_be16(p);
    uint32_t count = read_be16(p + 2);
    if (count > capacity || 4 + SYMBOL_SIZE * capacity > block.size)
        return false;
    symbols->clear();
    symbols->reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        ++*work;
        const uint8_t *e = p + 4 + SYMBOL_SIZE * i;
        size_t len = 0;
        while (len < SYMBOL_NAME_SIZE && e[len] != 0)
            len++;
        for (size_t k = len; k < SYMBOL_NAME_SIZE; k++)
            if (e[k] != 0)
                return false;
        if (!is_variable_name(std::string(reinterpret_cast<const char *>(e), len)))
            return false;
        symbols->push_back({e, static_cast<uint8_t>(len), read_be16(e + 8), read_be16(e + 10)});
    }
    return true;
}

// The lists of a table: the folder list and each folder's variable list, by
// the file offset of their contents, and which they are.
struct ListAt {
    uint32_t offset;
    uint16_t folder;  // NO_FOLDER: the folder list
    bool operator<(const ListAt &o) const { return offset < o.offset; }
};

// A variable's block: its size word and data must fit the block, the data
// must hold at least the type tag, and the block must be no list.
void read_variable(const MemoryImage &image, uint32_t table, const std::vector<ListAt> &lists,
                   ImageVariable *v) {
    Block block;
    v->problem = resolve(image, table, v->handle, &block);
    v->address = block.address;
    v->block_size = block.size;
    if (v->problem != VariableProblem::none)
        return;
    v->offset = block.offset;
    auto list = std::lower_bound(lists.begin(), lists.end(), ListAt{block.offset, 0});
    if (list != lists.end() && list->offset == block.offset) {
        v->problem = VariableProblem::is_list;
        v->other_folder = list->folder;
        return;
    }
    if (block.size < 2) {
        v->problem = VariableProblem::no_size_word;
        return;
    }
    uint32_t s = read_be16(image.file + block.offset);
    v->size_word = static_cast<uint16_t>(s);
    if (s == 0 || s + 2 > block.size) {
        v->problem = VariableProblem::size_word;
        return;
    }
}

// Variables whose blocks are one: each is flagged, naming another of them.
void flag_shared_blocks(VariableTable *t) {
    struct User {
        uint32_t offset;
        uint16_t folder;
        uint16_t index;
    };
    std::vector<User> users;
    for (size_t f = 0; f < t->folders.size(); f++)
        for (size_t i = 0; i < t->folders[f].variables.size(); i++) {
            const ImageVariable &v = t->folders[f].variables[i];
            if (v.handle != 0 && v.problem == VariableProblem::none)
                users.push_back({v.offset, static_cast<uint16_t>(f), static_cast<uint16_t>(i)});
        }
    std::stable_sort(users.begin(), users.end(),
                     [](const User &a, const User &b) { return a.offset < b.offset; });
    for (size_t k = 0; k < users.size();) {
        size_t end = k + 1;
        while (end < users.size() && users[end].offset == users[k].offset)
            end++;
        for (size_t j = k; end - k > 1 && j < end; j++) {
            const User &other = users[j == k ? k + 1 : k];
            ImageVariable &v = t->folders[users[j].folder].variables[users[j].index];
            v.problem = VariableProblem::shared;
            v.other_folder = other.folder;
            v.other_index = other.index;
        }
        k = end;
    }
}

// Notes a block in use, named by `handle`, for the one that ends last.
void note_in_use(VariableTable *t, uint16_t handle, const Block &block, uint32_t bias) {
    uint32_t end = block.offset + block.size;
    if (!t->any_in_use || end > t->last_end - bias) {
        t->any_in_use = true;
        t->last_handle = handle;
        t->last_address = block.address;
        t->last_end = end + bias;
    }
}

// The table's entries, which run up to the lowest block any of them names,
// and the walk from that block, header to header, up to S; then whether
// every entry in use names a block of the walk.
void walk_heap(const MemoryImage &image, uint32_t table, VariableTable *t) {
    struct Used {
        uint32_t address;
        uint16_t handle;
    };
    std::vector<Used> used;
    uint64_t heap = image.end;  // the lowest header named so far, as a file offset
    uint64_t base = uint64_t{static_cast<uint32_t>(table - image.bias)};
    for (uint32_t h = 0; h < HANDLES; h++) {
        uint64_t at = base + 4 * uint64_t{h};
        if (at + 4 > heap || at + 4 > image.end)
            break;
        ++t->work;
        if (at < SUM_START)
            continue;
        uint32_t address = read_be32(image.file + at);
        if (address == 0)
            continue;
        used.push_back({address, static_cast<uint16_t>(h)});
        uint64_t header = static_cast<uint32_t>(address - 2 - image.bias);
        if (address % 2 == 0 && header >= at + 4 && header < heap)
            heap = header;
    }
    t->handles = static_cast<uint32_t>(used.size());
    std::vector<uint32_t> walked;  // contents offsets, ascending
    if (heap >= image.end) {
        t->walk_end = WalkEnd::no_heap;
    } else {
        t->heap_start = static_cast<uint32_t>(heap) + image.bias;
        uint64_t free_start = static_cast<uint32_t>(image.free_start - image.bias);
        uint64_t x = heap;
        // S before the heap's start: the first block already lies past it.
        t->walk_end = x > free_start ? WalkEnd::past_free_start : WalkEnd::at_free_start;
        while (x < free_start) {
            ++t->work;
            if (x + 2 > image.end) {
                t->walk_end = WalkEnd::outside;
                break;
            }
            uint32_t words = read_be16(image.file + x) & 0x7FFFu;
            if (words < 1) {
                t->walk_end = WalkEnd::empty_header;
                break;
            }
            uint64_t next = x + 2 * uint64_t{words};
            if (next > image.end) {
                t->walk_end = WalkEnd::outside;
                break;
            }
            walked.push_back(static_cast<uint32_t>(x + 2));
            if (next > free_start) {
                t->walk_end = WalkEnd::past_free_start;
                break;
            }
            x = next;
        }
        if (t->walk_end != WalkEnd::at_free_start)
            t->walk_stop = static_cast<uint32_t>(x) + image.bias;
        else
            t->blocks = static_cast<uint32_t>(walked.size());
    }
    for (const Used &u : used) {
        Block block;
        if (block_at(image, u.address, &block) == VariableProblem::none)
            note_in_use(t, u.handle, block, image.bias);
        uint32_t offset = u.address - image.bias;
        bool walked_block = u.address % 2 == 0 &&
                            std::binary_search(walked.begin(), walked.end(), offset) &&
                            (t->walk_end != WalkEnd::past_free_start || offset != walked.back());
        if (!walked_block) {
            if (t->stray_handles == 0) {
                t->first_stray = u.handle;
                t->first_stray_address = u.address;
            }
            t->stray_handles++;
        }
    }
}

// Reads the folder list and the folders' variable lists of the table at
// `table`, then walks the heap; false when the lists do not hold up.
bool read_table_at(const MemoryImage &image, uint32_t table, VariableTable *t) {
    t->table = table;
    Block list;
    std::vector<Symbol> entries;
    if (resolve(image, table, FOLDER_LIST_HANDLE, &list) != VariableProblem::none ||
        !read_list(image, list, &entries, &t->work) || entries.empty())
        return false;
    // Every entry a folder, one of them "main", before any folder's list is
    // read.
    bool has_main = false;
    for (const Symbol &f : entries) {
        if (!(f.flags & FOLDER_FLAG))
            return false;
        has_main = has_main || (f.name_size == 4 && std::equal(f.name, f.name + 4, "main"));
    }
    if (!has_main)
        return false;
    // Every list a block of its own, apart from the others: then the lists'
    // entries, read once each, are no more than the image holds.
    std::vector<Block> lists(entries.size());
    std::vector<ListAt> at = {{list.offset, NO_FOLDER}};
    std::vector<std::pair<uint32_t, uint32_t>> spans = {{list.offset - 2, list.offset + list.size}};
    for (size_t i = 0; i < entries.size(); i++) {
        ++t->work;
        if (resolve(image, table, entries[i].handle, &lists[i]) != VariableProblem::none)
            return false;
        at.push_back({lists[i].offset, static_cast<uint16_t>(i)});
        spans.emplace_back(lists[i].offset - 2, lists[i].offset + lists[i].size);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); k++)
        if (spans[k].first < spans[k - 1].second)
            return false;
    std::sort(at.begin(), at.end());

    t->folders.clear();
    t->folders.reserve(entries.size());
    t->variable_count = 0;
    std::vector<Symbol> symbols;
    note_in_use(t, FOLDER_LIST_HANDLE, list, image.bias);
    for (size_t i = 0; i < entries.size(); i++) {
        if (!read_list(image, lists[i], &symbols, &t->work))
            return false;
        note_in_use(t, entries[i].handle, lists[i], image.bias);
        ImageFolder folder;
        folder.name.assign(reinterpret_cast<const char *>(entries[i].name), entries[i].name_size);
        folder.flags = entries[i].flags;
        folder.handle = entries[i].handle;
        folder.variables.resize(symbols.size());
        for (size_t k = 0; k < symbols.size(); k++) {
            ImageVariable &v = folder.variables[k];
            std::copy(symbols[k].name, symbols[k].name + symbols[k].name_size, v.name);
            v.name_size = symbols[k].name_size;
            v.flags = symbols[k].flags;
            v.handle = symbols[k].handle;
            if (v.handle != 0)
                read_variable(image, table, at, &v);
        }
        t->variable_count += symbols.size();
        t->folders.push_back(std::move(folder));
    }
    flag_shared_blocks(t);
    walk_heap(image, table, t);
    t->problems = (t->walk_holds() ? 0 : 1) + (t->stray_handles == 0 ? 0 : 1);
    for (const ImageFolder &f : t->folders)
        for (const ImageVariable &v : f.variables) {
            if (v.handle == 0)
                continue;
            if (v.problem == VariableProblem::none) {
                Block block;
                block.address = v.address;
                block.offset = v.offset;
                block.size = v.block_size;
                note_in_use(t, v.handle, block, image.bias);
            } else {
                t->problems++;
            }
        }
    return true;
}

// Whether candidate `a` is better than `b`: every check holding first, then
// the most variables, then the fewest problems.
bool better(const VariableTable &a, const VariableTable &b) {
    if ((a.problems == 0) != (b.problems == 0))
        return a.problems == 0;
    if (a.variable_count != b.variable_count)
        return a.variable_count > b.variable_count;
    return a.problems < b.problems;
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
    VariableTable best;
    bool have = false;
    uint32_t candidates = 0;
    uint64_t work = 0;
    uint32_t cell_address = table_cell_for(rom_version);
    uint32_t cell;
    bool cell_read = locate(image, cell_address, 4, &cell);
    uint32_t cell_table = cell_read ? read_be32(image.file + cell) : 0;
    if (cell_read) {
        VariableTable t;
        t.found = TableFound::by_rom_version;
        bool ok = read_table_at(image, cell_table, &t);
        work += t.work;
        if (ok) {
            candidates++;
            best = std::move(t);
            have = true;
        }
    }
    bool stopped = false;
    uint32_t stop = 0;
    // The file offset of the image's first word-aligned address.
    const uint32_t first = SUM_START + ((SUM_START + image.bias) & 1u);
    if (!have || best.problems != 0) {
        // A search: the table is word-aligned, and its folder list's entry
        // (handle 0x000B) lies inside the image.
        constexpr uint64_t list_entry = 4 * uint64_t{FOLDER_LIST_HANDLE};
        for (uint64_t off = first; off + list_entry + 4 <= image.end; off += 2) {
            uint32_t address = static_cast<uint32_t>(off) + image.bias;
            if (cell_read && address == cell_table)
                continue;
            uint32_t list = read_be32(image.file + off + list_entry);
            uint32_t header;
            if (list % 2 != 0 || !locate(image, list - 2, 6, &header))
                continue;
            if (work >= SEARCH_WORK_LIMIT) {
                stopped = true;
                stop = address;
                break;
            }
            VariableTable t;
            t.found = TableFound::by_search;
            bool ok = read_table_at(image, address, &t);
            work += t.work;
            if (!ok)
                continue;
            candidates++;
            if (!have || better(t, best)) {
                best = std::move(t);
                have = true;
            }
        }
    }
    best.cell = cell_address;
    best.candidates = candidates;
    best.search_stopped = stopped;
    best.search_stop = stop;
    best.work = work;
    if (have && best.found == TableFound::by_search) {
        // The longword that names the table, if one does.
        for (uint64_t c = first; c + 4 <= image.end; c += 2) {
            if (read_be32(image.file + c) == best.table) {
                best.cell_known = true;
                best.found_cell = static_cast<uint32_t>(c) + image.bias;
                break;
            }
        }
    }
    // With no candidate, `best` is still an empty table that tells the
    // cell and the search alone.
    *table = std::move(best);
    return have;
}
