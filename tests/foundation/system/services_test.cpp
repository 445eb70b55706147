// Path lookup, progress reporting and the programming-environment hook.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "PathLookup.h"
#include "ProgEnv.h"
#include "Progress.h"
#include "report_capture.h"
#include "system_test_util.h"

using systest::Started;
using systest::TempDir;

TEST(SystemPathLookup, DirectoriesAndLookup) {
    auto& s = Started();
    TempDir dir;
    std::string a = dir / "a", b = dir / "b";
    ::mkdir(a.c_str(), 0755);
    ::mkdir(b.c_str(), 0755);
    systest::WriteFile(b + "/found", "x");
    ::setenv("QUARN_T_LOOK", b.c_str(), 1);

    // An empty piece between two directories is a directory of its own.
    ET_PathLookup lookup((a + "::$QUARN_T_LOOK").c_str());
    ASSERT_EQ(lookup.DirectoryCount(), 3);
    EXPECT_EQ(std::string(lookup.DirectoryAt(0)), a);
    EXPECT_STREQ(lookup.DirectoryAt(1), "");
    EXPECT_EQ(std::string(lookup.DirectoryAt(2)), b);

    char result[1024];
    ASSERT_TRUE(lookup.Lookup("found", result));
    EXPECT_EQ(std::string(result), b + "/found");
    // Even a failed lookup leaves the last path tried in `result`, here the last directory's.
    EXPECT_FALSE(lookup.Lookup("missing", result));
    EXPECT_EQ(std::string(result), b + "/missing");

    // A readable name is found before any directory; the empty directory
    // joins to the bare name.
    ASSERT_TRUE(gSystem->ChangeDirectory(b.c_str()));
    // A readable name relative to the working directory is taken before any directory is searched.
    ASSERT_TRUE(lookup.Lookup("found", result));
    EXPECT_STREQ(result, "found");
    ASSERT_TRUE(gSystem->ChangeDirectory(s.dir.c_str()));

    // A directory already in the list is not added again, while `/extra` goes to the end.
    lookup.AddDirectory(a.c_str());   // already there
    lookup.AddDirectory("/extra");
    std::vector<std::string> walked;
    // The caller owns the iterator and deletes it.
    ET_PathLookup::DirectoryIterator* it = lookup.MakeDirectoryIterator();
    while (const char* d = it->NextDirectory()) walked.push_back(d);
    delete it;
    EXPECT_EQ(walked, (std::vector<std::string>{a, "", b, "/extra"}));

    ET_PathLookup empty(nullptr);
    EXPECT_EQ(empty.DirectoryCount(), 0);
    // With no directories, a name that is not found in the working directory cannot be found at
    // all.
    EXPECT_FALSE(empty.Lookup("missing", result));
}

namespace {

// Seconds that the test advances by hand in place of the real clock.
time_t gNow = 1000;
time_t FakeClock() { return gNow; }

// Records each call that the progress logic makes to its hooks.
class CountingProgress : public ET_Progress {
public:
    void Open() override { opened++; }
    bool Update() override {
        updates++;
        return false;
    }
    void Close(bool finished) override { closes.push_back(finished); }
    int opened = 0, updates = 0;
    std::vector<bool> closes;
};

}  // namespace

TEST(SystemProgress, HiddenForTwoSeconds) {
    ET_Progress::SetClock(FakeClock);
    CountingProgress p;
    // With the last two arguments false, progress counts down from 10, and each step subtracts
    // from the value.
    p.StartProgress("work", 10, false, false);
    EXPECT_TRUE(ET_Progress::IsActive());
    EXPECT_EQ(p.opened, 1);
    EXPECT_EQ(p.Value(), 10);
    p.StepProgress(3);
    EXPECT_EQ(p.Value(), 7);
    gNow += 2;
    p.StepProgress(1);
    // A delay of exactly 2 seconds is not yet more than 2, so nothing is shown. At 3 seconds the
    // next change shows the progress and calls `Update`.
    EXPECT_EQ(p.updates, 0);   // exactly 2 seconds: still hidden
    EXPECT_FALSE(p.IsShown());
    gNow += 1;
    p.SetProgress(2);
    EXPECT_TRUE(p.IsShown());
    EXPECT_EQ(p.updates, 1);
    EXPECT_FALSE(p.EndProgress());
    EXPECT_FALSE(ET_Progress::IsActive());
    p.SetProgress(5);   // nothing once ended
    EXPECT_EQ(p.Value(), 2);

    // With both set, progress counts up from 0.
    p.StartProgress("up", 4, true, true);
    EXPECT_EQ(p.Value(), 0);
    p.StepProgress(3);
    EXPECT_EQ(p.Value(), 3);
    p.StartProgress("again", 4, true, true);   // ends the running one first
    // The first `true` comes from `EndProgress`, the second from the restart closing the running
    // progress. A cancel closes with `false`.
    EXPECT_EQ(p.closes, (std::vector<bool>{true, true}));
    p.CancelProgress();
    EXPECT_TRUE(p.IsCancelled());
    EXPECT_EQ(p.closes.back(), false);
    // A null clock puts the real one back for later tests.
    ET_Progress::SetClock(nullptr);
}

TEST(SystemProgEnv, StubAnswersWhenNothingIsLinkedIn) {
    ReportCapture capture;
    ET_ProgEnv* env = ProgEnv();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->IsA(), ET_ProgEnv::ClassRecord());
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.last().message, "class EtProgEnv not linked to application");
    // Later calls return the same stub and report nothing more.
    EXPECT_EQ(ProgEnv(), env);
    EXPECT_EQ(capture.size(), 1u);   // reported once
    testing::internal::CaptureStderr();
    // The stub answers `Start`, and the inspection hooks of a plain object, without a programming
    // environment.
    env->Start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QV not linked in\n");
    Object o;
    o.Inspect(true);
    o.EditSource(false);
    EXPECT_FALSE(env->HasEnvironment());
    EXPECT_EQ(env->InspectorCount(), 0);
}
