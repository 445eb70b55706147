// Stream buffers on descriptors and in memory, the line-end converting
// buffers, BackupFile, ET_ObjArray and the member description.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackupFile.h"
#include "Dictionary.h"
#include "Members.h"
#include "ObjArray.h"
#include "ObjInt.h"
#include "PrefAccess.h"
#include "Stream.h"
#include "Types.h"
#include "prefs_test_util.h"
#include "report_capture.h"

namespace {

// A fresh directory, removed with its files.
class TempDir {
public:
    // mkdtemp fills in the X's of the local array, and its result is copied into path before that
    // array goes away.
    TempDir() {
        char name[] = "/tmp/quarn_bufXXXXXX";
        path = mkdtemp(name);
    }
    // Removes the directory and everything in it through the shell, with the path quoted.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Counts the raw writes that reach it.
class CountingBuf : public StreamBuf {
public:
    // Overrides only Write, so every raw write the stream makes is counted and kept.
    long Write(const char* bytes, long n) override {
        writes++;
        data.append(bytes, std::size_t(n));
        return n;
    }
    int writes = 0;
    std::string data;
};

}  // namespace

TEST(StreamBuffers, UnbufferedWritesEveryByteOnItsOwn) {
    CountingBuf raw;
    OStream os(&raw, false);
    // Without buffering, "abc" and "12" arrive as five one-byte writes.
    os << "abc" << 12;
    EXPECT_EQ(raw.writes, 5);
    EXPECT_EQ(raw.data, "abc12");
}

TEST(StreamBuffers, MemoryBufDoublesAndReadsBack) {
    MemoryBuf buffer(4096);
    std::string data;
    for (int i = 0; i < 5000; i++) data += char('a' + i % 26);
    OStream os(&buffer, false);
    os.Write(data.data(), long(data.size()));
    // Writing 5000 bytes into a 4096-byte block doubles it once, to 8192.
    EXPECT_EQ(buffer.BlockSize(), 8192);
    // Rewind goes back to the start for reading, and Size stays at the 5000 bytes written.
    buffer.Rewind();
    EXPECT_EQ(buffer.Size(), 5000);
    IStream is(&buffer, false);
    std::string back(5000, '\0');
    EXPECT_EQ(is.Read(&back[0], 5000), 5000);
    EXPECT_EQ(back, data);

    // An empty block grows too; memory of the caller is never reallocated.
    MemoryBuf empty(0);
    OStream grow(&empty, false);
    grow << "grows from nothing";
    EXPECT_TRUE(grow.Good());
    char mine[4] = {'x', 'y', 0, 0};
    // Two bytes of the caller's array. The first writes land there, then the data moves to a new
    // block, leaving mine behind with its first byte overwritten.
    MemoryBuf borrowed(2, mine, 0, false);
    OStream over(&borrowed, false);
    over << "abcdef";
    EXPECT_TRUE(over.Good());
    EXPECT_EQ(mine[0], 'a');
    EXPECT_NE(borrowed.Start(), mine);
    EXPECT_EQ(std::string(borrowed.Start(), std::size_t(borrowed.Used())), "abcdef");
}

TEST(StreamBuffers, FileBufOpenModesAndClose) {
    TempDir dir;
    std::string path = dir.File("ten");
    WriteFile(path, "0123456789");
    // Append mode opens at the end, so Tell answers the 10 bytes already there.
    FileBuf append(path.c_str(), FileBuf::eAppend);
    EXPECT_TRUE(append.IsOpen());
    EXPECT_EQ(append.Tell(), 10);
    FileBuf missing(dir.File("none").c_str(), FileBuf::eRead);
    EXPECT_FALSE(missing.IsOpen());
    // Reading from a buffer that failed to open answers -1.
    EXPECT_EQ(missing.Read(nullptr, 1), -1);

    // Wraps descriptor 1. CloseFile reports success and marks the buffer closed, but leaves the
    // descriptor itself open.
    FileBuf out(1);
    EXPECT_TRUE(out.CloseFile());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NE(fcntl(1, F_GETFD), -1);   // descriptor 1 stays open

    // Stream constructors that take a path set the fail state when the file cannot be opened or
    // created.
    IStream failed(dir.File("none").c_str());
    EXPECT_TRUE(failed.Fail());
    OStream cannot(dir.File("no/such/dir").c_str());
    EXPECT_TRUE(cannot.Fail());
}

TEST(StreamBuffers, AsciiLineEnds) {
    TempDir dir;
    std::string path = dir.File("crlf");
    WriteFile(path, "a\r\nb\rc");
    // Decoding turns CR LF and a lone CR each into LF, so the 6 bytes on disk read as 5.
    FilebufAsciiDecoder decoder(path.c_str());
    IStream is(&decoder, false);
    char got[8] = {};
    EXPECT_EQ(is.Read(got, 5), 5);
    EXPECT_EQ(std::string(got), "a\nb\nc");

    // One byte at a time: a CR at the end of one block and its LF in the next.
    FilebufAsciiDecoder again(path.c_str());
    std::string bytes;
    char block[1];
    long n;
    while ((n = again.Read(block, 1)) > 0) bytes.append(block, std::size_t(n));
    EXPECT_EQ(bytes, "a\nb\nc");

    std::string outPath = dir.File("out");
    {
        // With 2 as the second argument, an LF is written as CR LF. The bytes reach the file once
        // the encoder goes out of scope.
        FilebufAsciiEncoder encoder(outPath.c_str(), 2);
        EXPECT_EQ(encoder.Write("x\n", 2), 2);
    }
    EXPECT_EQ(ReadFile(outPath), "x\r\n");
    {
        // With 3, the LF comes out as a lone CR, and the file is rewritten from the start.
        FilebufAsciiEncoder encoder(outPath.c_str(), 3);
        EXPECT_EQ(encoder.Write("y\nz", 3), 3);
    }
    EXPECT_EQ(ReadFile(outPath), "y\rz");
}

// The preferences are the empty layer here (no start-up routine ran): each
// test puts an in-memory layer in their place, so that "Document.MakeBackup"
// can be set.
class BackupFileTest : public ::testing::Test {
protected:
    // Made fresh for each test, so a MakeBackup=0 set in one test does not reach the next.
    prefstest::GlobalLayer prefs{new PotPrefsImpl(Pot("test"))};
    TempDir dir;
};

TEST_F(BackupFileTest, NewFileHasNoBackup) {
    std::string path = dir.File("new.txt");
    BackupFile file(path.c_str());
    file << "hello " << 42;
    // The first Close writes the file and answers true; a second Close has nothing left and
    // answers false.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());   // nothing the second time
    EXPECT_EQ(ReadFile(path), "hello 42");
    // The file did not exist before, so no % backup is made.
    EXPECT_FALSE(Exists(path + "%"));
}

TEST_F(BackupFileTest, OldContentsStayUnderThePercentName) {
    std::string path = dir.File("prefs");
    WriteFile(path, "old");
    chmod(path.c_str(), 0640);
    {
        BackupFile file(path.c_str());
        // Leaving the scope closes the file and replaces it; the old contents go to path%.
        file << "new";
    }
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(path + "%"), "old");
    struct stat st;
    stat(path.c_str(), &st);
    // The new file keeps the 0640 mode of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // With backups off, the % file from the earlier write is removed as well, as the last check
    // shows.
    SetPrefAssignment("Document.MakeBackup=0");
    {
        BackupFile file(path.c_str());
        file << "newer";
        file.Close();
    }
    EXPECT_EQ(ReadFile(path), "newer");
    EXPECT_FALSE(Exists(path + "%"));
}

TEST_F(BackupFileTest, FailedWriteLeavesTheOldFile) {
    std::string path = dir.File("keep");
    WriteFile(path, "precious");
    SetPrefAssignment("Document.MakeBackup=0");
    BackupFile file(path.c_str());
    file << "partial";
    // Forces the bad state so that Close treats the write as failed.
    file.Stream()->SetState(cStreamBad);   // as after a write error
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(ReadFile(path), "precious");
    // Even with backups off, the failed close leaves a % copy of the untouched original, and the
    // directory holds just keep and keep%.
    EXPECT_EQ(ReadFile(path + "%"), "precious");
    // No temporary file is left behind.
    EXPECT_EQ(std::system(("test $(ls '" + dir.path + "' | wc -l) -eq 2").c_str()), 0);
}

TEST_F(BackupFileTest, LinksAreNotFollowedToTheBackupButToTheFile) {
    std::string victim = dir.File("victim");
    WriteFile(victim, "untouched");
    std::string path = dir.File("doc");
    WriteFile(path, "v1");
    // path% is a link to victim; the backup replaces the link instead of writing through it.
    ASSERT_EQ(symlink(victim.c_str(), (path + "%").c_str()), 0);
    {
        BackupFile file(path.c_str());
        file << "v2";
    }
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_EQ(ReadFile(path + "%"), "v1");
    EXPECT_EQ(ReadFile(path), "v2");
}

TEST(ObjArray, IndexesSlotsAndGrowth) {
    ReportCapture capture;
    // a(0, 5) reports a Size of 10, yet At(4) on it is out of bounds and reports with the array's
    // address in hex.
    ET_ObjArray a(0, 5);
    EXPECT_EQ(a.Size(), 10);
    EXPECT_EQ(a.At(4), nullptr);
    // Builds the expected address as %lx of the object's address.
    EXPECT_EQ(capture.last().message, "out of bounds 4 size 10 in 0x" + [&] {
        char b[32];
        snprintf(b, sizeof b, "%lx", (unsigned long)reinterpret_cast<std::uintptr_t>(&a));
        return std::string(b);
    }());
    EXPECT_EQ(capture.last().origin, "ObjArray::At");

    ET_ObjInt items[12];
    // Ten adds fill the array, and the eleventh grows it from 10 to 20.
    for (int i = 0; i < 10; i++) a.Add(&items[i]);
    a.Add(&items[10]);
    EXPECT_EQ(a.Size(), 20);
    // Traced from the answers: items[10] sits at 15 and items[3] at 8, so adds fill upward from
    // index 5. The Add after RemoveAt(8) reuses slot 8.
    EXPECT_EQ(a.At(15), &items[10]);
    EXPECT_EQ(a.RemoveAt(8), &items[3]);
    a.Add(&items[11]);
    EXPECT_EQ(a.At(8), &items[11]);

    ET_ObjArray b(10, 0);
    // A second IndexOfOrAdd of the same object answers its existing index instead of adding it
    // again.
    EXPECT_EQ(b.IndexOfOrAdd(&items[0]), 0);
    EXPECT_EQ(b.IndexOfOrAdd(&items[0]), 0);
    EXPECT_EQ(b.IndexOfPtr(&items[0]), 0);
    // Putting at index 25 grows the array to 26 entries.
    b.AtPutAndExpand(25, &items[1]);
    EXPECT_EQ(b.Size(), 26);
    b.AtPut(7, &items[2]);
    // Shrinking to 5 would drop the entry at 7, so Expand refuses with a report and the size stays
    // at 26.
    b.Expand(5);
    EXPECT_EQ(capture.last().message, "expand would cut off nonempty entries at 7");
    EXPECT_EQ(b.Size(), 26);
    // Only forward iteration is offered; asking for a reversed iterator answers null with a
    // report.
    EXPECT_EQ(b.MakeIterator(false), nullptr);
    EXPECT_EQ(capture.last().message, "no reversed iterator");
    Iter next(b.MakeIterator(true));
    // The forward walk skips empty slots, visiting indexes 0, 7 and 25 in that order.
    EXPECT_EQ(next(), &items[0]);
    EXPECT_EQ(next(), &items[2]);
    EXPECT_EQ(next(), &items[1]);
    EXPECT_EQ(next(), nullptr);
}

namespace {
struct Listed {
    std::string name;
    long place;
    bool absolute;
};
class ListingCollector : public PartCollector {
public:
    using PartCollector::PartCollector;
    // Records the member and then passes it on, so the base collector's own handling still
    // happens.
    void Member(const char* name, long place, long extra, int kind, ET_Class* type, bool absolute,
                bool extraAbsolute) override {
        members.push_back({name, place, absolute});
        PartCollector::Member(name, place, extra, kind, type, absolute, extraAbsolute);
    }
    // ClassName and Part only record, skipping the base's handling.
    void ClassName(const char* name) override { classes.push_back(name); }
    void Part(Object* part, const char*, int, bool) override { parts.push_back(part); }
    std::vector<Listed> members;
    std::vector<std::string> classes;
    std::vector<Object*> parts;
};
}  // namespace

TEST(MemberDescription, ObjectListsItsFlagsAndTwoDictionaries) {
    ET_ObjInt observed(1), watcher(2);
    observed.AddObserver(&watcher);   // makes the observer dictionary
    ListingCollector collector(&observed);
    // With a collector, Object::IsA reports Object's members to it and answers Object's class
    // record. flags comes first as a non-absolute member, then Observer and DelayedChanges as
    // absolute ones.
    EXPECT_EQ(observed.Object::IsA(&collector), Object::ClassRecord());
    ASSERT_EQ(collector.members.size(), 3u);
    EXPECT_EQ(collector.members[0].name, "flags");
    EXPECT_FALSE(collector.members[0].absolute);
    EXPECT_EQ(collector.members[1].name, "Observer");
    EXPECT_TRUE(collector.members[1].absolute);
    EXPECT_EQ(collector.members[2].name, "DelayedChanges");
    EXPECT_TRUE(collector.members[2].absolute);
    ASSERT_EQ(collector.parts.size(), 1u);   // the observer dictionary
    EXPECT_STREQ(collector.parts[0]->ClassName(), "IdDictionary");
    // After the observer leaves, a second walk still meets the same three members.
    observed.RemoveObserver(&watcher);

    ListingCollector walk(&observed);
    // ForEachMember names ObjInt and then Object, and only Object's three members reach the
    // collector.
    ET_ObjInt::ClassRecord()->ForEachMember(&walk);
    EXPECT_EQ(walk.classes, (std::vector<std::string>{"ObjInt", "Object"}));
    EXPECT_EQ(walk.members.size(), 3u);
}

TEST(StreamBuffers, SeekAndTell) {
    TempDir dir;
    std::string path = dir.File("digits");
    WriteFile(path, "0123456789");
    IStream in(path.c_str());
    char c = 0;
    // Seek with false is absolute: at position 7, GetChar reads '7' and moves on to 8.
    in.Seek(7, false);
    EXPECT_EQ(in.Tell(), 7);
    in.GetChar(c);
    EXPECT_EQ(c, '7');
    // Relative to the current position 8: 8 - 5 = 3, which reads as '3'.
    in.Seek(-5, true);
    in.GetChar(c);
    EXPECT_EQ(c, '3');
    // With ten digits, two back from the end is position 8, which reads as '8'.
    in.Seek(-2, 2);   // from the end
    in.GetChar(c);
    EXPECT_EQ(c, '8');

    // Rewinding an output stream over memory writes from the start again.
    MemoryBuf buffer(16);
    OStream os(&buffer, false);
    os << "abcdef";
    os.Seek(0);
    os << "XY";
    // After Seek(0), "XY" overwrites the start and Used drops to 2, so the rest of "abcdef" is no
    // longer counted.
    EXPECT_EQ(std::string(buffer.Start(), std::size_t(buffer.Used())), "XY");
}
