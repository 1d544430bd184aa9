#include "file-io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console-output.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

FILE *open_file(const char *name, const char *mode) { return std::fopen(name, mode); }

bool seek_to(FILE *f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool is_same_file(FILE *f, const char *name) {
#ifdef _WIN32
    HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    bool same = GetFileInformationByHandle(open, &a) && GetFileInformationByHandle(named, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
#else
    struct stat open_file, named;
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
#endif
}

bool file_size(FILE *f, uint64_t *size) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    __int64 end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
#endif
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool next_data(FILE *f, uint64_t from, uint64_t size, uint64_t *start, uint64_t *end) {
    *start = from;
    *end = size;
    if (from >= size)
        return true;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    // The probes move the descriptor's offset behind the stream's back: it is
    // put back, so that the stream's idea of it stays true.
    int fd = fileno(f);
    off_t saved = lseek(fd, 0, SEEK_CUR);
    if (saved < 0)
        return true;  // not a file that can seek: all of it is data
    off_t data = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    int data_error = errno;
    off_t hole = data >= 0 ? lseek(fd, data, SEEK_HOLE) : -1;
    if (lseek(fd, saved, SEEK_SET) != saved)
        return false;
    if (data < 0) {
        // ENXIO: nothing but a hole from `from` to the end of the file.
        // Any other error: a file system that cannot tell, all of it data.
        if (data_error == ENXIO)
            *start = size;
        return true;
    }
    *start = static_cast<uint64_t>(data) < size ? static_cast<uint64_t>(data) : size;
    if (hole > data && static_cast<uint64_t>(hole) < size)
        *end = static_cast<uint64_t>(hole);
    if (*end < *start)
        *end = *start;
#else
    (void)f;
#endif
    return true;
}

bool read_exact(FILE *f, void *buf, size_t n) {
    errno = 0;
    return std::fread(buf, 1, n, f) == n;
}

bool write_all(FILE *f, const void *buf, size_t n) {
    return n == 0 || std::fwrite(buf, 1, n, f) == n;
}

bool close_checked(FILE *f) {
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && errno == 0)
        errno = saved;
    return ok;
}

#ifdef _WIN32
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
#else
void set_up_console() { report_lost_output_at_exit(); }
#endif

std::string last_error() {
    if (errno == 0)
        return "unexpected end of file";
    return std::strerror(errno);
}
