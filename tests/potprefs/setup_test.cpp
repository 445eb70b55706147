// The global set-up and the migrations. Global state is per process: each
// scenario runs in a child with QUARN_DIR, QUaRN_RESOURCE_DIR and HOME in
// fresh temporary directories, and prints what the parent checks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "Error.h"
#include "GlobalPrefs.h"
#include "PotPrefs.h"
#include "PrefAccess.h"
#include "System.h"
#include "prefs_test_util.h"
#include "system/system_test_util.h"

using systest::TempDir;
using systest::WriteFile;

namespace {

const char kHeader[] = "//Any:AnyPrettyIO \n";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Every file below a directory with its content.
void Snapshot(const std::string& dir, std::map<std::string, std::string>* files) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            Snapshot(path, files);
        else
            (*files)[path] = Read(path);
    }
    ::closedir(d);
}

// An installation, a resource directory and a home directory.
struct Scenario {
    Scenario() {
        for (const std::string& d : {quarn, quarn + "/config", quarn + "/config/misc", res, home})
            ::mkdir(d.c_str(), 0755);
        WriteFile(quarn + "/config/misc/PotPrefsMap.quarn", "struct ( )\n");
    }

    // Runs f in a child with the environment of the scenario, after the
    // start-up routine when started is set (and before it, when given).
    systest::ChildResult Run(bool started, const std::function<void()>& f,
                             const std::function<void()>& before = nullptr) const {
        return systest::InChild([&] {
            if (before) before();
            ::setenv("QUARN_DIR", quarn.c_str(), 1);
            ::setenv("QUaRN_RESOURCE_DIR", res.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("QUaRN_SESSION_ID");
            if (started) {
                static char* argv[] = {const_cast<char*>("/opt/quarn/bin/prefs_probe"), nullptr};
                ETInit(1, argv);
            }
            f();
            return 0;
        });
    }

    TempDir dir;
    std::string quarn = dir / "quarn", res = dir / "res", home = dir / "home";
};

void Print(const char* key) {
    const char* v = GetPrefString(key, "(none)");
    std::printf("%s=%s\n", key, v);
}

void PrintNames(const char* label, const Pot& names) { std::printf("%s: %s\n", label, prefstest::Flat(names).c_str()); }

}  // namespace

// The state of a program whose start-up routine never runs: defaults only,
// no file read, created or changed, and a warning stays silent.
TEST(GlobalSetup, WithoutStartUpEveryAccessorAnswersItsDefault) {
    Scenario s;
    const char* ignoreAll = "struct ( System : struct ( IgnoreLevel : 0, AbortLevel : 0 ) )\n";
    WriteFile(s.quarn + "/SitePrefs.quarn", ignoreAll);
    WriteFile(s.res + "/UserPrefs.quarn", ignoreAll);
    WriteFile(s.home + "/.UserPrefs.quarn", "struct ( \"System.IgnoreLevel\" : 0 )\n");
    std::map<std::string, std::string> before, after;
    Snapshot(s.dir.path, &before);
    auto result = s.Run(false, [] {
        ReportWarning("probe", "this stays silent");
        SetPrefAssignment("System.IgnoreLevel=0");
        SetPrefInt("System.AbortLevel", 0);
        StorePrefs(true);
        std::printf("%d %d %s %d\n", GetPrefInt("System.IgnoreLevel", 1000), GetPrefInt("System.AbortLevel", 2000),
                    GetPrefString("System.TevLink", "tevlink"), HasPref("System") ? 1 : 0);
        ReportWarning("probe", "this stays silent too");
        PrintNames("layers", PrefLayerNames(false));
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "1000 2000 tevlink 0\nlayers: array ( )\n");
    Snapshot(s.dir.path, &after);
    EXPECT_EQ(before, after);
}

TEST(GlobalSetup, LayersAnswerInOrder) {
    Scenario s;
    WriteFile(s.res + "/UserPrefs.quarn", "struct ( Test : struct ( Order : \"user\" ) )\n");
    WriteFile(s.quarn + "/SitePrefs.quarn", "struct ( Test : struct ( Order : \"site\", Site : \"site\" ) )\n");
    WriteFile(s.quarn + "/config/misc/FactoryPrefs.quarn", "struct ( Test : struct ( Factory : \"factory\" ) )\n");
    auto result = s.Run(true, [] {
        ::setenv("Test.Order", "env", 1);
        ::setenv("Test.Env", "env", 1);
        Print("Test.Order");
        Print("Test.Site");
        Print("Test.Env");
        Print("Test.Factory");
        PrintNames("all", PrefLayerNames(false));
        PrintNames("writable", PrefLayerNames(true));
        for (const char* name : {"SITE", "USER", "NONE"}) {
            CompPotPrefs* comp = PrefsByLayerName(GetGlobalPrefs(), name);
            PotArray names(0);
            if (comp) {
                for (int i = 0; i < comp->LayerCount(); i++) names.Append(comp->LayerAt(i)->GetName());
                if (std::string(name) == "SITE") Print("Test.Factory");
                std::printf("%s %s\n", comp->GetName().AsString(),
                            comp->Get(PotString(Pot("Test.Factory"))).IsNull() ? "-" : "factory");
                comp->Unref();
            }
            PrintNames(name, names);
        }
        // Writes go to the user layer and reach its file only when stored.
        SetPrefString("Test.Written", "yes");
        StorePrefs(true);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              "Test.Order=user\nTest.Site=site\nTest.Env=env\nTest.Factory=(none)\n"
              "all: array (\"System Preferences\",\"USER\",\"SITE\",\"EnvPrefs\")\n"
              "writable: array (\"USER\",\"SITE\")\n"
              "Test.Factory=(none)\nSITE factory\nSITE: array (\"SITE\",\"EnvPrefs\",\"FACTORY\")\n"
              "USER -\nUSER: array (\"USER\",\"SITE\",\"EnvPrefs\")\n"
              "NONE: array ( )\n");
    EXPECT_NE(Read(s.res + "/UserPrefs.quarn").find("Written : \"yes\""), std::string::npos);
    EXPECT_EQ(Read(s.quarn + "/SitePrefs.quarn").find("Written"), std::string::npos);
}

TEST(GlobalSetup, NewUserFileAndOlderUserFiles) {
    {
        Scenario s;
        auto result = s.Run(true, [] { Print("Any"); });
        EXPECT_EQ(result.output, "Any=(none)\n");
        EXPECT_EQ(Read(s.res + "/UserPrefs.quarn"), std::string(kHeader) + "struct ( )\n");
    }
    {
        // The home directory's older file wins over the resource directory's.
        Scenario s;
        WriteFile(s.home + "/.UserPrefs.quarn", "struct ( \"Old.Where\" : \"home\", \"Old.Count\" : 2 )\n");
        WriteFile(s.res + "/.UserPrefs.quarn", "struct ( \"Old.Where\" : \"resource\" )\n");
        auto result = s.Run(true, [] { Print("Old.Where"); });
        EXPECT_EQ(result.output, "Old.Where=home\n");
        EXPECT_EQ(prefstest::Flat(prefstest::Parse(Read(s.res + "/UserPrefs.quarn"))),
                  "struct (Old : struct (Count : 2,Where : \"home\"))");
        EXPECT_EQ(Read(s.res + "/UserPrefs.quarn").rfind(kHeader, 0), 0u);
    }
    {
        Scenario s;
        WriteFile(s.res + "/.UserPrefs.quarn", "struct ( \"Old.Where\" : \"resource\" )\n");
        auto result = s.Run(true, [] { Print("Old.Where"); });
        EXPECT_EQ(result.output, "Old.Where=resource\n");
    }
}

// Writes beyond 1000 bytes fail (and are not killed).
void LimitFileSize() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A migration whose write fails is reported and tried again at the next
// start: no empty user file takes its place.
TEST(GlobalSetup, FailedUserMigrationIsReportedAndRetried) {
    Scenario s;
    WriteFile(s.home + "/.UserPrefs.quarn", "struct ( \"Old.Text\" : \"" + std::string(4000, 'x') + "\" )\n");
    auto result = s.Run(
        true, [] { std::printf("%d\n", int(std::string(GetPrefString("Old.Text", "")).size())); }, LimitFileSize);
    EXPECT_NE(result.output.find("Could not store file `" + s.res + "/UserPrefs.quarn`: File too large"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(Exists(s.res + "/UserPrefs.quarn"));
    result = s.Run(true, [] { std::printf("%d\n", int(std::string(GetPrefString("Old.Text", "")).size())); });
    EXPECT_EQ(result.output, "4000\n");
    EXPECT_TRUE(Exists(s.res + "/UserPrefs.quarn"));
}

TEST(GlobalSetup, SiteMigration) {
    const std::string site = "struct ( A : 1, B : \"" + std::string(3000, 'b') + "\" )\n";
    for (bool failing : {false, true}) {
        Scenario s;
        WriteFile(s.quarn + "/SitePrefs.quarn", site);
        WriteFile(s.quarn + "/SitePrefs.quarn.old", "struct ( A : 5 )\n");
        WriteFile(s.quarn + "/config/misc/SitePrefs.v24.quarn", "struct ( A : 1 )\n");
        auto result = s.Run(
            true, [] { Print("A"); }, failing ? LimitFileSize : nullptr);
        if (!failing) {
            EXPECT_EQ(result.output, "A=5\n");
            EXPECT_TRUE(Exists(s.quarn + "/SitePrefs.quarn.old.merged"));
            EXPECT_EQ(Read(s.quarn + "/SitePrefs.quarn.orig"), site);
            EXPECT_FALSE(Exists(s.quarn + "/SitePrefs.quarn.old"));
        } else {
            // The failed store puts both files back.
            EXPECT_NE(result.output.find("Could not store file"), std::string::npos) << result.output;
            EXPECT_NE(result.output.find("A=1\n"), std::string::npos) << result.output;
            EXPECT_EQ(Read(s.quarn + "/SitePrefs.quarn"), site);
            EXPECT_EQ(Read(s.quarn + "/SitePrefs.quarn.old"), "struct ( A : 5 )\n");
            EXPECT_FALSE(Exists(s.quarn + "/SitePrefs.quarn.old.merged"));
            EXPECT_FALSE(Exists(s.quarn + "/SitePrefs.quarn.orig"));
        }
    }
}

// The merged site layer is stored through the layer: the entries of a
// directory key go to entry files beside the ones already there, and the main
// file is written without them. Entries merged from the older file are still
// there at the next start, when the older file is no longer merged.
TEST(GlobalSetup, SiteMigrationKeepsEntriesOfDirectoryKeys) {
    Scenario s;
    WriteFile(s.quarn + "/config/misc/PotPrefsMap.quarn",
              "struct ( DirectoryOfPath : struct ( FILE_TYPES : struct ( Directory : \"filetypes\", "
              "Extension : \".ftype\", Type : \"struct\" ) ) )\n");
    ::mkdir((s.quarn + "/filetypes").c_str(), 0755);
    WriteFile(s.quarn + "/filetypes/Ada.ftype", "struct ( Name : \"Ada\", Ext : \".adb\" )\n");
    WriteFile(s.quarn + "/SitePrefs.quarn", "struct ( A : 1 )\n");
    WriteFile(s.quarn + "/SitePrefs.quarn.old",
              "struct ( A : 5, FILE_TYPES : struct ( Fortran : struct ( Name : \"Fortran\", Ext : \".f\" ) ) )\n");
    auto print = [] {
        Print("A");
        Print("FILE_TYPES.Ada.Ext");
        Print("FILE_TYPES.Fortran.Ext");
    };
    const std::string expected = "A=5\nFILE_TYPES.Ada.Ext=.adb\nFILE_TYPES.Fortran.Ext=.f\n";
    auto result = s.Run(true, print);
    EXPECT_EQ(result.output, expected);
    EXPECT_TRUE(Exists(s.quarn + "/SitePrefs.quarn.old.merged"));
    EXPECT_NE(Read(s.quarn + "/filetypes/Fortran.ftype").find("\".f\""), std::string::npos);
    EXPECT_EQ(Read(s.quarn + "/SitePrefs.quarn").find("FILE_TYPES"), std::string::npos);
    // The next start reads the same from the stored layer alone.
    result = s.Run(true, print);
    EXPECT_EQ(result.output, expected);
}
