// The C-library layer: allocators, descriptors, file tests, glob matching.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CLib.h"

namespace {

// Makes a unique directory under /tmp and deletes it, with everything in it, when the object is
// destroyed.
class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/foundation-clib-XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Creates or empties the file with the given mode. The ASSERT returns from this helper only, not
// from the calling test.
void Touch(const std::string& path, int mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

}  // namespace

// A size of 0 is served as at least one usable byte. CAlloc(16, 4) gives 64 zeroed bytes, and
// ReAlloc keeps them. A negative size passed to ReAlloc with a null pointer still returns a block.
TEST(CLib, AllocatorsTakeNonPositiveSizesAsOne) {
    void* m = CLib::MAlloc(0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_GE(malloc_usable_size(m), 1u);
    static_cast<char*>(m)[0] = 'x';
    CLib::Free(m);

    unsigned char* c = static_cast<unsigned char*>(CLib::CAlloc(16, 4));
    for (int i = 0; i < 64; i++) EXPECT_EQ(c[i], 0) << i;
    c = static_cast<unsigned char*>(CLib::ReAlloc(c, 128));
    EXPECT_EQ(c[63], 0);
    // Free answers null.
    EXPECT_EQ(CLib::Free(c), nullptr);
    void* r = CLib::ReAlloc(nullptr, -5);
    ASSERT_NE(r, nullptr);
    CLib::Free(r);
}

// Runs in a child process. The impossible allocation makes the default handler print the program
// name with "virtual memory exhausted" and exit with code 1.
TEST(CLib, FailedAllocationRunsTheHandlerUntilItEndsTheProcess) {
    EXPECT_EXIT(
        {
            CLib::SetProgramName("quarn_test");
            CLib::MAlloc(LONG_MAX / 2, 4);
        },
        testing::ExitedWithCode(1), "quarn_test: virtual memory exhausted");
}

namespace {
// Counts calls and ends the process on the third with code 4. That exit code shows the allocator
// called the handler again after each failure.
int gHandlerCalls = 0;
void CountingHandler() {
    if (++gHandlerCalls == 3) {
        std::fputs("gave up after 3\n", stderr);
        _exit(4);
    }
}
}  // namespace

TEST(CLib, InstalledOutOfMemoryHandlerIsRetried) {
    EXPECT_EXIT(
        {
            CLib::SetOutOfMemoryHandler(CountingHandler);
            CLib::CAlloc(LONG_MAX / 2, 8);
        },
        testing::ExitedWithCode(4), "gave up after 3");
}

// On an empty non-blocking pipe Read answers -2. Once the writer is closed it answers 0, the end
// of input, and on a closed descriptor it answers -1.
TEST(CLib, ReadOnNonBlockingEmptyPipeAnswersMinusTwo) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buf[8];
    EXPECT_EQ(CLib::Read(fds[0], buf, sizeof buf), -2);
    EXPECT_EQ(CLib::Write(fds[1], "hey", 3), 3);
    EXPECT_EQ(CLib::Read(fds[0], buf, sizeof buf), 3);
    ::close(fds[1]);
    EXPECT_EQ(CLib::Read(fds[0], buf, sizeof buf), 0);
    ::close(fds[0]);
    EXPECT_EQ(CLib::Read(fds[0], buf, sizeof buf), -1);
}

// Atoi always reads decimal, so "017" gives 17, and it clamps to the 32-bit range. "-2147483648"
// is exactly the lower limit. EnvironSize's count must match a walk of Environ, with at least one
// byte per entry.
TEST(CLib, Conversions) {
    EXPECT_EQ(CLib::Atof("2.5"), 2.5);
    EXPECT_EQ(CLib::Atoi("  -42xyz"), -42);
    EXPECT_EQ(CLib::Atoi("017"), 17);   // always decimal
    // Beyond the 32-bit range: the nearest limit.
    EXPECT_EQ(CLib::Atoi("2147483648"), 2147483647);
    EXPECT_EQ(CLib::Atoi("-99999999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(CLib::Atoi("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(CLib::Atol("+123456789012"), 123456789012L);
    EXPECT_EQ(CLib::Putenv(nullptr), 0);
    int count = 0;
    long bytes = 0;
    CLib::EnvironSize(&count, &bytes);
    int expected = 0;
    for (char** e = CLib::Environ(); *e; e++) expected++;
    EXPECT_EQ(count, expected);
    EXPECT_GE(bytes, long(count));
}

// SameFile follows the symbolic link, and two identical path strings count as the same file.
// ModTime answers 0 for a missing file.
TEST(CLib, FileTests) {
    TempDir dir;
    std::string file = dir.File("f"), other = dir.File("g"), link = dir.File("l");
    Touch(file, 0644);
    Touch(other, 0444);
    ASSERT_EQ(CLib::Symlink(file.c_str(), link.c_str()), 0);

    EXPECT_TRUE(CLib::FileExists(file.c_str()));
    EXPECT_FALSE(CLib::FileExists(dir.File("missing").c_str()));
    EXPECT_TRUE(CLib::IsReadable(file.c_str()));
    EXPECT_FALSE(CLib::IsExecutable(file.c_str()));
    EXPECT_TRUE(CLib::SameFile(file.c_str(), link.c_str()));
    EXPECT_TRUE(CLib::SameFile("same/text", "same/text"));
    EXPECT_FALSE(CLib::SameFile(file.c_str(), other.c_str()));
    EXPECT_TRUE(CLib::CanWrite(dir.path.c_str(), "/definitely/not/there"));
    EXPECT_GT(CLib::ModTime(file.c_str()), 0);
    EXPECT_EQ(CLib::ModTime(dir.File("missing").c_str()), 0);

    // Seek with SEEK_CUR after a 3-byte write answers the offset, 3.
    int fd = CLib::Create(dir.File("new").c_str(), 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CLib::Write(fd, "abc", 3), 3);
    EXPECT_EQ(CLib::Seek(fd, 0, SEEK_CUR), 3);
    CLib::Close(fd);
    EXPECT_EQ(CLib::Rename(dir.File("new").c_str(), dir.File("renamed").c_str()), 0);
    EXPECT_EQ(CLib::Unlink(dir.File("renamed").c_str()), 0);
}

// With the period rule, a leading '.' is matched only by a literal '.' in the pattern, never by
// '*' or '?'. Inside brackets, '!' or '^' negates the set, a ']' right after the opening bracket
// or escaped with a backslash is literal, and a trailing '-' is literal. An unclosed '[' never
// matches, and a backslash makes the next character literal.
TEST(CLib, GlobMatch) {
    struct Case {
        const char* pattern;
        const char* text;
        bool periodRule;
        bool match;
    } cases[] = {
        {"*.c", ".hidden.c", true, false},
        {"*.c", ".hidden.c", false, true},
        {"*.c", "main.c", true, true},
        {"*.c", "main.h", false, false},
        {"?abc", ".abc", true, false},
        {"?abc", ".abc", false, true},
        {".*", ".profile", true, true},
        {"a*b*c", "aXXbYYc", false, true},
        {"a*b*c", "aXXbYY", false, false},
        {"a**?c", "abc", false, true},
        {"a**?c", "ac", false, false},
        {"*", "", false, true},
        {"", "", false, true},
        {"", "x", false, false},
        {"[a-c]x", "bx", false, true},
        {"[a-c]x", "dx", false, false},
        {"[!a-c]x", "dx", false, true},
        {"[^a-c]x", "ax", false, false},
        {"[a-]", "-", false, true},
        {"[]a]", "]", false, true},
        {"[\\]]", "]", false, true},
        {"[abc", "a", false, false},
        {"\\*x", "*x", false, true},
        {"\\*x", "ax", false, false},
        {"*[0-9]", "file7", false, true},
        {"*\\?", "why?", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLib::GlobMatch(c.pattern, c.text, c.periodRule), c.match)
            << "'" << c.pattern << "' vs '" << c.text << "' period=" << c.periodRule;
}

// Escaped characters, a '[' with no closing ']', a lone ']' and a trailing backslash do not count
// as wildcards.
TEST(CLib, HasWildcards) {
    struct Case {
        const char* pattern;
        bool wild;
    } cases[] = {{"plain", false}, {"a*", true}, {"a?", true}, {"[ab]", true}, {"a]", false},
                 {"\\*", false},   {"[", false}, {"\\[a]", false}, {"x\\", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CLib::HasWildcards(c.pattern), c.wild) << c.pattern;
}
