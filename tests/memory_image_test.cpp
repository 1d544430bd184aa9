// The memory-image reader and VARGET's listing in process: the work a search
// does is bounded, and no damage to the fields, the handle table or the
// folder list of a backup makes its variables vanish from a listing that
// says every check holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backup-builder.h"
#include "files.h"
#include "listing.h"
#include "memory-image-writer.h"
#include "memory-image.h"
#include "search-bomb.h"

namespace {

MemoryImage image_of(const Bytes &file) {
    MemoryImage image;
    image.file = file.data();
    image.end = file.size() - 2;
    image.bias = get_be32(file, 0x37A) - 0x7DE;
    image.free_start = get_be32(file, 0x866);
    return image;
}

}  // namespace

// Every word-aligned address of the bomb is a table of C folders of C
// entries: a search that read each whole would do C * C work for each of a
// quarter of the file's bytes. It stops at its limit, and says so. With
// `main` in every window, each is a candidate and the best is listed; with
// none, no window is one, and each is given up after its folder list.
TEST(MemoryImage, SearchWorkIsBounded) {
    struct Case {
        uint32_t size;
        uint32_t folders;
        bool with_main;
    };
    const Case cases[] = {
        {1u << 20, 30, true},   {4u << 20, 200, true},   {1u << 20, 30, false},
        {4u << 20, 200, false}, {16u << 20, 683, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.folders) +
                     (c.with_main ? " folders, main" : " folders, no main"));
        Bytes file = search_bomb(c.size, c.folders, c.with_main);
        VariableTable table;
        bool found = read_variable_table(image_of(file), "1.11", &table);
        EXPECT_EQ(found, c.with_main);
        EXPECT_TRUE(table.search_stopped);
        // The limit, and at most one candidate's reading past it: its lists,
        // its table entries (at most 65536) and its heap walk; without
        // `main`, its folder list alone.
        uint64_t bound = SEARCH_WORK_LIMIT;
        if (c.with_main)
            bound += 65536 + c.folders * (c.folders + 2) + c.size / 2;
        else
            bound += c.folders;
        EXPECT_LE(table.work, bound);
        EXPECT_GE(table.work, SEARCH_WORK_LIMIT);
        Listing listing;
        std::string why;
        ASSERT_TRUE(list_file(file.data(), file.size(), false, &listing, &why)) << why;
        EXPECT_NE(listing.problems, 0u);
        EXPECT_EQ(listing.unreadable.empty(), c.with_main);
    }
}

// One table, read in work linear in what it holds: its lists, its table
// entries up to the heap, its blocks.
TEST(MemoryImage, ReadingATableIsLinear) {
    MemoryImageWriter writer;
    writer.folder("main");
    for (int i = 0; i < 100; i++)
        writer.variable("v" + std::to_string(i), variable_bytes({0x1F, 0x05}));
    WrittenImage w = writer.write();
    VariableTable table;
    ASSERT_TRUE(read_variable_table(image_of(w.file), "1.11", &table));
    EXPECT_EQ(table.candidates, 1u);
    EXPECT_EQ(table.problems, 0u);
    // 1 folder entry + 1 list resolved + 100 variable entries, 750 table
    // entries, 102 blocks walked.
    EXPECT_EQ(table.work, 1u + 1 + 100 + 750 + 102);
}

// Each byte of the backup fields, of the handle table and of the folder
// list, flipped, with the checksum repaired: a listing that says
// "0 problems: ok" still lists the variables.
TEST(MemoryImage, NoDamageHidesTheVariablesOfABackup) {
    Bytes folder_list = {0x00, 0x01, 0x00, 0x01, 'm',  'a',  'i',  'n',
                         0,    0,    0,    0,    0x00, 0x80, 0x00, 0x07};
    WrittenImage w = MemoryImageWriter()
                         .system_block(1, Bytes(6, 0))
                         .system_block(5, folder_list)
                         .folder("games")
                         .variable("g", variable_bytes({0x1F, 0x05}))
                         .folder("main")
                         .variable("a", variable_bytes({0x1F, 0x05}))
                         .variable("b", variable_bytes({0x00, 0x61, 0x00, 0x2D}))
                         .write();
    for (uint32_t a = IMAGE_TABLE - 24; a < IMAGE_TABLE; a += 4)
        w.poke_be32(a, 0);
    w.stamp();
    Listing original;
    std::string why;
    ASSERT_TRUE(list_file(w.file.data(), w.file.size(), false, &original, &why));
    ASSERT_EQ(original.problems, 0u);
    ASSERT_EQ(original.variables.size(), 3u);

    uint32_t list = WrittenImage::offset(w.be32_at(IMAGE_TABLE + 4 * 0x0B));
    uint32_t table = WrittenImage::offset(IMAGE_TABLE);
    std::vector<std::pair<uint32_t, uint32_t>> regions = {
        {0, 0x900}, {table, table + 4 * IMAGE_TABLE_SLOTS}, {list, list + 4 + 12 * 10}};
    unsigned hidden = 0, tried = 0;
    for (const auto &region : regions)
        for (uint32_t at = region.first; at < region.second; at++)
            for (uint8_t flip : {0x01, 0x80}) {
                Bytes file = w.file;
                file[at] ^= flip;
                uint16_t sum = sum16(file, 0x52, file.size() - 2);
                file[file.size() - 2] = static_cast<uint8_t>(sum);
                file[file.size() - 1] = static_cast<uint8_t>(sum >> 8);
                Listing listing;
                tried++;
                if (!list_file(file.data(), file.size(), false, &listing, &why))
                    continue;
                if (listing.problems == 0 && listing.variables.empty()) {
                    hidden++;
                    ADD_FAILURE() << "offset " << at << " ^ " << int{flip};
                }
            }
    EXPECT_EQ(hidden, 0u) << "of " << tried;
}

// A table whose every variable is wrong: 1003 entries that name one block.
// The first thousand get their line each, the other three one line, so that
// a file made to hold millions of such entries is listed in a few pages.
TEST(MemoryImage, WrongVariablesPastAThousandShareOneLine) {
    MemoryImageWriter writer;
    writer.folder("main").variable("v0", variable_bytes({0x1F, 0x05}));
    for (int i = 1; i < 1003; i++)
        writer.variable("v" + std::to_string(i), {});
    WrittenImage w = writer.write();
    uint16_t shared = w.handles[0][0];
    uint32_t list = w.be32_at(IMAGE_TABLE + 4 * uint32_t{w.folder_handles[0]});
    for (uint32_t i = 0; i < 1003; i++)
        w.poke_be16(list + 4 + 12 * i + 10, shared);
    w.stamp();
    Listing listing;
    std::string why;
    ASSERT_TRUE(list_file(w.file.data(), w.file.size(), false, &listing, &why)) << why;
    std::vector<std::string> wrong;
    for (size_t i = 0; i + 1 < listing.lines.size(); i++) {  // the result line last
        const std::string &line = listing.lines[i];
        if (line.size() > 7 && line.compare(line.size() - 7, 7, ": wrong") == 0)
            wrong.push_back(line);
    }
    ASSERT_EQ(wrong.size(), 1001u);
    char first[160];
    std::snprintf(first, sizeof first,
                  "variable: main\\v0 handle 0x%04X, its block at 0x%08X is also that of "
                  "main\\v1: wrong",
                  shared, w.addresses[0][0]);
    EXPECT_EQ(wrong[0], first);
    EXPECT_EQ(wrong[999].compare(0, 19, "variable: main\\v999"), 0) << wrong[999];
    EXPECT_EQ(wrong[1000],
              "variables: 3 more whose blocks cannot be read or trusted, not listed: wrong");
    EXPECT_EQ(listing.problems, 1001u);
    EXPECT_EQ(listing.lines.back(), "result: 1001 problems: wrong");
}
