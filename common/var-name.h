// The names of TI-92 variables and folders: the rules the calculator holds
// them to, and the names it keeps for itself (docs/variables.md gives
// the sources). OBJPACK warns of a name that breaks them; VARPACK refuses it.
#ifndef COMMON_VAR_NAME_H
#define COMMON_VAR_NAME_H

#include <cstddef>
#include <string>
#include <vector>

// A name fills at most the 8 bytes of its field.
constexpr size_t VAR_NAME_MAX = 8;

// Phrases that follow 'name "x" ': each rule of TI-92 variable names that the
// name breaks, apart from its length (at most VAR_NAME_MAX bytes), which the
// tools check apart: empty; not starting with a letter; characters other than
// ASCII letters, digits and _; upper-case letters ("so the `what` could not
// be called by this name"). None for a good name.
std::vector<std::string> name_rule_breaks(const std::string &name, const char *what = "variable");

// For a name the calculator keeps for itself (compared without regard to
// case): a phrase that follows 'name "x" ' and says what the TI-92 uses it
// for ("is reserved: the TI-92 keeps it for the graph function y1"); else "".
std::string reserved_name_use(const std::string &name);

// For a name over the length limit: "" when it is plain ASCII, else a
// sentence saying that the limit counts bytes and how many the name has.
std::string name_length_note(const std::string &name);

#endif
