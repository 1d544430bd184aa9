/*
 * Implements the folder helpers with file attributes and _mkdir. A failed lookup returns
 * INVALID_FILE_ATTRIBUTES, which has every bit set, so make_folder rules it out before testing the
 * directory bit.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <direct.h>

#include "file-io.h"
#include "folder.h"

bool make_folder(const std::string &path, bool *made, std::string *why) {
    *made = false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        *why = "is not a folder";
        return false;
    }
    if (_mkdir(path.c_str()) == 0) {
        *made = true;
        return true;
    }
    *why = "cannot be made: " + last_error();
    return false;
}

bool name_exists(const std::string &path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // Read at once, before another call can replace it. A missing parent also leaves the name
    // free; other errors count as existing.
    DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::string path_in_folder(const std::string &folder, const std::string &name) {
    // After "C:" a slash would turn a path relative to that drive's current folder into one at its
    // root.
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\' || folder.back() == ':')
        return folder + name;
    return folder + "/" + name;  // as on POSIX: Windows takes either
}
