// A backup made to be slow to search: no cell names a table, and a run of
// longwords makes every word-aligned address in it a table whose folder list
// holds `folders` folders, each with a list of `folders` entries (a sliding
// handle table whose every window is a table of C folders of C variables).
// The longwords name `folders` + 12 list blocks in turn, so that the lists a
// table names are always distinct blocks. With `with_main`, the first folder
// of every list is `main`, so that every window is a candidate; without it
// no folder is, and every window fails only once its folder list is read.
#ifndef TESTS_SUPPORT_SEARCH_BOMB_H
#define TESTS_SUPPORT_SEARCH_BOMB_H

#include <cstdint>

#include "files.h"

Bytes search_bomb(uint32_t size, uint32_t folders, bool with_main);

#endif
