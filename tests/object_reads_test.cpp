// The work the object readers do: an object of up to 1 MiB is read with one
// read of the file whatever its number of relocations, and a larger one
// reads to the same code and relocations. The reads are counted on a stream
// of the C library's own making (fopencookie) over the object's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "elf-writer.h"
#include "files.h"
#include "hunk-writer.h"
#include "object-file.h"

#if defined(__GLIBC__)

namespace {

// The object's bytes, and how many reads the stream asked of them.
struct Source {
    const Bytes *bytes;
    off64_t at = 0;
    int reads = 0;
};

ssize_t source_read(void *cookie, char *buf, size_t n) {
    auto *s = static_cast<Source *>(cookie);
    s->reads++;
    size_t left = s->bytes->size() - static_cast<size_t>(s->at);
    size_t k = n < left ? n : left;
    std::memcpy(buf, s->bytes->data() + s->at, k);
    s->at += static_cast<off64_t>(k);
    return static_cast<ssize_t>(k);
}

int source_seek(void *cookie, off64_t *offset, int whence) {
    auto *s = static_cast<Source *>(cookie);
    const auto size = static_cast<off64_t>(s->bytes->size());
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : size;
    if (base + *offset < 0)
        return -1;
    *offset = s->at = base + *offset;
    return 0;
}

struct Counted {
    ObjectResult result = ObjectResult::invalid;
    ObjectCode object;
    std::string why;
    int reads = 0;
};

Counted read_counted(const Bytes &bytes) {
    Source source{&bytes};
    cookie_io_functions_t io = {source_read, nullptr, source_seek, nullptr};
    FILE *f = fopencookie(&source, "rb", io);
    Counted c;
    if (!f) {
        ADD_FAILURE() << "fopencookie failed";
        return c;
    }
    // The stream reads its source 4 KiB at a time, and once more after each
    // seek.
    std::setvbuf(f, nullptr, _IOFBF, 4096);
    c.result = read_object(f, 0xFFFFFFFF, &c.object, &c.why);
    std::fclose(f);
    c.reads = source.reads;
    return c;
}

// n bytes of code with a code-relative longword every `every` bytes from 8
// on, and the code as it is once loaded (each longword its target).
struct Program {
    Bytes code, loaded;
    std::vector<uint32_t> relocs;
    std::vector<std::pair<uint32_t, uint32_t>> targets;
};

Program program_of(uint32_t n, uint32_t every) {
    Program p;
    for (uint32_t i = 0; i < n; i++)
        p.code.push_back(static_cast<uint8_t>(i * 37 + 5));
    p.loaded = p.code;
    for (uint32_t at = 8; at + 4 <= n; at += every) {
        uint32_t target = (at * 3) % n & ~1u;
        p.relocs.push_back(at);
        p.targets.emplace_back(at, target);
        for (int k = 0; k < 4; k++)
            p.loaded[at + k] = static_cast<uint8_t>(target >> (24 - 8 * k));
    }
    return p;
}

// The hunk writer stores each longword's target in the code itself.
Bytes hunk_of(const Program &p) {
    Bytes code = p.loaded;
    return fixed_object(code, &p.relocs);
}

}  // namespace

TEST(ObjectReads, ASmallObjectIsReadWithOneRead) {
    struct Case {
        const char *name;
        bool elf;
        uint32_t size, every;
    };
    const Case cases[] = {
        {"ELF, 32 KiB, 512 relocations", true, 32768, 64},
        {"ELF, 60 KiB, 3840 relocations", true, 61440, 16},
        {"hunk, 32 KiB, 512 relocations", false, 32768, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Program p = program_of(c.size, c.every);
        Counted r = read_counted(c.elf ? elf_object(p.code, p.targets) : hunk_of(p));
        ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
        EXPECT_EQ(r.object.code, p.loaded);
        EXPECT_EQ(r.object.relocs, p.relocs);
        // The object's first bytes tell its kind, then the whole file comes in
        // one read, which the stream makes of its 4 KiB pieces: a reader that
        // seeks to each field would make the stream read again for each.
        Bytes object = c.elf ? elf_object(p.code, p.targets) : hunk_of(p);
        EXPECT_LE(r.reads, static_cast<int>(object.size() / 4096 + 4));
    }
}

TEST(ObjectReads, ALargeObjectReadsToTheSameCode) {
    struct Case {
        const char *name;
        bool elf;
    };
    const Case cases[] = {{"ELF", true}, {"hunk", false}};
    // 1.5 MiB of code, past the size that is read whole.
    Program p = program_of(3u << 19, 4096 + 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Counted r = read_counted(c.elf ? elf_object(p.code, p.targets) : hunk_of(p));
        ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
        EXPECT_EQ(r.object.code, p.loaded);
        EXPECT_EQ(r.object.relocs, p.relocs);
    }
}

#endif
