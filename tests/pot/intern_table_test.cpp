// The interned string table from a fresh start: capacity, growth and purge,
// the cache of released strings, and the hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Pot.h"
#include "PotImplFactory.h"
#include "SimplePotImpl.h"
#include "SimplePotStringTable.h"
#include "pot_test_util.h"
#include "report_capture.h"
#include "MathUtils.h"
#include "PotFrameDescRegistry.h"

namespace {

// Runs the statements in a fresh process of this program (gtest re-runs the
// test there up to this point), where the process-wide table is as a fresh
// start makes it, whatever ran before in this process; the child's failures
// fail the test.
#define IN_A_FRESH_PROCESS(statements)                                                          \
    do {                                                                                        \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                         \
        EXPECT_EXIT(                                                                            \
            {                                                                                   \
                statements;                                                                     \
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                              \
            },                                                                                  \
            ::testing::ExitedWithCode(0), "");                                                  \
    } while (0)

TEST(InternTable, Hash) {
    EXPECT_EQ(HashText("abc", -1), 0xA093D0A3u);
    EXPECT_EQ(HashText("abc", 3), 0xA093D0A3u);
    EXPECT_EQ(HashText("", 0), 0u);
    EXPECT_NE(HashText("abcd", 3), HashText("abd", 3));
}

void GrowthFromAFreshStart() {
    SimplePotStringTable* table = SimplePotStringTable::Instance();
    ASSERT_EQ(table->Capacity(), 2003);
    ASSERT_EQ(table->Count(), 0);

    // Strings that are held survive every growth; released ones stay cached
    // (the same object) until the next growth.
    std::vector<Pot> held;
    Pot released("released-early");
    PotImpl* cached = released.Impl();
    released = Pot();
    EXPECT_EQ(cached->pot_RefCnt(), 0);
    EXPECT_EQ(Pot("released-early").Impl(), cached);

    for (int i = 0; table->Count() < 1334; i++) {
        Pot s(("s" + std::to_string(i)).c_str());
        if (i % 3 == 0) held.push_back(s);
    }
    EXPECT_EQ(table->Capacity(), 2003);
    // The 1335th distinct string: growth, purge of every string at count 0,
    // new capacity from the survivors (the held ones and the new string).
    Pot trigger("the-1335th");
    EXPECT_EQ(table->Count(), int(held.size()) + 1);
    EXPECT_EQ(table->Capacity(), NextPrime(3 * (int(held.size()) + 1)));
    EXPECT_STREQ(trigger.AsString(), "the-1335th");
    for (size_t k = 0; k < held.size(); k++) {
        std::string text = "s" + std::to_string(k * 3);
        EXPECT_EQ(Pot(text.c_str()).Impl(), held[k].Impl()) << text;
    }
    // Interning still finds everything after the re-placement.
    EXPECT_EQ(table->LookupText("s0", -1), held[0].Impl());
    EXPECT_EQ(table->LookupText("s1", -1), nullptr);   // purged
}

TEST(InternTable, GrowthPurgesUnheldStringsAndKeepsHeldOnes) { IN_A_FRESH_PROCESS(GrowthFromAFreshStart()); }

TEST(InternTable, EdgeTexts) {
    PotImplFactory* f = PotImplFactory::Instance();
    Pot empty(f->MakeString(nullptr, -1));
    EXPECT_EQ(empty.Impl(), f->MakeString("", 0));
    EXPECT_EQ(PotString(empty).Length(), 0);
    Pot twice("twice");
    int count = SimplePotStringTable::Instance()->Count();
    EXPECT_EQ(Pot("twice").Impl(), twice.Impl());
    EXPECT_EQ(SimplePotStringTable::Instance()->Count(), count);
    EXPECT_NE(Pot("abc").Impl(), Pot("abcd").Impl());
    // A NUL inside the length: compared up to it, stored up to it, length kept.
    Pot nul("ab\0cd", 5);
    EXPECT_EQ(PotString(nul).Length(), 5);
    EXPECT_STREQ(nul.AsString(), "ab");
    EXPECT_EQ(Pot("ab\0cd", 5).Impl(), nul.Impl());
    EXPECT_NE(Pot("ab", 2).Impl(), nul.Impl());
    EXPECT_EQ(static_cast<SimplePotStringImpl*>(nul.Impl())->pot_StringPool(), SimplePotStringTable::Instance());
}

TEST(InternTable, OverReleaseIsReportedAndTheStringStays) {
    Pot s("over-released");
    PotImpl* raw = s.Impl();
    testing::internal::CaptureStderr();
    raw->pot_Unref();   // the handle's reference, taken away behind its back
    raw->pot_Unref();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "OOPS SimplePotStringImpl.pot_RefCnt()==-1\n");
    EXPECT_EQ(raw->pot_RefCnt(), -1);
    raw->pot_Ref();
    raw->pot_Ref();   // the handle's reference back
    EXPECT_EQ(Pot("over-released").Impl(), raw);
}

TEST(InternTable, Statistics) {
    Pot held("stats");
    SimplePotStringTable* table = SimplePotStringTable::Instance();
    testing::internal::CaptureStderr();
    table->DumpStatistics();
    std::string err = testing::internal::GetCapturedStderr();
    char counts[200];
    std::snprintf(counts, sizeof counts, "\n*** Dynamic Pointer Array:\nnumber of strings:    %8d\nused storage:         %8d ptrs\n",
                  table->Count(), table->Capacity());
    EXPECT_NE(err.find(counts), std::string::npos) << err;
    EXPECT_NE(err.find("cachehits:                   0\n"), std::string::npos);
    EXPECT_NE(err.find("moves per fix:        "), std::string::npos);
    // A fresh table is made with 2003 places.
    IN_A_FRESH_PROCESS(EXPECT_EQ(SimplePotStringTable::Instance()->Capacity(), 2003));
}

// Interns strings nobody holds until the next new string makes the table
// grow, less margin strings; answers the last of them ("" for none).
std::string FillToGrowthPoint(int margin) {
    SimplePotStringTable* table = SimplePotStringTable::Instance();
    static int serial = 0;
    std::string last;
    while (table->Count() < (2 * table->Capacity()) / 3 - 1 - margin) {
        last = "filler" + std::to_string(serial++);
        Pot filler(last.c_str());
    }
    return last;
}

// Every operation that makes strings, run so that the growth (and its purge
// of unheld strings) falls on each string it makes in turn: no operation may
// keep a string it has not put in a handle yet. The sanitizer build catches
// a purged string that is still used.
TEST(InternTable, OperationsAcrossTheGrowthPoint) {
    struct Case {
        const char* name;
        std::string (*run)();
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"append", [] { PotString s(Pot("base")); s.Append("+tail"); s.Append('!'); return std::string(s.AsString()); },
         "base+tail!"},
        {"split", [] { return Texts(PotString(Pot("w1,w2,w3")).Split(',')); }, "w1|w2|w3"},
        {"split blanks", [] { return Texts(PotString(Pot(" u1  u2 ")).Split(0)); }, "u1|u2"},
        {"join", [] {
             PotString s;
             s.Join(PotString(Pot("j1:j2:j3")).Split(':'), '/');
             return std::string(s.AsString());
         }, "j1/j2/j3"},
        {"strip", [] { PotString s(Pot("  stripped  ")); s.Strip(); return std::string(s.AsString()); }, "stripped"},
        {"set at", [] { PotString s(Pot("setat")); s.SetAt(0, 'S'); return std::string(s.AsString()); }, "Setat"},
        {"sub", [] { return std::string(PotString(Pot("substring")).GetSub(3, 3).AsString()); }, "str"},
        {"conversion", [] {
             PotError e{Pot(PotString(Pot(12345)))};
             return std::string(e.Type().AsString()) + "|" + e.Value().AsString();
         }, "POT_TYPE_ERROR|Can not convert a 'int' to a 'string'!"},
        {"error", [] { return std::string(PotError().Type().AsString()); }, "ERROR"},
        {"slots", [] {
             PotDict d;
             for (int i = 0; i < 6; i++) d.AtSlotPut(PotSlot(("slot" + std::to_string(i)).c_str()), Pot(i));
             return Texts(d.Indices()) + "|" + d.At(PotSlot("slot4")).AsString();
         }, "slot0|slot1|slot2|slot3|slot4|slot5|4"},
        {"frame", [] {
             PotFrame f("GrowthFrame");
             f.AtSlotPut(PotSlot("gx"), Pot("gv"));
             return std::string(f.TypeName().AsString()) + "|" + f.At(PotSlot("gx")).AsString();
         }, "GrowthFrame|gv"},
    };
    ReportCapture capture;
    for (const Case& c : cases) {
        for (int margin = 0; margin < 8; margin++) {
            std::string filler = FillToGrowthPoint(margin);
            EXPECT_EQ(c.run(), c.expected) << c.name << " margin " << margin;
            // With no margin the operation's first new string makes the table
            // grow, which purges the fillers.
            if (margin == 0 && !filler.empty()) {
                EXPECT_EQ(SimplePotStringTable::Instance()->LookupText(filler.c_str(), -1), nullptr) << c.name;
            }
        }
    }
}

}  // namespace
