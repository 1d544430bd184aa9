// ReplaceFile on POSIX systems.
#include "replace-file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string error_text(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The permission bits that a newly created file gets from the umask.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceFile::open(const std::string &target, std::string *why) {
    discard();
    target_ = target;
    mode_t mode = new_file_mode();
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!realpath(target.c_str(), resolved) || stat(resolved, &st) != 0) {
                *why = error_text("names a link that cannot be followed");
                return false;
            }
            target_ = resolved;
        }
        if (S_ISDIR(st.st_mode)) {
            *why = "is a folder";
            return false;
        }
        // A device or a pipe cannot be replaced by renaming a file over it
        // (as root that would swap /dev/full for a plain file).
        if (!S_ISREG(st.st_mode)) {
            *why = "is not a regular file";
            return false;
        }
        mode = st.st_mode & 07777;
    }

    std::string pattern = target_ + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *why = error_text("cannot be created");
        return false;
    }
    temp_ = name.data();
    if (fchmod(fd, mode) != 0 || !(file_ = fdopen(fd, "w+b"))) {
        *why = error_text("cannot be created");
        if (!file_)
            close(fd);
        discard();
        return false;
    }
    return true;
}

bool ReplaceFile::commit(std::string *why) {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    if (!ok)
        *why = error_text("cannot be written");
    FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0 && ok) {
        *why = error_text("cannot be written");
        ok = false;
    }
    if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        *why = error_text("cannot be replaced");
        ok = false;
    }
    if (!ok) {
        discard();
        return false;
    }
    temp_.clear();
    return true;
}
