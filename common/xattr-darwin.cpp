// Extended attributes on macOS: listxattr and its kin, which take the
// position in the value (used only by the resource fork, read and written
// here whole, from 0) and options (XATTR_NOFOLLOW for a name). Written from
// the system's manual pages; no build of the project runs on macOS yet
// (docs/platforms.md).
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

#include "xattr-calls.h"
#include "xattr.h"

bool list_attributes(const AttributeSource &from, std::vector<std::string> *names) {
    auto list = [&](char *buffer, size_t size) {
        return from.fd >= 0 ? flistxattr(from.fd, buffer, size, 0)
                            : listxattr(from.path, buffer, size, XATTR_NOFOLLOW);
    };
    return list_with(list, ENOTSUP, names);
}

AttributeRead read_attribute(const AttributeSource &from, const std::string &name,
                             std::vector<char> *value) {
    auto get = [&](void *buffer, size_t size) {
        return from.fd >= 0 ? fgetxattr(from.fd, name.c_str(), buffer, size, 0, 0)
                            : getxattr(from.path, name.c_str(), buffer, size, 0, XATTR_NOFOLLOW);
    };
    return read_with(get, ENOATTR, value);
}

bool write_attribute(int fd, const std::string &name, const std::vector<char> &value) {
    return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0, 0) == 0;
}

bool set_by_the_system(const std::string &) { return false; }
