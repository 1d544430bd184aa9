/*
 * Drives the m68k cross tools through the shell: each tool call goes through run_command, which
 * turns an exit status into a bool and gathers what the tool printed. The two installation probes
 * keep their first answer for the life of the process. Building code takes two calls in order:
 * assemble_file makes an object, then linked_binary turns it into flat bytes by way of files it
 * leaves beside that object.
 */
#include "m68k-toolchain.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

// Standard error is folded into the pipe so that diagnostics arrive with normal output. The pipe
// is read to its end before pclose, since a command with much output could otherwise block or be
// cut short. When popen fails, `out` is left untouched.
bool run_command(const std::string &command, std::string *out) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return false;
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, got);
    int status = pclose(p);
    if (out)
        *out = text;
    // A command ended by a signal counts as failed, whatever it printed before.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool m68k_binutils_installed() {
    static const bool installed = run_command("m68k-linux-gnu-as --version") &&
                                  run_command("m68k-linux-gnu-ld --version") &&
                                  run_command("m68k-linux-gnu-objcopy --version") &&
                                  run_command("m68k-linux-gnu-readelf --version") &&
                                  run_command("m68k-linux-gnu-nm --version");
    return installed;
}

bool m68k_gcc_installed() {
    static const bool installed = run_command("m68k-linux-gnu-gcc --version");
    return installed;
}

std::string source_file(const std::string &relative) {
    return std::string(KORVO_SOURCE_DIR) + "/" + relative;
}

bool assemble_file(const std::string &source, const std::string &object, const std::string &options,
                   std::string *out) {
    return run_command("m68k-linux-gnu-as -m68000 " + options + " -o " + shell_quote(object) + " " +
                           shell_quote(source),
                       out);
}

Bytes linked_binary(const std::string &object, uint32_t address, const std::string &entry,
                    uint32_t *entry_address) {
    std::string aligned = object + ".a2", elf = object + ".elf", bin = object + ".bin", out;
    char at[16];
    std::snprintf(at, sizeof at, "0x%X", address);
    // The shell loads a program at any even address; ld would move a
    // longword-aligned .text off an address such as 0x12346, so the section
    // gets the 68000's own alignment of 2 first.
    EXPECT_TRUE(run_command("m68k-linux-gnu-objcopy --set-section-alignment .text=2 " +
                                shell_quote(object) + " " + shell_quote(aligned),
                            &out))
        << out;
    // Without an entry name the load address itself goes to -e, for example 0x12346, so ld needs
    // no start symbol.
    EXPECT_TRUE(run_command(std::string("m68k-linux-gnu-ld -Ttext=") + at + " -e " +
                                (entry.empty() ? std::string(at) : entry) + " -o " +
                                shell_quote(elf) + " " + shell_quote(aligned),
                            &out))
        << out;
    EXPECT_TRUE(run_command("m68k-linux-gnu-objcopy -O binary -j .text " + shell_quote(elf) + " " +
                                shell_quote(bin),
                            &out))
        << out;
    if (entry_address) {
        *entry_address = address;
        if (!entry.empty()) {
            EXPECT_TRUE(run_command("m68k-linux-gnu-nm " + shell_quote(elf), &out)) << out;
            std::istringstream lines(out);
            bool found = false;
            // For a defined symbol nm prints the value in hex, the kind and the name. Lines that
            // do not split into three words, such as undefined symbols, are skipped.
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string value, kind, name;
                if (!(words >> value >> kind >> name) || name != entry)
                    continue;
                *entry_address = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
                found = true;
            }
            EXPECT_TRUE(found) << entry << " is not in " << out;
        }
    }
    return read_file(bin);
}
