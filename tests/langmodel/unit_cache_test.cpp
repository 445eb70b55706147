// The parsed-unit cache: hits, reloads of changed files and names with their
// dependents, trims, circular with chains, and removals in the middle of a
// running parse.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "unit_util.h"

namespace {

using lmtest::CachedPaths;
using lmtest::TestUnit;
using Paths = std::vector<std::string>;

class UnitCacheTest : public ::testing::Test {
 protected:
  lmtest::SourceDir dir;
  lmtest::MessageCapture messages;
  lmtest::UnitWorld world;
  std::unique_ptr<UnitCache> cache;

  void Make(int32_t capacity) {
    world.resolve = [this](const std::string& name) { return dir.Path(name); };
    cache.reset(new UnitCache(world.Loader(), capacity));
    world.cache = cache.get();
  }
  std::string P(const std::string& name) const { return dir.Path(name); }
  TestUnit* Get(const std::string& name, StringList* names = nullptr) {
    return static_cast<TestUnit*>(cache->Get(P(name).c_str(), names));
  }
  int Use(const std::string& name) const {
    const UnitCacheEntry* e = cache->Find(P(name).c_str());
    return e != nullptr ? e->use_count : -1;
  }
  int Loads(const std::string& name) const { return world.Loads(P(name)); }
  Paths Cached() { return CachedPaths(*cache, dir); }
  Paths Dependents(const std::string& name) {
    Paths out;
    UnitCacheEntry* e = const_cast<UnitCacheEntry*>(cache->Find(P(name).c_str()));
    for (const char* d = e->dependents.First(); d != nullptr; d = e->dependents.Next()) out.push_back(dir.Relative(d));
    return out;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& m : messages.Take()) out.push_back(dir.Relative(m));
    return out;
  }
};

TEST_F(UnitCacheTest, AHitParsesNothingAndCountsTwo) {
  dir.Write("a", "", 1000);
  Make(10);
  EXPECT_EQ(cache->Get(nullptr, nullptr), nullptr);
  TestUnit* first = Get("a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Use("a"), 1);
  cache->Trim();
  EXPECT_EQ(Use("a"), 0);
  EXPECT_EQ(Get("a"), first);
  EXPECT_EQ(Use("a"), 2);
  StringList empty;  // hashes like no list at all
  EXPECT_EQ(Get("a", &empty), first);
  EXPECT_EQ(Use("a"), 4);
  EXPECT_EQ(Loads("a"), 1);
  EXPECT_EQ(cache->Count(), 1);
  EXPECT_TRUE(Messages().empty());
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

// A unit taken out by Remove leaves as the unit of a touched file does.
TEST_F(UnitCacheTest, ATouchedOrRemovedFileIsParsedAgainAndEveryUnitWithingItLeaves) {
  dir.Write("a", "with b\n", 1000);
  dir.Write("b", "with c\n", 1000);
  dir.Write("c", "", 1000);
  dir.Write("d", "with c\n", 1000);
  dir.Write("e", "", 1000);
  Make(10);
  Get("a");
  Get("d");
  Get("e");
  EXPECT_EQ(Dependents("c"), (Paths{"$D/b", "$D/d"}));
  cache->Trim();
  EXPECT_EQ(cache->Count(), 5);

  dir.SetTime("c", 2000);
  TestUnit* c = Get("c");
  EXPECT_EQ(Loads("c"), 2);
  EXPECT_EQ(Cached(), (Paths{"$D/c", "$D/e"}));
  EXPECT_EQ(cache->Find(P("c").c_str())->unit, c);
  EXPECT_EQ(cache->Find(P("c").c_str())->stamp.seconds, 2000);
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);

  Get("a");
  EXPECT_EQ(Loads("a"), 2);
  EXPECT_EQ(Loads("b"), 2);
  EXPECT_EQ(Loads("c"), 2);
  EXPECT_EQ(Loads("e"), 1);
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);

  cache->Remove(P("c").c_str());
  cache->Remove(P("missing").c_str());
  cache->Remove(nullptr);
  EXPECT_EQ(Cached(), (Paths{"$D/e"}));
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
  Get("a");
  EXPECT_EQ(Loads("a"), 3);
  EXPECT_EQ(Loads("b"), 3);
  EXPECT_EQ(Loads("c"), 3);
  EXPECT_EQ(Loads("e"), 1);
  EXPECT_TRUE(Messages().empty());
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

// Validate parses nothing: an unchanged unit stays and counts as a hit; a
// unit whose file or defined names changed leaves with every unit that withs
// it, and the next Get parses them.
TEST_F(UnitCacheTest, ValidateKeepsWhatIsCurrentAndTakesOutWhatChangedWithoutParsing) {
  dir.Write("a", "with b\n", 1000);
  dir.Write("b", "with c\n", 1000);
  dir.Write("c", "", 1000);
  dir.Write("e", "", 1000);
  Make(10);
  Get("a");
  Get("e");
  cache->Trim();
  EXPECT_TRUE(cache->Validate(P("c").c_str(), nullptr));
  EXPECT_EQ(Use("c"), 2);
  EXPECT_FALSE(cache->Validate(P("missing").c_str(), nullptr));
  EXPECT_FALSE(cache->Validate(nullptr, nullptr));
  EXPECT_EQ(Cached(), (Paths{"$D/a", "$D/b", "$D/c", "$D/e"}));

  StringList names;
  names.Append("X", 0);
  EXPECT_FALSE(cache->Validate(P("e").c_str(), &names));
  dir.SetTime("c", 2000);
  EXPECT_FALSE(cache->Validate(P("c").c_str(), nullptr));
  EXPECT_TRUE(Cached().empty());
  EXPECT_EQ(Loads("a") + Loads("b") + Loads("c") + Loads("e"), 4);
  EXPECT_FALSE(cache->Validate(P("b").c_str(), nullptr));
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
  Get("a");
  EXPECT_EQ(Loads("a"), 2);
  EXPECT_EQ(Loads("c"), 2);
  EXPECT_TRUE(Messages().empty());
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

TEST_F(UnitCacheTest, ADifferentHashOfDefinedNamesParsesAgain) {
  dir.Write("a", "", 1000);
  Make(10);
  struct Case {
    std::vector<const char*> names;  // {nullptr}: no list
    int loads;
  };
  const Case cases[] = {
      {{"X"}, 1},       {{"X"}, 1},
      {{"Y"}, 2},       {{"Y", "Z"}, 3},
      {{"Z", "Y"}, 3},  // another list with the same sum
      {{nullptr}, 4},   {{}, 4},  // no list and an empty one both hash 0
  };
  for (const Case& c : cases) {
    std::unique_ptr<StringList> names;
    if (c.names.empty() || c.names[0] != nullptr) {
      names.reset(new StringList);
      for (const char* n : c.names) names->Append(n, 0);
    }
    Get("a", names.get());
    EXPECT_EQ(Loads("a"), c.loads) << (c.names.empty() || c.names[0] == nullptr ? "" : c.names[0]);
    EXPECT_EQ(cache->Count(), 1);
  }
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

// Use counts a 0, b 0, c 1, d 2, e 2 at the trim.
TEST_F(UnitCacheTest, TrimEvictsTheLeastUsedDownToTheCapacity) {
  for (const char* name : {"a", "b", "c", "d", "e"}) dir.Write(name, "", 1000);
  const Paths all{"$D/a", "$D/b", "$D/c", "$D/d", "$D/e"};
  struct Case {
    int32_t capacity;
    Paths kept;
  };
  const Case cases[] = {
      {2, {"$D/d", "$D/e"}}, {3, {"$D/c", "$D/d", "$D/e"}}, {0, {}}, {-4, {}}, {5, all}, {9, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Make(10);
    for (const char* name : {"a", "b", "d", "e"}) Get(name);
    cache->Trim();
    Get("c");
    Get("d");
    Get("e");
    EXPECT_EQ((std::vector<int>{Use("a"), Use("b"), Use("c"), Use("d"), Use("e")}), (std::vector<int>{0, 0, 1, 2, 2}));
    cache->SetCapacity(c.capacity);
    cache->Trim();
    EXPECT_EQ(Cached(), c.kept);
    lmtest::ExpectSettled(*cache, world);
  }
}

TEST_F(UnitCacheTest, AnEvictedUnitTakesItsDependentsWhateverTheirCounts) {
  dir.Write("a", "", 1000);
  dir.Write("c", "", 1000);
  dir.Write("d", "with a\n", 1000);
  dir.Write("e", "", 1000);
  Make(10);
  Get("d");
  Get("e");
  cache->Trim();
  Get("c");
  Get("d");
  Get("e");
  EXPECT_EQ((std::vector<int>{Use("a"), Use("c"), Use("d"), Use("e")}), (std::vector<int>{0, 1, 2, 2}));
  cache->SetCapacity(2);
  cache->Trim();
  EXPECT_EQ(Cached(), (Paths{"$D/c", "$D/e"}));
  lmtest::ExpectSettled(*cache, world);
}

// A circle through another file is broken where the chain of loads first
// comes back, which depends on where it began: no unit of a running load is
// kept, the next Get parses them again, and the text goes to the chain's
// report. A file that asks for its own unit meets its circle wherever it is
// parsed: its unit is kept and the text is reported where the file's own
// texts go.
TEST_F(UnitCacheTest, ACircleThroughAnotherFileKeepsNoUnitAndASelfCircleIsTheFilesOwn) {
  dir.Write("a", "with b\n", 1000);
  dir.Write("b", "with a\n", 1000);
  dir.Write("s", "with s\n", 1000);
  Make(10);
  std::vector<std::string> chain;
  cache->SetChainReport([&](const char* text) { chain.push_back(dir.Relative(text)); });
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TestUnit* a = Get("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lmtest::Shape(a, dir), "a(b)");
    EXPECT_EQ(chain, (std::vector<std::string>{"Breaking circular dependency in $D/a"}));
    chain.clear();
    EXPECT_TRUE(Cached().empty());
    EXPECT_EQ(Loads("a"), round);
    EXPECT_EQ(Loads("b"), round);
    EXPECT_EQ(world.Dangling(a), "");
    cache->Trim();
    lmtest::ExpectSettled(*cache, world);
  }
  TestUnit* s = Get("s");
  EXPECT_EQ(lmtest::Shape(s, dir), "s");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"E Breaking circular dependency in $D/s"}));
  cache->Trim();
  EXPECT_EQ(Get("s"), s);
  EXPECT_EQ(Loads("s"), 1);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(chain.empty());
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

// Each request of a file gives what a fresh cache gives for that file alone,
// whatever was asked before and however often: the units it withs and the
// texts reported. A parse cut by the loader's bound on nested loads, or one
// that met a circle through other files, leaves no unit of the files whose
// parses were running; a cached unit is handed out only where the chain of
// its withs fits under the bound, or where the request has had it already,
// as a parse reuses what its request parsed. Units that stand for their
// files wherever they are asked are kept: asked again, they are not parsed.
TEST(UnitCacheChainTest, EveryRequestGivesWhatAFreshCacheGivesForItsFileAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int depth_limit;  // 0: none
    std::vector<Paths> orders;
    int loads_after_first_order;  // -1: not checked
  };
  const Case cases[] = {
      {"a chain one past the bound",
       {{"a", "with b\n"}, {"b", "with c\n"}, {"c", "with d\n"}, {"d", ""}},
       3,
       {{"a", "b", "c", "d", "a"}, {"d", "c", "b", "a", "a"}, {"b", "a", "b"}},
       -1},
      {"a chain that fits the bound",
       {{"a", "with b\n"}, {"b", "with c\n"}, {"c", ""}},
       3,
       {{"a", "a", "b", "c", "a"}, {"c", "b", "a"}},
       3},
      // t reaches k under a, then again under c, one past the bound: a parse
      // of t reuses the k it parsed under a.
      {"a unit reused past the bound",
       {{"t", "with a\nwith b\n"}, {"a", "with k\n"}, {"b", "with c\n"}, {"c", "with k\n"}, {"k", ""}},
       3,
       {{"k", "c", "b", "a", "t", "t"}, {"t", "t"}, {"c", "t"}},
       -1},
      {"a circle through another file",
       {{"q", "with r\n"}, {"r", "with q\n"}},
       0,
       {{"q", "r", "q", "r"}, {"r", "q"}},
       -1},
      {"a circle below a withing file",
       {{"x", "with q\n"}, {"q", "with r\n"}, {"r", "with q\n"}, {"y", "with r\n"}},
       0,
       {{"x", "q", "r", "y", "x"}, {"r", "y", "x", "q"}},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lmtest::SourceDir dir;
    lmtest::MessageCapture messages;
    lmtest::UnitWorld world;
    world.resolve = [&dir](const std::string& name) { return dir.Path(name); };
    world.depth_limit = c.depth_limit;
    for (const auto& f : c.files) dir.Write(f.first, f.second, 1000);
    auto answer = [&](UnitCache* cache, const std::string& name) {
      cache->BeginRequest();
      std::string shape = lmtest::Shape(static_cast<TestUnit*>(cache->Get(dir.Path(name).c_str(), nullptr)), dir);
      cache->Trim();
      for (const std::string& m : messages.Take()) shape += " [" + dir.Relative(m) + "]";
      return shape;
    };
    // A cache told the loader's bound; an empty cache needs it not: what
    // it hands out was parsed in the same request.
    auto make = [&](bool bounded) {
      auto* cache = new UnitCache(world.Loader(), 10);
      if (bounded && c.depth_limit > 0) cache->SetDepthLimit(c.depth_limit);
      world.cache = cache;
      return std::unique_ptr<UnitCache>(cache);
    };
    std::map<std::string, std::string> alone;
    for (const auto& f : c.files) alone[f.first] = answer(make(false).get(), f.first);
    for (size_t o = 0; o < c.orders.size(); ++o) {
      world.loads.clear();
      std::unique_ptr<UnitCache> cache = make(true);
      for (size_t i = 0; i < c.orders[o].size(); ++i) {
        const std::string& name = c.orders[o][i];
        EXPECT_EQ(answer(cache.get(), name), alone[name]) << "order " << o << ", request " << i + 1 << " of " << name;
      }
      if (o == 0 && c.loads_after_first_order >= 0) EXPECT_EQ(world.TotalLoads(), c.loads_after_first_order);
      lmtest::ExpectSettled(*cache, world);
    }
  }
}

// Within a request a file's time is examined once: a change during the
// request is seen by the next one; a file that cannot be examined is
// reported at every Get all the same.
TEST_F(UnitCacheTest, InARequestEachFileIsExaminedOnce) {
  dir.Write("a", "", 1000);
  dir.Write("r", "", 1000);
  Make(10);
  cache->BeginRequest();
  cache->KnownStamp(P("r").c_str(), dir.Stamp("r"));
  TestUnit* first = Get("a");
  dir.SetTime("a", 2000);
  EXPECT_EQ(Get("a"), first);
  EXPECT_EQ(Loads("a"), 1);
  dir.SetTime("r", 3000);
  TestUnit* request = Get("r");  // as the caller examined it
  EXPECT_EQ(cache->Find(P("r").c_str())->stamp.seconds, 1000);
  Get("missing");
  Get("missing");
  EXPECT_EQ(Messages(), (std::vector<std::string>(2, "E Cannot access file $D/missing")));
  cache->Trim();
  cache->BeginRequest();
  EXPECT_NE(Get("a"), first);
  EXPECT_EQ(Loads("a"), 2);
  EXPECT_NE(Get("r"), request);
  cache->Trim();
  // Outside a request every Get examines the file.
  dir.SetTime("a", 4000);
  Get("a");
  EXPECT_EQ(Loads("a"), 3);
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

TEST_F(UnitCacheTest, AFileThatCannotBeExaminedIsReportedAndStillLoaded) {
  Make(10);
  TestUnit* missing = Get("missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(cache->Find(P("missing").c_str())->stamp, FileStamp());
  EXPECT_EQ(Get("missing"), missing);  // time 0 both times
  EXPECT_EQ(Messages(), (std::vector<std::string>(2, "E Cannot access file $D/missing")));
  dir.Write("missing", "", 1000);
  Get("missing");
  EXPECT_EQ(Loads("missing"), 2);
  EXPECT_TRUE(Messages().empty());
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
}

TEST_F(UnitCacheTest, AddDependentKeepsEachPathOnceAndIgnoresUncachedUnits) {
  dir.Write("a", "", 1000);
  Make(10);
  Get("a");
  cache->AddDependent(P("x").c_str(), P("a").c_str());
  cache->AddDependent(P("x").c_str(), P("a").c_str());
  cache->AddDependent(P("y").c_str(), P("a").c_str());
  cache->AddDependent(P("a").c_str(), P("uncached").c_str());
  cache->AddDependent(nullptr, P("a").c_str());
  cache->AddDependent(P("z").c_str(), nullptr);
  EXPECT_EQ(Dependents("a"), (Paths{"$D/x", "$D/y"}));
  EXPECT_EQ(cache->Count(), 1);
}

// Both a file and a unit it withs changed. The withed unit's removal reaches
// the withing file's entry, whose load is running; when the running parse
// holds nothing of what is removed, its entry stays.
TEST_F(UnitCacheTest, BothChangedReloadsBothAndKeepsTheRunningEntry) {
  dir.Write("c", "with b\n", 1000);
  dir.Write("b", "", 1000);
  Make(10);
  Get("c");
  cache->Trim();
  dir.SetTime("c", 2000);
  dir.SetTime("b", 2000);
  TestUnit* c = Get("c");
  EXPECT_EQ(Loads("c"), 2);
  EXPECT_EQ(Loads("b"), 2);
  EXPECT_EQ(Cached(), (Paths{"$D/b", "$D/c"}));
  EXPECT_EQ(cache->Find(P("c").c_str())->unit, c);
  EXPECT_EQ(Dependents("b"), (Paths{"$D/c"}));
  EXPECT_EQ(world.Dangling(c), "");
  cache->Trim();
  lmtest::ExpectSettled(*cache, world);
  EXPECT_EQ(Get("c"), c);
}

// c withs d and then b, d withs b; c and b change. The parse of c takes the
// cached d; then its with of b removes b and b's dependent d, whose unit the
// parse of c already holds. The removed units live until the request ends,
// and c, built on them, is not kept: its next request parses it again. A
// parse above c that gets c's unit is not kept either.
TEST_F(UnitCacheTest, UnitsHandedToARunningParseOutliveTheirRemoval) {
  struct Case {
    const char* top;
    Paths changed;
    Paths kept;
    int top_loads;  // after the request for top
  };
  const Case cases[] = {
      {"c", {"c", "b"}, {"$D/b"}, 2},
      {"a", {"a", "c", "b"}, {"$D/b"}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.top);
    dir.Write("a", "with c\n", 1000);
    dir.Write("c", "with d\nwith b\n", 1000);
    dir.Write("d", "with b\n", 1000);
    dir.Write("b", "", 1000);
    world.loads.clear();
    Make(10);
    Get(k.top);
    cache->Trim();
    for (const std::string& name : k.changed) dir.SetTime(name, 2000);

    TestUnit* top = Get(k.top);
    EXPECT_EQ(world.Dangling(top), "");
    EXPECT_EQ(Loads(k.top), k.top_loads);
    EXPECT_EQ(Loads("d"), 1);
    EXPECT_EQ(Loads("b"), 2);
    EXPECT_EQ(Cached(), k.kept);
    EXPECT_GT(cache->Retired(), 0u);
    cache->Trim();
    lmtest::ExpectSettled(*cache, world);

    top = Get(k.top);
    EXPECT_EQ(world.Dangling(top), "");
    EXPECT_EQ(Loads(k.top), k.top_loads + 1);
    EXPECT_EQ(Loads("d"), 2);
    EXPECT_EQ(Loads("b"), 2);
    cache->Trim();
    lmtest::ExpectSettled(*cache, world);
  }
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
