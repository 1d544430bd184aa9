// How VARGET's command line names a variable to write out: as the listing
// writes it.
//
//   FOLDER\NAME  every byte of the folder or the name that is not printable
//                ASCII, and a backslash inside either, written \xHH (two hex
//                digits, in either case); other bytes stand for themselves
//   FOLDER/NAME  the same, parted by a slash
//   NAME         alone, in whichever folder holds it
//   ...#N        the Nth of the variables of that folder and name, in the
//                listing's order, where a folder holds more than one (a name
//                that itself ends in '#' and digits writes its '#' as \x23)
//
// A text can be read in more than one way: "main\x12" is the name "x12" in
// the folder "main", or the name "main" and the byte 0x12 in any folder.
// Every reading counts, and a text that fits more than one variable names
// none of them; the slash, or the folder in front, tells which is meant.
// Letters compare without regard to case, as the calculator sees names.
#ifndef VARGET_VARIABLE_NAME_H
#define VARGET_VARIABLE_NAME_H

#include <string>
#include <vector>

#include "listing.h"

// A variable that a listing names, with its data or with none.
struct NamedVariable {
    const FoundVariable *variable = nullptr;
    bool has_data = true;  // false: no data block (handle 0), nothing to write
    unsigned number = 1;   // its place among the variables of its folder and name
    unsigned count = 1;    // how many variables share its folder and name
};

// Every variable of `listing`, those with data first, then those without,
// numbered among the variables of their folder and name. They point into
// `listing`.
std::vector<NamedVariable> named_variables(const Listing &listing);

// The variable of `all` that `wanted` names. When it names none, or more
// than one, returns nullptr with `why` a phrase that follows the file's name
// and ends in the names to choose from, one per line: the variables it fits,
// or, when it fits none, every variable that has data.
const NamedVariable *find_variable(const std::vector<NamedVariable> &all, const std::string &wanted,
                                   std::string *why);

// The variable's name as the listing writes it, "folder\name", and "#N"
// after it when others share its folder and name.
std::string name_argument(const NamedVariable &v);

#endif
