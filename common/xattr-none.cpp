// Extended attributes on a system whose calls for them the build does not
// know (and in the POSIX-only build): a file has none that can be read, and a
// replaced file keeps its owner, group and permission bits but not its
// attributes or ACL (docs/platforms.md).
#include "xattr.h"

bool list_attributes(const AttributeSource &, std::vector<std::string> *names) {
    names->clear();
    return true;
}

AttributeRead read_attribute(const AttributeSource &, const std::string &, std::vector<char> *) {
    return AttributeRead::gone;
}

bool write_attribute(int, const std::string &, const std::vector<char> &) { return true; }

bool set_by_the_system(const std::string &) { return false; }
