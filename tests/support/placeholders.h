// Placeholders in the tests' tables of arguments and expected messages: a
// table names its files IN, OUT, DIR and the like, and each case puts in the
// paths of its own temporary folder.
#ifndef TESTS_SUPPORT_PLACEHOLDERS_H
#define TESTS_SUPPORT_PLACEHOLDERS_H

#include <string>
#include <utility>
#include <vector>

// Each placeholder's name and the text that stands in for it.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// The text with every placeholder replaced by its value. The text is read once
// from the start, trying the placeholders in their order at each place, and
// an inserted value is never searched again: a temporary folder whose path
// holds a placeholder's name (/tmp/xIN) stays as it is.
std::string expand_placeholders(const std::string &text, const Placeholders &values);

#endif
