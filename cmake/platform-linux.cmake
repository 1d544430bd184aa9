# Linux's own calls that the tools use where the build finds them
# (cmake/platform.cmake): extended attributes, space reserved without
# growing a file, and 2 MiB pages asked for.
check_cxx_source_compiles([[
#include <sys/types.h>
#include <sys/xattr.h>
int main() {
  char b[1];
  return static_cast<int>(flistxattr(0, b, 1) + llistxattr("f", b, 1) +
                          fgetxattr(0, "user.a", b, 1) + lgetxattr("f", "user.a", b, 1) +
                          fsetxattr(0, "user.a", b, 1, 0));
}]] KORVO_HAVE_LINUX_XATTR)
check_cxx_source_compiles([[
#include <fcntl.h>
int main() { return fallocate(0, FALLOC_FL_KEEP_SIZE, 0, 1); }
]] KORVO_HAVE_FALLOCATE_KEEP_SIZE)
check_symbol_exists(MADV_HUGEPAGE sys/mman.h KORVO_HAVE_MADV_HUGEPAGE)
