// Writing a file that the user may already have, so that it is never left
// half-written: the new contents go to a temporary file in the same folder,
// which is renamed over the target only when it is complete. Until then, and
// after any failure, the target is exactly what it was.
//
// The target's name is resolved once, when the file is opened: a symbolic
// link at its end is followed to the file it names, and that file's folder
// is held open, so that the temporary file is made and renamed in that very
// folder whatever happens meanwhile to the names on the way. Before the
// rename, the name given and the resolved name must both still lead to the
// file that was opened (the same device and inode); if someone else has
// pointed either at another file, the run is refused and every file is left
// as it was. The new file thus never lands on a file other than the one the
// run read.
//
// The new file keeps what identifies the old one: its permission bits, and on
// POSIX systems its owner, group and extended attributes (ACLs among them).
// A new target is created as any program creates a file in its folder: mode
// 0666, narrowed by the umask or by the folder's default ACL. A file with
// several hard links is refused, because a new file would leave the other
// names with the old contents. The temporary file is removed when the run is
// interrupted by a signal that ends it (SIGINT, SIGTERM, SIGHUP and the like;
// on Windows Ctrl-C and the closing of the console); SIGKILL alone can leave
// it behind. SIGXFSZ is ignored from the first open() on, so that a write past
// the file size limit fails with EFBIG as a full disk fails.
#ifndef COMMON_REPLACE_FILE_H
#define COMMON_REPLACE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// <windows.h>, where a file includes it first, makes ReplaceFile a name for
// the system call ReplaceFileA or ReplaceFileW.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

// How long open_original() waits for another run to release a file.
constexpr int LOCK_WAIT_SECONDS = 10;

// The result of ReplaceFile::open_original().
enum class OriginalResult {
    opened,       // open and locked: original() is its stream
    cannot_open,  // cannot be opened for update (errno says why)
    in_use,       // another run held its lock for all of LOCK_WAIT_SECONDS
    // Windows: another program holds the file open with a share mode that
    // lets no other writer in ("is in use by another program").
    held_by_program,
};

class ReplaceFile {
  public:
    ReplaceFile() = default;
    // Removes the temporary file unless commit() succeeded.
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile &) = delete;
    ReplaceFile &operator=(const ReplaceFile &) = delete;

    // For a read-change-replace: resolves the name `target`, opens the
    // existing file it leads to for binary reading and updating and takes its
    // advisory lock, held until commit() or the end of the object, so that two
    // runs on one file take turns instead of one losing the other's change.
    // Once the lock is held, the resolved name must still lead to the locked
    // file (the other run may have renamed its new file over it); if it does
    // not, the file it leads to now is opened and locked instead, unless it is
    // a symbolic link (which no run of ours puts there). The stream,
    // original(), belongs to this object.
    OriginalResult open_original(const std::string &target);

    FILE *original() const { return original_; }

    // Creates the temporary file beside `target`, open for binary reading and
    // writing. The finished file gets the permission bits of an existing
    // target (a link is followed to the file it names), or those of a new
    // file. After open_original(), `target` is the same name, and the file
    // opened then is the target: the name is not resolved again. `why` is a
    // phrase that follows the target's name.
    bool open(const std::string &target, std::string *why);

    FILE *stream() const { return file_; }

    // Flushes the temporary file to the disk, closes it and renames it over
    // the target. An existing target that the name given or the resolved name
    // no longer leads to is refused: "was replaced or moved by someone else
    // while in use". On failure the temporary file is removed and the target
    // is left as it was.
    bool commit(std::string *why);

  private:
    // What tells one file from another: the device and inode on POSIX, the
    // volume serial number and file index on Windows.
    struct Identity {
        bool known = false;
        uint64_t device = 0;
        uint64_t file = 0;
    };

    void discard();
    void close_original();
    void close_folder();

    FILE *original_ = nullptr;
    FILE *file_ = nullptr;
    std::string given_;   // the target's name as given
    std::string target_;  // the resolved name (POSIX: its folder's part is folder_)
    std::string temp_;
    Identity identity_;  // the existing target's, when there is one
    int folder_ = -1;    // POSIX: the resolved target's folder, open
    std::string name_;   // POSIX: the target's file name in folder_
    int slot_ = -1;      // where a signal handler finds temp_
};

// The name of a temporary file for `target`, whose file name part (after the
// folder) starts at `name_start`: "b.92b" gives "b.92b.tmp-" and then
// `suffix`. The file name part is shortened, at a whole UTF-8 character,
// where it would otherwise pass `name_max` bytes, the longest file name that
// the folder takes.
std::string temporary_name(const std::string &target, size_t name_start, const std::string &suffix,
                           size_t name_max);

#endif
