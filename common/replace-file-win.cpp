// ReplaceFile on Windows.
#include "replace-file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// <windows.h> names the system call ReplaceFileA or ReplaceFileW ReplaceFile.
#undef ReplaceFile

// Windows: the names are in the process's active code page, which is UTF-8
// where the tools' manifest takes effect (Windows 10 version 1903 and later,
// and Wine), so the wide names for the system calls are made from it.
namespace {

std::string error_text(const char *what, const std::string &reason) {
    return std::string(what) + ": " + reason;
}

// The text for a system error code; the common causes get the same texts as
// the C library's errno values, so the tools say the same on every system.
std::string system_error(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::strerror(EEXIST);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::strerror(ENAMETOOLONG);
    case ERROR_INVALID_NAME:
        return std::strerror(EINVAL);
    default:
        break;
    }
    char *text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason =
        length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
    LocalFree(text);
    // The system's texts end in a full stop and a line end.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

std::string last_system_error() { return system_error(GetLastError()); }

bool widen(const std::string &name, std::wstring *wide) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(),
                                static_cast<int>(name.size()), nullptr, 0);
    if (n <= 0)
        return false;
    wide->assign(static_cast<size_t>(n), L'\0');
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(),
                               static_cast<int>(name.size()), &(*wide)[0], n) == n;
}

bool narrow(const std::wstring &wide, std::string *name) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0)
        return false;
    name->assign(static_cast<size_t>(n), '\0');
    return WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &(*name)[0],
                               n, nullptr, nullptr) == n;
}

// The full name of the file open on `h`, links (symbolic links, junctions
// on the way) followed, without the \\?\ prefix that the system puts before it.
bool final_name(HANDLE h, std::wstring *name) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &buffer[0], static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buffer.size()) {
        buffer.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, &buffer[0], static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= buffer.size())
        return false;
    buffer.resize(n);
    if (buffer.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.compare(0, 4, L"\\\\?\\") == 0)
        buffer = buffer.substr(4);
    *name = buffer;
    return true;
}

// What open() needs to know of an existing target.
struct TargetInfo {
    bool exists = false;
    bool link = false;      // a reparse point: a symbolic link or a junction
    bool disk_file = true;  // false for a device: NUL, CON, a serial port, a pipe
    DWORD attributes = 0;
    std::wstring final_name;  // empty when the system cannot say
};

// Looks at the file `name` leads to. Fails, with the system's error left for
// GetLastError, only for a link that leads nowhere.
bool inspect_target(const std::wstring &name, TargetInfo *info) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    bool link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return !link;  // no such file yet: the temporary file's creation tells the rest
    info->exists = true;
    info->link = link;
    info->disk_file = GetFileType(h) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION about;
    info->attributes = GetFileInformationByHandle(h, &about) ? about.dwFileAttributes : attributes;
    // The final name also follows a Unix symbolic link under Wine, which
    // does not show it as a reparse point.
    bool named = info->disk_file && final_name(h, &info->final_name);
    DWORD error = GetLastError();
    CloseHandle(h);
    if (link && !named) {
        SetLastError(error);
        return false;
    }
    return true;
}

// The attributes that the new file takes over from the one it replaces.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Six letters or digits that make a temporary name unlikely to be taken.
std::string random_suffix(unsigned attempt) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t x = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^
                 (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ULL);
    std::string s;
    for (int i = 0; i < 6; i++) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        s += letters[(x >> 33) % (sizeof letters - 1)];
    }
    return s;
}

}  // namespace

bool ReplaceFile::open(const std::string &target, std::string *why) {
    discard();
    target_ = target;
    std::wstring wide;
    if (!widen(target, &wide)) {
        *why = error_text("cannot be created", last_system_error());
        return false;
    }
    TargetInfo info;
    if (!inspect_target(wide, &info)) {
        *why = error_text("names a link that cannot be followed", last_system_error());
        return false;
    }
    if (info.exists) {
        std::string resolved;
        if (!info.final_name.empty() && narrow(info.final_name, &resolved))
            target_ = resolved;
        else if (info.link) {
            *why = error_text("names a link that cannot be followed", last_system_error());
            return false;
        }
        if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            *why = "is a folder";
            return false;
        }
        // A file renamed over a device's name would not reach the device.
        if (!info.disk_file) {
            *why = "is not a regular file";
            return false;
        }
    }

    for (unsigned attempt = 0; attempt < 100; attempt++) {
        std::string name = target_ + ".tmp-" + random_suffix(attempt);
        std::wstring wide_name;
        if (!widen(name, &wide_name)) {
            *why = error_text("cannot be created", last_system_error());
            return false;
        }
        HANDLE h = CreateFileW(wide_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            *why = error_text("cannot be created", system_error(error));
            return false;
        }
        temp_ = name;
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            *why = error_text("cannot be created", std::strerror(errno));
            CloseHandle(h);
            discard();
            return false;
        }
        file_ = _fdopen(fd, "w+b");
        if (!file_) {
            *why = error_text("cannot be created", std::strerror(errno));
            _close(fd);
            discard();
            return false;
        }
        return true;
    }
    *why = error_text("cannot be created", system_error(ERROR_FILE_EXISTS));
    return false;
}

bool ReplaceFile::commit(std::string *why) {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && _commit(_fileno(file_)) == 0;
    if (!ok)
        *why = error_text("cannot be written", std::strerror(errno));
    FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0 && ok) {
        *why = error_text("cannot be written", std::strerror(errno));
        ok = false;
    }
    std::wstring wide_temp, wide_target;
    if (ok && (!widen(temp_, &wide_temp) || !widen(target_, &wide_target))) {
        *why = error_text("cannot be replaced", last_system_error());
        ok = false;
    }
    // The new file takes over the old one's attributes. A read-only file is
    // replaced as a file without write permission is on POSIX: the system
    // renames nothing over it, so the old file loses the attribute for the
    // move and gets it back if the move fails.
    DWORD old = INVALID_FILE_ATTRIBUTES;
    if (ok) {
        old = GetFileAttributesW(wide_target.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & KEPT_ATTRIBUTES) != 0 &&
            !SetFileAttributesW(wide_temp.c_str(), old & KEPT_ATTRIBUTES)) {
            *why = error_text("cannot be replaced", last_system_error());
            ok = false;
        }
    }
    bool read_only = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY);
    DWORD writable = old & KEPT_ATTRIBUTES & ~FILE_ATTRIBUTE_READONLY;
    if (ok && read_only &&
        !SetFileAttributesW(wide_target.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
        *why = error_text("cannot be replaced", last_system_error());
        ok = false;
        read_only = false;
    }
    // MOVEFILE_WRITE_THROUGH: the call returns once the new name is on the disk.
    if (ok && !MoveFileExW(wide_temp.c_str(), wide_target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = error_text("cannot be replaced", last_system_error());
        ok = false;
        if (read_only)
            SetFileAttributesW(wide_target.c_str(), old & KEPT_ATTRIBUTES);
    }
    if (!ok) {
        if (!wide_temp.empty())
            SetFileAttributesW(wide_temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can go
        discard();
        return false;
    }
    temp_.clear();
    return true;
}
