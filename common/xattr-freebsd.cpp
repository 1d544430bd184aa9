// Extended attributes on FreeBSD: the extattr_* calls, in the user namespace
// (the system namespace, where UFS keeps ACLs, is not copied:
// docs/platforms.md). A list is a run of names, each after a byte that gives
// its length, none ending in a NUL. Written from the system's manual pages;
// no build of the project runs on FreeBSD yet.
#include <sys/extattr.h>
#include <sys/types.h>

#include <cerrno>

#include "xattr-calls.h"
#include "xattr.h"

bool list_attributes(const AttributeSource &from, std::vector<std::string> *names) {
    names->clear();
    auto list = [&](void *buffer, size_t size) {
        return from.fd >= 0 ? extattr_list_fd(from.fd, EXTATTR_NAMESPACE_USER, buffer, size)
                            : extattr_list_link(from.path, EXTATTR_NAMESPACE_USER, buffer, size);
    };
    ssize_t n = list(nullptr, 0);
    if (n < 0)
        return errno == EOPNOTSUPP;  // a file system without them
    std::vector<unsigned char> all(static_cast<size_t>(n));
    if (n > 0 && (n = list(all.data(), all.size())) < 0)
        return false;
    all.resize(static_cast<size_t>(n));
    for (size_t at = 0; at < all.size();) {
        size_t length = all[at];
        if (length > all.size() - at - 1) {
            errno = EIO;  // a list that ends inside a name
            return false;
        }
        names->push_back(std::string(reinterpret_cast<const char *>(&all[at + 1]), length));
        at += 1 + length;
    }
    return true;
}

AttributeRead read_attribute(const AttributeSource &from, const std::string &name,
                             std::vector<char> *value) {
    auto get = [&](void *buffer, size_t size) {
        return from.fd >= 0
                   ? extattr_get_fd(from.fd, EXTATTR_NAMESPACE_USER, name.c_str(), buffer, size)
                   : extattr_get_link(from.path, EXTATTR_NAMESPACE_USER, name.c_str(), buffer,
                                      size);
    };
    return read_with(get, ENOATTR, value);
}

bool write_attribute(int fd, const std::string &name, const std::vector<char> &value) {
    ssize_t written =
        extattr_set_fd(fd, EXTATTR_NAMESPACE_USER, name.c_str(), value.data(), value.size());
    if (written < 0)
        return false;
    if (static_cast<size_t>(written) != value.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

bool set_by_the_system(const std::string &) { return false; }
