// What the systems' calls for extended attributes share, for the seam files
// that use them (xattr-linux.cpp, xattr-darwin.cpp, xattr-freebsd.cpp): each
// reads into a buffer, `call(buffer, size)` giving the bytes it put there, or
// with no buffer the size it needs, and below 0 with errno set when it fails.
#ifndef COMMON_XATTR_CALLS_H
#define COMMON_XATTR_CALLS_H

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "xattr.h"

// An attribute's value through its read call `get`: its size, then its
// bytes. Gone when a call fails with errno `gone`, as for an attribute
// removed meanwhile.
template <typename Get>
AttributeRead read_with(const Get &get, int gone, std::vector<char> *value) {
    ssize_t size = get(nullptr, 0);
    if (size < 0)
        return errno == gone ? AttributeRead::gone : AttributeRead::failed;
    value->assign(static_cast<size_t>(size), 0);
    if ((size = get(value->data(), value->size())) < 0)
        return errno == gone ? AttributeRead::gone : AttributeRead::failed;
    value->resize(static_cast<size_t>(size));
    return AttributeRead::ok;
}

// A file's attribute names through its list call `list`, which gives them
// each ending in a NUL (Linux, macOS). None when the first call fails with
// errno `unsupported`, as on a file system without them.
template <typename List>
bool list_with(const List &list, int unsupported, std::vector<std::string> *names) {
    names->clear();
    ssize_t n = list(nullptr, 0);
    if (n < 0)
        return errno == unsupported;
    std::vector<char> all(static_cast<size_t>(n));
    if (n > 0 && (n = list(all.data(), all.size())) < 0)
        return false;
    all.resize(static_cast<size_t>(n));
    for (size_t at = 0; at < all.size();) {
        size_t length = strnlen(&all[at], all.size() - at);
        names->push_back(std::string(&all[at], length));
        at += length + 1;
    }
    return true;
}

#endif
