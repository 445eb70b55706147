// A long seeded run of project descriptions and requests over a small pool of
// files that appear, change and vanish, with the unit cache resolving with
// clauses through the registry as the Ada program does. After every request
// the cache must be settled: its count matches its table, no entry is marked
// or loading, it holds at most its capacity, and no unit that still exists
// points into a destroyed one.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "langmodel/containers.h"
#include "unit_util.h"

namespace {

// The options record: the "-D" names of the text.
struct TestOptions {
  StringList names;
  int32_t hash = 0;
};

TestOptions* ParseOptions(const char* text) {
  TestOptions* options = new TestOptions;
  std::string word;
  std::string rest = std::string(text) + " ";
  for (char c : rest) {
    if (c != ' ') {
      word += c;
      continue;
    }
    if (word.compare(0, 2, "-D") == 0) options->names.Append(word.c_str() + 2, 0);
    word.clear();
  }
  options->hash = options->names.HashSum();
  return options;
}

class RandomRun {
 public:
  RandomRun()
      : registry_(
            [this](const char* path) {
              StringList* names = new StringList;
              std::ifstream in(path);
              std::string line;
              while (std::getline(in, line))
                if (line.compare(0, 5, "unit ") == 0) names->Append(line.substr(5).c_str(), 1);
              return names;
            },
            [](const char* text) -> void* { return ParseOptions(text); },
            [](void* options) { delete static_cast<TestOptions*>(options); },
            [](void* a, void* b) {
              return static_cast<TestOptions*>(a)->hash == static_cast<TestOptions*>(b)->hash ? 0 : 1;
            }) {
    world_.resolve = [this](const std::string& unit) {
      const char* path = FindUnitFile(&registry_, unit.c_str());
      return std::string(path != nullptr ? path : "");
    };
    world_.names = [this](const std::string& path) { return Names(path.c_str()); };
    NewCache();
  }

  void Run(int rounds) {
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      int edits = Pick(3);
      for (int i = 0; i < edits; ++i) Edit();
      Describe(round == 0);
      int requests = 1 + Pick(3);
      for (int i = 0; i < requests && !::testing::Test::HasFailure(); ++i) Request();
      if (Pick(40) == 0) NewCache();
    }
    // The run has to reach the paths that matter.
    EXPECT_GT(reloads_, 50);
    EXPECT_GT(removed_in_request_, 20);
    EXPECT_GT(circular_, 5);
    EXPECT_GT(missing_, 5);
  }

 private:
  static constexpr int kFiles = 8;

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string File(int i) const { return "f" + std::to_string(i) + ".ada"; }

  StringList* Names(const char* path) {
    void* options = FindFileOptions(&registry_, path);
    return options != nullptr ? &static_cast<TestOptions*>(options)->names : nullptr;
  }

  void NewCache() {
    cache_.reset();
    cache_.reset(new UnitCache(world_.Loader(), Pick(6)));
    world_.cache = cache_.get();
  }

  // A file appears or changes (its own unit, sometimes a second one, and
  // withs of other units), is touched, or vanishes.
  void Edit() {
    int i = Pick(kFiles);
    switch (Pick(4)) {
      case 0:
      case 1: {
        std::string text = "unit U" + std::to_string(i) + "\n";
        if (Pick(4) == 0) text += "unit U" + std::to_string(Pick(kFiles)) + "\n";
        int withs = Pick(4);
        for (int w = 0; w < withs; ++w) text += "with U" + std::to_string(Pick(kFiles)) + "\n";
        dir_.Write(File(i), text, ++time_);
        break;
      }
      case 2:
        if (std::ifstream(dir_.Path(File(i)))) dir_.SetTime(File(i), ++time_);
        break;
      default:
        dir_.Remove(File(i));
        break;
    }
  }

  // Lists a random part of the pool in P1 and P2 (under P1), with one of a
  // few option texts, two of which hash alike.
  void Describe(bool first) {
    static const char* const kOptions[] = {"", "-DA", "-DB", "-DA -DB", "-DB -DA"};
    std::string text = first || Pick(30) == 0 ? "S R1\n" : "R R1\n";
    text += "I " + dir_.path() + "\n";
    for (int p = 1; p <= 2; ++p) {
      for (int i = 0; i < kFiles; ++i)
        if (Pick(3) != 0) text += "F " + File(i) + "\n";
      if (Pick(3) != 0) text += std::string("G ") + kOptions[Pick(5)] + "\n";
      text += p == 1 ? "M P1 R1\n" : "M P2 P1\n";
    }
    text += Pick(2) == 0 ? "P P1\n" : "P P2\n";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ReadProjectDescription(&registry_, buffer.data());
  }

  void Request() {
    std::string path = dir_.Path(File(Pick(kFiles)));
    if (!std::ifstream(path)) return;  // reported by the program, never parsed
    cache_->SetCapacity(Pick(6));
    int loads = world_.TotalLoads();
    const CompilationUnitSymbol* unit = cache_->Get(path.c_str(), Names(path.c_str()));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(world_.Dangling(unit), "");
    if (world_.TotalLoads() > loads) ++reloads_;
    if (cache_->Retired() > 0) ++removed_in_request_;
    for (const std::string& m : messages_.Take()) {
      if (m.find("Breaking circular dependency in") != std::string::npos) ++circular_;
      if (m.find("Cannot access file") != std::string::npos) ++missing_;
    }
    cache_->Trim();
    lmtest::ExpectSettled(*cache_, world_);
  }

  lmtest::SourceDir dir_;
  lmtest::MessageCapture messages_;
  std::mt19937 rng_{20261216};
  time_t time_ = 1000;
  ProjectRegistry registry_;
  lmtest::UnitWorld world_;
  std::unique_ptr<UnitCache> cache_;
  int reloads_ = 0;
  int removed_in_request_ = 0;
  int circular_ = 0;
  int missing_ = 0;
};

TEST(UnitCacheRandomTest, DescriptionsAndRequestsKeepTheCacheSettled) {
  RandomRun run;
  run.Run(1500);
}

}  // namespace
