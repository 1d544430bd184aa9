// The Windows half of file-io.h: 64-bit offsets through _fseeki64 and
// _ftelli64, and a console that shows UTF-8.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "console-output.h"
#include "file-io.h"

bool seek_to(FILE *f, uint64_t offset) {
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
}

namespace {
HANDLE handle_of(FILE *f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }
}  // namespace

bool read_at(FILE *f, uint64_t offset, void *buf, size_t n) {
    // A read with an offset of its own; the system takes the reads of one
    // handle one at a time, each at its own offset.
    auto *bytes = static_cast<uint8_t *>(buf);
    for (size_t done = 0; done < n;) {
        uint64_t at = offset + done;
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        size_t want = n - done < 0x40000000 ? n - done : 0x40000000;
        DWORD got = 0;
        if (!ReadFile(handle_of(f), bytes + done, static_cast<DWORD>(want), &got, &where)) {
            DWORD code = GetLastError();
            errno = code == ERROR_HANDLE_EOF ? 0 : code == ERROR_LOCK_VIOLATION ? EACCES : EIO;
            return false;
        }
        if (got == 0) {
            errno = 0;
            return false;
        }
        done += got;
    }
    return true;
}

bool write_at(FILE *f, uint64_t offset, const void *buf, size_t n, size_t *written) {
    *written = 0;
    if (std::fflush(f) != 0 || !seek_to(f, offset))
        return false;
    *written = std::fwrite(buf, 1, n, f);
    // What a buffered stream took may not have reached the file; it may have.
    bool ok = std::fflush(f) == 0 && *written == n;
    return ok;
}

namespace {

// Whether the two handles name one file: the same volume and file index.
bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace

bool is_same_file(FILE *f, const char *name) {
    HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    bool same = same_file(handle_of(f), named);
    CloseHandle(named);
    return same;
}

bool is_same_file(FILE *a, FILE *b) { return same_file(handle_of(a), handle_of(b)); }

bool file_size(FILE *f, uint64_t *size) {
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    __int64 end = _ftelli64(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

namespace {

UINT console_code_page = 0;  // the console's output code page before the run

void restore_console() { SetConsoleOutputCP(console_code_page); }

}  // namespace

void set_up_console() {
    report_lost_output_at_exit();
    // Only where the manifest made UTF-8 the code page (Windows 10 1903 and
    // later): elsewhere the texts are in the system's code page.
    if (GetACP() != CP_UTF8)
        return;
    UINT page = GetConsoleOutputCP();  // 0 without a console
    if (page == 0 || page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    console_code_page = page;
    std::atexit(restore_console);
}

void fail_writes_past_size_limit() {}

// The C library keeps the system's error code of a failed open in _doserrno
// (errno says only EACCES).
bool held_by_another_program() {
    return errno == EACCES &&
           (_doserrno == ERROR_SHARING_VIOLATION || _doserrno == ERROR_LOCK_VIOLATION);
}

void *allocate_file_buffer(size_t n) {
    void *p = std::malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void free_file_buffer(void *p, size_t) { std::free(p); }
