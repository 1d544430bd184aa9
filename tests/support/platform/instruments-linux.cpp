// The test instruments on Linux: fanotify permission events hold reads,
// /proc shows a process's open files, a mount namespace of its own gives a
// process a small tmpfs, and the *xattr calls set and read attributes.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "instruments.h"

ReadWatch::ReadWatch(const std::string &folder, std::string *skip) {
    // Permission events are open to the content classes only; the default notification class
    // cannot ask for them.
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fd_ < 0) {
        *skip = "fanotify permission events need root";
        return;
    }
    if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      folder.c_str()) != 0) {
        *skip = "this kernel has no fanotify permission events";
        // -1 makes serve() return at once and keeps the destructor from closing the descriptor
        // again.
        close(fd_);
        fd_ = -1;
    }
}

ReadWatch::~ReadWatch() {
    if (fd_ >= 0)
        close(fd_);
}

// Waits at most 50 ms for events, so a test calls it over and over while the process runs. The
// reader stays blocked until its answer is written below, so on_read sees the process in the
// middle of its read.
void ReadWatch::serve(const std::function<void(pid_t, const std::string &)> &on_read) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, 50) <= 0)
        return;
    alignas(fanotify_event_metadata) char events[4096];
    ssize_t len = read(fd_, events, sizeof events);
    auto *e = reinterpret_cast<fanotify_event_metadata *>(events);
    for (; FAN_EVENT_OK(e, len); e = FAN_EVENT_NEXT(e, len)) {
        // An event without a descriptor, such as a queue overflow, holds no reader and needs no
        // answer.
        if (e->fd < 0)
            continue;
        char path[PATH_MAX] = {};
        std::string link = "/proc/self/fd/" + std::to_string(e->fd);
        ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        std::string name = n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
        // Passes the last path component. Without a slash, npos + 1 wraps to 0 and the whole name
        // is kept.
        on_read(static_cast<pid_t>(e->pid), name.substr(name.rfind('/') + 1));
        struct fanotify_response allow = {e->fd, FAN_ALLOW};
        if (write(fd_, &allow, sizeof allow) != static_cast<ssize_t>(sizeof allow))
            ADD_FAILURE() << "a held read was not let go on";
        close(e->fd);
    }
}

bool open_files_shown(std::string *) { return true; }

// Compares device and inode, so a link or another spelling of the path matches too. The check of
// exe keeps out a forked child before its exec, which still runs the test's own program.
bool process_has_open(pid_t pid, const std::string &program, const std::string &path) {
    struct stat want, wanted_program, running;
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    if (stat(path.c_str(), &want) != 0 || stat(program.c_str(), &wanted_program) != 0 ||
        stat(exe.c_str(), &running) != 0 || running.st_dev != wanted_program.st_dev ||
        running.st_ino != wanted_program.st_ino)
        return false;
    for (int fd = 0; fd < 64; fd++) {
        struct stat st;
        std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        if (stat(link.c_str(), &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino)
            return true;
    }
    return false;
}

bool mount_private_tmpfs(const std::string &mnt, const char *options) {
    // The mounts are made private in the new namespace before the tmpfs is added, so that it does
    // not spread to the system's. The calling process itself is moved.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", mnt.c_str(), "tmpfs", 0, options) == 0;
}

bool set_attribute(const std::string &path, const char *name, const std::string &value) {
    return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

std::optional<std::string> attribute(const std::string &path, const char *name) {
    char value[4096];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    // A missing attribute and a value longer than 4096 bytes both end here.
    if (n < 0)
        return std::nullopt;
    return std::string(value, static_cast<size_t>(n));
}

std::string descriptor_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
