// Writing a file that the user may already have, so that it is never left
// half-written: the new contents go to a temporary file in the same folder,
// which is renamed over the target only when it is complete. Until then, and
// after any failure, the target is exactly what it was.
#ifndef COMMON_REPLACE_FILE_H
#define COMMON_REPLACE_FILE_H

#include <cstdio>
#include <string>

// <windows.h>, where a file includes it first, makes ReplaceFile a name for
// the system call ReplaceFileA or ReplaceFileW.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

class ReplaceFile {
  public:
    ReplaceFile() = default;
    // Removes the temporary file unless commit() succeeded.
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile &) = delete;
    ReplaceFile &operator=(const ReplaceFile &) = delete;

    // Creates the temporary file beside `target`, open for binary reading and
    // writing. The finished file gets the permission bits of an existing
    // target (a link is followed to the file it names), or those of a new
    // file. `why` is a phrase that follows the target's name.
    bool open(const std::string &target, std::string *why);

    FILE *stream() const { return file_; }

    // Flushes the temporary file to the disk, closes it and renames it over
    // the target. On failure the temporary file is removed and the target is
    // left as it was.
    bool commit(std::string *why);

  private:
    void discard();

    FILE *file_ = nullptr;
    std::string target_;
    std::string temp_;
};

#endif
