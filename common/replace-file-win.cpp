// ReplaceFile on Windows.
#include "replace-file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "file-io.h"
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

// The refusal of a target that the name no longer leads to.
const char MOVED[] = "was replaced or moved by someone else while in use";

// A file that another program holds open and shares with no writer, or
// lets nobody delete or rename (Windows' share modes), is refused with
// IN_USE_BY_ANOTHER_PROGRAM.
bool is_sharing_violation(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Whether a rename over `target` that failed with `error` failed because
// another program holds the target open without FILE_SHARE_DELETE: the
// system says only "access denied" then, and an open for deletion, which
// the rename needs, tells the sharing violation.
bool held_from_deletion(const std::wstring &target, DWORD error) {
    if (error != ERROR_ACCESS_DENIED)
        return false;
    HANDLE h =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return is_sharing_violation(GetLastError());
}

// What tells the file open on `h` from others: its volume's serial number
// and its file index.
bool identity_of(HANDLE h, uint64_t *volume, uint64_t *index) {
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(h, &about))
        return false;
    *volume = about.dwVolumeSerialNumber;
    *index = static_cast<uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow;
    return true;
}

// Whether `name` leads to the file of that identity now.
bool leads_to(const std::wstring &name, uint64_t volume, uint64_t index) {
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    uint64_t v = 0, i = 0;
    bool same = identity_of(h, &v, &i) && v == volume && i == index;
    CloseHandle(h);
    return same;
}

// What open() needs to know of an existing target.
struct TargetInfo {
    bool exists = false;
    bool link = false;      // a reparse point: a symbolic link or a junction
    bool disk_file = true;  // false for a device: NUL, CON, a serial port, a pipe
    DWORD attributes = 0;
    DWORD links = 1;          // the number of hard links
    std::wstring final_name;  // empty when the system cannot say
    bool identity_known = false;
    uint64_t volume = 0, index = 0;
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
    bool about_known = GetFileInformationByHandle(h, &about) != 0;
    info->attributes = about_known ? about.dwFileAttributes : attributes;
    info->links = about_known ? about.nNumberOfLinks : 1;
    info->identity_known = about_known;
    if (about_known) {
        info->volume = about.dwVolumeSerialNumber;
        info->index = static_cast<uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow;
    }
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

// The temporary files that exist now, for the console's control handler:
// Ctrl-C, Ctrl-Break and the closing of the console end the run after
// the handler has marked them for deletion (they are open with
// FILE_SHARE_DELETE, so they go when the process ends and closes them).
SRWLOCK pending_lock = SRWLOCK_INIT;
std::vector<std::wstring> *pending_names = nullptr;

BOOL WINAPI remove_temporaries(DWORD) {
    AcquireSRWLockExclusive(&pending_lock);
    if (pending_names)
        for (const std::wstring &name : *pending_names)
            DeleteFileW(name.c_str());
    ReleaseSRWLockExclusive(&pending_lock);
    return FALSE;  // the default handler ends the process
}

void remember(const std::wstring &name) {
    AcquireSRWLockExclusive(&pending_lock);
    if (!pending_names) {
        pending_names = new std::vector<std::wstring>;  // kept to the end of the process
        SetConsoleCtrlHandler(remove_temporaries, TRUE);
    }
    pending_names->push_back(name);
    ReleaseSRWLockExclusive(&pending_lock);
}

// Called with pending_lock held.
void forget_locked(const std::wstring &name) {
    if (!pending_names)
        return;
    auto found = std::find(pending_names->begin(), pending_names->end(), name);
    if (found != pending_names->end())
        pending_names->erase(found);
}

void forget(const std::wstring &name) {
    AcquireSRWLockExclusive(&pending_lock);
    forget_locked(name);
    ReleaseSRWLockExclusive(&pending_lock);
}

// The C library's errno for a system error code, for the callers that read
// errno after a failed open.
void set_errno(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
        errno = EACCES;
        break;
    default:
        errno = EINVAL;
        break;
    }
}

bool same_file(HANDLE held, const std::wstring &name) {
    HANDLE named =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return true;  // gone: the reading fails or the replacing does, with a message
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = !GetFileInformationByHandle(held, &a) || !GetFileInformationByHandle(named, &b) ||
                (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                 a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow);
    CloseHandle(named);
    return same;
}

// The longest file name, in bytes of the name as given; a UTF-16 name of at
// most 255 units never takes fewer bytes in UTF-8.
constexpr size_t NAME_MAX_BYTES = 255;

// An existing target that open() inspected: its final name, when the system
// tells it, becomes `*target` (a link is followed to the file it names), and
// it must be a file on a disk with one name.
bool check_target(const TargetInfo &info, std::string *target, std::string *why) {
    std::string resolved;
    if (!info.final_name.empty() && narrow(info.final_name, &resolved))
        *target = resolved;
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
    // A new file under one name would leave the other names with the old
    // contents.
    if (info.links > 1) {
        *why = "has " + std::to_string(info.links) +
               " hard links; a new file in its place would leave the other names with the "
               "old contents";
        return false;
    }
    return true;
}

// The folder of `target`, whose file name starts at `name_start`, as the user
// would name it: a drive's root keeps its backslash (C:\ for C:\b.92b), a
// drive alone its colon (C: for C:b.92b).
std::string folder_shown(const std::string &target, size_t name_start) {
    std::string folder = name_start == 0 ? "." : target.substr(0, name_start - 1);
    if (name_start > 0 && (target[name_start - 1] == ':' || folder.empty() || folder.back() == ':'))
        folder = target.substr(0, name_start);
    return folder;
}

// A binary stream for reading and writing on the new file's handle, which it
// then owns; nullptr, with the handle closed and `why` set, on failure.
FILE *stream_on(HANDLE h, std::string *why) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        *why = error_text("cannot be created", std::strerror(errno));
        CloseHandle(h);
        return nullptr;
    }
    FILE *f = _fdopen(fd, "w+b");
    if (!f) {
        *why = error_text("cannot be created", std::strerror(errno));
        _close(fd);
    }
    return f;
}

// Flushes the new file to the disk and closes it.
bool finish_stream(FILE *f, std::string *why) {
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && _commit(_fileno(f)) == 0;
    if (!ok)
        *why = error_text("cannot be written", std::strerror(errno));
    if (std::fclose(f) != 0 && ok) {
        *why = error_text("cannot be written", std::strerror(errno));
        ok = false;
    }
    return ok;
}

// The new file takes over the old one's attributes (`*old`, or
// INVALID_FILE_ATTRIBUTES without an old file). A read-only file is replaced
// as a file without write permission is on POSIX: the system renames nothing
// over it, so the old file loses the attribute for the move (`*read_only`)
// and gets it back if the move fails.
bool take_over_attributes(const std::wstring &temp, const std::wstring &target, DWORD *old,
                          bool *read_only, std::string *why) {
    *old = GetFileAttributesW(target.c_str());
    *read_only = false;
    if (*old == INVALID_FILE_ATTRIBUTES)
        return true;
    if ((*old & KEPT_ATTRIBUTES) != 0 &&
        !SetFileAttributesW(temp.c_str(), *old & KEPT_ATTRIBUTES)) {
        *why = error_text("cannot be replaced", last_system_error());
        return false;
    }
    if (!(*old & FILE_ATTRIBUTE_READONLY))
        return true;
    DWORD writable = *old & KEPT_ATTRIBUTES & ~FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(target.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
        *why = error_text("cannot be replaced", last_system_error());
        return false;
    }
    *read_only = true;
    return true;
}

}  // namespace

ReplaceFile::~ReplaceFile() {
    discard();
    close_original();
}

void ReplaceFile::close_folder() {}  // the Windows calls take names

void ReplaceFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::wstring wide;
        if (widen(temp_, &wide)) {
            SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can go
            DeleteFileW(wide.c_str());
            forget(wide);
        } else {
            std::remove(temp_.c_str());
        }
        temp_.clear();
    }
}

OriginalResult ReplaceFile::open_original(const std::string &target) {
    discard();
    close_original();
    identity_ = Identity();
    given_ = target;
    target_ = target;
    std::wstring wide;
    if (!widen(target, &wide)) {
        set_errno(GetLastError());
        return OriginalResult::cannot_open;
    }
    // The name is resolved once: a link is followed to the file it names,
    // and that name is the one opened, looked at after the wait and
    // replaced.
    TargetInfo info;
    if (!inspect_target(wide, &info)) {
        set_errno(GetLastError());
        return OriginalResult::cannot_open;
    }
    std::string resolved;
    if (!info.final_name.empty() && narrow(info.final_name, &resolved)) {
        wide = info.final_name;
        target_ = resolved;
    }
    // The wait holds no handle between tries, so that the run that holds the
    // lock can rename its new file over the name.
    ULONGLONG deadline = GetTickCount64() + LOCK_WAIT_SECONDS * 1000ULL;
    for (;;) {
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Every run of the tools shares the file whole: a share mode that
            // shuts the run out is another program's.
            DWORD error = GetLastError();
            set_errno(error);
            return is_sharing_violation(error) ? OriginalResult::held_by_program
                                               : OriginalResult::cannot_open;
        }
        OVERLAPPED whole = {};
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole)) {
            DWORD error = GetLastError();
            CloseHandle(h);
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                set_errno(error);
                return OriginalResult::cannot_open;
            }
            if (GetTickCount64() >= deadline)
                return OriginalResult::in_use;
            Sleep(20);
            continue;
        }
        // The run that held the lock may have renamed its new file over the
        // name meanwhile: then that file is the one to work on.
        if (!same_file(h, wide)) {
            CloseHandle(h);
            continue;
        }
        identity_.known = identity_of(h, &identity_.device, &identity_.file);
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            return OriginalResult::cannot_open;
        }
        original_ = _fdopen(fd, "r+b");
        if (!original_) {
            _close(fd);
            return OriginalResult::cannot_open;
        }
        return OriginalResult::opened;
    }
}

bool ReplaceFile::open(const std::string &target, std::string *why) {
    discard();
    TargetInfo info;
    if (original_) {
        // The file opened and locked is the target: its name is not
        // resolved again.
        HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(original_)));
        BY_HANDLE_FILE_INFORMATION about;
        if (!GetFileInformationByHandle(h, &about)) {
            *why = error_text("cannot be replaced", last_system_error());
            return false;
        }
        info.exists = true;
        info.attributes = about.dwFileAttributes;
        info.links = about.nNumberOfLinks;
        if (!check_target(info, &target_, why))
            return false;
    } else {
        identity_ = Identity();
        given_ = target;
        target_ = target;
        std::wstring wide;
        if (!widen(target, &wide)) {
            *why = error_text("cannot be created", last_system_error());
            return false;
        }
        if (!inspect_target(wide, &info)) {
            *why = error_text("names a link that cannot be followed", last_system_error());
            return false;
        }
        if (info.exists && !check_target(info, &target_, why))
            return false;
        identity_.known = info.exists && info.identity_known;
        identity_.device = info.volume;
        identity_.file = info.index;
    }
    size_t name_start = target_.find_last_of("/\\:");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    std::string folder = folder_shown(target_, name_start);
    const char *failure = info.exists ? "cannot be replaced" : "cannot be created";

    for (unsigned attempt = 0; attempt < 100; attempt++) {
        std::string name =
            temporary_name(target_, name_start, random_suffix(attempt), NAME_MAX_BYTES);
        std::wstring wide_name;
        if (!widen(name, &wide_name)) {
            *why = error_text("cannot be created", last_system_error());
            return false;
        }
        // FILE_SHARE_DELETE lets the control handler mark it for deletion.
        HANDLE h = CreateFileW(wide_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            // A new file cannot be created where its temporary file cannot;
            // an existing one stays, and the folder is what refuses.
            if (info.exists)
                *why = std::string(failure) + ": no temporary file can be made in the folder \"" +
                       folder + "\": " + system_error(error);
            else
                *why = error_text(failure, system_error(error));
            return false;
        }
        temp_ = name;
        remember(wide_name);
        file_ = stream_on(h, why);
        if (!file_) {
            discard();
            return false;
        }
        return true;
    }
    *why = error_text("cannot be created", system_error(ERROR_FILE_EXISTS));
    return false;
}

bool ReplaceFile::commit(std::string *why) {
    FILE *f = file_;
    file_ = nullptr;
    bool ok = finish_stream(f, why);
    std::wstring wide_temp, wide_target;
    if (ok && (!widen(temp_, &wide_temp) || !widen(target_, &wide_target))) {
        *why = error_text("cannot be replaced", last_system_error());
        ok = false;
    }
    // The file renamed over is the one that was opened: the resolved name and
    // the name as given still lead to it.
    std::wstring wide_given;
    if (ok && identity_.known &&
        (!widen(given_, &wide_given) || !leads_to(wide_target, identity_.device, identity_.file) ||
         !leads_to(wide_given, identity_.device, identity_.file))) {
        *why = MOVED;
        ok = false;
    }
    DWORD old = INVALID_FILE_ATTRIBUTES;
    bool read_only = false;
    if (ok)
        ok = take_over_attributes(wide_temp, wide_target, &old, &read_only, why);
    // MOVEFILE_WRITE_THROUGH: the call returns once the new name is on the
    // disk. Where the system renames nothing over a file that is open, the
    // original is closed, and its lock released, for a second try.
    if (ok) {
        AcquireSRWLockExclusive(&pending_lock);
        bool moved = MoveFileExW(wide_temp.c_str(), wide_target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        DWORD error = moved ? 0 : GetLastError();
        if (!moved && original_ &&
            (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)) {
            close_original();
            moved = MoveFileExW(wide_temp.c_str(), wide_target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            error = moved ? 0 : GetLastError();
        }
        if (moved)
            forget_locked(wide_temp);
        ReleaseSRWLockExclusive(&pending_lock);
        if (!moved) {
            *why = is_sharing_violation(error) || held_from_deletion(wide_target, error)
                       ? IN_USE_BY_ANOTHER_PROGRAM
                       : error_text("cannot be replaced", system_error(error));
            ok = false;
            if (read_only)
                SetFileAttributesW(wide_target.c_str(), old & KEPT_ATTRIBUTES);
        }
    }
    if (!ok) {
        if (!wide_temp.empty())
            SetFileAttributesW(wide_temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can go
        discard();
        return false;
    }
    temp_.clear();
    close_original();
    return true;
}
