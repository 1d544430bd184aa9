// Extended attributes on macOS: listxattr and its kin, which take the
// position in the value (used only by the resource fork, read and written
// here whole, from 0) and options (XATTR_NOFOLLOW for a name). Written from
// the system's manual pages; no build of the project runs on macOS yet
// (docs/platforms.md).
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "xattr.h"

bool list_attributes(const AttributeSource &from, std::vector<std::string> *names) {
    names->clear();
    auto list = [&](char *buffer, size_t size) {
        return from.fd >= 0 ? flistxattr(from.fd, buffer, size, 0)
                            : listxattr(from.path, buffer, size, XATTR_NOFOLLOW);
    };
    ssize_t n = list(nullptr, 0);
    if (n < 0)
        return errno == ENOTSUP;  // a file system without them
    std::vector<char> all(static_cast<size_t>(n));
    if (n > 0 && (n = list(all.data(), all.size())) < 0)
        return false;
    all.resize(static_cast<size_t>(n));
    // Each name ends in a NUL.
    for (size_t at = 0; at < all.size();) {
        size_t length = strnlen(&all[at], all.size() - at);
        names->push_back(std::string(&all[at], length));
        at += length + 1;
    }
    return true;
}

AttributeRead read_attribute(const AttributeSource &from, const std::string &name,
                             std::vector<char> *value) {
    auto get = [&](void *buffer, size_t size) {
        return from.fd >= 0 ? fgetxattr(from.fd, name.c_str(), buffer, size, 0, 0)
                            : getxattr(from.path, name.c_str(), buffer, size, 0, XATTR_NOFOLLOW);
    };
    ssize_t size = get(nullptr, 0);
    if (size < 0)
        return errno == ENOATTR ? AttributeRead::gone : AttributeRead::failed;
    value->assign(static_cast<size_t>(size), 0);
    if ((size = get(value->data(), value->size())) < 0)
        return errno == ENOATTR ? AttributeRead::gone : AttributeRead::failed;
    value->resize(static_cast<size_t>(size));
    return AttributeRead::ok;
}

bool write_attribute(int fd, const std::string &name, const std::vector<char> &value) {
    return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0, 0) == 0;
}

bool set_by_the_system(const std::string &) { return false; }
