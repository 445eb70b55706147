// quarnada's request loop, the options of the project's files and the
// re-entrant parse of one file into a compilation unit.

#include "ada/server.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ada/file_state.h"
#include "ada/parser.h"
#include "ada/scanner.h"
#include "ada/standard.h"
#include "ada_driver.h"
#include "parse_context.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "kit/memory.h"
#include "kit/server.h"
#include "kit/signals.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "langmodel/containers.h"
#include "langmodel/names.h"
#include "langmodel/projects.h"
#include "langmodel/symbol.h"
#include "langmodel/unit_cache.h"

AdaDriver gAdaDriver;

namespace {

// Requests of existing files per cycle: the cycle ends after the request
// that takes the count above this.
constexpr int kCycleFiles = 10000;
constexpr int32_t kDefaultCapacity = 1000;
constexpr int32_t kLaterCapacity = 10;
// The file flags that come from options records; the rest belong to the
// parse in progress.
constexpr uint32_t kOptionBits = 0x7F;

const int kStopSignals[] = {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM};

// What a search of the registry for a unit's file depends on: the project
// tables' contents and the root of the current project (a search covers that
// root's whole tree). A name not found stays unfound while both stay.
struct UnitSearchState {
  uint64_t table_changes = 0;
  const ProjectNode* root = nullptr;
  bool operator==(const UnitSearchState& o) const { return table_changes == o.table_changes && root == o.root; }
  bool operator!=(const UnitSearchState& o) const { return !(*this == o); }
};

// What each parsed file's unit depends on besides its own file, so that a
// request sees a withed file that changed, appeared or came into the project
// since the unit was cached.
struct Withed {
  // The files its unit names got, whether or not they could be got: a file
  // that was missing or unreadable counts once it can be read.
  std::vector<std::string> files;
  // The names of its with clauses that no file of the project declared, and
  // the registry's state when they were last looked up.
  std::vector<std::string> unknown;
  UnitSearchState searched;
};
std::unordered_map<std::string, Withed> gWithed;
// The registry's state for the running request: description lines change it
// only between requests.
UnitSearchState gSearchState;
// Whether the project declares a unit, for the names of with clauses that no
// file declared when their units were parsed, under gDeclaredState: such
// names repeat from file to file.
std::unordered_map<std::string, bool> gDeclared;
UnitSearchState gDeclaredState;

FILE* gNullStream = nullptr;
int gFullDescription = 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* CopyPath(const char* path) {
  size_t n = std::strlen(path) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, path, n);
  return copy;
}

// The file's flags and defined names. Where its reports go is the request's
// business (below): "-E" routes a file's messages in its own request only.
void SetFileFlags(const char* path) {
  gAdaFileFlags = std::getenv("QUARNADA_NOBASE") != nullptr ? static_cast<uint32_t>(kAdaFileNoBase) : 0u;
  auto* options = static_cast<AdaFileOptions*>(FindFileOptions(gAdaDriver.registry, path));
  if (options == nullptr) {
    gAdaDefinedNames = nullptr;
    return;
  }
  gAdaDefinedNames = options->names;
  gAdaFileFlags |= options->flags;
  if ((options->flags & kAdaFileBasePlus) != 0) gAdaFileFlags &= ~kAdaFileNoBase;
  if ((options->flags & kAdaFileBaseMinus) != 0) gAdaFileFlags |= kAdaFileNoBase;
}

ParseRequest* gRequest = nullptr;
char* gRequestPath = nullptr;
char* gDescription = nullptr;

// Where reports go: the kit's routing switch, handler and routed-text sink.
struct MessageState {
  unsigned char routing;
  MessageHandler handler;
  RoutedMessageSink sink;
};

MessageState CurrentMessages() {
  return MessageState{pi_message_routing, pi_message_handler, pi_routed_message_sink};
}

void SetMessages(const MessageState& state) {
  pi_message_routing = state.routing;
  pi_message_handler = state.handler;
  pi_routed_message_sink = state.sink;
}

// Reports go nowhere, and what only a report shows is not worked out.
constexpr MessageState kQuiet{0, DiscardMessage, nullptr};

// What a parse says is about the file it parses: its syntax errors, and the
// withed files that its own with clauses cannot get. A request lists what is
// said while its own file is parsed, when the file's options route its
// messages. The other files a request reads on the way say nothing: the
// files a description lists (prescanned, or examined again), the parents of
// a child unit, withed units and the units they with, and withed files that
// changed since they were cached. Their positions would stand in the
// request's list as if they were its own file's; their messages belong to
// their own requests.
MessageState gRequestMessages = kQuiet;

bool IsRequestFile(const char* path) { return gRequestPath != nullptr && std::strcmp(path, gRequestPath) == 0; }

// A file whose options route its messages keeps what its parse says about it
// with its unit, wherever it is parsed: a later request of the file that is
// answered from the cache lists the same texts as a parse would. The parses
// that keep, innermost last; listed: the request's own file, whose texts go
// into the request's list as they come.
struct KeepingParse {
  AdaCompilationUnit* unit;
  bool listed;
};
std::vector<KeepingParse> gKeeping;
// The request's own file was parsed in this request: its texts are listed.
bool gRequestFileParsed = false;

void KeepFileMessage(const char* text, int failure) {
  if (gKeeping.empty()) return;
  const KeepingParse& parse = gKeeping.back();
  parse.unit->AddMessage(text, failure != 0);
  if (!parse.listed) return;
  if (failure != 0) {
    pi_add_failure_message(text);
  } else {
    pi_add_message(text);
  }
}

// Where the reports of a parse of the file whose flags are set go.
MessageState FileMessages(const char* path) {
  if ((gAdaFileFlags & kAdaFileRouteMessages) == 0) return IsRequestFile(path) ? gRequestMessages : kQuiet;
  return MessageState{1, gRequestMessages.handler, KeepFileMessage};
}

// A bound that cuts the request's chain of parses (its depth, a circular
// dependency) says so in the request, whichever file it stopped: where it
// cuts depends on where the chain began, so the text is no file's own.
void ReportToRequest(const char* text, const char* info) {
  MessageState here = CurrentMessages();
  SetMessages(gRequestMessages);
  if (info != nullptr) {
    MessageByTextInfo(text, MC_ERROR, kNoPosition, INFO_TEXT, info);
  } else {
    MessageByText(text, MC_ERROR, kNoPosition);
  }
  SetMessages(here);
}

uint32_t ModelFlagsFor(uint32_t file_flags) { return (file_flags & kAdaFileNoBase) != 0 ? 0xF4 : 0x74; }

// What an outer parse keeps while a withed file is parsed inside it.
struct OuterParse {
  char* file;
  ModelSymbol* scope;
  AdaCompilationUnit* unit;
  ModelSymbol* numeric_literal;
  ModelSymbol* string_literal;
  uint32_t parse_bits;
  int scope_depth;
};

int StackDepth(const SymbolStack* stack) {
  int n = 0;
  if (stack == nullptr) return 0;
  for (const SymbolStack::Node* node = stack->Top(); node != nullptr; node = node->below) ++n;
  return n;
}

CompilationUnitSymbol* ParseUnitFile(const char* path) {
  AdaDriver& d = gAdaDriver;
  Ident ident = EnterIdent(path, std::strlen(path));
  OuterParse outer{};
  AdaActionState& a = gAdaActions;
  const MessageState outer_messages = CurrentMessages();
  bool nested = d.depth++ > 0;
  if (nested) {
    outer = OuterParse{d.file, a.scope, d.unit, gAdaNumericLitType, gAdaStringLitType,
                       gAdaFileFlags & ~kOptionBits, StackDepth(a.scopes)};
    SetFileFlags(path);
  } else {
    outer.scope_depth = StackDepth(a.scopes);
  }
  d.file = CopyPath(path);
  gWithed.erase(path);
  auto* unit = new AdaCompilationUnit;
  const bool request_file = IsRequestFile(path);
  if (request_file) gRequestFileParsed = true;
  const MessageState messages = FileMessages(path);
  const bool keeping = messages.sink == KeepFileMessage;
  if (keeping) {
    unit->KeepMessages();
    gKeeping.push_back(KeepingParse{unit, request_file});
  }
  SetMessages(messages);
  a.scope = d.unit = unit;
  unit->SetIdent(ident);
  SetModelFlags(ModelFlagsFor(gAdaFileFlags));
  gAdaCurrentUnit = unit;
  AdaBeginResult begun = Scanner_BeginFile(path);
  // A withed file that exists but cannot be read is reported by the file
  // that withs it, as the cache reports one that is missing.
  bool unreadable = false;
  if (begun == kAdaBegun) {
    ParseAda(unit);
  } else {
    // No unit of a file that cannot be read: the request's own file is
    // answered by the driver, a withed one stays unresolved.
    if (begun == kAdaTooDeep) {
      // Every file whose parse is running now is cut below: none is kept.
      d.cache->AbandonRunningLoads();
      ReportToRequest("too many nested include files", path);
    } else if (nested) {
      struct stat st;
      // A file that vanished has been reported by the cache already.
      unreadable = stat(path, &st) == 0;
    }
  }
  if (keeping) gKeeping.pop_back();
  if (begun != kAdaBegun) {
    delete unit;
    unit = nullptr;
  }
  // A file that ends inside open regions leaves them to nobody.
  if (a.scopes != nullptr) {
    while (StackDepth(a.scopes) > outer.scope_depth) a.scopes->Pop();
  }
  std::free(d.file);
  d.file = nullptr;
  if (--d.depth > 0) {
    SetFileFlags(outer.file);
    d.file = outer.file;
    a.scope = outer.scope;
    d.unit = outer.unit;
    gAdaCurrentUnit = outer.unit;
    gAdaNumericLitType = outer.numeric_literal;
    gAdaStringLitType = outer.string_literal;
    gAdaFileFlags |= outer.parse_bits;
    SetModelFlags(ModelFlagsFor(gAdaFileFlags));
  } else {
    a.scope = nullptr;
    d.unit = nullptr;
    gAdaCurrentUnit = nullptr;
  }
  SetMessages(outer_messages);
  if (unreadable) MessageByText(form("Cannot access file %s", path), MC_ERROR, kNoPosition);
  return unit;
}

UnitCache* NewCache(int32_t capacity) {
  auto* cache = new UnitCache([](const char* path) { return ParseUnitFile(path); }, capacity);
  // Each nested parse opens its file on the scanner's stack.
  cache->SetDepthLimit(kAdaScannerDepth);
  cache->SetChainReport([](const char* text) { ReportToRequest(text, nullptr); });
  return cache;
}

int32_t ConfiguredCapacity() {
  const char* text = std::getenv("QUARNADA_CACHE");
  int capacity = 0;
  if (text != nullptr && std::sscanf(text, "%d", &capacity) == 1) return capacity;
  return kDefaultCapacity;
}

UnitSearchState CurrentSearchState() {
  UnitSearchState state;
  state.table_changes = ProjectTableChanges();
  const ProjectNode* node = gAdaDriver.registry->CurrentProject();
  while (node != nullptr && node->Parent() != nullptr) node = node->Parent();
  state.root = node;
  return state;
}

// Takes the file's cached unit out of the cache when a with clause of it
// names a unit that the project now finds in a file: a parse now gets that
// file. The names are looked up again only when the registry changed since
// they were last looked up.
void DropIfNowKnown(const std::string& path, Withed* withed) {
  if (withed->unknown.empty() || withed->searched == gSearchState) return;
  if (gDeclaredState != gSearchState) {
    gDeclared.clear();
    gDeclaredState = gSearchState;
  }
  for (const std::string& name : withed->unknown) {
    auto known = gDeclared.find(name);
    if (known == gDeclared.end())
      known = gDeclared.emplace(name, FindUnitFile(gAdaDriver.registry, name.c_str()) != nullptr).first;
    if (known->second) {
      // Its next parse makes the file's list anew.
      gAdaDriver.cache->Remove(path.c_str());
      return;
    }
  }
  withed->searched = gSearchState;
}

// Before a request's parse: takes out of the cache every unit that its file
// withs, directly or not, whose file changed (its stamp, its defined names)
// or whose with clauses now find a unit they did not, together with the
// units that with it. Nothing is parsed here: the request's own parse parses
// what the cache no longer holds, where it meets it, so that its cost and
// its messages are those of its own parse. A file that the cache does not
// hold (or no longer) needs no check, but the walk goes on through it: its
// parse may be handed the cached units it withs.
// The parse opens no file more than the scanner's depth of withs away, and
// is handed no cached unit whose withs reach further (the cache's depth
// check), so the walk, breadth first, stops there: a chain of withs may be
// as long as the project.
void RefreshWithed(const std::string& path) {
  std::unordered_set<std::string> seen{path};
  std::vector<const std::string*> level{&path};
  std::vector<const std::string*> next;
  for (int distance = 0; distance <= kAdaScannerDepth && !level.empty(); ++distance) {
    for (const std::string* file : level) {
      bool cached = gAdaDriver.cache->Find(file->c_str()) != nullptr;
      if (cached && distance > 0) {
        auto* options = static_cast<AdaFileOptions*>(FindFileOptions(gAdaDriver.registry, file->c_str()));
        cached = gAdaDriver.cache->Validate(file->c_str(), options != nullptr ? options->names : nullptr);
      }
      auto found = gWithed.find(*file);
      if (found == gWithed.end()) continue;
      if (cached) DropIfNowKnown(*file, &found->second);
      for (const std::string& w : found->second.files) {
        if (seen.insert(w).second) next.push_back(&w);
      }
    }
    level.swap(next);
    next.clear();
  }
}

void EndRequest() {
  if (gRequest != nullptr) {
    pi_end_request(gRequest);
    gRequest = nullptr;
  }
  EndAdaRequest();
}

void ReleaseAll() {
  pi_shutdown();
  EndRequest();
  ReleaseAdaDriver();
  if (gNullStream != nullptr) std::fclose(gNullStream);
  gNullStream = nullptr;
}

void EndCycle() {
  gFullDescription = 1;
  gWithed.clear();
  delete gAdaDriver.cache;
  gAdaDriver.cache = NewCache(kLaterCapacity);
  DeleteAdaStandard();
  ResetStringMemory();
  ResetIdents();
}

}  // namespace

bool ServeAdaRequest(ParseRequest* request) {
  AdaDriver& d = gAdaDriver;
  gDescription = pi_query(gFullDescription);
  // A peer that did not answer in time is dropped: nothing is parsed for it,
  // and the next request asks for the full description again.
  if (pi_connection_lost()) return false;
  gFullDescription = 0;
  const MessageHandler handler = pi_message_handler;
  SetMessages(kQuiet);
  ReadProjectDescription(d.registry, gDescription);
  std::free(gDescription);
  gDescription = nullptr;

  gRequestPath = CopyPath(request->file_name != nullptr ? request->file_name : "");
  SetFileFlags(gRequestPath);
  gRequestMessages = MessageState{static_cast<unsigned char>((gAdaFileFlags & kAdaFileRouteMessages) != 0), handler,
                                  nullptr};
  SetMessages(gRequestMessages);
  struct stat st;
  bool exists = gRequestPath[0] != '\0' && stat(gRequestPath, &st) == 0;
  if (exists) {
    // Files withed by many are examined once in the request.
    d.cache->BeginRequest();
    d.cache->KnownStamp(gRequestPath, StampOf(st));
    d.depth = 0;
    gRequestFileParsed = false;
    gAdaActions.scopes = new SymbolStack;
    // A withed file that the refresh finds gone is the request's concern
    // where its own file withs it: that file is then parsed anew, and says so.
    SetMessages(kQuiet);
    gSearchState = CurrentSearchState();
    RefreshWithed(gRequestPath);
    SetMessages(gRequestMessages);
    const bool listed = (gAdaFileFlags & kAdaFileRouteMessages) != 0;
    if (listed) {
      // A unit parsed while its file's messages were not routed kept none.
      const UnitCacheEntry* cached = d.cache->Find(gRequestPath);
      if (cached != nullptr && cached->unit != nullptr &&
          !static_cast<const AdaCompilationUnit*>(cached->unit)->MessagesKept())
        d.cache->Remove(gRequestPath);
    }
    CompilationUnitSymbol* unit = d.cache->Get(gRequestPath, gAdaDefinedNames);
    if (unit != nullptr) {
      // A unit from the cache lists what its parse said about its file.
      if (listed && !gRequestFileParsed) static_cast<AdaCompilationUnit*>(unit)->ListMessages();
      // A unit from the cache is written under this request's options.
      SetModelFlags(ModelFlagsFor(gAdaFileFlags));
      unit->Emit();
    } else {
      MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, gRequestPath);
    }
    d.cache->Trim();
  } else {
    MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, gRequestPath);
  }
  return exists;
}

void EndAdaRequest() {
  delete gAdaActions.scopes;
  gAdaActions.scopes = nullptr;
  std::free(gDescription);
  gDescription = nullptr;
  std::free(gRequestPath);
  gRequestPath = nullptr;
}

void StartAdaDriver() {
  AdaDriver& d = gAdaDriver;
  d.registry = new ProjectRegistry(
      [](const char* path) {
        SetFileFlags(path);
        return PrescanFile(path);
      },
      [](const char* text) -> void* { return ParseFileOptions(text); }, FreeFileOptions, CompareFileOptions);
  d.cache = NewCache(ConfiguredCapacity());
  gAdaActions.resolve_unit = ResolveWithUnit;
}

void ReleaseAdaDriver() {
  AdaDriver& d = gAdaDriver;
  gWithed.clear();
  gDeclared.clear();
  gDeclaredState = gSearchState = UnitSearchState();
  DeleteAdaStandard();
  // The cache's units go before the registry whose options they were made
  // with, and both before the identifiers they hold.
  delete d.cache;
  d.cache = nullptr;
  delete d.registry;
  d.registry = nullptr;
  ResetStringMemory();
  ResetIdents();
}

ModelSymbol* ResolveWithUnit(NameRef* name) {
  AdaDriver& d = gAdaDriver;
  {
    NameRef copy(*name);
    LookupResult* visible = copy.Resolve(copy.Parent());
    // The hidden packages that stand for the parents of withed child units
    // are no units: the parent P of a child P.Q declared here, and a unit
    // withed again, are looked up in the project.
    bool through_path = visible != nullptr &&
                        (AdaIsUnitPathPackage(visible->found) ||
                         ((name->LastSelector()->Flags() & kAdaNameWithClause) != 0 &&
                          AdaIsUnitPathPackage(visible->scope)));
    if (visible != nullptr && visible->found != nullptr && !through_path) return visible->found;
  }
  std::string dotted = name->DottedText();
  const char* path = FindUnitFile(d.registry, dotted.c_str());
  Ident ident = kNoIdent;
  if (path != nullptr) {
    ident = EnterIdent(path, std::strlen(path));
  } else if ((name->LastSelector()->Flags() & kAdaNameWithClause) != 0) {
    ident = EnterIdent(dotted.c_str(), dotted.size());
    Withed& withed = gWithed[d.file];
    withed.unknown.push_back(dotted);
    withed.searched = gSearchState;
  }
  if (ident != kNoIdent && gAdaActions.scope != nullptr) {
    auto* include = new WithClauseSymbol(name);
    include->SetFlags(0);
    include->SetStart(include->Start() - 1);
    include->SetEnd(include->End() + 1);
    include->SetIdent(ident);
    gAdaActions.scope->AddMember(include);
  }
  if (path == nullptr) return nullptr;
  // The cache may drop the registry's text while it parses: keep a copy.
  std::string file(path);
  CompilationUnitSymbol* unit = d.cache->Get(file.c_str(), gAdaDefinedNames);
  // A file that could not be got counts too: when it can be read, the unit
  // that names it is parsed again.
  d.cache->AddDependent(d.file, file.c_str());
  gWithed[d.file].files.push_back(file);
  if (unit == nullptr) return nullptr;
  LookupResult* found = name->Resolve(unit);
  return found != nullptr ? found->found : nullptr;
}

AdaFileOptions* ParseFileOptions(const char* text) {
  auto* options = new AdaFileOptions{new StringList, 0, 0};
  const char* p = text != nullptr ? text : "";
  while (*p != '\0') {
    while (IsBlank(*p)) ++p;
    if (*p != '-') break;
    char letter = p[1];
    if (letter == '\0') break;
    p += 2;
    switch (letter) {
      case '8':
        options->flags |= kAdaFileAda83;
        break;
      case 'E':
      case 'e':
        options->flags |= kAdaFileRouteMessages;
        break;
      case 'D': {
        const char* end = p;
        while (*end != '\0' && *end != ' ') ++end;
        std::string name(p, static_cast<size_t>(end - p));
        options->names->Append(name.c_str(), 0);
        p = *end == ' ' ? end + 1 : end;
        break;
      }
      case 'b':
        if (*p == '+') {
          options->flags = (options->flags | kAdaFileBasePlus) & ~kAdaFileBaseMinus;
        } else if (*p == '-') {
          options->flags = (options->flags | kAdaFileBaseMinus) & ~kAdaFileBasePlus;
        }
        if (*p != '\0') ++p;
        break;
      case 'n':
        if (*p == 'F' || *p == 'f') {
          options->flags |= kAdaFileNoFunctions;
        } else if (*p == 'G' || *p == 'g') {
          options->flags |= kAdaFileNoGenerics;
        }
        if (*p != '\0') ++p;
        break;
      default:
        while (*p != '\0' && !IsBlank(*p)) ++p;
        break;
    }
  }
  options->hash = options->names->HashSum();
  return options;
}

void FreeFileOptions(void* options) {
  auto* record = static_cast<AdaFileOptions*>(options);
  if (record == nullptr) return;
  delete record->names;
  delete record;
}

int CompareFileOptions(void* a, void* b) {
  auto* x = static_cast<AdaFileOptions*>(a);
  auto* y = static_cast<AdaFileOptions*>(b);
  if (x == nullptr || y == nullptr) return x == y ? 0 : 1;
  return x->hash == y->hash && x->flags == y->flags ? 0 : 1;
}

int RunAdaServer(const char* program_path) {
  InitVersionStrings();
  if (pi_start_server(0, PathBaseName(program_path)) != 0) return 1;
  gVersionStrings[1].Set("V0.30");
  if (!sig_Init()) {
    ReleaseAll();
    return 0;
  }
  // The handler only removes the socket and exits; a request in progress is
  // finished first, since the signals are blocked while it is served.
  for (int sig : kStopSignals) sig_Install(sig, pi_clean_exit_handler);
  gNullStream = std::fopen("/dev/null", "w");
  pi_message_stream = gNullStream;
  // Unless a file's options route them to the client, reports are dropped:
  // the syntax errors' expected tokens need not be worked out.
  pi_message_handler = DiscardMessage;

  StartAdaDriver();

  // The stop signals wait while a request is served: one call blocks them
  // all, one gives the mask back.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int sig : kStopSignals) sigaddset(&stop_signals, sig);
  int files = 0;
  for (;;) {
    gRequest = pi_begin_request();
    if (gRequest == nullptr) break;
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &stop_signals, &saved);
    if (ServeAdaRequest(gRequest)) ++files;
    EndRequest();
    if (files > kCycleFiles) {
      EndCycle();
      files = 0;
    }
    GiveBackMemoryAfterRequest();
    sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  ReleaseAll();
  return 0;
}
