// A backup made to be slow to search: no cell names a table, and a run of
// longwords makes every word-aligned address in it a table whose folder list
// holds `folders` folders (one of them `main`), each with a list of
// `folders` entries. The longwords name `folders` + 12 list blocks in turn,
// so that the lists a table names are always distinct blocks.
#ifndef TESTS_SUPPORT_SEARCH_BOMB_H
#define TESTS_SUPPORT_SEARCH_BOMB_H

#include <cstdint>

#include "files.h"

Bytes search_bomb(uint32_t size, uint32_t folders);

#endif
