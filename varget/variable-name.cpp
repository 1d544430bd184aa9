#include "variable-name.h"

#include <algorithm>
#include <numeric>

#include "console-output.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes that `text` stands for, where every backslash starts \xHH;
// false when one does not.
bool decode(const std::string &text, std::string *bytes) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            *bytes += text[i];
            continue;
        }
        if (i + 4 > text.size() || lower(text[i + 1]) != 'x')
            return false;
        int high = hex_digit(text[i + 2]);
        int low = hex_digit(text[i + 3]);
        if (high < 0 || low < 0)
            return false;
        *bytes += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

// One way to read the text: a folder and a name, or a name alone.
struct Reading {
    bool has_folder = false;
    std::string folder;
    std::string name;
};

// The longest text that can name a variable: a folder and a name of 8 bytes
// each, every byte written \xHH, and the slash between them. Nothing
// longer is read, so that the readings stay few.
constexpr size_t LONGEST_NAME = 2 * 8 * 4 + 1;

// Every way to read `text`: as a name alone, and parted into a folder and a
// name at each backslash and slash.
std::vector<Reading> readings_of(const std::string &text) {
    std::vector<Reading> readings;
    if (text.size() > LONGEST_NAME)
        return readings;
    Reading r;
    if (decode(text, &r.name))
        readings.push_back(r);
    r.has_folder = true;
    for (size_t i = 0; i < text.size(); i++)
        if ((text[i] == '\\' || text[i] == '/') && decode(text.substr(0, i), &r.folder) &&
            decode(text.substr(i + 1), &r.name))
            readings.push_back(r);
    return readings;
}

// Takes "#N" off the end of `text` and gives N (from 1 up); 0, and the text
// as it was, when it does not end in '#' and a number.
unsigned take_number(std::string *text) {
    size_t hash = text->find_last_of('#');
    if (hash == std::string::npos)
        return 0;
    std::string digits = text->substr(hash + 1);
    // A file holds at most 65535 entries.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    text->erase(hash);
    return static_cast<unsigned>(std::stoul(digits));
}

// Compares two names as bytes, letters in one case: below 0, 0 or above 0.
int compare(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        auto x = static_cast<unsigned char>(lower(a[i]));
        auto y = static_cast<unsigned char>(lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Compares two variables by folder, then name.
int compare(const FoundVariable &a, const FoundVariable &b) {
    int folder = compare(a.folder, b.folder);
    return folder != 0 ? folder : compare(a.name, b.name);
}

}  // namespace

std::vector<NamedVariable> named_variables(const Listing &listing) {
    std::vector<NamedVariable> all;
    for (const FoundVariable &v : listing.variables)
        all.push_back({&v, true, 1, 1});
    for (const FoundVariable &v : listing.without_data)
        all.push_back({&v, false, 1, 1});
    // Sorted by folder and name, each run of one folder and name in the
    // listing's order: the runs give the numbers.
    std::vector<size_t> order(all.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compare(*all[a].variable, *all[b].variable) < 0;
    });
    for (size_t first = 0, end = 0; first < order.size(); first = end) {
        end = first + 1;
        while (end < order.size() &&
               compare(*all[order[first]].variable, *all[order[end]].variable) == 0)
            end++;
        for (size_t i = first; i < end; i++) {
            all[order[i]].number = static_cast<unsigned>(i - first + 1);
            all[order[i]].count = static_cast<unsigned>(end - first);
        }
    }
    return all;
}

const NamedVariable *find_variable(const std::vector<NamedVariable> &all, const std::string &wanted,
                                   std::string *why) {
    std::string text = wanted;
    unsigned number = take_number(&text);
    std::vector<Reading> readings = readings_of(text);
    std::vector<const NamedVariable *> found;
    for (const NamedVariable &v : all) {
        if (number != 0 && v.number != number)
            continue;
        for (const Reading &r : readings) {
            if (same(v.variable->name, r.name) &&
                (!r.has_folder || same(v.variable->folder, r.folder))) {
                found.push_back(&v);
                break;
            }
        }
    }
    if (found.size() == 1)
        return found[0];

    const std::string shown = "\"" + printable_name(wanted) + "\"";
    std::vector<const NamedVariable *> offered = found;
    if (found.empty()) {
        *why = "holds no variable " + shown;
        for (const NamedVariable &v : all)
            if (v.has_data)
                offered.push_back(&v);
    } else {
        bool one_folder = true;
        for (const NamedVariable *v : found)
            one_folder = one_folder && same(v->variable->folder, found[0]->variable->folder);
        if (!one_folder)
            *why = "holds " + shown + " in more than one folder";
        else
            *why = "holds " + shown + " " +
                   (found.size() == 2 ? "twice" : std::to_string(found.size()) + " times") +
                   " in folder " + shown_text(found[0]->variable->folder);
    }
    *why += "; it holds:";
    for (const NamedVariable *v : offered)
        *why += "\n  " + name_argument(*v);
    return nullptr;
}

std::string name_argument(const NamedVariable &v) {
    std::string name = shown_name(*v.variable);
    if (v.count > 1)
        name += "#" + std::to_string(v.number);
    return name;
}
