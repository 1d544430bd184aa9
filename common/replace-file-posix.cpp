// ReplaceFile on POSIX systems.
#include "replace-file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <utility>
#include <vector>

#include "console-output.h"
#include "file-io.h"
#include "xattr.h"

namespace {

std::string error_text(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The signals whose default action ends the process without a core dump
// that a user or the system sends to a run: the temporary file goes first.
// SIGQUIT, which also dumps core, is among them: the dump still happens.
const int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// The temporary files that exist now, for the signal handler, each a name
// in an open folder: a fixed table, because the handler may use nothing that
// allocates.
constexpr int MAX_PENDING = 4;
char pending_names[MAX_PENDING][NAME_MAX + 1];
int pending_folders[MAX_PENDING];
volatile sig_atomic_t pending_used[MAX_PENDING];

// Removes the temporary files and ends the process as the signal would have
// without the handler. Uses only async-signal-safe calls.
// NOLINTNEXTLINE(cert-sig30-c): unlinkat, sigprocmask and raise are async-signal-safe in POSIX
extern "C" void remove_temporaries_and_end(int sig) {
    for (int i = 0; i < MAX_PENDING; i++)
        if (pending_used[i])
            unlinkat(pending_folders[i], pending_names[i], 0);  // NOLINT(cert-sig30-c)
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

// Records the temporary file `name` in the open folder `folder` for the
// handler; -1 when the table is full or the name too long, and the file is
// then left to the ordinary clean-up alone. Called with the signals held.
int remember(int folder, const std::string &name) {
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < MAX_PENDING; i++)
        if (!pending_used[i]) {
            std::memcpy(pending_names[i], name.c_str(), name.size() + 1);
            pending_folders[i] = folder;
            pending_used[i] = 1;
            return i;
        }
    return -1;
}

void forget(int slot) {
    if (slot >= 0)
        pending_used[slot] = 0;
}

// The refusal of a target that the name no longer leads to.
const char MOVED[] = "was replaced or moved by someone else while in use";

// A folder opened only to find names in it. Linux's O_PATH and POSIX's
// O_SEARCH need no permission to read the folder, only to search it, as a
// name through it does; where the system has neither, O_RDONLY needs both
// (cmake/platform.cmake picks the flag, docs/platforms.md says what it means).
constexpr int FOLDER_FLAGS = KORVO_FOLDER_OPEN | O_DIRECTORY | O_CLOEXEC;

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies every extended attribute of the file `from` (on Linux the ACL among
// them) to the open file `to`. On failure `failed` names the attribute
// (empty when the list cannot be read), with errno set.
bool copy_attributes(const AttributeSource &from, int to, std::string *failed) {
    failed->clear();
    std::vector<std::string> names;
    if (!list_attributes(from, &names))
        return false;
    for (const std::string &name : names) {
        std::vector<char> value;
        AttributeRead read = read_attribute(from, name, &value);
        if (read == AttributeRead::gone)
            continue;  // removed meanwhile
        if (read == AttributeRead::failed) {
            *failed = name;
            return false;
        }
        if (write_attribute(to, name, value) || set_by_the_system(name))
            continue;
        // A value that the system gave the new file already need not be set.
        int error = errno;
        std::vector<char> present;
        if (read_attribute(AttributeSource{to, nullptr}, name, &present) != AttributeRead::ok ||
            present != value) {
            *failed = name;
            errno = error;
            return false;
        }
    }
    return true;
}

// Follows a symbolic link at the end of `target`: `*path` becomes the
// resolved name of the regular file it leads to (the name itself when it is
// no link), `*st` the status of what it leads to, `*exists` whether it leads
// to anything. A link to a pipe or a device (/dev/stdout) can lead to a name
// that realpath cannot find ("pipe:[N]"): it is not resolved, and `*st` says
// what it is.
bool follow(const std::string &target, std::string *path, struct stat *st, bool *exists,
            std::string *why) {
    *path = target;
    *exists = lstat(target.c_str(), st) == 0;
    if (!*exists || !S_ISLNK(st->st_mode))
        return true;
    if (stat(target.c_str(), st) != 0) {
        *why = error_text("names a link that cannot be followed");
        return false;
    }
    if (!S_ISREG(st->st_mode))
        return true;
    char resolved[PATH_MAX];
    if (!realpath(target.c_str(), resolved)) {
        *why = error_text("names a link that cannot be followed");
        return false;
    }
    *path = resolved;
    return true;
}

// An existing target, `st` its status: it must be a regular file with one
// name.
bool check_target(const struct stat &st, std::string *why) {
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
    // A new file under one name would leave the other names with the old
    // contents.
    if (st.st_nlink > 1) {
        *why = "has " + std::to_string(st.st_nlink) +
               " hard links; a new file in its place would leave the other names with the "
               "old contents";
        return false;
    }
    return true;
}

// Six letters or digits that make a temporary name unlikely to be taken.
std::string random_suffix() {
    static std::mt19937_64 random = [] {
        uint64_t seed;
        try {
            seed = std::random_device{}();
        } catch (const std::exception &) {
            seed =
                static_cast<uint64_t>(getpid()) << 32 ^
                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        return std::mt19937_64(seed);
    }();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 6; i++)
        s += letters[random() % (sizeof letters - 1)];
    return s;
}

// Creates a temporary file for the file `name` in the open folder `folder`,
// with the permission bits `mode` (narrowed by the umask or the folder's
// default ACL, as for any new file), and records it for the signal handler:
// its descriptor, or -1 with errno set. The temporary name must fit the
// folder's limit on a name's length, as the target's own name does.
int create_temporary(int folder, const std::string &name, mode_t mode, std::string *temp,
                     int *slot) {
    long name_max = fpathconf(folder, _PC_NAME_MAX);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string candidate = temporary_name(
            name, 0, random_suffix(), name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX);
        SignalsHeld held;
        int fd = openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temp = candidate;
            *slot = remember(folder, candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives the new file open on `fd`, which replaces the file whose status is
// `*old`, that file's owner, group, permission bits and attributes, or
// refuses: a file that its owner can no longer open is no replacement. chown
// comes first, because it may clear the set-user-ID and set-group-ID bits.
// `failure` begins the refusal.
bool keep_identity(int fd, const AttributeSource &from, const struct stat &old, const char *failure,
                   std::string *why) {
    struct stat made;
    if (fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        *why =
            std::string(failure) + ": its owner and group cannot be kept: " + std::strerror(errno);
        return false;
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        *why = error_text(failure);
        return false;
    }
    std::string attribute;
    if (!copy_attributes(from, fd, &attribute)) {
        std::string what = attribute.empty() ? "its extended attributes"
                                             : "its extended attribute \"" + attribute + "\"";
        *why = std::string(failure) + ": " + what + " cannot be kept: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

ReplaceFile::~ReplaceFile() {
    discard();
    close_original();
    close_folder();
}

void ReplaceFile::close_folder() {
    if (folder_ >= 0) {
        close(folder_);
        folder_ = -1;
    }
}

void ReplaceFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        SignalsHeld held;
        unlinkat(folder_, temp_.c_str(), 0);
        forget(slot_);
        slot_ = -1;
        temp_.clear();
    }
}

OriginalResult ReplaceFile::open_original(const std::string &target) {
    discard();
    close_original();
    close_folder();
    identity_ = Identity();
    given_ = target;
    std::string why;
    struct stat st;
    bool exists;
    if (!follow(target, &target_, &st, &exists, &why))
        return OriginalResult::cannot_open;
    name_ = name_in_folder(target_);
    folder_ = ::open(folder_of(target_).c_str(), FOLDER_FLAGS);
    if (folder_ < 0)
        return OriginalResult::cannot_open;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(LOCK_WAIT_SECONDS);
    for (;;) {
        // Not through a link: the name was resolved above, and a link put in
        // its place meanwhile leads to a file that the user did not name.
        int fd = openat(folder_, name_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return OriginalResult::cannot_open;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                break;  // a file system without locks: the run goes on unlocked
            if (Clock::now() >= deadline) {
                close(fd);
                return OriginalResult::in_use;
            }
            struct timespec pause = {0, 20000000L};  // 20 ms
            nanosleep(&pause, nullptr);
        }
        // The run that held the lock may have renamed its new file over the
        // name: then the locked file is the old one, which nobody sees any
        // more, and the name's new file is the one to work on.
        struct stat held, named;
        if (fstat(fd, &held) != 0 ||
            fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            same_file(held, named)) {
            if (!(original_ = fdopen(fd, "r+b"))) {
                int error = errno;
                close(fd);
                errno = error;
                return OriginalResult::cannot_open;
            }
            identity_.known = true;
            identity_.device = static_cast<uint64_t>(held.st_dev);
            identity_.file = static_cast<uint64_t>(held.st_ino);
            return OriginalResult::opened;
        }
        close(fd);
    }
}

bool ReplaceFile::open(const std::string &target, std::string *why) {
    discard();
    install_handlers();
    struct stat st;
    bool exists = true;
    if (original_) {
        // The file opened and locked is the target: its name is not
        // resolved again.
        if (fstat(fileno(original_), &st) != 0) {
            *why = error_text("cannot be replaced");
            return false;
        }
        if (!check_target(st, why))
            return false;
    } else {
        close_folder();
        identity_ = Identity();
        given_ = target;
        if (!follow(target, &target_, &st, &exists, why) || (exists && !check_target(st, why)))
            return false;
        name_ = name_in_folder(target_);
        folder_ = ::open(folder_of(target_).c_str(), FOLDER_FLAGS);
        if (folder_ < 0) {
            *why = error_text(exists ? "cannot be replaced" : "cannot be created");
            return false;
        }
        if (exists) {
            struct stat named;
            if (fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                !same_file(named, st)) {
                *why = MOVED;
                return false;
            }
            identity_.known = true;
            identity_.device = static_cast<uint64_t>(st.st_dev);
            identity_.file = static_cast<uint64_t>(st.st_ino);
        }
    }
    const char *failure = exists ? "cannot be replaced" : "cannot be created";

    // An existing target's new file is its owner's alone until it has the
    // owner and the permission bits it keeps; a new one is made as any
    // program makes a file.
    int fd = create_temporary(folder_, name_, exists ? 0600 : 0666, &temp_, &slot_);
    if (fd < 0) {
        // A new file cannot be created where its temporary file cannot; an
        // existing one stays, and the folder is what refuses.
        if (exists)
            *why = std::string(failure) + ": no temporary file can be made in the folder \"" +
                   printable_name(folder_of(target_)) + "\": " + std::strerror(errno);
        else
            *why = error_text(failure);
        return false;
    }
    if (exists) {
        // The attributes are read from the file itself, opened without a
        // name lookup that could lead elsewhere; a file that cannot be read
        // (write permission alone) by its resolved name.
        int source = original_ ? -1
                               : openat(folder_, name_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened;
        bool moved = source >= 0 && (fstat(source, &opened) != 0 || !same_file(opened, st));
        const std::string resolved = folder_of(target_) + "/" + name_;
        bool kept = !moved && keep_identity(fd,
                                            AttributeSource{original_ ? fileno(original_) : source,
                                                            resolved.c_str()},
                                            st, failure, why);
        if (source >= 0)
            close(source);
        if (moved)
            *why = MOVED;
        if (!kept) {
            close(fd);
            discard();
            return false;
        }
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
        // The file renamed over is the one that was opened: the resolved
        // name in its folder, and the name as given, still lead to it.
        auto is_opened = [this](const struct stat &now) {
            return static_cast<uint64_t>(now.st_dev) == identity_.device &&
                   static_cast<uint64_t>(now.st_ino) == identity_.file;
        };
        struct stat named, given;
        if (identity_.known &&
            (fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             !is_opened(named) || stat(given_.c_str(), &given) != 0 || !is_opened(given))) {
            *why = MOVED;
            ok = false;
        } else if (renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0) {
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
    close_folder();
    return true;
}
