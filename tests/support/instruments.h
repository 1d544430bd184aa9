// The test instruments that only some systems have, each behind a seam
// picked by the build: platform/instruments-linux.cpp (fanotify, /proc, mount
// namespaces, extended attributes) or platform/instruments-none.cpp. Where a
// system lacks one, the tests that need it say so when they skip.
#ifndef TEST_SUPPORT_INSTRUMENTS_H
#define TEST_SUPPORT_INSTRUMENTS_H

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

// Holds every read of a file in a folder until the test lets it go on
// (Linux: fanotify permission events).
class ReadWatch {
  public:
    // Watches the reads of the files in `folder`; *skip says why not when
    // the system or this process cannot.
    ReadWatch(const std::string &folder, std::string *skip);
    ~ReadWatch();
    ReadWatch(const ReadWatch &) = delete;
    ReadWatch &operator=(const ReadWatch &) = delete;
    // Waits up to 50 ms for held reads; calls `on_read` with the reading
    // process and the last part of the file's name for each, then lets the
    // read go on.
    void serve(const std::function<void(pid_t, const std::string &)> &on_read);

  private:
    int fd_ = -1;
};

// Whether the system shows the tests a process's open files (Linux: /proc),
// and if not, *why.
bool open_files_shown(std::string *why);

// Whether the process `pid`, once it runs `program`, has `path` open; false
// where the system does not show it.
bool process_has_open(pid_t pid, const std::string &program, const std::string &path);

// In a child process of its own: moves the process into a private mount
// namespace and mounts a tmpfs with `options` at `mnt`. False where the
// system or the process cannot.
bool mount_private_tmpfs(const std::string &mnt, const char *options);

// Extended attributes, named as Linux names them ("user.note",
// "system.posix_acl_access"). set_attribute is false where the file or the
// system takes none; attribute is nullopt when the file has none by `name`.
bool set_attribute(const std::string &path, const char *name, const std::string &value);
std::optional<std::string> attribute(const std::string &path, const char *name);

// A name that leads to this process's open descriptor `fd` through the
// system's own links (/proc/self/fd/N, /dev/fd/N).
std::string descriptor_link(int fd);

#endif
