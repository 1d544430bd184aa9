// The advisory lock of a file held from a test, as another run of a tool
// holds it (flock, as ReplaceFile and DUMPDEC take it on POSIX), so that a
// test can make a tool wait for it and release it at the moment it chooses.
#ifndef TESTS_SUPPORT_HELD_LOCK_H
#define TESTS_SUPPORT_HELD_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

class HeldLock {
  public:
    explicit HeldLock(const std::string &path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
            ADD_FAILURE() << "cannot lock " << path;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    void release() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

#endif
