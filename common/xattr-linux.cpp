// Extended attributes on Linux: listxattr and its kin. ACLs are among them
// (system.posix_acl_access).
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

#include "xattr-calls.h"
#include "xattr.h"

bool list_attributes(const AttributeSource &from, std::vector<std::string> *names) {
    auto list = [&](char *buffer, size_t size) {
        return from.fd >= 0 ? flistxattr(from.fd, buffer, size)
                            : llistxattr(from.path, buffer, size);
    };
    return list_with(list, ENOTSUP, names);
}

AttributeRead read_attribute(const AttributeSource &from, const std::string &name,
                             std::vector<char> *value) {
    auto get = [&](void *buffer, size_t size) {
        return from.fd >= 0 ? fgetxattr(from.fd, name.c_str(), buffer, size)
                            : lgetxattr(from.path, name.c_str(), buffer, size);
    };
    return read_with(get, ENODATA, value);
}

bool write_attribute(int fd, const std::string &name, const std::vector<char> &value) {
    return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
}

// The SELinux label of a new file is the one the policy gives files in its
// folder; a process that may not set another one keeps that.
bool set_by_the_system(const std::string &name) { return name == "security.selinux"; }
