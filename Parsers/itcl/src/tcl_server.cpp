// quarnitcl's request loop: the built-in command list, the request options,
// reading the source file, and the per-request parse state.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kit/source.h"
#include "kit/messages.h"
#include "kit/memory.h"
#include "kit/server.h"
#include "kit/signals.h"
#include "kit/sysutil.h"
#include "kit/version.h"
#include "tcl_state.h"

namespace {

// The names, and an open-addressed index of views on them, at most half
// full: every command that is not handled otherwise is looked up here, and a
// short hash of a view is cheaper than a general one.
struct BuiltinTable {
  std::deque<std::string> names;
  std::vector<std::string_view> slots;  // empty views are free slots

  static size_t Hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
  }
  bool Contains(std::string_view name) const {
    if (slots.empty() || name.empty()) return false;
    const size_t mask = slots.size() - 1;
    for (size_t i = Hash(name) & mask; !slots[i].empty(); i = (i + 1) & mask) {
      if (slots[i] == name) return true;
    }
    return false;
  }
  void Put(std::string_view name) {
    const size_t mask = slots.size() - 1;
    size_t i = Hash(name) & mask;
    while (!slots[i].empty()) i = (i + 1) & mask;
    slots[i] = name;
  }
  void Add(const char* name) {
    if (Contains(name)) return;
    names.emplace_back(name);
    if ((names.size() + 1) * 2 > slots.size()) {
      slots.assign(slots.empty() ? 64 : slots.size() * 2, std::string_view());
      for (const std::string& n : names) Put(n);
    } else {
      Put(names.back());
    }
  }
  void Clear() {
    slots.clear();
    names.clear();
  }
};

BuiltinTable& Builtins() {
  static BuiltinTable table;
  return table;
}

FILE* gMessageSink = nullptr;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes of a regular file, read without blocking on anything else (a
// FIFO without a writer, a device), at most the size it had when opened,
// followed by a NUL; false when it cannot be read.
struct SourceText {
  std::unique_ptr<char[]> bytes;
  size_t length = 0;
};

bool ReadSourceFile(const char* path, SourceText* text) {
  off_t size;
  SourceStatus status;
  int fd = pi_open_source(path, &size, &status);
  if (fd < 0) return false;
  const size_t want = size > 0 ? static_cast<size_t>(size) : 0;
  // Not cleared: every byte used is read. A file too large for the memory
  // left is one that cannot be read, not the end of the server.
  text->bytes.reset(new (std::nothrow) char[want + 1]);
  if (!text->bytes) {
    pi_close_source(fd);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < want) {
    ssize_t n = read(fd, text->bytes.get() + done, want - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  text->bytes[done] = '\0';
  text->length = done;
  pi_close_source(fd);
  return ok;
}

}  // namespace

char* TrimBlanks(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && IsWhite(text[n - 1])) text[--n] = '\0';
  while (IsWhite(*text)) ++text;
  return text;
}

void LoadBuiltinCommands(const char* path) {
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) return;
  char line[80];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char* name = TrimBlanks(line);
    if (name[0] != '\0' && name[0] != '#') {
      Builtins().Add(name);
    }
  }
  std::fclose(in);
}

bool IsBuiltinCommand(const char* name) { return Builtins().Contains(name); }

void ClearBuiltinCommands() {
  Builtins().Clear();
}

void ReadTclOptions(const char* text) {
  pi_message_routing = 0;
  if (text == nullptr) return;
  int i = 0;
  while (text[i] != '\0') {
    SkipBlanks(text, &i);
    if (text[i] != '-') return;
    char letter = text[i + 1];
    if (letter == '\0') return;
    if (letter == 'E' || letter == 'e') {
      pi_message_routing = 1;
      i += 2;
    } else {
      i += 2;
      SkipToBlank(text, &i);
    }
  }
}

void BeginTclParse(const char* file_name) {
  gTcl = TclParseState();
  gTcl.base_name = PathBaseName(file_name);
  gTcl.scopes = new SymbolStack;
  gTcl.unit = new CompilationUnitSymbol;
  gTcl.current = gTcl.unit;
  gTcl.implementation_stack = new SymbolStack;
  gTcl.implementation_unit = new CompilationUnitSymbol;
  gTcl.implementations = new SymbolList;
  gTcl.unit->AddSymbolFlags(kSymAlwaysEmit);
  SetModelFlags(kModelBaseLists | kModelNoProfiles);
  gTcl.type_ident = EnterIdent("char", 4);
}

void EmitTclParse() {
  if (gTcl.global_open) {
    gTcl.global_open = false;
    gTcl.current = gTcl.scopes->Pop();
  }
  gTcl.current->Emit();
  for (int i = 0; i < gTcl.implementations->Count(); ++i) gTcl.implementations->At(i)->Emit();
}

void EndTclParse() {
  delete gTcl.unit;
  delete gTcl.scopes;
  if (gTcl.implementations != nullptr) {
    gTcl.implementations->DeleteAll();
    delete gTcl.implementations;
  }
  delete gTcl.implementation_unit;
  delete gTcl.implementation_stack;
  gTcl = TclParseState();
}

void ServeTclRequest(TclInterp* interp, ParseRequest* request) {
  ReadTclOptions(request->option_text);
  const char* file = request->file_name != nullptr ? request->file_name : "";
  SourceText text;
  if (!ReadSourceFile(file, &text)) {
    MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, file);
    return;
  }
  // A file whose walk needs more memory than the server may take is one
  // that cannot be read, not the end of the server: what the walk made is
  // given back before the answer says so.
  try {
    BeginTclParse(file);
    interp->BeginFile(text.bytes.get(), text.length);
    EvalScript(interp, text.bytes.get(), text.length, 0);
    interp->EndFile();
    EmitTclParse();
  } catch (const std::bad_alloc&) {
    interp->Abandon();
    EndTclParse();
    text.bytes.reset();
    MessageByTextInfo("cannot access file", MC_ERROR, kNoPosition, INFO_TEXT, file);
  }
}

int RunTclServer(const char* program_path) {
  const char* quarn_dir = std::getenv("QUARN_DIR");
  InitVersionStrings();
  if (pi_start_server(0, PathBaseName(program_path)) != 0) return 1;
  if (!sig_Init()) {
    pi_shutdown();
    return 0;
  }
  for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGINT, SIGTERM}) sig_Install(sig, pi_clean_exit_handler);
  gMessageSink = std::fopen("/dev/null", "w");
  pi_message_stream = gMessageSink;
  // Reports a request does not route to its client would go to /dev/null:
  // they are dropped unformed.
  pi_message_handler = DiscardMessage;
  if (quarn_dir != nullptr) LoadBuiltinCommands((std::string(quarn_dir) + "/config/blt.in").c_str());
  TclInterp interp;
  for (;;) {
    ParseRequest* request = pi_begin_request();
    if (request == nullptr) break;
    ServeTclRequest(&interp, request);
    pi_end_request(request);
    EndTclParse();
    interp.Trim();
    ResetStringMemory();
    ResetIdents();
    GiveBackMemoryAfterRequest();
  }
  pi_shutdown();
  if (gMessageSink != nullptr) std::fclose(gMessageSink);
  return 0;
}
