#include "replace-file.h"

#include <cstdio>

void ReplaceFile::close_original() {
    if (original_) {
        std::fclose(original_);  // and with it the lock
        original_ = nullptr;
    }
}

std::string temporary_name(const std::string &target, size_t name_start, const std::string &suffix,
                           size_t name_max) {
    const std::string tail = ".tmp-" + suffix;
    size_t keep = target.size() - name_start;
    if (keep + tail.size() > name_max) {
        keep = name_max > tail.size() ? name_max - tail.size() : 0;
        // Not in the middle of a character: back over UTF-8 continuation bytes.
        while (keep > 0 && (static_cast<unsigned char>(target[name_start + keep]) & 0xC0) == 0x80)
            keep--;
    }
    return target.substr(0, name_start + keep) + tail;
}
