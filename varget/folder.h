// The folder `varget -x` writes into; the platform's halves are
// folder-posix.cpp and folder-win.cpp.
#ifndef VARGET_FOLDER_H
#define VARGET_FOLDER_H

#include <string>

// Makes sure `path` is a folder: makes it (its parent must exist) when
// nothing has the name, with `*made` set. False, with `why` a phrase that
// follows the folder's name, when it cannot be made or the name is not a
// folder's.
bool make_folder(const std::string &path, bool *made, std::string *why);

// Whether anything has the name: a file, a folder, a symbolic link (one that
// leads nowhere included).
bool name_exists(const std::string &path);

// The name of the file `name` in the folder `folder`.
std::string path_in_folder(const std::string &folder, const std::string &name);

#endif
