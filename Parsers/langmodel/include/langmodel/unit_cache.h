#pragma once

// Parsed-unit cache: the compilation units of files parsed by earlier requests
// (or earlier in this one), keyed by file path. A unit is parsed again when
// its file's stamp (modification time, size, identity and change time,
// file_stamp.h) or its set of defined names changes, and then every cached
// unit that withs it, directly or through others, goes too.
//
// A cached unit stands for what a parse of its file gives wherever it is
// asked for. Where that depends on the chain of parses that led to it, the
// unit is not kept: a parse that meets a circular dependency or a bound on
// the chain's depth leaves no unit of any file whose parse was running then,
// and a cached unit is handed out only where the whole chain of its withs
// fits under the depth bound.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "langmodel/file_stamp.h"
#include "langmodel/strings.h"

class CompilationUnitSymbol;

// Parses one file into a new unit (the cache owns it). It may call Get again
// for the units the file withs, and AddDependent for each one it obtained.
using UnitLoader = std::function<CompilationUnitSymbol*(const char* path)>;

struct UnitCacheEntry {
  enum : uint32_t {
    kLoading = 0x2,  // its loader is running
    kMarked = 0x4,   // chosen by the running removal
    // Its loader is running and the unit it is building holds a unit that has
    // just been removed, or depends on the chain of loads that led to it: the
    // entry leaves the cache when the loader returns.
    kStale = 0x8,
  };
  char* path;
  FileStamp stamp;  // empty when the file could not be examined
  CompilationUnitSymbol* unit;  // owned; none until the loader returns
  int32_t options_hash;
  int32_t use_count;  // since the last trim: 2 for each hit, 1 for each load
  uint32_t state;
  StringList dependents;  // paths of the files whose units with this one
  // Loads in the longest chain that a parse of the file runs when nothing is
  // cached: 1 for a file that withs none (or could not be read).
  int32_t height = 1;
  // The outermost load that was last handed the unit (OuterLoad below).
  uint64_t handed = 0;
};

// Reports a text about the running chain of loads (a circular dependency).
using ChainReport = std::function<void(const char* text)>;

class UnitCache {
 public:
  UnitCache(UnitLoader loader, int32_t capacity);
  UnitCache(const UnitCache&) = delete;
  UnitCache& operator=(const UnitCache&) = delete;
  // Destroys every entry with its unit.
  ~UnitCache();

  // The unit of the file, parsed first when there is none, it is out of date
  // or its chain of withs would not fit under the depth bound here; none
  // without a path, or for a file whose load is already running (a circular
  // dependency: reported; unless the file asks for its own unit, the running
  // loads are abandoned). Moves the names' cursor.
  CompilationUnitSymbol* Get(const char* path, StringList* defined_names);
  // Every running load leaves no unit in the cache when its loader returns:
  // what they build depends on the chain of loads that led to them (the
  // loader met a bound on its depth).
  void AbandonRunningLoads();
  // Loads nest at most this deep: the loader's own bound on its chain of
  // nested parses, counting the outermost. Unbounded by default.
  void SetDepthLimit(int32_t limit) { depth_limit_ = limit; }
  // Where the text of a circular dependency through other files goes; by
  // default an Error of the kit's message module, as the text of a file that
  // asks for its own unit.
  void SetChainReport(ChainReport report) { chain_report_ = std::move(report); }
  // Checks the cached unit of the file without parsing anything: where its
  // file's stamp and the defined names are as when it was made, the unit
  // stays and a use is counted as for a hit; otherwise it leaves the cache
  // with every cached unit that withs it, as Get would take it out before
  // parsing the file again. False when the file has no cached unit (any
  // more). Not while a Get is running.
  bool Validate(const char* path, StringList* defined_names);
  // Takes the unit of the path out of the cache, with every cached unit that
  // withs it, directly or through others, as a change of its file would: the
  // next Get parses it again. Not while a Get is running.
  void Remove(const char* path);
  // Records that the unit of dependent withs the cached unit of path.
  void AddDependent(const char* dependent, const char* path);
  // Ends a request: destroys the units removed during it, evicts the least
  // used entries, each with its dependents, until at most capacity are left,
  // and starts every use count again at 0.
  void Trim();
  // Begins a request: from here to the next trim a file's stamp is examined
  // once, however often its unit is asked for (a failure is reported each
  // time, as before). Without it every Get examines the file.
  void BeginRequest();
  // A stamp the caller has just examined, for the request.
  void KnownStamp(const char* path, const FileStamp& stamp);

  int32_t Capacity() const { return capacity_; }
  // The capacity of the following trims.
  void SetCapacity(int32_t capacity) { capacity_ = capacity; }
  int32_t Count() const { return count_; }
  // Removed units whose destruction waits for the next trim.
  size_t Retired() const { return retired_.size(); }
  // The cached entry of the path, or none.
  const UnitCacheEntry* Find(const char* path) const;
  // Every cached entry, in table order. Not while a Get is running.
  void ForEachEntry(const std::function<void(const UnitCacheEntry&)>& visit);
  // Entries in the table; equals Count.
  uint32_t TableSize() const { return entries_.EntryCount(); }

 private:
  // One running load: its entry, the units handed to it so far and the
  // greatest height among their entries.
  struct Load {
    UnitCacheEntry* entry;
    std::vector<CompilationUnitSymbol*> obtained;
    int32_t height;
  };

  int Mark(const char* path);
  // Takes the `count` marked entries out of the table.
  void RemoveMarked(int count);
  // Counts a use of the entry since the last trim.
  void Used(UnitCacheEntry* entry);
  void Retire(UnitCacheEntry* entry);
  // The entry's unit goes to the innermost running load.
  void Obtained(UnitCacheEntry* entry, bool retired);
  // Whether handing the cached entry here gives what a load here would.
  bool Fits(UnitCacheEntry* entry);
  bool HandedInThisOuterLoad(UnitCacheEntry* entry);
  void DestroyRetired();
  static void Destroy(UnitCacheEntry* entry);

  UnitLoader loader_;
  int32_t capacity_;
  int32_t count_ = 0;
  int32_t depth_limit_ = INT32_MAX;
  ChainReport chain_report_;
  // Counts the outermost loads: the loads begun while none was running.
  uint64_t outer_load_ = 0;
  StringHashTable entries_;  // path -> UnitCacheEntry, owned
  std::vector<Load> loads_;  // the running loads, innermost last
  // Entries taken out of the table whose units a running parse, or the unit
  // about to be emitted, may still point into.
  std::vector<UnitCacheEntry*> retired_;
  // The entries used since the last trim (use count above 0), in the table
  // or retired.
  std::vector<UnitCacheEntry*> used_;
  // The request's file stamps, while a request runs; none for a file that
  // could not be examined.
  struct Examined {
    bool ok;
    FileStamp stamp;
  };
  bool in_request_ = false;
  std::unordered_map<std::string, Examined> stamps_;
  FileStamp Examine(const char* path);
};
