// The value store: queries, UnDump, transactions, the index managers and the
// file managers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PotContext.h"
#include "PotConvert.h"
#include "format_test_util.h"

namespace {

// A fresh directory for the test's files, removed with its files.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/pot_store_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const char* name) const { return path + "/" + name; }
    void Write(const char* name, const std::string& text) const { std::ofstream(File(name)) << text; }
    std::string Read(const char* name) const {
        std::ifstream in(File(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Count() const {
        int n = 0;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' || (e->d_name[1] && (e->d_name[1] != '.' || e->d_name[2]))) n++;
            closedir(d);
        }
        return n;
    }
    std::string path;
};

std::string Text(const Pot& value) { return PotToString(value, false).AsString(); }

TEST(PotStore, QueriesWithAndWithoutProcessor) {
    PotContext context;
    EXPECT_STREQ(context.QueryMessage().AsString(), "EvalQuery -> no Query Processor");
    EXPECT_TRUE(context.QueryFailed());
    EXPECT_STREQ(context.EvalQuery(Pot("q")).AsString(), "EvalQuery -> no Query Processor");
    context.SetQueryProcessor(new PotQueryProcessor);
    EXPECT_EQ(context.EvalQuery(Pot("q")).Impl(), nullptr);
    EXPECT_STREQ(context.QueryMessage().AsString(), "Abstract QueryProcessor");
    EXPECT_TRUE(context.QueryFailed());
    // A new name gets an empty descriptor; the same name the same one.
    Pot a = context.FrameDesc(Pot("FreshDesc")), b = context.FrameDesc(Pot("FreshDesc"));
    EXPECT_TRUE(a.IsSame(b));
    EXPECT_EQ(PotDict(a).SlotCount(), 0);
}

TEST(PotStore, UnDumpLeavesTheStoreAlone) {
    TempDir dir;
    dir.Write("v.pot", "array (1, 2)");
    PotContext context(MakeFileIOManager(), MakeStdIndexManager(), nullptr);
    context.SetContents(Pot("mine"));
    PotIndexManager* before = context.Impl()->IndexManager();
    Pot result;
    EXPECT_TRUE(context.UnDump(Pot(dir.File("v.pot").c_str()), result));
    EXPECT_EQ(Text(result), "array (\n\t1,\n\t2\n)\n");
    EXPECT_STREQ(context.Contents().AsString(), "mine");
    EXPECT_EQ(context.Impl()->IndexManager(), before);

    ASSERT_TRUE(context.BeginTransaction());
    EXPECT_FALSE(context.UnDump(Pot(dir.File("v.pot").c_str()), result));
    EXPECT_TRUE(result.IsNull());
    EXPECT_STREQ(context.Error().AsString(), "PotSoupImpl::UnDump Locked!");
    EXPECT_TRUE(context.EndTransaction(false));
}

TEST(PotStore, TransactionsCommitAndRollBack) {
    PotContext context(MakeDummyIOManager(), MakeStdIndexManager(), nullptr);
    context.SetContents(ArrayOf({Pot(1)}));
    EXPECT_FALSE(context.EndTransaction(true));
    ASSERT_TRUE(context.BeginTransaction());
    EXPECT_FALSE(context.BeginTransaction());
    EXPECT_TRUE(context.InTransaction());
    PotArray(context.Contents()).Append(Pot(2));   // the working copy
    EXPECT_TRUE(context.EndTransaction(false));
    EXPECT_EQ(Text(context.Contents()), "array (\n\t1\n)\n");

    ASSERT_TRUE(context.BeginTransaction());
    PotArray(context.Contents()).Append(Pot(3));
    EXPECT_TRUE(context.EndTransaction(true));
    EXPECT_EQ(Text(context.Contents()), "array (\n\t1,\n\t3\n)\n");

    // Set contents during a transaction writes the contents too.
    ASSERT_TRUE(context.BeginTransaction());
    context.SetContents(Pot(9));
    EXPECT_TRUE(context.EndTransaction(false));
    EXPECT_EQ(context.Contents().AsInt(), 9);
}

// A frame enrolled before a transaction and released during it leaves the
// base index too, so the base's frame list holds no released frame after a
// rollback.
TEST(PotStore, AFrameReleasedInATransactionLeavesTheBaseIndex) {
    PotContext context(MakeDummyIOManager(), MakeStdIndexManager(), nullptr);
    context.Impl()->IndexManager()->AddFrameIndex(Pot("Node"));
    {
        PotFrame frame(context.Impl(), Pot("Node"));
        frame.AtSlotPut(PotSlot("v"), Pot(1));
        context.SetContents(frame);
    }
    EXPECT_EQ(context.GetFrameIndex(Pot("ALL_Node")).Len(), 1);
    ASSERT_TRUE(context.BeginTransaction());
    EXPECT_EQ(context.GetFrameIndex(Pot("ALL_Node")).Len(), 1);   // the copy, in the duplicate
    context.SetContents(Pot(0));                                   // releases the original
    EXPECT_TRUE(context.EndTransaction(false));
    Pot frames = context.GetFrameIndex(Pot("ALL_Node"));
    EXPECT_EQ(frames.Len(), 0);
}

TEST(PotStore, IndexManagers) {
    PotContext context(MakeDummyIOManager(), MakeStdIndexManager(), nullptr);
    PotIndexManager* m = context.Impl()->IndexManager();
    m->SetIndex(Pot("b"), Pot(2));
    m->SetIndex(Pot("a"), Pot(1));
    m->AddFrameIndex(Pot("T"));
    EXPECT_EQ(Text(m->GetIndex(Pot("_"))), "array (\n\t\"b\",\n\t\"a\",\n\t\"T\"\n)\n");
    EXPECT_TRUE(m->HasIndex(Pot("a")));
    m->RemoveIndex(Pot("a"));
    EXPECT_FALSE(m->HasIndex(Pot("a")));

    PotFrame t1(context.Impl(), Pot("T")), t2(context.Impl(), Pot("T"));
    PotFrame u(context.Impl(), Pot("U"));   // no index for U: not enrolled
    EXPECT_EQ(m->GetFrameIndex(Pot("ALL_T")).Len(), 2);
    EXPECT_TRUE(m->GetFrameIndex(Pot("T")).IsNull());
    EXPECT_TRUE(m->GetFrameIndex(Pot("ALL_U")).IsNull());
    // Remove takes the first element of the same object only.
    m->Enroll(t1);
    ASSERT_EQ(m->GetFrameIndex(Pot("ALL_T")).Len(), 3);
    m->Remove(t1);
    Pot left = m->GetFrameIndex(Pot("ALL_T"));
    ASSERT_EQ(left.Len(), 2);
    EXPECT_TRUE(left.At(0).IsSame(t2));
    EXPECT_TRUE(left.At(1).IsSame(t1));
    m->Remove(u);

    PotIndexManager* dup = m->DuplicateWithSettings();
    dup->Ref();
    EXPECT_EQ(Text(dup->GetIndex(Pot("_"))), "array (\n\t\"T\"\n)\n");
    EXPECT_EQ(dup->GetFrameIndex(Pot("ALL_T")).Len(), 0);
    RefCounted::Unref(dup);

    PotIndexManager* autoIndex = MakeAutoIndexManager();
    autoIndex->Ref();
    autoIndex->Enroll(u);
    autoIndex->Enroll(Pot());
    EXPECT_EQ(autoIndex->GetFrameIndex(Pot("ALL_U")).Len(), 1);
    autoIndex->Remove(u);
    RefCounted::Unref(autoIndex);

    PotIndexManager* dummy = MakeDummyIndexManager();
    dummy->Ref();
    EXPECT_EQ(dummy->DuplicateWithSettings(), nullptr);
    EXPECT_EQ(PotDict(dummy->GetIndices()).SlotCount(), 0);
    RefCounted::Unref(dummy);
    // The frames go first: they still find the index they enrolled in.
    t1 = PotFrame(Pot());
}

// A file manager that tells when it goes: it goes with its store.
class WatchedFileManager : public PotFileIOManager {
public:
    explicit WatchedFileManager(bool* gone) : gone(gone) {}
    ~WatchedFileManager() override { *gone = true; }
    bool* gone;
};

// Frames hold their store and the store holds the frames it loaded: when the
// last handle goes, the store lets go of its contents and index, and goes
// with the frames. A frame kept elsewhere keeps its values (and the store)
// until it goes itself.
TEST(PotStore, AStoreThatLoadedFramesGoesWithItsLastHandle) {
    TempDir dir;
    dir.Write("frames.pot", "array ( Node ( v : 1, next : Node ( v : 2 ) ), Node ( v : 3 ) )");
    const std::string file = dir.File("frames.pot");
    for (int kept : {-1, 0, 1}) {
        SCOPED_TRACE(kept);
        bool gone = false;
        Pot outside;
        {
            PotContext context(new WatchedFileManager(&gone), MakeAutoIndexManager(), nullptr);
            ASSERT_TRUE(context.Load(Pot(file.c_str())));
            EXPECT_EQ(context.GetFrameIndex(Pot("ALL_Node")).Len(), 3);
            PotContext second = context;   // a copy of the handle keeps everything
            if (kept >= 0) outside = context.Contents().At(kept);
        }
        if (kept < 0) {
            EXPECT_TRUE(gone);
            continue;
        }
        EXPECT_FALSE(gone);
        EXPECT_EQ(PotDict(outside).At(PotSlot("v")).AsInt(), kept == 0 ? 1 : 3);
        outside = Pot();
        EXPECT_TRUE(gone);
    }
}

// A store killed while it writes leaves its temporary behind; the next store
// of the same file that succeeds removes it. Temporaries that are still
// written (locked) and files that only look alike stay.
TEST(PotStore, AStoreRemovesTheTemporariesOfKilledStores) {
    TempDir dir;
    const std::string target = dir.File("out.pot");
    for (int i = 0; i < 3; i++) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // Killed by SIGXFSZ in the middle of its write.
            struct rlimit limit = {1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            PotContext killed(MakeFileIOManager(), nullptr, nullptr);
            killed.SetContents(Pot(std::string(100000, 'k').c_str()));
            killed.Store(Pot(target.c_str()));
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    EXPECT_EQ(dir.Count(), 3);   // three temporaries
    dir.Write(".out.pot.Busy12", "being written");
    int busy = open(dir.File(".out.pot.Busy12").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    for (const char* name : {".out.pot.toolong", ".other.pot.Ab12Cd", "out.pot.Ab12Cd", ".out.pot.Ab1_Cd"})
        dir.Write(name, "kept");
    PotContext context(MakeFileIOManager(), nullptr, nullptr);
    context.SetContents(Pot(1));
    EXPECT_TRUE(context.Store(Pot(target.c_str())));
    EXPECT_EQ(dir.Read("out.pot"), "1\n");
    EXPECT_EQ(dir.Read(".out.pot.Busy12"), "being written");
    EXPECT_EQ(dir.Count(), 6);   // out.pot, the busy one and the four look-alikes
    close(busy);
}

TEST(PotStore, PathManagerReadsInMemoryFilesOnce) {
    TempDir dir;
    dir.Write("disk.pot", "struct (d : 4)");
    PotContext context(MakePathIOManager(new PotSearchPath(Pot(".pot"), Pot(("nowhere;" + dir.path).c_str()))),
                       MakeStdIndexManager(), nullptr);
    PotContext::RegisterFile(Pot("mem1"), Pot("1 2"));
    PotContext::RegisterFile(Pot("mem2"), Pot("3"));
    EXPECT_TRUE(context.Import(Pot("mem1")));
    EXPECT_TRUE(context.Import(Pot("mem1")));
    EXPECT_TRUE(context.Import(Pot("mem2")));
    EXPECT_TRUE(context.Import(Pot("disk")));   // found with the suffix
    EXPECT_EQ(Text(context.Contents()), "array (\n\t1,\n\t2,\n\t3,\n\tstruct (\n\t\td : 4\n\t)\n)\n");
    EXPECT_FALSE(context.Import(Pot("absent")));
    EXPECT_STREQ(context.Error().AsString(), "Can not find 'absent' in PathList!");
    PotContext::RegisterFile(Pot("bad"), Pot("struct (a : )"));
    EXPECT_FALSE(context.Load(Pot("bad")));
    EXPECT_NE(std::string(context.Error().AsString()).find("Unexpected Token ')'"), std::string::npos);
}

TEST(PotStore, FileManagerLoadsAndStoresSafely) {
    TempDir dir;
    PotContext context(MakeFileIOManager(), MakeStdIndexManager(), nullptr);
    std::string missing = dir.File("missing.pot");
    EXPECT_FALSE(context.Load(Pot(missing.c_str())));
    EXPECT_EQ(std::string(context.Error().AsString()), "Cannot open '" + missing + "'");

    // A FIFO is refused at once, never waited on.
    std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(context.Load(Pot(fifo.c_str())));
    EXPECT_FALSE(context.Load(Pot(dir.path.c_str())));

    std::string target = dir.File("out.pot");
    dir.Write("out.pot", "old");
    chmod(target.c_str(), 0640);
    context.SetContents(DictOf({{"k", Pot(1)}}));
    EXPECT_TRUE(context.Store(Pot(target.c_str())));
    EXPECT_EQ(dir.Read("out.pot"), "struct (\n\tk : 1\n)\n");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    context.SetContents(Pot());
    EXPECT_TRUE(context.Load(Pot(target.c_str())));
    EXPECT_EQ(Text(context.Contents()), "struct (\n\tk : 1\n)\n");
    EXPECT_TRUE(context.Dump(Pot(dir.File("dump.pot").c_str()), Pot(5)));
    EXPECT_EQ(dir.Read("dump.pot"), "5\n");
    EXPECT_EQ(context.Contents().Type(), ePotStruct);

    // A failed store reports and leaves nothing behind.
    std::string sub = dir.File("sub");
    mkdir(sub.c_str(), 0700);
    EXPECT_FALSE(context.Store(Pot(sub.c_str())));
    EXPECT_EQ(std::string(context.Error().AsString()), "bad ofstream <" + sub + ">");
    EXPECT_FALSE(context.Store(Pot(dir.File("no/such/dir.pot").c_str())));
    EXPECT_EQ(dir.Count(), 4);   // fifo, out.pot, dump.pot, sub: no temporary file
}

}  // namespace
