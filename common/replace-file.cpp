#include "replace-file.h"

#include <cstdio>

ReplaceFile::~ReplaceFile() { discard(); }

void ReplaceFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}
