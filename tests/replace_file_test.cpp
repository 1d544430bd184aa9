// ReplaceFile itself: the target's name is resolved once, when the file is
// opened, and the new file goes where the name led then, or nowhere. A name
// that someone else points at another file (a symbolic link swapped, a
// folder on the way replaced, the file itself renamed over) between the
// opening and the rename sends the new file to no other file: an existing
// target that the name no longer leads to is refused, every file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "files.h"
#include "replace-file.h"

namespace {

const char MOVED[] = "was replaced or moved by someone else while in use";

Bytes text(const char *s) { return Bytes(s, s + std::strlen(s)); }

// Points the symbolic link `link` at `to` in one step, as an attacker would.
void repoint(const std::string &link, const std::string &to) {
    std::string fresh = link + ".new";
    ASSERT_EQ(symlink(to.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), link.c_str()), 0);
}

struct SwapCase {
    const char *what;
    // Lays out the folder; returns the name the tool is given.
    std::function<std::string(const TempDir &)> set_up;
    // What someone else does between open() and commit().
    std::function<void(const TempDir &)> swap;
    bool original;  // open_original() first, as COREPUT and BAKCUT do
    bool refused;
    // The files afterwards (the name given and the others), by name; a
    // value "NEW" is the new contents.
    std::vector<std::pair<std::string, std::string>> after;
    std::vector<std::string> entries;  // of the test's folder; e1 and e2 are checked apart
};

TEST(ReplaceFile, ANameThatLeadsElsewhereAtTheRenameSendsTheFileNowhereElse) {
    auto files = [](const TempDir &dir) {
        write_file(dir.file("mine"), text("mine"));
        write_file(dir.file("victim"), text("victim"));
    };
    auto linked = [&](const TempDir &dir) {
        files(dir);
        EXPECT_EQ(symlink("mine", dir.file("link").c_str()), 0);
        return dir.file("link");
    };
    // d -> folder e1 holding "x", e2 another folder with its own "x".
    auto folders = [](const TempDir &dir, bool with_x) {
        EXPECT_EQ(mkdir(dir.file("e1").c_str(), 0700), 0);
        EXPECT_EQ(mkdir(dir.file("e2").c_str(), 0700), 0);
        if (with_x)
            write_file(dir.file("e1/x"), text("mine"));
        write_file(dir.file("e2/x"), text("victim"));
        EXPECT_EQ(symlink("e1", dir.file("d").c_str()), 0);
        return dir.file("d/x");
    };
    const SwapCase cases[] = {
        {"a link to the target, pointed at another file",
         linked,
         [](const TempDir &dir) { repoint(dir.file("link"), "victim"); },
         false,
         true,
         {{"mine", "mine"}, {"victim", "victim"}},
         {"link", "mine", "victim"}},
        {"the same, the target opened and locked first",
         linked,
         [](const TempDir &dir) { repoint(dir.file("link"), "victim"); },
         true,
         true,
         {{"mine", "mine"}, {"victim", "victim"}},
         {"link", "mine", "victim"}},
        {"the target itself replaced by a link to another file",
         [&](const TempDir &dir) {
             files(dir);
             return dir.file("mine");
         },
         [](const TempDir &dir) {
             ASSERT_EQ(std::rename(dir.file("mine").c_str(), dir.file("moved").c_str()), 0);
             repoint(dir.file("mine"), "victim");
         },
         true,
         true,
         {{"moved", "mine"}, {"victim", "victim"}},
         {"mine", "moved", "victim"}},
        {"another file renamed over the target",
         [&](const TempDir &dir) {
             files(dir);
             return dir.file("mine");
         },
         [](const TempDir &dir) {
             ASSERT_EQ(std::rename(dir.file("victim").c_str(), dir.file("mine").c_str()), 0);
         },
         false,
         true,
         {{"mine", "victim"}},
         {"mine"}},
        {"a folder on the way pointed at another folder",
         [&](const TempDir &dir) { return folders(dir, true); },
         [](const TempDir &dir) { repoint(dir.file("d"), "e2"); },
         true,
         true,
         {{"e1/x", "mine"}, {"e2/x", "victim"}},
         {"d", "e1", "e2"}},
        {"a new file, a folder on the way pointed at another folder",
         [&](const TempDir &dir) {
             folders(dir, false);
             return dir.file("d/new");
         },
         [](const TempDir &dir) { repoint(dir.file("d"), "e2"); },
         false,
         false,
         {{"e1/new", "NEW"}, {"e2/x", "victim"}},
         {"d", "e1", "e2"}},
        {"nothing swapped: the link's file is replaced",
         linked,
         [](const TempDir &) {},
         true,
         false,
         {{"mine", "NEW"}, {"victim", "victim"}},
         {"link", "mine", "victim"}},
    };
    for (const SwapCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string target = c.set_up(dir);
        ReplaceFile out;
        if (c.original) {
            ASSERT_EQ(out.open_original(target), OriginalResult::opened);
        }
        std::string why;
        ASSERT_TRUE(out.open(target, &why)) << why;
        ASSERT_GE(std::fputs("NEW", out.stream()), 0);
        c.swap(dir);
        bool committed = out.commit(&why);
        EXPECT_EQ(committed, !c.refused);
        if (c.refused) {
            EXPECT_EQ(why, MOVED);
        }
        for (const auto &file : c.after) {
            Bytes now =
                file_exists(dir.file(file.first)) ? read_file(dir.file(file.first)) : Bytes();
            EXPECT_EQ(std::string(now.begin(), now.end()), file.second) << file.first;
        }
        // No temporary file is left in any folder.
        EXPECT_EQ(dir.entries(), c.entries);
        for (const char *sub : {"e1", "e2"})
            for (const std::string &name : entries_of(dir.file(sub)))
                EXPECT_EQ(name.find(".tmp-"), std::string::npos) << sub << "/" << name;
    }
}

}  // namespace
