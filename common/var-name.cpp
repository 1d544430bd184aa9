/*
 * Judges names by two separate questions: whether a name is well formed, and whether the
 * calculator already uses it. The answers are phrases for the caller to put into its own message,
 * and an empty result means there is nothing to say. Nothing here refuses a name or tests its
 * length, so a caller that wants a full check has to ask both questions and compare the length
 * itself.
 */
#include "var-name.h"

#include <algorithm>
#include <cstring>

namespace {

// These tests compare with ASCII ranges and so do not depend on the locale, as the functions of
// <cctype> would.
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii(const std::string &s) {
    // char may be signed, in which case bytes from 0x80 up are negative and would pass the
    // comparison without the cast.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower(std::string s) {
    for (char &c : s)
        if (is_upper(c))
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Families of a prefix and a number 1 to 99 (no leading zero): the graph,
// parametric, polar and sequence functions, the sequences' initial values,
// the 3-D and differential equation functions, the data columns.
struct Family {
    const char *prefix;
    const char *use;
};
// The prefixes hold letters only and what follows must be digits only, so at most one family fits
// a name and their order does not matter: "ui1" is no u function, as "i1" is no number.
const Family FAMILIES[] = {
    {"y", "a function of the Y= editor"},
    {"xt", "a parametric function (x part)"},
    {"yt", "a parametric function (y part)"},
    {"r", "a polar function"},
    {"u", "a sequence function"},
    {"ui", "the initial value of a sequence"},
    {"z", "a 3-D function"},
    {"yi", "the initial value of a differential equation"},
    {"c", "a column of the data editor"},
};

// Names kept whole: the window, zoom, table and statistics variables and the
// other system variables whose names are spelled in ASCII.
const char *const SYSTEM_NAMES[] = {
    "corr",    "diftol",   "dtime",    "eqn",      "errornum", "estep",    "exp",     "fldpic",
    "fldres",  "maxx",     "maxy",     "medstat",  "medx1",    "medx2",    "medx3",   "medy1",
    "medy2",   "medy3",    "minx",     "miny",     "nc",       "ncontour", "ncurves", "nmax",
    "nmin",    "nstat",    "ok",       "plotstep", "plotstrt", "q1",       "q3",      "rc",
    "regcoef", "regeq",    "seed1",    "seed2",    "sx",       "sy",       "sysdata", "sysmath",
    "t0",      "tblinput", "tblstart", "tc",       "tmax",     "tmin",     "tplot",   "tstep",
    "xc",      "xfact",    "xgrid",    "xmax",     "xmin",     "xres",     "xscl",    "yc",
    "yfact",   "ygrid",    "ymax",     "ymin",     "yscl",     "zc",       "zfact",   "zmax",
    "zmin",    "znmax",    "znmin",    "zpltstep", "zpltstrt", "zscl",     "zt0de",   "ztmax",
    "ztmaxde", "ztmin",    "ztplotde", "ztstep",   "ztstepde", "zxgrid",   "zxmax",   "zxmin",
    "zxres",   "zxscl",    "zygrid",   "zymax",    "zymin",    "zyscl",    "zzmax",   "zzmin",
    "zzscl",
};

// Whether `s` is a number 1 to 99 written without a leading zero.
bool is_1_to_99(const std::string &s) {
    // all_of accepts an empty string, so without the first test a bare "y" or "r" would count as
    // reserved. The test for '0' turns away both "0" and "05".
    if (s.empty() || s.size() > 2 || s[0] == '0')
        return false;
    return std::all_of(s.begin(), s.end(), is_digit);
}

}  // namespace

std::vector<std::string> name_rule_breaks(const std::string &name, const char *what) {
    std::vector<std::string> breaks;
    // An empty name has no first character to judge, so this phrase stands alone.
    if (name.empty()) {
        breaks.push_back("is empty: a TI-92 variable needs a name of 1 to 8 characters");
        return breaks;
    }
    if (!is_lower(name[0]) && !is_upper(name[0]))
        breaks.push_back("does not start with a letter, as a TI-92 variable name must");
    // Flags gather the faults over the whole name so that each rule is reported once, however many
    // characters break it. "2A-B" yields three phrases: its start, its other characters and its
    // upper case.
    bool upper = false, other = false;
    for (char c : name) {
        upper = upper || is_upper(c);
        other = other || !(is_lower(c) || is_upper(c) || is_digit(c) || c == '_');
    }
    if (other)
        breaks.push_back("holds characters other than letters, digits and _, which a TI-92 "
                         "variable name cannot hold" +
                         std::string(is_ascii(name)
                                         ? ""
                                         : " (the TI-92 reads each byte beyond ASCII as one "
                                           "character of its own character set, not as UTF-8)"));
    if (upper)
        breaks.push_back("holds upper-case letters: the TI-92 turns the names typed on it into "
                         "lower case, so the " +
                         std::string(what) + " could not be called by this name");
    return breaks;
}

std::string reserved_name_use(const std::string &name) {
    // The tables are in lower case, so "XMax" has to be lowered before it can match "xmax".
    const std::string n = lower(name);
    if (!n.empty() && n[0] == '_')
        return "is reserved: the TI-92 keeps names that start with _ for its units";
    for (const char *s : SYSTEM_NAMES)
        if (n == s)
            return "is reserved: the TI-92 keeps it for one of its system variables";
    // The rest must be a number whole: "yt1" is no y function, as "t1" is no
    // number, and the yt family takes it.
    for (const Family &f : FAMILIES) {
        size_t len = std::strlen(f.prefix);
        // substr() throws when `len` is past the end of the name; the prefix comparison before it
        // rules that out. "y12" matches with "12" left over, while "y100" and "y01" do not.
        if (n.compare(0, len, f.prefix) == 0 && is_1_to_99(n.substr(len)))
            return std::string("is reserved: the TI-92 keeps it for ") + f.use;
    }
    return "";
}

std::string name_length_note(const std::string &name) {
    // In plain ASCII bytes and characters are the same number, so the note would add nothing.
    // Eight accented letters in UTF-8 can take 16 bytes.
    if (is_ascii(name))
        return "";
    return "The limit counts bytes, and this name is " + std::to_string(name.size()) +
           " bytes long.";
}
