// ReplaceFile on POSIX systems.
#include "replace-file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console-output.h"
#include "file-io.h"

namespace {

std::string error_text(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The permission bits that a newly created file gets from the umask.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The signals whose default action ends the process without a core dump
// that a user or the system sends to a run: the temporary file goes first.
// SIGQUIT, which also dumps core, is among them: the dump still happens.
const int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// The temporary files that exist now, for the signal handler: a fixed table,
// because the handler may use nothing that allocates.
constexpr int MAX_PENDING = 4;
char pending_names[MAX_PENDING][PATH_MAX];
volatile sig_atomic_t pending_used[MAX_PENDING];

// Removes the temporary files and ends the process as the signal would have
// without the handler. Uses only async-signal-safe calls.
// NOLINTNEXTLINE(cert-sig30-c): unlink, sigprocmask and raise are async-signal-safe in POSIX
extern "C" void remove_temporaries_and_end(int sig) {
    for (int i = 0; i < MAX_PENDING; i++)
        if (pending_used[i])
            unlink(pending_names[i]);  // NOLINT(cert-sig30-c)
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);                        // NOLINT(cert-sig30-c)
    sigaddset(&set, sig);                     // NOLINT(cert-sig30-c)
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // NOLINT(cert-sig30-c)
    raise(sig);                               // NOLINT(cert-sig30-c)
}

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ENDING_SIGNALS)
        sigaddset(&set, s);
    return set;
}

// Holds the ending signals back while the table of temporary files and the
// file system disagree (between creating a file and recording it, between
// renaming it and forgetting it).
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set = ending_set();
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t old_;
};

// Puts the handler in place once. A signal that the run was started with
// ignored (nohup, a background job) stays ignored. SIGXFSZ is ignored, so
// that a write past the file size limit fails with EFBIG instead of ending
// the run.
void install_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    fail_writes_past_size_limit();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = ending_set();
    for (int s : ENDING_SIGNALS) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
}

// Records a temporary file for the handler; -1 when the table is full or the
// name too long, and the file is then left to the ordinary clean-up alone.
// Called with the signals held.
int remember(const std::string &name) {
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < MAX_PENDING; i++)
        if (!pending_used[i]) {
            std::memcpy(pending_names[i], name.c_str(), name.size() + 1);
            pending_used[i] = 1;
            return i;
        }
    return -1;
}

void forget(int slot) {
    if (slot >= 0)
        pending_used[slot] = 0;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies every extended attribute of the file `from` (ACLs are
// system.posix_acl_access) to the open file `to`. On failure `failed` names
// the attribute (empty when the list cannot be read), with errno set.
bool copy_attributes(const std::string &from, int to, std::string *failed) {
    failed->clear();
    ssize_t n = listxattr(from.c_str(), nullptr, 0);
    if (n < 0)
        return errno == ENOTSUP;  // a file system without them
    std::vector<char> names(static_cast<size_t>(n));
    if (n > 0 && (n = listxattr(from.c_str(), names.data(), names.size())) < 0)
        return false;
    names.resize(static_cast<size_t>(n));
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char *name = &names[at];
        ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0 && errno == ENODATA)
            continue;  // removed meanwhile
        std::vector<char> value(size > 0 ? static_cast<size_t>(size) : 0);
        if (size < 0 || (size = getxattr(from.c_str(), name, value.data(), value.size())) < 0) {
            *failed = name;
            return false;
        }
        value.resize(static_cast<size_t>(size));
        if (fsetxattr(to, name, value.data(), value.size(), 0) == 0)
            continue;
        // The SELinux label of a new file is the one the policy gives files
        // in its folder, as for every new file; a process that may not set
        // another one keeps that.
        if (std::strcmp(name, "security.selinux") == 0)
            continue;
        // A value that the system gave the new file already need not be set.
        int error = errno;
        std::vector<char> present(value.size() + 1);
        ssize_t got = fgetxattr(to, name, present.data(), present.size());
        if (got != size || !std::equal(value.begin(), value.end(), present.begin())) {
            *failed = name;
            errno = error;
            return false;
        }
    }
    return true;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An existing target, `st` its lstat(): a link is followed to the file it
// names (`*resolved` its path, `st` that file's status), and the target must
// be a regular file with one name.
bool check_target(const std::string &target, std::string *resolved, struct stat *st,
                  std::string *why) {
    if (S_ISLNK(st->st_mode)) {
        char path[PATH_MAX];
        if (!realpath(target.c_str(), path) || stat(path, st) != 0) {
            *why = error_text("names a link that cannot be followed");
            return false;
        }
        *resolved = path;
    }
    if (S_ISDIR(st->st_mode)) {
        *why = "is a folder";
        return false;
    }
    // A device or a pipe cannot be replaced by renaming a file over it
    // (as root that would swap /dev/full for a plain file).
    if (!S_ISREG(st->st_mode)) {
        *why = "is not a regular file";
        return false;
    }
    // A new file under one name would leave the other names with the old
    // contents.
    if (st->st_nlink > 1) {
        *why = "has " + std::to_string(st->st_nlink) +
               " hard links; a new file in its place would leave the other names with the "
               "old contents";
        return false;
    }
    return true;
}

// Creates the temporary file for `target` in `folder` and records it for the
// signal handler: its descriptor, or -1 with errno set. The temporary name
// must fit the folder's limit on a name's length, as the target's own name
// does.
int create_temporary(const std::string &target, const std::string &folder, std::string *temp,
                     int *slot) {
    size_t name_start = target.rfind('/');
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string pattern = temporary_name(target, name_start, "XXXXXX",
                                         name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsHeld held;
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        *temp = name.data();
        *slot = remember(*temp);
    }
    return fd;
}

// Gives the new file open on `fd` the permission bits `mode` and, when it
// replaces the file `target` whose status is `*old`, that file's owner,
// group and attributes, or refuses: a file that its owner can no longer open
// is no replacement. chown comes first, because it may clear the
// set-user-ID and set-group-ID bits. `failure` begins the refusal.
bool keep_identity(int fd, const std::string &target, const struct stat *old, mode_t mode,
                   const char *failure, std::string *why) {
    struct stat made;
    if (old && fstat(fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
        *why =
            std::string(failure) + ": its owner and group cannot be kept: " + std::strerror(errno);
        return false;
    }
    if (fchmod(fd, mode) != 0) {
        *why = error_text(failure);
        return false;
    }
    std::string attribute;
    if (old && !copy_attributes(target, fd, &attribute)) {
        std::string what = attribute.empty() ? "its extended attributes"
                                             : "its extended attribute \"" + attribute + "\"";
        *why = std::string(failure) + ": " + what + " cannot be kept: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

void ReplaceFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        SignalsHeld held;
        std::remove(temp_.c_str());
        forget(slot_);
        slot_ = -1;
        temp_.clear();
    }
}

OriginalResult ReplaceFile::open_original(const std::string &target) {
    discard();
    close_original();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(LOCK_WAIT_SECONDS);
    for (;;) {
        FILE *f = open_file(target.c_str(), "r+b");
        if (!f)
            return OriginalResult::cannot_open;
        int fd = fileno(f);
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                break;  // a file system without locks: the run goes on unlocked
            if (Clock::now() >= deadline) {
                std::fclose(f);
                return OriginalResult::in_use;
            }
            struct timespec pause = {0, 20000000L};  // 20 ms
            nanosleep(&pause, nullptr);
        }
        // The run that held the lock may have renamed its new file over the
        // name: then the locked file is the old one, which nobody sees any
        // more, and the name's new file is the one to work on.
        struct stat held, named;
        if (fstat(fd, &held) != 0 || stat(target.c_str(), &named) != 0 || same_file(held, named)) {
            original_ = f;
            return OriginalResult::opened;
        }
        std::fclose(f);
    }
}

bool ReplaceFile::open(const std::string &target, std::string *why) {
    discard();
    install_handlers();
    target_ = target;
    mode_t mode = new_file_mode();
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    if (exists) {
        if (!check_target(target, &target_, &st, why))
            return false;
        mode = st.st_mode & 07777;
    }
    const char *failure = exists ? "cannot be replaced" : "cannot be created";

    std::string folder = folder_of(target_);
    int fd = create_temporary(target_, folder, &temp_, &slot_);
    if (fd < 0) {
        // A new file cannot be created where its temporary file cannot; an
        // existing one stays, and the folder is what refuses.
        if (exists)
            *why = std::string(failure) + ": no temporary file can be made in the folder \"" +
                   printable_name(folder) + "\": " + std::strerror(errno);
        else
            *why = error_text(failure);
        return false;
    }
    if (!keep_identity(fd, target_, exists ? &st : nullptr, mode, failure, why)) {
        close(fd);
        discard();
        return false;
    }
    if (!(file_ = fdopen(fd, "w+b"))) {
        *why = error_text(failure);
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
    if (ok) {
        SignalsHeld held;
        if (std::rename(temp_.c_str(), target_.c_str()) == 0) {
            forget(slot_);
            slot_ = -1;
            temp_.clear();
        } else {
            *why = error_text("cannot be replaced");
            ok = false;
        }
    }
    if (!ok) {
        discard();
        return false;
    }
    close_original();
    return true;
}
