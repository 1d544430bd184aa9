// The emulated 68000 the tests run programs on: it must fault where a 68000
// faults, or a run would prove nothing, and planted faults in a loaded
// program must show in its end state.
#include <gtest/gtest.h>

#include "files.h"
#include "m68k-run.h"
#include "m68k-toolchain.h"
#include "required-tools.h"
#include "run-tool.h"

namespace {

constexpr uint32_t AT = 0x20000;

Bytes with_rts(Bytes code) {
    code.push_back(0x4E);
    code.push_back(0x75);
    return code;
}

}  // namespace

// Each row is a few instructions, hand-assembled from the 68000 and 68020
// opcode tables, and what the run must end with.
TEST(M68kRun, FaultsWhereA68000Faults) {
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    struct Case {
        const char *name;
        Bytes code;
        std::string fault;  // the start of the fault text; "" for a normal return
    };
    const Case cases[] = {
        {"moveq #7,d0 returns", with_rts({0x70, 0x07}), ""},
        {"mulu.l d1,d0 (68020)", with_rts({0x4C, 0x01, 0x00, 0x00}), "exception"},
        {"bfextu d0{0:8},d1 (68020)", with_rts({0xE9, 0xC0, 0x10, 0x08}), "exception"},
        {"rtd #0 (68010)", {0x4E, 0x74, 0x00, 0x00}, "exception"},
        {"bsr.l (68020): displacement byte FF", with_rts({0x61, 0xFF, 0x00, 0x00, 0x00, 0x02}),
         "address error: branch to odd address"},
        // lea 1(pc),a0 gives an odd address: move.w (a0),d0.
        {"word read at an odd address", with_rts({0x41, 0xFA, 0xFF, 0xFF, 0x30, 0x10}),
         "address error: 2-byte access"},
        {"longword write at an odd address",
         with_rts({0x41, 0xFA, 0xFF, 0xFF, 0x20, 0x80}),  // lea -1(pc),a0; move.l d0,(a0)
         "address error: 4-byte access"},
        {"byte read at an odd address is fine", with_rts({0x41, 0xFA, 0xFF, 0xFF, 0x10, 0x10}), ""},
        {"read of an unmapped address", with_rts({0x20, 0x38, 0x00, 0x10}),  // move.l $10.w,d0
         "bus error: access to unmapped address 0x10"},
        {"jump to an unmapped address",
         {0x4E, 0xF8, 0x00, 0x10},  // jmp $10.w
         "bus error: jump to unmapped address 0x10"},
        {"an endless loop", {0x60, 0xFE}, "did not return"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M68kEndState end = run_68000(c.code, AT, AT, 1000);
        EXPECT_EQ(end.fault.substr(0, c.fault.size()), c.fault) << end.fault;
        if (c.fault.empty()) {
            EXPECT_EQ(end.fault, "");
        }
    }
    EXPECT_EQ(run_68000(with_rts({0x70, 0x07}), AT, AT).d[0], 7u);
}

// A wrong relocation shows in the end state: each planted fault in the
// bundled hello program (relocation entries 2 and 8, the message at 0x10,
// print at 0x18) changes how its run ends.
TEST(M68kRun, PlantedFaultsInALoadedProgramShow) {
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    TempDir dir;
    ASSERT_EQ(run_tool("objpack", {source_file("examples/hello.o"), dir.file("p.92p"), "p"}).status,
              0);
    const Bytes file = read_file(dir.file("p.92p"));
    const size_t n = 28, table = 0x58 + n;  // the table: 00 02, 00 08, 00 00
    for (uint32_t address : {0x20000u, 0x12346u}) {
        SCOPED_TRACE(address);
        Bytes good;
        std::string why;
        ASSERT_TRUE(load_program_file(file, n, address, &good, &why)) << why;
        const M68kEndState expected = run_68000(good, address, address);
        ASSERT_EQ(expected.fault, "");

        struct Case {
            const char *name;
            Bytes image;
        };
        std::vector<Case> cases;
        for (size_t entry = 0; entry < 2; entry++) {
            Bytes f = file;  // the entry dropped: the later ones move up
            f.erase(f.begin() + static_cast<long>(table + 2 * entry),
                    f.begin() + static_cast<long>(table + 2 * entry + 2));
            Bytes image;
            ASSERT_TRUE(load_program_file(f, n, address, &image, &why)) << why;
            cases.push_back({entry == 0 ? "entry 2 dropped" : "entry 8 dropped", image});
            f = file;  // the entry off by two
            f[table + 2 * entry + 1] = static_cast<uint8_t>(f[table + 2 * entry + 1] + 2);
            ASSERT_TRUE(load_program_file(f, n, address, &image, &why)) << why;
            cases.push_back({entry == 0 ? "entry 2 off by two" : "entry 8 off by two", image});
        }
        Bytes undone = good;  // the relocation at 2 undone: move.l #$10,-(sp)
        relocate(&undone, {2}, 0u - address);
        cases.push_back({"a relocation undone", undone});
        Bytes bsr_l = good;  // jsr print becomes bsr.l print, a 68020 branch
        const Bytes branch = {0x61, 0xFF, 0x00, 0x00, 0x00, 0x10};  // to 8 + 0x10 = 0x18
        std::copy(branch.begin(), branch.end(), bsr_l.begin() + 6);
        cases.push_back({"a 68020 instruction", bsr_l});

        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_NE(run_68000(c.image, address, address), expected);
        }
    }
}
