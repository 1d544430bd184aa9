#include "tifiles-check.h"

#ifdef HAVE_TIFILES

#include <glib.h>
// The library's headers are C and use the C keyword restrict.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

namespace {

// Collects the library's warnings and errors (a checksum mismatch is logged
// as a warning in the log domain "tifiles").
struct LogCatcher {
    std::string messages;
    guint handler;
    LogCatcher() {
        handler = g_log_set_handler(
            "tifiles",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                        G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL),
            [](const gchar *, GLogLevelFlags, const gchar *message, gpointer data) {
                static_cast<LogCatcher *>(data)->messages += std::string(message) + "; ";
            },
            this);
    }
    ~LogCatcher() { g_log_remove_handler("tifiles", handler); }
};

void init_library() {
    static bool done = false;
    if (!done) {
        tifiles_library_init();
        done = true;
    }
}

}  // namespace

bool tifiles_available() { return true; }

std::string tifiles_check_program(const std::string &path, const std::string &name) {
    init_library();
    LogCatcher log;
    FileContent *content = tifiles_content_create_regular(CALC_TI92);
    int err = tifiles_file_read_regular(path.c_str(), content);
    std::string problem;
    if (err)
        problem = "tifiles_file_read_regular failed with " + std::to_string(err);
    else if (!log.messages.empty())
        problem = "warnings: " + log.messages;
    else if (content->num_entries != 1)
        problem = "expected one variable, found " + std::to_string(content->num_entries);
    else if (content->entries[0]->type != 0x12)
        problem = "variable type " + std::to_string(content->entries[0]->type);
    else if (name != content->entries[0]->name)
        problem = std::string("variable name \"") + content->entries[0]->name + "\"";
    // After a failed read the library has already released parts of the
    // content, and deleting it again would free them twice.
    if (!err)
        tifiles_content_delete_regular(content);
    return problem;
}

std::string tifiles_check_backup(const std::string &path) {
    init_library();
    LogCatcher log;
    BackupContent *content = tifiles_content_create_backup(CALC_TI92);
    int err = tifiles_file_read_backup(path.c_str(), content);
    std::string problem;
    if (err)
        problem = "tifiles_file_read_backup failed with " + std::to_string(err);
    else if (!log.messages.empty())
        problem = "warnings: " + log.messages;
    if (!err)
        tifiles_content_delete_backup(content);
    return problem;
}

#else

bool tifiles_available() { return false; }
std::string tifiles_check_program(const std::string &, const std::string &) { return ""; }
std::string tifiles_check_backup(const std::string &) { return ""; }

#endif
