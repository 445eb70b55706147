// The file layers in fresh temporary directories, checked on disk: the main
// file, entry files per directory key, backups, and stores that fail or are
// cut short.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "FilePrefs.h"
#include "PotPrefsMapper.h"
#include "UnixSystem.h"
#include "prefs_test_util.h"
#include "report_capture.h"
#include "system/system_test_util.h"

using prefstest::Flat;
using prefstest::Parse;
using systest::TempDir;
using systest::WriteFile;

namespace {

// The mapper with the fixture map and a system object (for listings and
// paths), without the start-up routine.
void Prepare() {
    static bool done = [] {
        gSystem = new UnixSystem;
        gSystem->Init();
        PotPrefsMapper* m = PotPrefsMapper::Instance();
        m->LoadPrefsMapFrom(QUARN_TEST_MAP);
        m->BuildReversePathMap();
        return true;
    }();
    (void)done;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

ino_t Inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

Pot K(const char* key) { return PotString(Pot(key)); }

// A user layer on dir/UserPrefs.quarn with dir as base, held for the scope.
struct Layer {
    explicit Layer(const TempDir& dir)
        : p(new MultiFilePrefs(Pot("USER"), Pot((dir / "UserPrefs.quarn").c_str()), Pot(dir.c_str()))) {
        p->Ref();
    }
    ~Layer() { p->Unref(); }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    MultiFilePrefs* operator->() const { return p; }
    PotDict Types() const { return PotDict(p->Get(K("FILE_TYPES"))); }
    MultiFilePrefs* p;
};

int CountReports(const ReportCapture& reports, const std::string& part) {
    int n = 0;
    for (const CapturedReport& r : reports.all())
        if (r.message.find(part) != std::string::npos) n++;
    return n;
}

const char kHeader[] = "//Any:AnyPrettyIO \n";

}  // namespace

TEST(FileLayers, EntryFilesOnDisk) {
    Prepare();
    TempDir dir;
    ReportCapture reports;
    {
        Layer layer(dir);
        layer->Set(K("FILE_TYPES"), Parse("struct ( \"my.type\" : struct ( Name : \"my.type\", Ext : \".x\" ) )"));
        layer->Set(K("Top"), Pot(1));
        layer->Store();
        // The directory keys are back in the data after the store.
        EXPECT_EQ(layer.Types().SlotCount(), 1);
    }
    EXPECT_EQ(Read(dir / "UserPrefs.quarn"), std::string(kHeader) + "struct (\n\tTop : 1\n)\n");
    const std::string entry = dir / "filetypes/my_2etype.ftype";
    EXPECT_EQ(Read(entry), std::string(kHeader) + "struct (\n\tExt  : \".x\",\n\tName : \"my.type\"\n)\n");

    // Files that are not entries: the bare extension, another ending.
    WriteFile(dir / "filetypes/.ftype", "struct ( Name : \"x\" )\n");
    WriteFile(dir / "filetypes/other.txt", "struct ( )\n");
    Layer loaded(dir);
    loaded->Load();
    EXPECT_EQ(loaded->Get(K("Top")).AsInt(), 1);
    EXPECT_EQ(Flat(loaded.Types()), "struct (\"my.type\" : struct (Ext : \".x\",Name : \"my.type\"))");

    // Nothing changed: the entry file is not written again.
    ino_t before = Inode(entry);
    loaded->Store();
    EXPECT_EQ(Inode(entry), before);
    EXPECT_EQ(Read(dir / "UserPrefs.quarn%"), std::string(kHeader) + "struct (\n\tTop : 1\n)\n");

    // A changed entry is rewritten with its previous content under "%".
    PotDict(loaded.Types().At(PotSlot("my.type"))).AtSlotPut(PotSlot("Ext"), Pot(".y"));
    loaded->Store();
    EXPECT_NE(Read(entry).find("\".y\""), std::string::npos);
    EXPECT_NE(Read(entry + "%").find("\".x\""), std::string::npos);

    // A removed entry's file goes to "%", and a later load does not see it.
    loaded.Types().Remove(PotSlot("my.type"));
    loaded->Store();
    EXPECT_FALSE(Exists(entry));
    EXPECT_NE(Read(entry + "%").find("\".y\""), std::string::npos);
    Layer again(dir);
    again->Load();
    EXPECT_TRUE(again->Get(K("FILE_TYPES")).IsNull());

    // The map's unusable keys are reported at each load and store, never used.
    EXPECT_GT(CountReports(reports, "Directory key 'Dotted.Key' is not a single name"), 0);
    EXPECT_GT(CountReports(reports, "Directory '../escape' of key 'Bad' is not a relative path"), 0);
    EXPECT_FALSE(Exists(dir / "../escape"));
    EXPECT_EQ(CountReports(reports, "Could not"), 0);
}

// Entries are compared with what was loaded by value: an unchanged entry
// that holds nested dictionaries and arrays is neither rewritten nor given a
// backup, however often the layer is stored.
TEST(FileLayers, UnchangedNestedEntriesAreNotRewritten) {
    Prepare();
    TempDir dir;
    ::mkdir((dir / "filetypes").c_str(), 0755);
    const std::string entry = dir / "filetypes/Deep.ftype";
    WriteFile(entry, "struct ( Name : \"Deep\", Rules : array ( struct ( At : array ( 1, 2 ) ), \"x\" ), "
                     "Opts : struct ( Inner : struct ( On : 1 ) ) )\n");
    Layer layer(dir);
    layer->Load();
    ino_t before = Inode(entry);
    for (int i = 0; i < 2; i++) {
        layer->Store();
        EXPECT_EQ(Inode(entry), before) << i;
        EXPECT_FALSE(Exists(entry + "%")) << i;
    }
    // A change deep inside is still seen.
    PotDict deep(layer.Types().At(PotSlot("Deep")));
    PotDict(PotDict(deep.At(PotSlot("Opts"))).At(PotSlot("Inner"))).AtSlotPut(PotSlot("On"), Pot(2));
    layer->Store();
    EXPECT_NE(Inode(entry), before);
    EXPECT_NE(Read(entry).find("On : 2"), std::string::npos);
    EXPECT_NE(Read(entry + "%").find("On : 1"), std::string::npos);
}

TEST(FileLayers, EntriesAreCheckedAndCorrected) {
    Prepare();
    TempDir dir;
    ::mkdir((dir / "filetypes").c_str(), 0755);
    const std::string ada = dir / "filetypes/Ada.ftype";
    WriteFile(ada, "struct ( Name : \"ADA\", Ext : \".adb\" )\n");
    WriteFile(dir / "filetypes/List.ftype", "array ( 1 )\n");
    WriteFile(dir / "filetypes/Pipe.ftype", "");
    ::unlink((dir / "filetypes/Pipe.ftype").c_str());
    ::mkfifo((dir / "filetypes/Pipe.ftype").c_str(), 0644);  // skipped without blocking
    ReportCapture reports;
    Layer layer(dir);
    layer->Load();
    EXPECT_EQ(Flat(layer.Types()), "struct (Ada : struct (Ext : \".adb\",Name : \"Ada\"))");
    EXPECT_EQ(
        CountReports(reports, "struct in @B" + ada + "@B had name '@BADA@B' instead of '@BAda@B'! This was Corrected."),
        1);
    EXPECT_EQ(CountReports(reports, "List.ftype@B found a '@Iarray@I' but expected a '@Istruct@I'!"), 1);
    EXPECT_NE(Read(ada).find("Name : \"Ada\""), std::string::npos);
    EXPECT_NE(Read(ada + "%").find("\"ADA\""), std::string::npos);
}

TEST(FileLayers, EmptyExtensionLeavesOutDotsBackupsAndTemporaries) {
    Prepare();
    TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkdir((dir / "sub/plain").c_str(), 0755);
    for (const char* name : {"a", "a%", "a.Xy12Zq", "b_2ec"})
        WriteFile(dir / "sub/plain/" + name, "struct ( v : 1 )\n");
    ReportCapture reports;
    Layer layer(dir);
    layer->Load();
    EXPECT_EQ(Flat(layer->Get(K("Plain"))), "struct (a : struct (v : 1),\"b.c\" : struct (v : 1))");
    EXPECT_EQ(CountReports(reports, "found a"), 0);
}

TEST(FileLayers, DirectoryThatCannotBeMade) {
    Prepare();
    TempDir dir;
    WriteFile(dir / "sub", "a file where the directory would go");
    ReportCapture reports;
    {
        Layer layer(dir);
        layer->Set(K("FILE_TYPES"), Parse("struct ( Ada : struct ( Ext : \".adb\" ) )"));
        layer->Store();
    }
    const std::string kept = Read(dir / "filetypes/Ada.ftype");
    Layer layer(dir);
    layer->Load();
    layer->Set(K("Plain"), Parse("struct ( p : struct ( v : 1 ), q : struct ( v : 2 ) )"));
    layer->Store();
    EXPECT_EQ(CountReports(reports, "Could not create directory @B" + dir / "sub/plain" + "@B!"), 1);
    EXPECT_EQ(Read(dir / "filetypes/Ada.ftype"), kept);
    EXPECT_EQ(Read(dir / "sub"), "a file where the directory would go");
}

TEST(FileLayers, MainFileThatIsNoPreferenceFile) {
    Prepare();
    TempDir dir;
    WriteFile(dir / "UserPrefs.quarn", "array ( 1 )\n");
    ReportCapture reports;
    Layer layer(dir);
    layer->Set(K("kept"), Pot(1));
    layer->Load();
    EXPECT_EQ(layer->Get(K("kept")).AsInt(), 1);
    EXPECT_EQ(CountReports(reports, "File '@B" + dir / "UserPrefs.quarn" +
                                        "@B' is not a QUaRN+ preference file!\narray (\n\t1\n)\n"),
              1);
}

// A store cut short leaves the file whole with its old content: killed by
// SIGXFSZ mid-write, or, with the signal ignored, a failed write that is
// reported.
TEST(FileLayers, StoreCutShortKeepsTheOldFile) {
    Prepare();
    TempDir dir;
    const std::string path = dir / "Big.quarn";
    {
        FilePrefs* small = new FilePrefs(Pot("FACTORY"), Pot(path.c_str()));
        small->Ref();
        small->Set(K("Old"), Pot("content"));
        small->Store();
        small->Unref();
    }
    const std::string old = Read(path);
    for (bool ignore : {false, true}) {
        auto result = systest::InChild([&] {
            if (ignore) ::signal(SIGXFSZ, SIG_IGN);
            FilePrefs* big = new FilePrefs(Pot("FACTORY"), Pot(path.c_str()));
            big->Ref();
            big->Load();
            big->Set(K("Filler"), Pot(std::string(200000, 'x').c_str()));
            struct rlimit limit = {100000, 100000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            big->Store();
            return 0;
        });
        if (ignore) {
            EXPECT_EQ(result.status, 0);
            EXPECT_NE(result.output.find("Could not store file `" + path + "`: File too large"), std::string::npos)
                << result.output;
        } else {
            EXPECT_EQ(result.status, -1) << result.output;
        }
        EXPECT_EQ(Read(path), old);
        FilePrefs* check = new FilePrefs(Pot("FACTORY"), Pot(path.c_str()));
        check->Ref();
        check->Load();
        EXPECT_EQ(check->Get(K("Old")), "content");
        EXPECT_TRUE(check->Get(K("Filler")).IsNull());
        check->Unref();
    }
}

TEST(FileLayers, EntryNamesEncodeAndDecode) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"my.type", "my_2etype"}, {"a_b", "a_5fb"}, {"Z-9", "Z-9"}, {"\xE4", "_e4"}, {"", ""}, {"%", "_25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MultiFilePrefs::EncodeFileName(c.name), c.file);
        EXPECT_EQ(MultiFilePrefs::DecodeFileName(c.file), c.name);
    }
    EXPECT_EQ(MultiFilePrefs::DecodeFileName("_2E_zz_"), "._zz_");
    EXPECT_EQ(MultiFilePrefs::KeyOfFileName(Pot("x.e"), Pot(".e")), "x");
    EXPECT_EQ(MultiFilePrefs::KeyOfFileName(Pot(".e"), Pot(".e")), "");
    EXPECT_EQ(MultiFilePrefs::KeyOfFileName(Pot("x.e%"), Pot(".e")), "");
}
