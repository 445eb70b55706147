// Path names of the Unix system object: base and directory names, joining,
// changing directory, expansion, root paths and the search along PATH.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "system_test_util.h"

using systest::Started;

namespace {

// A path with its expected base name and directory name.
struct NameCase {
    const char* path;
    const char* base;
    const char* dir;
};

}  // namespace

TEST(SystemPaths, BaseNameAndDirName) {
    Started();
    // A trailing slash gives an empty base name and a directory name without the slash. A name
    // without any slash lies in "." and the root is its own base and directory.
    const NameCase cases[] = {
        {"/", "/", "/"},
        {"/usr", "usr", "/"},
        {"/usr/lib/", "", "/usr/lib"},
        {"/usr/lib/x.so", "x.so", "/usr/lib"},
        {"name", "name", "."},
        {"a/b", "b", "a"},
    };
    for (const NameCase& c : cases) {
        EXPECT_STREQ(gSystem->BaseName(c.path), c.base) << c.path;
        EXPECT_STREQ(gSystem->DirName(c.path), c.dir) << c.path;
    }
    // A null path is answered like an empty one: empty base, directory ".".
    EXPECT_STREQ(gSystem->BaseName(nullptr), "");
    EXPECT_STREQ(gSystem->DirName(nullptr), ".");
    // Directory names live in a ring: an earlier one is still intact.
    const char* first = gSystem->DirName("/one/two");
    for (int i = 0; i < 50; i++) gSystem->DirName("/x/y");
    EXPECT_STREQ(first, "/one");
}

TEST(SystemPaths, ConcatPathNames) {
    Started();
    struct {
        const char* a;
        const char* b;
        const char* c;
        const char* joined;
    } cases[] = {
        {"/usr/", "lib", nullptr, "/usr/lib"},
        {"/usr", "lib", nullptr, "/usr/lib"},
        {"/usr", "", nullptr, "/usr"},
        {"/", "", nullptr, "/"},
        {"/", "etc", "", "/etc"},
        {"", "lib", nullptr, "lib"},
        {"a", "b/", "c", "a/b/c"},
        {" /tmp ", "x", nullptr, "/tmp /x"},
        {"dir", "file\n", nullptr, "dir/file"},
    };
    // The list of parts ends at the first null, so `c` may end it early. Empty parts add no slash,
    // a slash already at the joint is not doubled, leading blanks and a final newline are dropped,
    // but inner and trailing blanks are kept.
    for (auto& c : cases)
        EXPECT_STREQ(gSystem->ConcatPathNames(c.a, c.b, c.c, nullptr), c.joined) << c.a << "+" << c.b;
    // Results stay valid for a while: the ring is 8 KB.
    const char* kept = gSystem->ConcatPathNames("/keep", "me", nullptr);
    // Five further joins fit beside `kept` in the ring without overwriting it.
    for (int i = 0; i < 5; i++) gSystem->ConcatPathNames("/other", "name", nullptr);
    EXPECT_STREQ(kept, "/keep/me");
}

TEST(SystemPaths, ChangeDirectoryWalksComponents) {
    auto& s = Started();
    std::string base = s.dir / "walk";
    ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "/sub").c_str(), 0755), 0);
    // Starting in `base` makes each relative case below resolve from a known place.
    ASSERT_TRUE(gSystem->ChangeDirectory(base.c_str()));
    EXPECT_EQ(std::string(gSystem->WorkingDirectory()), base);

    struct {
        const char* path;
        std::string after;
    } cases[] = {
        {"sub", base + "/sub"},
        {"./..//sub/.", base + "/sub"},
        {"..", base},
        {"  sub/../sub", base + "/sub"},
        {"/", "/"},
        {"/tmp/../tmp", "/tmp"},
    };
    // Each case starts where the one before it left off: from `base/sub`, "./..//sub/." goes up
    // and back down to `base/sub`. Leading blanks are skipped and "." and ".." are folded before
    // the change.
    for (auto& c : cases) {
        EXPECT_TRUE(gSystem->ChangeDirectory(c.path)) << c.path;
        EXPECT_EQ(gSystem->WorkingDirectory(), c.after) << c.path;
        // `getcwd` checks that the process really moved, not just that the kept name changed.
        char here[1024];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        EXPECT_EQ(std::string(here), c.after) << c.path;
    }
    // Two parents from one level below the root end in the root.
    ASSERT_TRUE(gSystem->ChangeDirectory("/tmp"));
    // The first ".." reaches the root and the second stays there.
    EXPECT_TRUE(gSystem->ChangeDirectory("../.."));
    EXPECT_STREQ(gSystem->WorkingDirectory(), "/");

    // The directory it already is in is accepted without a change, even when
    // it is gone meanwhile.
    std::string gone = s.dir / "gone";
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    ASSERT_TRUE(gSystem->ChangeDirectory(gone.c_str()));
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    EXPECT_TRUE(gSystem->ChangeDirectory(gone.c_str()));

    // A failed change leaves the kept directory as it was and sets the error text.
    EXPECT_FALSE(gSystem->ChangeDirectory((s.dir / "missing").c_str()));
    EXPECT_STREQ(gSystem->ErrorText(), "No such file or directory");
    EXPECT_STREQ(gSystem->WorkingDirectory(), gone.c_str());

    // A path too long to keep is refused, not cut to another directory.
    std::string longPath = "/" + std::string(1100, 'a');
    EXPECT_FALSE(gSystem->ChangeDirectory(longPath.c_str()));
    EXPECT_STREQ(gSystem->ErrorText(), "File name too long");
    // Each piece fits, but together they make 1201 characters, and that is refused as well.
    std::string longRelative = std::string(600, 'b') + "/" + std::string(600, 'c');
    EXPECT_FALSE(gSystem->ChangeDirectory(longRelative.c_str()));
    // The test returns to the root so that later tests do not start in a removed directory.
    ASSERT_TRUE(gSystem->ChangeDirectory("/"));
}

TEST(SystemPaths, ExpandPathName) {
    auto& s = Started();
    ::setenv("QUARN_T_VAR", "/opt/v", 1);
    ::unsetenv("QUARN_T_UNSET");
    struct passwd* root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"~", s.home},
        {"  \t~/x", s.home + "/x"},
        {"~root/y", std::string(root->pw_dir) + "/y"},
        {"$QUARN_T_VAR/lib", "/opt/v/lib"},
        {"$QUARN_T_VAR$QUARN_T_VAR", "/opt/v/opt/v"},
        {"$QUARN_T_UNSET/lib", "$QUARN_T_UNSET/lib"},
        {"a/$/b", "a/$/b"},
        {"plain/path", "plain/path"},
    };
    for (auto& c : cases) {
        char buffer[1024];
        // The expansion happens in place, so each case gets a writable copy. `false` means
        // success.
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        // Leading blanks are dropped, `~` and `~user` become home directories, and set variables
        // are replaced. An unset variable or a lone `$` is left as written.
        EXPECT_FALSE(gSystem->ExpandPathName(buffer, sizeof buffer)) << c.in;
        EXPECT_EQ(std::string(buffer), c.out) << c.in;
    }
    // An unknown user fails, names the user in the error text and leaves the text unchanged.
    char unknown[1024] = "~nosuchuserquarn/x";
    EXPECT_TRUE(gSystem->ExpandPathName(unknown, sizeof unknown));
    EXPECT_STREQ(gSystem->ErrorText(), "unknown user nosuchuserquarn");
    EXPECT_STREQ(unknown, "~nosuchuserquarn/x");

    // Expansions that no longer fit are refused and leave the text alone.
    std::string big(1000, 'v');
    ::setenv("QUARN_T_BIG", big.c_str(), 1);
    char tooLong[1024] = "$QUARN_T_BIG/$QUARN_T_BIG";
    // Two 1000-character values make more than 2000 characters, beyond the 1024 given.
    EXPECT_TRUE(gSystem->ExpandPathName(tooLong, sizeof tooLong));
    EXPECT_STREQ(tooLong, "$QUARN_T_BIG/$QUARN_T_BIG");
    // The size given bounds the result too.
    char over[32] = "$QUARN_T_VAR/abcdefghi";
    // "/opt/v/abcdefghi" is 16 characters and needs 17 with its terminator, so it fails within 16.
    // The shorter case makes 15 plus 1 and fits.
    EXPECT_TRUE(gSystem->ExpandPathName(over, 16));
    char fits[32] = "$QUARN_T_VAR/abcdefgh";
    EXPECT_FALSE(gSystem->ExpandPathName(fits, 16));
    EXPECT_STREQ(fits, "/opt/v/abcdefgh");
}

TEST(SystemPaths, RootAndAbsolutePaths) {
    Started();
    ::setenv("QUARN_T_ABS", "/abs", 1);
    ::setenv("QUARN_T_REL", "rel", 1);
    EXPECT_TRUE(gSystem->IsRootPath("/"));
    EXPECT_FALSE(gSystem->IsRootPath("a/b"));
    EXPECT_FALSE(gSystem->IsRootPath("/usr"));
    EXPECT_FALSE(gSystem->IsRootPath(""));
    EXPECT_FALSE(gSystem->IsRootPath(nullptr));
    EXPECT_TRUE(gSystem->IsAbsolutePath("/x"));
    EXPECT_FALSE(gSystem->IsAbsolutePath("x/y"));
    // A variable is expanded before the test, so the result depends on the variable's value.
    EXPECT_TRUE(gSystem->IsAbsolutePath("$QUARN_T_ABS/x"));
    EXPECT_FALSE(gSystem->IsAbsolutePath("$QUARN_T_REL/x"));
    // An unset variable stays, and a '$' counts as rooted.
    EXPECT_TRUE(gSystem->IsAbsolutePath("$QUARN_T_NOPE/x"));
    EXPECT_FALSE(gSystem->IsAbsolutePath(nullptr));
}

TEST(SystemPaths, FindInPath) {
    auto& s = Started();
    std::string a = s.dir / "a", b = s.dir / "b";
    ::mkdir(a.c_str(), 0755);
    ::mkdir(b.c_str(), 0755);
    systest::WriteFile(b + "/tool", "#!/bin/sh\n", 0755);
    systest::WriteFile(a + "/tool", "data\n", 0644);
    std::string list = a + ":" + b;
    // Executable: only b's; readable: a's comes first.
    EXPECT_EQ(std::string(gSystem->FindInPath(list.c_str(), "tool", 1)), b + "/tool");
    EXPECT_EQ(std::string(gSystem->FindInPath(list.c_str(), "tool", 4)), a + "/tool");
    EXPECT_EQ(gSystem->FindInPath(list.c_str(), "none", 0), nullptr);
    // Absolute names are tested as they are; relative directories and a
    // missing list go from the working directory.
    EXPECT_STREQ(gSystem->FindInPath(list.c_str(), "/bin/sh", 1), "/bin/sh");
    // An absolute name is checked only as it stands. `a/tool` is not executable, so nothing is
    // found.
    EXPECT_EQ(gSystem->FindInPath(list.c_str(), (a + "/tool").c_str(), 1), nullptr);
    ASSERT_TRUE(gSystem->ChangeDirectory(s.dir.c_str()));
    EXPECT_EQ(std::string(gSystem->FindInPath("b", "tool", 1)), b + "/tool");
    // Without a list the search uses the working directory and joins "./". Empty pieces of "::"
    // join the directory without it.
    EXPECT_EQ(std::string(gSystem->FindInPath(nullptr, "a", 0)), s.dir.path + "/./a");
    EXPECT_EQ(std::string(gSystem->FindInPath("::", "a", 0)), s.dir.path + "/a");
}

TEST(SystemPaths, PathLists) {
    Started();
    char list[] = "/a:/b;/c";
    // ':' becomes ';' and back again, and both calls answer true.
    EXPECT_TRUE(gSystem->NormalizePathList(list));
    EXPECT_STREQ(list, "/a;/b;/c");
    EXPECT_TRUE(gSystem->DeNormalizePathList(list));
    EXPECT_STREQ(list, "/a:/b:/c");
    EXPECT_TRUE(gSystem->IsPathListSeparator(':'));
    EXPECT_FALSE(gSystem->IsPathListSeparator(';'));
    char back[] = "a\\b\\c";
    EXPECT_TRUE(gSystem->ConvertBackslashes(back));
    EXPECT_STREQ(back, "a/b/c");
    // The call answers whether anything was converted; the second finds no backslash left.
    EXPECT_FALSE(gSystem->ConvertBackslashes(back));
    EXPECT_TRUE(ET_System::IsSeparatorText("/"));
    EXPECT_TRUE(ET_System::IsSeparatorText("\\"));
    // Only a single separator character counts.
    EXPECT_FALSE(ET_System::IsSeparatorText("//"));
    EXPECT_FALSE(ET_System::IsSeparatorText(nullptr));
}
