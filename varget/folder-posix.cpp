/*
 * Implements the folder helpers on POSIX calls. make_folder looks before it creates, and stat
 * follows links, so a link to a folder is accepted as one.
 */
#include <sys/stat.h>

#include <cerrno>

#include "file-io.h"
#include "folder.h"

bool make_folder(const std::string &path, bool *made, std::string *why) {
    *made = false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        *why = "is not a folder";
        return false;
    }
    if (mkdir(path.c_str(), 0777) == 0) {
        *made = true;
        return true;
    }
    *why = "cannot be made: " + last_error();
    return false;
}

bool name_exists(const std::string &path) {
    struct stat st;
    // Failures other than ENOENT count as existing, so a name that can't be examined is not
    // reported free.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string path_in_folder(const std::string &folder, const std::string &name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
