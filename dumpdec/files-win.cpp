// DUMPDEC's file operations on Windows. A file is known by its volume and
// file index; no space is reserved ahead of the writes.
#include "files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

bool file_length(FILE *f, uint64_t *length) {
    // Leaves the position at the end of the file, so a caller that goes on to read must seek back
    // first. The 64-bit calls matter because long has 32 bits on Windows and could not hold an
    // offset past 2 GiB.
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    long long end = _ftelli64(f);
    if (end < 0)
        return false;
    *length = static_cast<uint64_t>(end);
    return true;
}

FileKind file_kind(FILE *f) {
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0)
        return FileKind::other;
    if (st.st_mode & _S_IFDIR)
        return FileKind::folder;
    return (st.st_mode & _S_IFREG) ? FileKind::regular : FileKind::other;
}

bool is_same_file(FILE *f, const char *name) {
    // Access 0 asks for neither reading nor writing, which is enough to query the file's identity,
    // and OPEN_EXISTING creates nothing. Without the backup flag a folder could not be opened.
    HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    // This handle still belongs to f's descriptor, so only named is closed below.
    HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    bool same = GetFileInformationByHandle(open, &a) && GetFileInformationByHandle(named, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool seek_to(FILE *f, uint64_t offset) {
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
}

// file_ keeps its null default.
SpaceReservation::SpaceReservation(FILE *, uint64_t) {}
SpaceReservation::~SpaceReservation() {}

void fail_writes_past_size_limit() {}
