// The test instruments on a system whose own ways the tests do not know:
// none of them, and the tests that need one skip, saying why.
#include "instruments.h"

ReadWatch::ReadWatch(const std::string &, std::string *skip) {
    *skip = "no way to hold a process's reads on this system (Linux fanotify)";
}

ReadWatch::~ReadWatch() {}

void ReadWatch::serve(const std::function<void(pid_t, const std::string &)> &) {
    (void)fd_;  // never open here
}

bool open_files_shown(std::string *why) {
    *why = "this system does not show a process's open files to the tests (Linux /proc)";
    return false;
}

bool process_has_open(pid_t, const std::string &, const std::string &) { return false; }

bool mount_private_tmpfs(const std::string &, const char *) { return false; }

bool set_attribute(const std::string &, const char *, const std::string &) { return false; }

std::optional<std::string> attribute(const std::string &, const char *) { return std::nullopt; }

std::string descriptor_link(int fd) { return "/dev/fd/" + std::to_string(fd); }
