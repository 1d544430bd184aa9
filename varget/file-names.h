// The file names `varget -x` gives the variables it writes out, names a user
// can type in any shell and that every file system takes:
//
//   FOLDER.NAME.EXT     NAME.EXT for a variable whose folder field is empty
//
// Letters (in their case), digits and '_' stand for themselves; every other
// byte, the calculator's own characters and '.' among them, is written %HH
// (two upper-case hex digits), so that a name decodes back to its bytes. A
// first part that Windows keeps for a device (con, prn, aux, nul, com0-com9,
// lpt0-lpt9, in any case) has its first letter written %HH too. Variables
// that share their folder and name (compared without regard to case, as
// VARGET's `#N` counts them) get "-N" after the name, N their place in the
// listing: group.y-1.92s, group.y-2.92s. EXT is the calculator's prefix
// ("92" for a TI-92 file, "9x" for a TI-92 Plus file, "89" for a TI-89 file)
// and the type's letter, as link software names such files (the TI-92 Plus
// and the TI-89 add 0x18 clk and 0x1C y, and name a backup g); a type with no
// letter gets "-" and its code in hex (92-19).
#ifndef VARGET_FILE_NAMES_H
#define VARGET_FILE_NAMES_H

#include <cstdint>
#include <string>

#include "variable-name.h"

// The extension of a variable of `type` in a file with `signature` (8 bytes).
std::string type_extension(const std::string &signature, uint8_t type);

// The file name of the variable, as above.
std::string variable_file_name(const NamedVariable &v, const std::string &signature);

#endif
