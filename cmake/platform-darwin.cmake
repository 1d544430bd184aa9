# macOS's own calls that the tools use where the build finds them
# (cmake/platform.cmake): extended attributes, and space reserved without
# growing a file.
check_cxx_source_compiles([[
#include <sys/xattr.h>
int main() {
  char b[1];
  return static_cast<int>(flistxattr(0, b, 1, 0) + listxattr("f", b, 1, XATTR_NOFOLLOW) +
                          fgetxattr(0, "a", b, 1, 0, 0) + getxattr("f", "a", b, 1, 0, XATTR_NOFOLLOW) +
                          fsetxattr(0, "a", b, 1, 0, 0));
}]] KORVO_HAVE_DARWIN_XATTR)
check_cxx_source_compiles([[
#include <fcntl.h>
int main() {
  fstore_t store = {};
  store.fst_flags = F_ALLOCATEALL;
  store.fst_posmode = F_PEOFPOSMODE;
  store.fst_length = 1;
  return fcntl(0, F_PREALLOCATE, &store);
}]] KORVO_HAVE_F_PREALLOCATE)
