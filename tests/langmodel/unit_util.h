#pragma once

// Helpers of the unit cache and project registry tests: a temporary directory
// of small source files with chosen modification times, the capture of the
// kit's Error reports, and a loader that builds one unit per file from its
// "with NAME" lines, getting each withed unit from the cache as the Ada
// program does, and counting its loads.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "langmodel/projects.h"
#include "langmodel/scopes.h"
#include "langmodel/unit_cache.h"

namespace lmtest {

class SourceDir {
 public:
  SourceDir() {
    char tmpl[] = "/tmp/lmunitsXXXXXX";
    if (mkdtemp(tmpl) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~SourceDir() {
    std::string cleanup = "rm -rf '" + path_ + "'";
    if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
  }
  SourceDir(const SourceDir&) = delete;
  SourceDir& operator=(const SourceDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes the file and gives it the modification time (seconds).
  std::string Write(const std::string& name, const std::string& text, time_t time) const {
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    SetTime(name, time);
    return path;
  }
  void SetTime(const std::string& name, time_t time) const {
    struct timespec times[2] = {{time, 0}, {time, 0}};
    if (utimensat(AT_FDCWD, Path(name).c_str(), times, 0) != 0) ADD_FAILURE() << "utimensat " << name;
  }
  // The file's stamp as the cache would take it; empty for a missing file.
  FileStamp Stamp(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? StampOf(st) : FileStamp();
  }
  void Remove(const std::string& name) const { std::remove(Path(name).c_str()); }
  // The text with the directory written as "$D".
  std::string Relative(const std::string& text) const {
    std::string out = text;
    for (size_t at = out.find(path_); at != std::string::npos; at = out.find(path_, at))
      out.replace(at, path_.size(), "$D");
    return out;
  }
  // The text with "$D" replaced by the directory.
  std::string Absolute(const std::string& text) const {
    std::string out = text;
    for (size_t at = out.find("$D"); at != std::string::npos; at = out.find("$D", at + path_.size()))
      out.replace(at, 2, path_);
    return out;
  }

 private:
  std::string path_;
};

// Collects the texts of the reports that reach the kit's message handler.
class MessageCapture {
 public:
  MessageCapture() : saved_handler_(pi_message_handler), saved_routing_(pi_message_routing) {
    texts().clear();
    pi_message_handler = Capture;
    pi_message_routing = 0;
  }
  ~MessageCapture() {
    pi_message_handler = saved_handler_;
    pi_message_routing = saved_routing_;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // The texts so far, each prefixed with "E " for class Error; emptied.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(texts());
    return out;
  }

 private:
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  static void Capture(int by_code, int code_or_ident, int message_class, SourcePosition pos, int, const void*) {
    std::string text = by_code ? CodeText(code_or_ident) : IdentMessageText(static_cast<Ident>(code_or_ident));
    bool empty_position = pos.line_col == 0 && pos.w1 == 0 && pos.w2 == 0 && pos.w3 == 0;
    texts().push_back((message_class == MC_ERROR ? "E " : "? ") + text + (empty_position ? "" : " (at a position)"));
  }
  MessageHandler saved_handler_;
  unsigned char saved_routing_;
};

// One parsed file: the units its with lines obtained.
class UnitWorld;
class TestUnit : public CompilationUnitSymbol {
 public:
  TestUnit(std::string path, std::set<const TestUnit*>* live) : path_(std::move(path)), live_(live) {
    live_->insert(this);
  }
  ~TestUnit() override { live_->erase(this); }
  const std::string& path() const { return path_; }
  std::vector<const TestUnit*> withs;

 private:
  std::string path_;
  std::set<const TestUnit*>* live_;
};

// The loader of the tests' caches. Each line "with NAME" of a file names a
// unit; resolve turns it into a path (empty: unknown), and the unit is taken
// from the cache with the defined names of the withing file.
class UnitWorld {
 public:
  UnitCache* cache = nullptr;
  std::function<std::string(const std::string& name)> resolve;
  std::function<StringList*(const std::string& path)> names = [](const std::string&) -> StringList* {
    return nullptr;
  };
  std::map<std::string, int> loads;  // per path
  std::set<const TestUnit*> live;
  // Nested loads past this many are refused, as the Ada program's scanner
  // refuses a file past its stack of open files: no unit, and every running
  // load abandoned. 0: no bound.
  int depth_limit = 0;
  int depth = 0;

  UnitLoader Loader() {
    return [this](const char* path) { return Load(path); };
  }

  CompilationUnitSymbol* Load(const char* path) {
    ++loads[path];
    if (depth_limit > 0 && depth == depth_limit) {
      cache->AbandonRunningLoads();
      return nullptr;
    }
    struct Nested {
      int& depth;
      explicit Nested(int& d) : depth(d) { ++depth; }
      ~Nested() { --depth; }
    } nested(depth);
    TestUnit* unit = new TestUnit(path, &live);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, 5, "with ") != 0) continue;
      std::string withed = resolve(line.substr(5));
      if (withed.empty()) continue;
      CompilationUnitSymbol* got = cache->Get(withed.c_str(), names(path));
      if (got == nullptr) continue;
      cache->AddDependent(path, withed.c_str());
      unit->withs.push_back(static_cast<TestUnit*>(got));
    }
    return unit;
  }

  int Loads(const std::string& path) const {
    auto it = loads.find(path);
    return it == loads.end() ? 0 : it->second;
  }
  int TotalLoads() const {
    int n = 0;
    for (const auto& l : loads) n += l.second;
    return n;
  }

  // Walks everything the unit points into, as an emission would; each one
  // must still exist. Empty, or the first dangling path found.
  std::string Dangling(const CompilationUnitSymbol* unit) const {
    std::set<const TestUnit*> seen;
    std::vector<const TestUnit*> todo{static_cast<const TestUnit*>(unit)};
    while (!todo.empty()) {
      const TestUnit* u = todo.back();
      todo.pop_back();
      if (u == nullptr || !seen.insert(u).second) continue;
      if (live.count(u) == 0) return "a destroyed unit";
      for (const TestUnit* w : u->withs) {
        if (live.count(w) == 0) return "a unit withed by " + u->path();
        todo.push_back(w);
      }
    }
    return "";
  }
};

// The unit with what it withs, as nested text: "a(b(c),d)"; "-" for none.
inline std::string Shape(const TestUnit* unit, const SourceDir& dir) {
  if (unit == nullptr) return "-";
  std::string out = dir.Relative(unit->path()).substr(3);
  if (unit->withs.empty()) return out;
  out += "(";
  for (size_t i = 0; i < unit->withs.size(); ++i) out += (i > 0 ? "," : "") + Shape(unit->withs[i], dir);
  return out + ")";
}

// Paths of the cached entries, sorted.
inline std::vector<std::string> CachedPaths(UnitCache& cache, const SourceDir& dir) {
  std::vector<std::string> out;
  cache.ForEachEntry([&](const UnitCacheEntry& e) { out.push_back(dir.Relative(e.path)); });
  std::sort(out.begin(), out.end());
  return out;
}

// What must hold between requests: the count matches the table, no entry is
// marked or loading, no removed unit waits, at most capacity entries remain,
// and every unit that exists is cached and points only to units that exist.
inline void ExpectSettled(UnitCache& cache, const UnitWorld& world) {
  int entries = 0;
  cache.ForEachEntry([&](const UnitCacheEntry& e) {
    ++entries;
    EXPECT_EQ(e.state, 0u) << e.path;
    EXPECT_EQ(e.use_count, 0) << e.path;
    EXPECT_EQ(world.Dangling(e.unit), "") << e.path;
  });
  EXPECT_EQ(cache.Count(), entries);
  EXPECT_EQ(static_cast<int>(cache.TableSize()), entries);
  EXPECT_EQ(cache.Retired(), 0u);
  EXPECT_LE(cache.Count(), std::max(cache.Capacity(), 0));
  EXPECT_EQ(static_cast<int>(world.live.size()), entries);
}

}  // namespace lmtest
