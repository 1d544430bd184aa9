/*
 * Scans the text once from left to right and copies whatever no placeholder matches.
 */
#include "placeholders.h"

std::string expand_placeholders(const std::string &text, const Placeholders &values) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto &[name, value] : values) {
            // An empty name would match everywhere without moving `at`, and the loop would never
            // end.
            if (!name.empty() && text.compare(at, name.size(), name) == 0) {
                out += value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return out;
}
