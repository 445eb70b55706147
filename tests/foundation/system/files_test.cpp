// Files and directories through the system object, as the values library
// uses them, each with the stat cache off and on.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "BackupFile.h"
#include "Directory.h"
#include "UnixSystem.h"
#include "system_test_util.h"

using systest::Started;
using systest::TempDir;
using systest::WriteFile;

namespace {

// Reads a whole file into a string; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Switches the stat cache for one test.
class FilesTest : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter set, the stat cache is turned on here and turned off in TearDown, so the
    // two calls stay balanced.
    void SetUp() override {
        Started();
        if (GetParam()) gSystem->CacheStat(true);
    }
    void TearDown() override {
        if (GetParam()) gSystem->CacheStat(false);
    }
    TempDir dir;
};

}  // namespace

// Access returns true when the check fails. Modes 4, 2 and 1 test read, write and execute, so mode
// 1 fails on a 0640 file.
TEST_P(FilesTest, AccessAndPathInfo) {
    std::string file = dir / "file", exe = dir / "exe";
    WriteFile(file, "12345", 0640);
    WriteFile(exe, "", 0750);
    struct {
        std::string path;
        int mode;
        bool fails;
    } cases[] = {
        {file, 0, false}, {file, 4, false}, {file, 6, false}, {file, 1, true},
        {exe, 5, false},  {dir.path, 7, false}, {dir / "none", 0, true},
    };
    for (auto& c : cases) EXPECT_EQ(gSystem->Access(c.path.c_str(), c.mode), c.fails) << c.path << " " << c.mode;
    EXPECT_TRUE(gSystem->Access((dir / "none").c_str(), 4));
    // ErrorText describes the last failure.
    EXPECT_STREQ(gSystem->ErrorText(), "No such file or directory");
    // The access test reads the permission bits, for root as for anyone.
    ::chmod(file.c_str(), 0440);
    // The chmod bypasses the system object. Turning the cache off and on again lets the next check
    // see the new bits.
    if (GetParam()) gSystem->CacheStat(false), gSystem->CacheStat(true);
    EXPECT_TRUE(gSystem->Access(file.c_str(), 2));
    EXPECT_STREQ(gSystem->ErrorText(), "Operation not permitted");

    unsigned long id = 0;
    long size = 0, mtime = 0;
    unsigned flags = 0;
    ASSERT_EQ(gSystem->GetPathInfo(file.c_str(), &id, &size, &flags, &mtime), 0);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file id is the device shifted left 24 bits plus the inode number.
    EXPECT_EQ(id, (static_cast<unsigned long>(st.st_dev) << 24) + st.st_ino);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(mtime, long(st.st_mtime));
    // A plain file that cannot be executed sets no flags, and an executable sets 1.
    EXPECT_EQ(flags, 0u);
    flags = 0;
    EXPECT_EQ(gSystem->GetPathInfo(exe.c_str(), nullptr, nullptr, &flags, nullptr), 0);
    EXPECT_EQ(flags, 1u);
    flags = 8;   // flags are or-ed in
    EXPECT_EQ(gSystem->GetPathInfo(dir.c_str(), nullptr, nullptr, &flags, nullptr), 0);
    // A directory adds 2 and 1 to the 8 already set.
    EXPECT_EQ(flags, 8u | 2u | 1u);
    flags = 0;
    // A device such as /dev/null sets the 4 bit.
    EXPECT_EQ(gSystem->GetPathInfo("/dev/null", nullptr, nullptr, &flags, nullptr), 0);
    EXPECT_EQ(flags & 4u, 4u);
    // A missing path or a null path returns 1.
    EXPECT_EQ(gSystem->GetPathInfo((dir / "none").c_str(), &id, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(gSystem->GetPathInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(gSystem->GetFileId(file.c_str()), (static_cast<unsigned long>(st.st_dev) << 24) + st.st_ino);
}

TEST_P(FilesTest, MakePathAndDirectories) {
    std::string deep = dir / "a/b/c";
    // MakePath returns false both when it creates each level and when the path already exists. It
    // returns true when a component is a plain file.
    EXPECT_FALSE(gSystem->MakePath(deep.c_str(), 0755));
    unsigned flags = 0;
    EXPECT_EQ(gSystem->GetPathInfo(deep.c_str(), nullptr, nullptr, &flags, nullptr), 0);
    EXPECT_EQ(flags & 2u, 2u);
    EXPECT_FALSE(gSystem->MakePath(deep.c_str(), 0755));   // already there
    WriteFile(dir / "plain", "x");
    EXPECT_TRUE(gSystem->MakePath((dir / "plain").c_str(), 0755));
    EXPECT_TRUE(gSystem->MakePath((dir / "plain/sub").c_str(), 0755));
    // MakeDirectory on an existing directory returns true and leaves "File exists" as the error
    // text.
    EXPECT_TRUE(gSystem->MakeDirectory(deep.c_str(), 0755));
    EXPECT_STREQ(gSystem->ErrorText(), "File exists");

    WriteFile(deep + "/one", "1");
    WriteFile(deep + "/two", "2");
    std::set<std::string> names;
    {
        // The handle lists "." and ".." along with the files, and it is closed when the block
        // ends.
        DirectoryHandle handle;
        handle.Open(deep.c_str());
        ASSERT_TRUE(handle.IsOpen());
        while (const char* name = handle.Next()) names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
    // Opening a missing directory still returns an object; its Next gives null, and the caller
    // deletes it.
    ET_Directory* missing = gSystem->OpenDirectory((dir / "none").c_str());
    EXPECT_EQ(missing->Next(), nullptr);
    delete missing;

    // RemoveDirectory leaves the non-empty directory and its file in place. RemoveDirectoryTree
    // then removes both.
    EXPECT_FALSE(gSystem->RemoveDirectory(deep.c_str()));   // not empty
    EXPECT_FALSE(gSystem->Access((deep + "/one").c_str(), 0));
    EXPECT_TRUE(gSystem->RemoveDirectoryTree(deep.c_str()));
    EXPECT_TRUE(gSystem->Access((deep + "/one").c_str(), 0));
    EXPECT_TRUE(gSystem->Access(deep.c_str(), 0));
    EXPECT_NE(::access(deep.c_str(), F_OK), 0);
    EXPECT_FALSE(gSystem->RemoveDirectory((dir / "none").c_str()));
    EXPECT_FALSE(gSystem->EmptyDirectory((dir / "none").c_str()));
}

// CopyFile and Rename return true on success. A missing source, a missing target directory, a full
// device or a missing old name gives false.
TEST_P(FilesTest, CopyRenameTouch) {
    std::string from = dir / "from", to = dir / "to";
    std::string text(5000, 'q');
    WriteFile(from, text);
    // Changes through the system object are seen at once, cache or not.
    EXPECT_TRUE(gSystem->Access(to.c_str(), 0));
    EXPECT_TRUE(gSystem->CopyFile(from.c_str(), to.c_str()));
    EXPECT_FALSE(gSystem->Access(to.c_str(), 0));
    long size = 0;
    EXPECT_EQ(gSystem->GetPathInfo(to.c_str(), nullptr, &size, nullptr, nullptr), 0);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(ReadAll(to), text);
    EXPECT_FALSE(gSystem->CopyFile((dir / "none").c_str(), to.c_str()));
    EXPECT_FALSE(gSystem->CopyFile(from.c_str(), (dir / "no/dir").c_str()));
    // A write that fails is a failed copy.
    if (::access("/dev/full", W_OK) == 0) { EXPECT_FALSE(gSystem->CopyFile(from.c_str(), "/dev/full")); }

    EXPECT_TRUE(gSystem->Rename(to.c_str(), (dir / "moved").c_str()));
    EXPECT_TRUE(gSystem->Access(to.c_str(), 0));
    EXPECT_FALSE(gSystem->Access((dir / "moved").c_str(), 0));
    EXPECT_FALSE(gSystem->Rename(to.c_str(), (dir / "again").c_str()));
    EXPECT_EQ(ReadAll(dir / "moved"), text);

    EXPECT_TRUE(gSystem->Access((dir / "touched").c_str(), 0));
    // TouchFile returns false when it creates a file or touches an existing one; an existing file
    // keeps its contents. A missing directory gives true and sets the error text.
    EXPECT_FALSE(gSystem->TouchFile((dir / "touched").c_str()));
    EXPECT_FALSE(gSystem->Access((dir / "touched").c_str(), 0));
    EXPECT_EQ(::access((dir / "touched").c_str(), F_OK), 0);
    EXPECT_FALSE(gSystem->TouchFile(from.c_str()));
    EXPECT_EQ(ReadAll(from), text);
    EXPECT_TRUE(gSystem->TouchFile((dir / "no/file").c_str()));
    EXPECT_STREQ(gSystem->ErrorText(), "No such file or directory");
}

// Runs each FilesTest case twice, named On and Off after the cache setting.
INSTANTIATE_TEST_SUITE_P(StatCache, FilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// The resource directory is the fixed name under the home directory. It is created as a directory,
// and later calls return the same pointer.
TEST(SystemFiles, ResourceDirectoryIsMadeUnderHome) {
    auto& s = Started();
    const char* dir = gSystem->ResourceDirectory();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), s.home + "/.quarnrc");
    struct stat st;
    ASSERT_EQ(::stat(dir, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(gSystem->ResourceDirectory(), dir);
}

TEST(SystemFiles, LastErrorText) {
    Started();
    errno = ENOENT;
    EXPECT_STREQ(gSystem->LastErrorText(), "No such file or directory");
    // An errno outside the known range gives this text with the number in it.
    errno = -3;
    EXPECT_STREQ(gSystem->LastErrorText(), "errno out of range -3");
    errno = 100000;
    EXPECT_STREQ(gSystem->LastErrorText(), "errno out of range 100000");
}

// With stat debugging on, the outer CacheStat pair prints an ON header, then one line per stat
// from disk or from cache, an access line for each missing path, and an OFF summary. The two cache
// hits out of 3 + 2 = 5 calls give the 40%.
TEST(SystemFiles, StatCacheTraces) {
    Started();
    TempDir dir;
    std::string file = dir / "f";
    WriteFile(file, "x");
    SetStatDebugging(1);
    testing::internal::CaptureStdout();
    gSystem->CacheStat(true);
    // Nested calls only count; after the inner off, the hit count is still 2.
    gSystem->CacheStat(true);   // nested: the outer pair switches
    gSystem->Access(file.c_str(), 4);
    gSystem->Access(file.c_str(), 4);
    gSystem->GetPathInfo(file.c_str(), nullptr, nullptr, nullptr, nullptr);
    gSystem->Access((dir / "none").c_str(), 0);
    gSystem->CacheStat(false);
    EXPECT_EQ(StatCacheHits(), 2);
    gSystem->CacheStat(false);
    // An extra off keeps the cache off, so the next Access reads from disk and the nesting ends at
    // 0.
    gSystem->CacheStat(false);   // unbalanced: stays off
    gSystem->Access(file.c_str(), 4);
    std::string out = testing::internal::GetCapturedStdout();
    SetStatDebugging(0);
    EXPECT_EQ(out.find("\n********* CACHED stat ON  (called: "), 0u) << out;
    std::string body = "stat from disk    (" + file + ")\n" + "stat from cache    (" + file + ")\n" +
                       "stat from cache    (" + file + ")\n" + "stat from disk    (" + dir / "none" + ")\n" +
                       "access  (" + dir / "none" + ")\n" +
                       "********* CACHED stat OFF (40% cashed, called: stat=3 cached=2) *********\n\n" +
                       "stat from disk    (" + file + ")\n";
    ASSERT_GE(out.size(), body.size());
    EXPECT_EQ(out.substr(out.size() - body.size()), body);
    EXPECT_EQ(StatCacheNesting(), 0);
}

// A connection from the same user is accepted and set to non-blocking.
TEST(SystemFiles, AcceptOnlyThisUser) {
    Started();
    TempDir dir;
    std::string path = dir / "sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::chmod(path.c_str(), 0777);
    ASSERT_EQ(::listen(listener, 4), 0);

    int mine = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(mine, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int conn = gSystem->AcceptConnection(listener);
    ASSERT_GE(conn, 0);
    EXPECT_TRUE(::fcntl(conn, F_GETFL) & O_NONBLOCK);
    ::close(conn);
    ::close(mine);

    // A peer of another user is closed unread.
    if (::getuid() == 0) {
        ::chmod(dir.c_str(), 0755);
        // Flushing before the fork keeps buffered output from being written by both processes.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            // The exit codes 2, 3 and 4 tell which step failed in the child; reading 0 bytes means
            // the server closed the connection unread.
            if (::setuid(65534) != 0) _exit(2);
            int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
            char c;
            _exit(::read(other, &c, 1) == 0 ? 0 : 4);
        }
        // The connection from the other user is refused with -1.
        EXPECT_EQ(gSystem->AcceptConnection(listener), -1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::close(listener);
}

// MakeBackup saves the old contents under the path plus "%", and the new text replaces the file
// when it is closed.
TEST(SystemFiles, BackupCopiesThroughTheSystemObject) {
    Started();
    TempDir dir;
    std::string path = dir / "doc";
    WriteFile(path, "old text");
    {
        BackupFile file(path.c_str());
        EXPECT_TRUE(file.MakeBackup(path.c_str()));
        file << "new text";
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadAll(path + "%"), "old text");
    EXPECT_EQ(ReadAll(path), "new text");
}
