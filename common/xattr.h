// A file's extended attributes, through the calls this system has for them:
// xattr-linux.cpp, xattr-darwin.cpp, xattr-freebsd.cpp, or xattr-none.cpp on
// a system the build knows no such calls of (cmake/platform.cmake picks one;
// docs/platforms.md says what each keeps). A name is the one the system's
// calls take: Linux's "user.note", macOS's "com.apple.FinderInfo", a name in
// FreeBSD's user namespace.
#ifndef COMMON_XATTR_H
#define COMMON_XATTR_H

#include <string>
#include <vector>

// Where attributes are read: the open descriptor `fd`, or with fd -1 the
// name `path`, a symbolic link at its end not followed.
struct AttributeSource {
    int fd;
    const char *path;
};

// The names of the file's attributes; none on a file system without them.
// False with errno set when the list cannot be read.
bool list_attributes(const AttributeSource &from, std::vector<std::string> *names);

enum class AttributeRead { ok, gone, failed };
// The value of the attribute `name`: gone when it was removed meanwhile,
// failed with errno set.
AttributeRead read_attribute(const AttributeSource &from, const std::string &name,
                             std::vector<char> *value);

// Gives the open file `fd` the attribute `name` with `value`. False with errno
// set.
bool write_attribute(int fd, const std::string &name, const std::vector<char> &value);

// Whether `name` is an attribute that the system gives every new file by a
// rule of its own, so that the new file's value stands when the old one
// cannot be set (Linux: the SELinux label).
bool set_by_the_system(const std::string &name);

#endif
