#include "tifiles-check.h"

#include <algorithm>
#include <cstdio>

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
    // The handler keeps a pointer to this object, so the catcher must stay where it was built, as
    // a local variable, until its destructor removes the handler. The fatal flag is in the mask
    // because GLib passes messages marked fatal only to handlers that ask for them.
    LogCatcher() {
        handler = g_log_set_handler(
            "tifiles",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                        G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL),
            [](const gchar *, GLogLevelFlags, const gchar *message, gpointer data) {
                // Each message ends in "; ", so two of them read "first; second; " in the result.
                static_cast<LogCatcher *>(data)->messages += std::string(message) + "; ";
            },
            this);
    }
    ~LogCatcher() { g_log_remove_handler("tifiles", handler); }
};

// Called at the start of every function that uses the library, so no test has to set it up; later
// calls do nothing.
void init_library() {
    static bool done = false;
    if (!done) {
        tifiles_library_init();
        done = true;
    }
}

}  // namespace

bool tifiles_available() { return true; }

// The tests run from the most general to the most specific and the first that fails is reported.
// The order matters: entries[0] is looked at only once the count is known to be one.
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

// After a failed read `backup` keeps its old values. After a read with mere warnings it is filled
// in, so a caller can still compare the two checksums of a damaged file.
std::string tifiles_read_backup(const std::string &path, TifilesBackup *backup) {
    init_library();
    LogCatcher log;
    BackupContent *content = tifiles_content_create_backup(CALC_TI92);
    int err = tifiles_file_read_backup(path.c_str(), content);
    if (err)
        return "tifiles_file_read_backup failed with " + std::to_string(err);
    backup->comment = content->comment;
    backup->rom_version = content->rom_version;
    backup->type = content->type;
    backup->data_length = content->data_length;
    backup->checksum = content->checksum;
    backup->stored_checksum = content->stored_checksum;
    tifiles_content_delete_backup(content);
    return log.messages.empty() ? "" : "warnings: " + log.messages;
}

// The list is cleared before the read, so after a failure it is empty and holds nothing from an
// earlier call.
std::string tifiles_read_variables(const std::string &path, std::vector<TifilesVariable> *vars) {
    init_library();
    LogCatcher log;
    vars->clear();
    FileContent *content = tifiles_content_create_regular(CALC_TI92);
    int err = tifiles_file_read_regular(path.c_str(), content);
    if (err)
        return "tifiles_file_read_regular failed with " + std::to_string(err);
    for (unsigned i = 0; i < content->num_entries; i++) {
        const VarEntry *ve = content->entries[i];
        TifilesVariable v;
        v.folder = ve->folder;
        v.name = ve->name;
        v.type = ve->type;
        v.attribute = ve->attr;
        // Copies the bytes, since the entry's own buffer goes with the content below.
        v.data.assign(ve->data, ve->data + ve->size);
        vars->push_back(v);
    }
    tifiles_content_delete_regular(content);
    return log.messages.empty() ? "" : "warnings: " + log.messages;
}

namespace {

// Any value other than the two named falls to the TI-92.
CalcModel calc_model(TifilesModel model) {
    return model == TifilesModel::ti92_plus ? CALC_TI92P
           : model == TifilesModel::ti89    ? CALC_TI89
                                            : CALC_TI92;
}

}  // namespace

std::string tifiles_extension(TifilesModel model, uint8_t type) {
    init_library();
    const char *ext = tifiles_vartype2fext(calc_model(model), type);
    // A null result becomes "", as a std::string cannot be made from a null pointer.
    return ext ? ext : "";
}

std::string tifiles_write_variable(const std::string &path, const TifilesVariable &var,
                                   TifilesModel model) {
    init_library();
    LogCatcher log;
    CalcModel calc = calc_model(model);
    FileContent *content = tifiles_content_create_regular(calc);
    // The buffer is allocated for exactly the number of bytes that std::copy writes below, so both
    // must keep using var.data.size().
    VarEntry *ve = tifiles_ve_create_alloc_data(static_cast<uint32_t>(var.data.size()));
    // Cuts a folder or variable name that is too long for the library's fixed field and always
    // ends it with a zero.
    std::snprintf(ve->folder, sizeof ve->folder, "%s", var.folder.c_str());
    std::snprintf(ve->name, sizeof ve->name, "%s", var.name.c_str());
    ve->type = var.type;
    ve->attr = var.attribute;
    ve->size = static_cast<uint32_t>(var.data.size());
    std::copy(var.data.begin(), var.data.end(), ve->data);
    // From here the entry belongs to the content and is released with it, so it is not deleted
    // separately.
    tifiles_content_add_entry(content, ve);
    int err = tifiles_file_write_regular(path.c_str(), content, nullptr);
    // Deleted whether or not the write failed, unlike after a read, where a failure rules it out.
    tifiles_content_delete_regular(content);
    if (err)
        return "tifiles_file_write_regular failed with " + std::to_string(err);
    return log.messages.empty() ? "" : "warnings: " + log.messages;
}

std::string tifiles_group(const std::vector<std::string> &files, const std::string &out) {
    init_library();
    LogCatcher log;
    std::vector<char *> names;
    // The pointers refer to the strings in `files`, which stay unchanged during the call; the cast
    // is there only because the library takes char pointers that are not const. The null added
    // after them marks the end of the list.
    for (const std::string &f : files)
        names.push_back(const_cast<char *>(f.c_str()));
    names.push_back(nullptr);
    int err = tifiles_group_files(names.data(), out.c_str());
    if (err)
        return "tifiles_group_files failed with " + std::to_string(err);
    return log.messages.empty() ? "" : "warnings: " + log.messages;
}

#else

// The check functions below return "", the same as a pass, so only tifiles_available() tells a
// pass from a check not made. Writing, grouping and reading a backup return an error text instead.
bool tifiles_available() { return false; }
std::string tifiles_extension(TifilesModel, uint8_t) { return ""; }
std::string tifiles_read_variables(const std::string &, std::vector<TifilesVariable> *vars) {
    vars->clear();
    return "";
}
std::string tifiles_write_variable(const std::string &, const TifilesVariable &, TifilesModel) {
    return "no TI file library";
}
std::string tifiles_group(const std::vector<std::string> &, const std::string &) {
    return "no TI file library";
}
std::string tifiles_check_program(const std::string &, const std::string &) { return ""; }
std::string tifiles_check_backup(const std::string &) { return ""; }
std::string tifiles_read_backup(const std::string &, TifilesBackup *) {
    return "no TI file library";
}

#endif
