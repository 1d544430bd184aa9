#include "m68k-run.h"

#include <cstdio>
#include <vector>

#ifdef HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

void PrintTo(const M68kEndState &s, std::ostream *os) {
    char line[160];
    *os << (s.fault.empty() ? std::string("returned") : "fault: " + s.fault);
    for (int i = 0; i < 8; i++) {
        std::snprintf(line, sizeof line, "\n  d%d=%08X a%d=%08X", i, s.d[i], i, s.a[i]);
        *os << line;
    }
    std::snprintf(line, sizeof line, "\n  sr=%04X, %zu program bytes, %zu stack bytes", s.sr,
                  s.program.size(), s.stack.size());
    *os << line;
}

void relocate(Bytes *code, const std::vector<uint32_t> &offsets, uint32_t address) {
    for (uint32_t o : offsets) {
        uint8_t *p = &(*code)[o];
        uint32_t v =
            (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]) + address;
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
}

bool load_program_file(const Bytes &file, size_t code_length, uint32_t address, Bytes *image,
                       std::string *why) {
    constexpr size_t CODE_AT = 0x58;
    if (file.size() < CODE_AT + code_length + 2) {
        *why = "the program file is shorter than its code and table";
        return false;
    }
    image->assign(&file[CODE_AT], &file[CODE_AT] + code_length);
    std::vector<uint32_t> offsets;
    for (size_t at = CODE_AT + code_length;; at += 2) {
        if (at + 2 > file.size()) {
            *why = "the relocation table has no terminator";
            return false;
        }
        uint32_t o = uint32_t{file[at]} << 8 | file[at + 1];
        if (o == 0)
            break;
        if (o + 4 > code_length) {
            *why = "a relocation entry lies outside the code: " + std::to_string(o);
            return false;
        }
        offsets.push_back(o);
    }
    relocate(image, offsets, address);
    return true;
}

#ifdef HAVE_UNICORN

namespace {

constexpr uint32_t PAGE = 0x1000;

// The return address the run starts with: the first word of the stack page,
// so that the final RTS lands on mapped memory where the run stops.
constexpr uint32_t RETURN_ADDRESS = M68K_STACK_BASE;

struct Watch {
    std::string fault;
    uint32_t last = 0;  // the address of the last instruction started
};

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

void stop(uc_engine *uc, Watch *w, const std::string &fault) {
    if (w->fault.empty())
        w->fault = fault;
    uc_emu_stop(uc);
}

// Before each instruction: the 68000 fetches only from even addresses, and
// takes Bcc/BRA/BSR with the byte displacement FF (the 68020's 32-bit form)
// as a branch to PC + 2 - 1, an odd address.
void on_code(uc_engine *uc, uint64_t address, uint32_t /*size*/, void *user) {
    auto *w = static_cast<Watch *>(user);
    w->last = static_cast<uint32_t>(address);
    if (address & 1) {
        stop(uc, w, "address error: instruction at odd address " + hex(address));
        return;
    }
    uint8_t op[2];
    if (uc_mem_read(uc, address, op, 2) == UC_ERR_OK && (op[0] & 0xF0) == 0x60 && op[1] == 0xFF)
        stop(uc, w, "address error: branch to odd address " + hex(address + 1));
}

// Word and longword accesses at odd addresses are address errors.
void on_access(uc_engine *uc, uc_mem_type /*type*/, uint64_t address, int size, int64_t /*value*/,
               void *user) {
    if (size > 1 && (address & 1))
        stop(uc, static_cast<Watch *>(user),
             "address error: " + std::to_string(size) + "-byte access at " + hex(address));
}

bool on_unmapped(uc_engine *uc, uc_mem_type type, uint64_t address, int /*size*/, int64_t /*value*/,
                 void *user) {
    const char *what = type == UC_MEM_FETCH_UNMAPPED ? "jump to" : "access to";
    stop(uc, static_cast<Watch *>(user),
         std::string("bus error: ") + what + " unmapped address " + hex(address));
    return false;
}

void on_exception(uc_engine *uc, uint32_t vector, void *user) {
    stop(uc, static_cast<Watch *>(user), "exception vector " + std::to_string(vector));
}

const int DATA_REGS[8] = {UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3,
                          UC_M68K_REG_D4, UC_M68K_REG_D5, UC_M68K_REG_D6, UC_M68K_REG_D7};
const int ADDRESS_REGS[8] = {UC_M68K_REG_A0, UC_M68K_REG_A1, UC_M68K_REG_A2, UC_M68K_REG_A3,
                             UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6, UC_M68K_REG_A7};

// One run of `image` at `address` on CPU model `model`.
M68kEndState run_on(int model, const Bytes &image, uint32_t address, uint32_t entry,
                    uint64_t max_instructions) {
    M68kEndState end;
    uc_engine *uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK) {
        end.fault = "Unicorn cannot start";
        return end;
    }
    Watch watch;
    uc_ctl_set_cpu_model(uc, model);

    uint32_t first = address / PAGE * PAGE;
    uint64_t last = (uint64_t{address} + image.size() + PAGE - 1) / PAGE * PAGE;
    if (last == first)
        last += PAGE;
    uc_err err = uc_mem_map(uc, first, static_cast<size_t>(last - first), UC_PROT_ALL);
    if (err == UC_ERR_OK && !image.empty())
        err = uc_mem_write(uc, address, image.data(), image.size());
    if (err == UC_ERR_OK)
        err = uc_mem_map(uc, M68K_STACK_BASE, M68K_STACK_SIZE, UC_PROT_ALL);
    // The stack starts with the return address of the caller's JSR.
    uint32_t sp = M68K_STACK_BASE + M68K_STACK_SIZE - 4;
    const uint8_t ret[4] = {
        static_cast<uint8_t>(RETURN_ADDRESS >> 24), static_cast<uint8_t>(RETURN_ADDRESS >> 16),
        static_cast<uint8_t>(RETURN_ADDRESS >> 8), static_cast<uint8_t>(RETURN_ADDRESS)};
    if (err == UC_ERR_OK)
        err = uc_mem_write(uc, sp, ret, sizeof ret);
    if (err != UC_ERR_OK) {
        end.fault = std::string("Unicorn cannot map the program: ") + uc_strerror(err);
        uc_close(uc);
        return end;
    }
    // Supervisor mode, interrupts masked: the shell and a boot-style core run
    // so (a core's first instruction, move.w #$2700,sr, is privileged).
    uint32_t sr = 0x2700;
    uc_reg_write(uc, UC_M68K_REG_SR, &sr);
    uint32_t zero = 0;
    for (int r : DATA_REGS)
        uc_reg_write(uc, r, &zero);
    for (int r : ADDRESS_REGS)
        uc_reg_write(uc, r, &zero);
    uc_reg_write(uc, UC_M68K_REG_A7, &sp);

    uc_hook h;
    uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void *>(on_code), &watch, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(on_access),
                &watch, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(on_unmapped), &watch, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void *>(on_exception), &watch, 1, 0);

    err = uc_emu_start(uc, entry, RETURN_ADDRESS, 0, max_instructions);
    uint32_t pc = 0;
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    if (watch.fault.empty() && err != UC_ERR_OK)
        watch.fault = std::string("Unicorn stopped: ") + uc_strerror(err);
    if (watch.fault.empty() && pc != RETURN_ADDRESS)
        watch.fault = "did not return within " + std::to_string(max_instructions) +
                      " instructions (at " + hex(pc) + ")";
    end.fault = watch.fault;
    end.pc = watch.last;

    for (int i = 0; i < 8; i++) {
        uc_reg_read(uc, DATA_REGS[i], &end.d[i]);
        uc_reg_read(uc, ADDRESS_REGS[i], &end.a[i]);
    }
    uc_reg_read(uc, UC_M68K_REG_SR, &sr);
    end.sr = static_cast<uint16_t>(sr);
    end.program.resize(image.size());
    end.stack.resize(M68K_STACK_SIZE);
    if (!image.empty())
        uc_mem_read(uc, address, end.program.data(), end.program.size());
    uc_mem_read(uc, M68K_STACK_BASE, end.stack.data(), end.stack.size());
    uc_close(uc);
    return end;
}

// Instructions that the 68020 has and the 68000 does not; each must trap.
const Bytes PROBES_68020[] = {
    {0x4C, 0x01, 0x00, 0x00, 0x4E, 0x75},  // mulu.l %d1,%d0; rts
    {0xE9, 0xC0, 0x10, 0x08, 0x4E, 0x75},  // bfextu %d0{0:8},%d1; rts
    {0x4E, 0x74, 0x00, 0x00},              // rtd #0
};
const Bytes PROBE_68000 = {0x70, 0x05, 0xC0, 0xFC, 0x00, 0x03, 0x4E, 0x75};  // moveq #5,%d0;
                                                                             // mulu.w #3,%d0; rts

int probe_model() {
    for (int model = 0; model < UC_CPU_M68K_ENDING; model++) {
        M68kEndState plain = run_on(model, PROBE_68000, 0x1000, 0x1000, 100);
        if (!plain.fault.empty() || plain.d[0] != 15)
            continue;
        bool all_trap = true;
        for (const Bytes &probe : PROBES_68020)
            all_trap = all_trap && !run_on(model, probe, 0x1000, 0x1000, 100).fault.empty();
        if (all_trap)
            return model;
    }
    return -1;
}

}  // namespace

int m68000_model() {
    static const int model = probe_model();
    return model;
}

bool m68k_emulator_available() { return m68000_model() >= 0; }

M68kEndState run_68000(const Bytes &image, uint32_t address, uint32_t entry,
                       uint64_t max_instructions) {
    int model = m68000_model();
    if (model < 0) {
        M68kEndState end;
        end.fault = "no 68000 model in Unicorn";
        return end;
    }
    return run_on(model, image, address, entry, max_instructions);
}

#else  // built without Unicorn

int m68000_model() { return -1; }

bool m68k_emulator_available() { return false; }

M68kEndState run_68000(const Bytes & /*image*/, uint32_t /*address*/, uint32_t /*entry*/,
                       uint64_t /*max_instructions*/) {
    M68kEndState end;
    end.fault = "built without Unicorn";
    return end;
}

#endif

// Unicorn 2.0.1 keeps a translation-block page cache that uc_close does not
// free (allocated in tb_invalidate_phys_page_fast); LeakSanitizer would fail
// every test that runs 68000 code. The leak is the library's, not ours.
// The name is the one LeakSanitizer looks up.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const char *__lsan_default_suppressions();
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const char *__lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
