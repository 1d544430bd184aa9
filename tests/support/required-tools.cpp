/*
 * Unset, empty and exactly "false" count as no CI.
 */
#include "required-tools.h"

#include <cstdlib>
#include <cstring>

bool running_in_ci() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0;
}
