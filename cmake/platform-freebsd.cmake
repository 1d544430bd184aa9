# FreeBSD's own calls that the tools use where the build finds them
# (cmake/platform.cmake): extended attributes.
check_cxx_source_compiles([[
#include <sys/types.h>
#include <sys/extattr.h>
int main() {
  char b[1];
  return static_cast<int>(extattr_list_fd(0, EXTATTR_NAMESPACE_USER, b, 1) +
                          extattr_list_link("f", EXTATTR_NAMESPACE_USER, b, 1) +
                          extattr_get_fd(0, EXTATTR_NAMESPACE_USER, "a", b, 1) +
                          extattr_get_link("f", EXTATTR_NAMESPACE_USER, "a", b, 1) +
                          extattr_set_fd(0, EXTATTR_NAMESPACE_USER, "a", b, 1));
}]] KORVO_HAVE_FREEBSD_EXTATTR)
