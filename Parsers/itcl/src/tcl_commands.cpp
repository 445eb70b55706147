// The command interpreter: turns the commands it knows into symbols of the
// language model in the current scope (procedures with their parameters,
// namespaces, variables, reads and writes of variables, calls of every other
// command), walks the words that hold scripts, and gathers the file's
// top-level code into one pseudo-procedure.

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/messages.h"
#include "langmodel/writers.h"
#include "tcl_state.h"

TclParseState gTcl;

namespace {

const char kPlaceholder[] = "__pelmoVar";
constexpr size_t kPlaceholderLength = sizeof kPlaceholder - 1;

bool IsPlaceholder(const char* word) { return std::strcmp(word, kPlaceholder) == 0; }
bool BeginsWithPlaceholder(const char* word) { return std::strncmp(word, kPlaceholder, kPlaceholderLength) == 0; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Is(const char* word, const char* text) { return std::strcmp(word, text) == 0; }
bool IsListSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One command as the walker hands it over.
struct Command {
  TclInterp* interp;
  int argc;
  char** argv;
  WordRecord* records;

  int TextStart(int i) const { return records[i].start + (records[i].wrapped ? 1 : 0); }
  // The last source character of the word's text, plus one.
  int TextEnd(int i) const { return records[i].end + 1 - (records[i].wrapped ? 1 : 0); }
  // Position of a name that begins offset characters into word i's text.
  SourcePosition NamePosition(int i, int offset, size_t length) const {
    int start = TextStart(i) + offset;
    int end = start + static_cast<int>(length);
    if (end > TextEnd(i)) end = TextEnd(i);
    if (end < start) end = start;
    return PositionAt(start, end);
  }
  int Last() const { return argc - 1; }

  // Walks word i as a script with the offsets of the file.
  int Evaluate(int i) const {
    if (i < 0 || i >= argc) return 0;
    return EvalScript(interp, argv[i], records[i].length, records[i].wrapped ? records[i].start : records[i].start - 1);
  }
  // Walks words from onwards joined into one script (each trimmed of white
  // space and left out when empty, with single blanks between them), from
  // word from's offset.
  int EvaluateJoined(int from) const {
    if (from >= argc) return 0;
    if (from == Last()) return Evaluate(from);
    const int base = records[from].wrapped ? records[from].start : records[from].start - 1;
    return EvalJoinedWords(interp, argc, argv, records, from, base);
  }
};

// A name taken from a word: cut at "(" (an array element) when asked, and
// the qualifier split off at its last "::" when asked.
struct WordName {
  std::string text;
  std::string qualifier;
  bool qualified = false;
  int offset = 0;  // of the name in the word's text
};

WordName NameOf(const char* word, bool cut, bool split) {
  WordName name;
  name.text = word;
  if (cut) {
    size_t paren = name.text.find('(');
    if (paren != std::string::npos) name.text.erase(paren);
  }
  if (split) {
    char* qualifier = nullptr;
    char* last = nullptr;
    std::string copy = name.text;
    if (SplitQualifiedName(&copy[0], &qualifier, &last, &name.offset)) {
      name.qualified = true;
      name.qualifier = qualifier;
      name.text = last;
    }
  }
  return name;
}

void MakeGlobalScope(int start, int end) {
  std::string name = gTcl.base_name + "_GlobalScope";
  SubprogramSymbol* g = new SubprogramSymbol(EnterIdent(name.c_str()), PositionAt(start, end), kRecBody, gTcl.unit);
  g->SetEndStart(start);
  g->SetEndEnd(end);
  g->AddSymbolFlags(kSymAlwaysEmit);
  gTcl.unit->AddMember(g);
  gTcl.global = g;
  gTcl.global_made = true;
}

// Where top-level calls and option variables go: the global scope, made
// when it is first needed.
ModelSymbol* TopLevelTarget(int start, int end) {
  if (!gTcl.top_level) return gTcl.current;
  if (gTcl.global == nullptr) MakeGlobalScope(start, end);
  return gTcl.global;
}

const char* const kDefinitionWords[] = {"proc", "::proc", "class", "itcl_class", "body", "configbody", "namespace",
                                        "usual"};

// [incr Tcl] 3 keeps its commands in the namespace itcl, and [incr Tk] its
// own in itk: written qualified, they are the commands they name.
const char* CommandName(const char* word) {
  const char* w = word;
  if (w[0] == ':' && w[1] == ':') w += 2;
  if (w[0] != 'i') return word;
  if (std::strncmp(w, "itcl::", 6) == 0) {
    const char* name = w + 6;
    if (Is(name, "class") || Is(name, "body") || Is(name, "configbody")) return name;
  } else if (std::strncmp(w, "itk::", 5) == 0 && Is(w + 5, "usual")) {
    return w + 5;
  }
  return word;
}

}  // namespace

// The file's top-level code goes to the global scope, which opens with the
// first top-level command that is not a definition; a definition closes it.
void BeginCommand(const char* first_word, const WordRecord& record) {
  if (!gTcl.top_level || gTcl.current == nullptr) return;
  const char* first = CommandName(first_word);
  for (const char* word : kDefinitionWords) {
    if (Is(first, word)) {
      if (gTcl.global_open) {
        gTcl.global_open = false;
        gTcl.current = gTcl.scopes->Pop();
      }
      return;
    }
  }
  // Made already (by a call or a read before), but not yet opened: it
  // opens now all the same.
  if (gTcl.global_opened) return;
  if (!gTcl.global_made) MakeGlobalScope(record.start, record.end + 1);
  gTcl.scopes->Push(gTcl.current);
  gTcl.current = gTcl.global;
  gTcl.global_open = true;
  gTcl.global_opened = true;
}

namespace {

// Walks a body with sym as the current scope.
template <typename F>
int InBody(ModelSymbol* sym, F evaluate) {
  gTcl.scopes->Push(gTcl.current);
  gTcl.current = sym;
  bool top_level = gTcl.top_level;
  gTcl.top_level = false;
  uint32_t protection = gTcl.protection;
  gTcl.protection = 0;
  int result = evaluate();
  gTcl.protection = protection;
  gTcl.current = gTcl.scopes->Pop();
  gTcl.top_level = top_level;
  return result;
}

// Walks the body of a method, constructor or destructor implementation.
int InImplementation(ModelSymbol* implementation, const Command& c, int i) {
  gTcl.implementation_stack->Push(gTcl.implementation_unit);
  gTcl.scopes->Push(gTcl.current);
  gTcl.current = implementation;
  uint32_t protection = gTcl.protection;
  gTcl.protection = 0;
  int result = c.Evaluate(i);
  gTcl.protection = protection;
  gTcl.implementation_unit = dynamic_cast<CompilationUnitSymbol*>(gTcl.implementation_stack->Pop());
  gTcl.current = gTcl.scopes->Pop();
  return result;
}

// The position of word i as a name: the whole text of the word.
SourcePosition WordPosition(const Command& c, int i) { return c.NamePosition(i, 0, std::strlen(c.argv[i])); }

void SetExtent(ModelSymbol* symbol, const Command& c, int i) {
  symbol->SetEndStart(c.records[i].start);
  symbol->SetEndEnd(c.records[i].end + 1);
}

ObjectSymbol* NewVariable(const std::string& name, const SourcePosition& position, uint32_t flags) {
  return new ObjectSymbol(EnterIdent(name.c_str()), position, flags, gTcl.type_ident, nullptr);
}

void PlainReference(const std::string& name, const SourcePosition& position, uint32_t access) {
  NameRef* ref = new NameRef(EnterIdent(name.c_str()), position, kTargetVariable, gTcl.current);
  ref->AddFlags(access);
  gTcl.current->AddMember(ref);
}

enum class Missing { kDeclareLocal, kDrop };

void LookupReference(const std::string& name, const SourcePosition& position, uint32_t access, bool no_cache,
                     Missing missing = Missing::kDeclareLocal) {
  NameRef* ref = new NameRef(EnterIdent(name.c_str()), position, kTargetVariable, gTcl.current);
  ref->AddFlags(access);
  if (no_cache) ref->AddSymbolFlags(kSymNoCache);
  LookupResult* found = ref->Resolve(gTcl.current);
  if (found != nullptr && found->found != nullptr) {
    gTcl.current->AddMember(ref);
    return;
  }
  delete ref;
  if (missing == Missing::kDrop) return;
  ObjectSymbol* local = NewVariable(name, position, 0);
  local->AddSymbolFlags(kSymHidden);
  gTcl.current->AddMember(local);
}

// Reference procedures on word i of a command.
void PlainWordReference(const Command& c, int i, uint32_t access) {
  WordName name = NameOf(c.argv[i], true, false);
  PlainReference(name.text, c.NamePosition(i, 0, name.text.size()), access);
}
void LookupWordReference(const Command& c, int i, uint32_t access, bool cut, bool no_cache = true,
                         Missing missing = Missing::kDeclareLocal) {
  WordName name = NameOf(c.argv[i], cut, false);
  LookupReference(name.text, c.NamePosition(i, 0, name.text.size()), access, no_cache, missing);
}

void DeclareParameter(ModelSymbol* sub, const std::string& name, const SourcePosition& position, uint32_t flags) {
  sub->AddMember(new ParameterSymbol(EnterIdent(name.c_str()), position, flags, gTcl.type_ident, nullptr));
  ObjectSymbol* local = NewVariable(name, position, 0);
  local->AddSymbolFlags(kSymHidden);
  sub->AddMember(local);
}

// The parameters of a procedure from its argument list: plain names, and
// {name default} pairs, whose element ends at its matching brace.
void DeclareProcArguments(ModelSymbol* sub, const Command& c, int i) {
  const char* text = c.argv[i];
  int first = c.TextStart(i);
  size_t at = 0;
  for (;;) {
    while (IsListSpace(text[at])) ++at;
    if (text[at] == '\0') return;
    uint32_t flags = 0;
    size_t element_end = 0;
    if (text[at] == '{') {
      flags = kRecDefault;
      int depth = 1;
      size_t j = at + 1;
      while (text[j] != '\0' && depth > 0) {
        if (text[j] == '\\' && text[j + 1] != '\0') {
          ++j;
        } else if (text[j] == '{') {
          ++depth;
        } else if (text[j] == '}') {
          --depth;
        }
        ++j;
      }
      element_end = j;
      ++at;
      while (IsListSpace(text[at])) ++at;
    }
    size_t name_end = at;
    while (text[name_end] != '\0' && !IsListSpace(text[name_end]) && !(flags != 0 && name_end + 1 >= element_end))
      ++name_end;
    if (name_end > at) {
      std::string name(text + at, name_end - at);
      int start = first + static_cast<int>(at);
      DeclareParameter(sub, name, PositionAt(start, start + static_cast<int>(name.size())), flags);
    }
    at = flags != 0 ? element_end : name_end;
  }
}

// ------------------------------------------------------------ command handlers

// What a handler leaves to the treatment of any other command: the call
// and its options, or the options alone.
enum class Flow { kDone, kCall, kOptions };

using Handler = Flow (*)(const Command& c, int* result);

Flow Proc(const Command& c, int* result) {
  if (c.argc < 3) return Flow::kCall;
  SubprogramSymbol* s =
      new SubprogramSymbol(EnterIdent(c.argv[1]), c.NamePosition(1, 0, std::strlen(c.argv[1])), kRecBody, gTcl.current);
  s->SetEndStart(c.records[c.Last()].start);
  s->SetEndEnd(c.records[c.Last()].end + 1);
  DeclareProcArguments(s, c, 2);
  gTcl.current->AddMember(s);
  *result = InBody(s, [&] { return c.Evaluate(c.Last()); });
  return Flow::kDone;
}

// Tcl 8's namespace subcommands, of which only "eval" declares a namespace.
const char* const kNamespaceSubcommands[] = {
    "children", "code",   "current", "delete", "ensemble", "exists",     "export", "forget", "import",
    "inscope",  "origin", "parent",  "path",   "qualifiers", "tail",    "unknown", "upvar",  "which"};

Flow Namespace(const Command& c, int* result) {
  if (c.argc < 2) return Flow::kDone;
  int name_word = 1;
  if (Is(c.argv[1], "eval")) {
    if (c.argc < 4) return Flow::kDone;
    name_word = 2;
  } else {
    for (const char* sub : kNamespaceSubcommands) {
      if (Is(c.argv[1], sub)) {
        if (Is(sub, "code") || Is(sub, "inscope")) *result = c.Evaluate(c.Last());
        return Flow::kDone;
      }
    }
  }
  const char* name = c.argv[name_word];
  PackageSymbol* n = new PackageSymbol(EnterIdent(name), c.NamePosition(name_word, 0, std::strlen(name)),
                                       kRecDeclaration, gTcl.current);
  gTcl.current->AddMember(n);
  n->SetEndStart(c.records[c.Last()].start);
  n->SetEndEnd(c.records[c.Last()].end + 1);
  gTcl.class_name = name;
  *result = InBody(n, [&] { return name_word == 2 ? c.EvaluateJoined(3) : c.Evaluate(c.Last()); });
  return Flow::kDone;
}

Flow After(const Command& c, int* result) {
  if (c.argc < 3 || Is(c.argv[1], "info")) return Flow::kDone;
  *result = c.EvaluateJoined(2);
  return Flow::kDone;
}

// append, incr, lappend: word 1 is written.
Flow WritesWord1(const Command& c, int*) {
  if (c.argc > 1 && !IsPlaceholder(c.argv[1])) PlainWordReference(c, 1, 0x800000);
  return Flow::kDone;
}

// array, tkwait: word 2 is read.
Flow ReadsWord2(const Command& c, int*) {
  if (c.argc > 2 && !IsPlaceholder(c.argv[2])) PlainWordReference(c, 2, 0x400000);
  return Flow::kDone;
}

Flow Bind(const Command& c, int* result) {
  *result = c.Evaluate(3);
  return Flow::kDone;
}

Flow Catch(const Command& c, int* result) {
  *result = c.Evaluate(1);
  if (c.argc == 3) LookupWordReference(c, 2, 0x800000, /*cut=*/false);
  return Flow::kDone;
}

Flow Eval(const Command& c, int* result) {
  *result = c.EvaluateJoined(1);
  return Flow::kDone;
}

// Skips the option words from word 1: known options (and "--", which ends
// them) are passed; the index of the first other word, or -1 after an
// unknown option.
int SkipOptions(const Command& c, std::initializer_list<const char*> known) {
  int i = 1;
  while (i < c.argc && c.argv[i][0] == '-') {
    if (Is(c.argv[i], "--")) return i + 1;
    bool found = false;
    for (const char* option : known) found = found || Is(c.argv[i], option);
    if (!found) return -1;
    ++i;
  }
  return i;
}

Flow Exec(const Command& c, int* result) {
  int i = SkipOptions(c, {"-keepnewline"});
  if (i > 0) *result = c.Evaluate(i);
  return Flow::kDone;
}

Flow For(const Command& c, int* result) {
  c.Evaluate(1);
  c.Evaluate(2);
  c.Evaluate(3);
  *result = c.Evaluate(4);
  return Flow::kDone;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

Flow Foreach(const Command& c, int* result) {
  if (c.argc > 1) LookupWordReference(c, 1, 0x800000, /*cut=*/true);
  if (c.argc > 2) {
    const char* text = c.argv[2];
    size_t at = 0;
    for (;;) {
      while (IsBlankOrTab(text[at])) ++at;
      if (text[at] == '\0') break;
      size_t end = at;
      while (text[end] != '\0' && !IsBlankOrTab(text[end])) ++end;
      std::string token(text + at, end - at);
      if (!BeginsWithPlaceholder(token.c_str())) {
        size_t paren = token.find('(');
        if (paren != std::string::npos) token.erase(paren);
        int start = c.TextStart(2) + static_cast<int>(at);
        LookupReference(token, PositionAt(start, start + static_cast<int>(token.size())), 0x400000, true);
      }
      at = end;
    }
  }
  // The body is the last word, also with several variable lists.
  if (c.argc > 3) *result = c.Evaluate(c.Last());
  return Flow::kDone;
}

Flow Gets(const Command& c, int*) {
  if (c.argc > 2 && !IsPlaceholder(c.argv[2])) LookupWordReference(c, 2, 0x800000, /*cut=*/true);
  return Flow::kDone;
}

Flow Global(const Command& c, int*) {
  for (int i = 1; i < c.argc; ++i) {
    ObjectSymbol* v = NewVariable(c.argv[i], c.NamePosition(i, 0, std::strlen(c.argv[i])), 0);
    v->AddSymbolFlags(kSymAlwaysEmit);
    gTcl.current->AddMember(v);
  }
  return Flow::kDone;
}

Flow If(const Command& c, int* result) {
  int i = 1;
  for (;;) {
    if (i >= c.argc) return Flow::kDone;
    // A condition is an expression: one that does not parse as a script
    // (a quoted operand before a parenthesis) still leaves the bodies to walk.
    c.Evaluate(i);
    ++i;
    if (i < c.argc && Is(c.argv[i], "then")) ++i;
    if (i >= c.argc) return Flow::kDone;
    c.Evaluate(i);
    ++i;
    if (i < c.argc && Is(c.argv[i], "elseif")) {
      ++i;
      continue;
    }
    break;
  }
  if (i < c.argc && Is(c.argv[i], "else")) ++i;
  if (i < c.argc) *result = c.Evaluate(i);
  return Flow::kDone;
}

Flow Info(const Command& c, int*) {
  if (c.argc < 2 || !Is(c.argv[1], "exists")) return Flow::kOptions;
  if (c.argc > 2 && !IsPlaceholder(c.argv[2])) PlainWordReference(c, 2, 0x400000);
  return Flow::kDone;
}

Flow Regexp(const Command& c, int*) {
  if (c.argc < 3) return Flow::kDone;
  int i = SkipOptions(c, {"-indices", "-nocase"});
  if (i < 0 || c.argc - i < 2) return Flow::kDone;
  for (int j = i + 2; j < c.argc; ++j) {
    if (!IsPlaceholder(c.argv[j])) LookupWordReference(c, j, 0x800000, /*cut=*/true);
  }
  return Flow::kDone;
}

Flow Regsub(const Command& c, int*) {
  if (c.argc < 5) return Flow::kDone;
  int i = SkipOptions(c, {"-nocase", "-all"});
  if (i < 0 || c.argc - i != 4) return Flow::kDone;
  if (!IsPlaceholder(c.argv[i + 3])) LookupWordReference(c, i + 3, 0x800000, /*cut=*/true);
  return Flow::kDone;
}

Flow Return(const Command& c, int*) {
  int i = 1;
  while (c.argc - i > 1) {
    if (!Is(c.argv[i], "-code") && !Is(c.argv[i], "-errorinfo") && !Is(c.argv[i], "-errorcode")) return Flow::kDone;
    i += 2;
  }
  if (c.argc - i != 1) return Flow::kDone;
  if (!IsPlaceholder(c.argv[i]) && IsAsciiLetter(c.argv[i][0]))
    LookupWordReference(c, i, 0x400000, /*cut=*/true, true, Missing::kDrop);
  return Flow::kDone;
}

Flow Scan(const Command& c, int*) {
  if (c.argc < 4) return Flow::kDone;
  for (int i = 3; i < c.argc; ++i) {
    if (!BeginsWithPlaceholder(c.argv[i])) LookupWordReference(c, i, 0x800000, /*cut=*/true, /*no_cache=*/false);
  }
  return Flow::kDone;
}

Flow Set(const Command& c, int*) {
  if (c.argc < 2 || IsPlaceholder(c.argv[1])) return Flow::kDone;
  WordName name = NameOf(c.argv[1], true, true);
  SourcePosition position = c.NamePosition(1, name.offset, name.text.size());
  Ident ident = EnterIdent(name.text.c_str());
  NameRef* ref = new NameRef(ident, position, kTargetVariable, gTcl.current);
  ref->AddFlags(0x800000);
  ref->AddSymbolFlags(kSymNoCache);
  LookupResult* found = ref->Resolve(gTcl.current);
  if (found != nullptr && found->found != nullptr) {
    gTcl.current->AddMember(ref);
  } else if (gTcl.top_level) {
    gTcl.current->AddMember(ref);
    ObjectSymbol* v = NewVariable(name.text, position, 0);
    v->AddSymbolFlags(kSymAlwaysEmit);
    gTcl.current->AddMember(v);
  } else {
    delete ref;
    ObjectSymbol* local = NewVariable(name.text, position, 0);
    local->AddSymbolFlags(kSymHidden);
    gTcl.current->AddMember(local);
  }
  return Flow::kDone;
}

Flow Switch(const Command& c, int* result) {
  int i = SkipOptions(c, {"-exact", "-glob", "-regexp"});
  if (i < 0 || c.argc - i < 2) return Flow::kDone;
  int first = i + 1;
  if (c.argc - first > 1) {
    // Patterns and bodies as words of the command.
    int count = c.argc - first;
    for (int k = 0; k < count - 1; k += 2) {
      int body = k + 1;
      while (body < count && Is(c.argv[first + body], "-")) body += 2;
      if (body >= count) break;
      *result = c.Evaluate(first + body);
    }
    return Flow::kDone;
  }
  // One list word: its elements keep their offsets within the word.
  char* list = c.argv[first];
  std::vector<ListElement> elements;
  size_t at = 0;
  ListElement element;
  bool error = false;
  while (FindListElement(list, c.records[first].length, &at, &element, &error)) elements.push_back(element);
  if (error) return Flow::kDone;
  int count = static_cast<int>(elements.size());
  auto is_dash = [&](int k) { return elements[k].length == 1 && list[elements[k].start] == '-'; };
  for (int k = 0; k < count - 1; k += 2) {
    int body = k + 1;
    while (body < count && is_dash(body)) body += 2;
    if (body >= count) break;
    const int base = c.TextStart(first) + static_cast<int>(elements[body].start) - 1;
    if (elements[body].braced) {
      // As it stands in the list word: walked in place.
      *result = EvalScript(c.interp, list + elements[body].start, elements[body].length, base);
    } else {
      // Its backslash sequences decoded: a copy, never longer than the element.
      CopyRoom room(c.interp, elements[body].length + 1);
      if (!room.ok()) {
        ReportWalkCut(c.interp, WalkBound::kCopies, base + 1, base + 1 + static_cast<int>(elements[body].length));
        *result = 1;
        continue;
      }
      std::string script = ListElementText(list, elements[body]);
      *result = EvalScript(c.interp, &script[0], script.size(), base);
    }
  }
  return Flow::kDone;
}

Flow Time(const Command& c, int* result) {
  *result = c.Evaluate(1);
  return Flow::kDone;
}

Flow Trace(const Command& c, int* result) {
  if (c.argc > 2 && !IsPlaceholder(c.argv[2])) PlainWordReference(c, 2, 0x400000);
  if (c.argc == 5) *result = c.Evaluate(4);
  return Flow::kDone;
}

Flow Unset(const Command& c, int*) {
  for (int i = 1; i < c.argc; ++i) {
    if (!BeginsWithPlaceholder(c.argv[i])) PlainWordReference(c, i, 0x400000);
  }
  return Flow::kDone;
}

Flow While(const Command& c, int* result) {
  c.Evaluate(1);
  *result = c.Evaluate(2);
  return Flow::kDone;
}

Flow Wm(const Command& c, int* result) {
  if (c.argc == 5 && Is(c.argv[1], "protocol") && !IsPlaceholder(c.argv[4])) *result = c.Evaluate(4);
  return Flow::kDone;
}

// ------------------------------------------------------------ [incr Tcl] classes

const char* ClassText() { return gTcl.class_name.empty() ? nullptr : gTcl.class_name.c_str(); }

// An implementation of the current class's method, constructor or
// destructor, named as word name_word: made, listed and its body walked.
int Implementation(const Command& c, int name_word, uint32_t flags, int arguments, int body) {
  SubprogramSymbol* impl = new SubprogramSymbol(EnterIdent(c.argv[name_word]), WordPosition(c, name_word), flags,
                                                gTcl.implementation_unit);
  SetExtent(impl, c, body);
  impl->SetName(ClassText());
  if (arguments >= 0 && arguments < c.argc) DeclareProcArguments(impl, c, arguments);
  gTcl.implementations->Append(impl);
  return InImplementation(impl, c, body);
}

// A method declared in the class body, with its parameters.
void MethodDeclaration(const Command& c, int name_word, uint32_t flags, int arguments) {
  SubprogramSymbol* d = new SubprogramSymbol(EnterIdent(c.argv[name_word]), WordPosition(c, name_word), flags,
                                             gTcl.current);
  if (arguments >= 0 && arguments < c.argc) DeclareProcArguments(d, c, arguments);
  gTcl.current->AddMember(d);
}

// body and configbody: the implementation of a method (or of an option's
// configuration code) outside its class, written out as soon as it is met.
Flow OutsideBody(const Command& c, int* result, bool arguments) {
  if (c.argc < 2) return Flow::kDone;
  WordName name = NameOf(c.argv[1], false, true);
  SubprogramSymbol* s = new SubprogramSymbol(EnterIdent(name.text.c_str()),
                                             c.NamePosition(1, name.offset, name.text.size()), kRecBody, gTcl.current);
  SetExtent(s, c, c.Last());
  if (arguments && c.argc > 2) DeclareProcArguments(s, c, 2);
  *result = InBody(s, [&] { return c.Evaluate(c.Last()); });
  EmitFunction(s->Start(), s->End(), s->EndStart(), s->EndEnd(), name.text.c_str(), s->Flags(), nullptr,
               name.qualified ? name.qualifier.c_str() : nullptr);
  s->EmitParameters();
  s->EmitReferences();
  s->EmitMembers();
  delete s;
  return Flow::kDone;
}
Flow Body(const Command& c, int* result) { return OutsideBody(c, result, true); }
Flow Configbody(const Command& c, int* result) { return OutsideBody(c, result, false); }

Flow Class(const Command& c, int* result) {
  if (c.argc != 3) return Flow::kCall;
  PackageSymbol* p = new PackageSymbol(EnterIdent(c.argv[1]), WordPosition(c, 1), kRecDeclaration, gTcl.current);
  SetExtent(p, c, 2);
  gTcl.current->AddMember(p);
  gTcl.class_name = c.argv[1];
  *result = InBody(p, [&] { return c.Evaluate(2); });
  return Flow::kDone;
}

Flow OldStyleClass(const Command& c, int* result) {
  if (c.argc != 3) return Flow::kCall;
  std::string message = "W Old style CLASS definition in: " + gTcl.base_name;
  if (message.size() > 255) message.resize(255);
  pi_add_message(message.c_str());
  return Class(c, result);
}

// common, variable: a variable of the class (or namespace), with the
// protection of the block it stands in.
Flow Common(const Command& c, int*) {
  if (c.argc < 2) return Flow::kDone;
  uint32_t protection = gTcl.protection != 0 ? gTcl.protection : kRecPrivate;
  gTcl.current->AddMember(NewVariable(c.argv[1], WordPosition(c, 1), protection | 0x200));
  return Flow::kDone;
}

Flow Variable(const Command& c, int*) {
  if (c.argc < 2) return Flow::kDone;
  uint32_t protection = gTcl.protection != 0 ? gTcl.protection : kRecPrivate;
  gTcl.current->AddMember(NewVariable(c.argv[1], WordPosition(c, 1), protection));
  return Flow::kDone;
}

Flow ConstructorOrDestructor(const Command& c, int* result) {
  if (c.argc < 2) return Flow::kCall;
  int arguments = Is(c.argv[0], "constructor") ? 1 : -1;
  MethodDeclaration(c, 0, kRecDeclaration | kRecPublic, arguments);
  *result = Implementation(c, 0, kRecBody | kRecPublic, arguments, c.Last());
  return Flow::kDone;
}

Flow Inherit(const Command& c, int*) {
  for (int i = 1; i < c.argc; ++i) {
    SourcePosition at = WordPosition(c, i);
    gTcl.current->AddBase(EnterIdent(c.argv[i]), at.w1, at.w2);
  }
  return Flow::kDone;
}

// itk_option: only "define -option name Class init config" holds a script,
// its last word.
Flow ItkOption(const Command& c, int* result) {
  if (c.argc == 7 && Is(c.argv[1], "define")) *result = c.Evaluate(6);
  return Flow::kDone;
}

// A method with protection (0 for a plain "method", which is private):
// its declaration, and with a body its implementation.
void Method(const Command& c, int name_word, uint32_t protection, int* result) {
  if (protection == 0) protection = kRecPrivate;
  MethodDeclaration(c, name_word, kRecDeclaration | protection, name_word + 1);
  if (c.argc == name_word + 3)
    *result = Implementation(c, name_word, kRecBody | protection, name_word + 1, name_word + 2);
}

Flow PlainMethod(const Command& c, int* result) {
  if (c.argc < 2) return Flow::kDone;
  Method(c, 1, gTcl.protection, result);
  return Flow::kDone;
}

// A word that is a script rather than a name: braced or quoted, or holding
// more than one word or command.
bool IsScriptWord(const Command& c, int i) {
  if (c.records[i].wrapped) return true;
  for (const char* p = c.argv[i]; *p != '\0'; ++p) {
    if (IsListSpace(*p) || *p == ';') return true;
  }
  return false;
}

// private, public, protected: the protection of the declaration that
// follows, or of every declaration in the block that follows.
Flow Protection(const Command& c, int* result) {
  if (c.argc < 2) return Flow::kDone;
  uint32_t v = Is(c.argv[0], "public") ? kRecPublic : Is(c.argv[0], "protected") ? kRecProtected : kRecPrivate;
  const char* what = c.argv[1];
  if (Is(what, "proc") || Is(what, "method")) {
    if (c.argc > 2) Method(c, 2, v, result);
  } else if (Is(what, "variable") || Is(what, "common")) {
    uint32_t flags = Is(what, "common") ? v | 0x200 : v;
    if (c.argc > 2) gTcl.current->AddMember(NewVariable(c.argv[2], WordPosition(c, 2), flags));
  } else if (c.argc == 2 && IsScriptWord(c, 1)) {
    uint32_t outer = gTcl.protection;
    gTcl.protection = v;
    *result = c.Evaluate(1);
    gTcl.protection = outer;
  } else {
    gTcl.current->AddMember(NewVariable(what, WordPosition(c, 1), v));
  }
  return Flow::kDone;
}

// proc in a protection block is a procedure of the class with that
// protection; elsewhere a procedure.
Flow ProcOrClassProc(const Command& c, int* result) {
  if (gTcl.protection == 0) return Proc(c, result);
  if (c.argc < 2) return Flow::kDone;
  Method(c, 1, gTcl.protection, result);
  return Flow::kDone;
}

Flow Usual(const Command&, int*) { return Flow::kDone; }

// The commands with handlers of their own; every other command is a call.
// Looked up once per command: an open-addressed table keyed by the length
// and a few characters of the name, cheaper than a general string hash.
class HandlerTable {
 public:
  HandlerTable(std::initializer_list<std::pair<const char*, Handler>> entries) {
    for (const auto& entry : entries) {
      size_t length = std::strlen(entry.first);
      size_t i = Slot(entry.first, length);
      while (slots_[i].name != nullptr) i = (i + 1) & (kSlots - 1);
      slots_[i] = {entry.first, length, entry.second};
    }
  }
  // The handler of the command named by word (up to its first NUL), or none.
  Handler Find(const char* word) const {
    size_t length = std::strlen(word);
    if (length == 0) return nullptr;
    for (size_t i = Slot(word, length); slots_[i].name != nullptr; i = (i + 1) & (kSlots - 1)) {
      if (slots_[i].length == length && std::memcmp(slots_[i].name, word, length) == 0) return slots_[i].handler;
    }
    return nullptr;
  }

 private:
  static constexpr size_t kSlots = 256;
  static size_t Slot(const char* name, size_t length) {
    unsigned first = static_cast<unsigned char>(name[0]);
    unsigned last = static_cast<unsigned char>(name[length - 1]);
    unsigned middle = static_cast<unsigned char>(name[length / 2]);
    return (length * 131 + first * 31 + last * 7 + middle * 17) & (kSlots - 1);
  }
  struct Entry {
    const char* name;
    size_t length;
    Handler handler;
  };
  Entry slots_[kSlots] = {};
};

const HandlerTable& Handlers() {
  static const HandlerTable handlers = {
      {"proc", ProcOrClassProc}, {"::proc", ProcOrClassProc}, {"namespace", Namespace}, {"variable", Variable},
      {"body", Body},       {"configbody", Configbody}, {"class", Class}, {"itcl_class", OldStyleClass},
      {"common", Common},   {"constructor", ConstructorOrDestructor}, {"destructor", ConstructorOrDestructor},
      {"inherit", Inherit}, {"itk_option", ItkOption}, {"method", PlainMethod}, {"private", Protection},
      {"public", Protection}, {"protected", Protection}, {"usual", Usual},
      {"after", After},     {"append", WritesWord1}, {"array", ReadsWord2}, {"bind", Bind},
      {"catch", Catch},     {"eval", Eval},       {"exec", Exec},           {"for", For},
      {"foreach", Foreach}, {"gets", Gets},       {"global", Global},       {"if", If},
      {"incr", WritesWord1}, {"info", Info},      {"lappend", WritesWord1}, {"regexp", Regexp},
      {"regsub", Regsub},   {"return", Return},   {"scan", Scan},           {"set", Set},
      {"switch", Switch},   {"time", Time},       {"trace", Trace},         {"tkwait", ReadsWord2},
      {"unset", Unset},     {"while", While},     {"wm", Wm},
  };
  return handlers;
}

void Call(const Command& c) {
  const char* first = c.argv[0];
  if (IsBuiltinCommand(first) || BeginsWithPlaceholder(first) || !IsAsciiLetter(first[0])) return;
  WordName name = NameOf(first, false, true);
  NameRef* ref = new NameRef(EnterIdent(name.text.c_str()), c.NamePosition(0, name.offset, name.text.size()),
                             kTargetFunction, gTcl.current);
  ref->SetName(name.qualified ? name.qualifier.c_str() : nullptr);
  TopLevelTarget(c.records[0].start, c.records[0].end + 1)->AddMember(ref);
}

int Options(const Command& c) {
  int result = 0;
  for (int i = 0; i + 1 < c.argc; ++i) {
    const char* word = c.argv[i];
    if (word[0] != '-') continue;
    if (Is(word, "-variable") || Is(word, "-textvariable")) {
      // A substituted variable names no variable of its own.
      if (BeginsWithPlaceholder(c.argv[i + 1])) continue;
      WordName name = NameOf(c.argv[i + 1], true, false);
      ObjectSymbol* v = NewVariable(name.text, c.NamePosition(i + 1, 0, name.text.size()), 0);
      v->AddSymbolFlags(kSymAlwaysEmit);
      TopLevelTarget(c.records[0].start, c.records[0].end + 1)->AddMember(v);
    } else if (Is(word, "-command") || Is(word, "-scrollcommand") || Is(word, "-xscrollcommand") ||
               Is(word, "-yscrollcommand")) {
      result = c.Evaluate(i + 1);
    }
  }
  return result;
}

}  // namespace

void RecordVariableRead(const char* text, size_t length, int start) {
  // The name's text ends at its first NUL; the part after its last "::" is
  // recorded (SplitQualifiedName's rule, without a copy to split), and
  // leading colons are dropped.
  const char* end = text;
  while (end < text + length && *end != '\0') ++end;
  const char* colon = end;
  while (colon > text && colon[-1] != ':') --colon;
  const char* last = text;
  if (colon != text) {
    const char* at = colon - 1;  // the last ":"
    if (at != text && at[-1] == ':' && at - text != 1) last = at + 1;
  }
  while (last < end && *last == ':') ++last;
  int offset = static_cast<int>(last - text);
  size_t n = static_cast<size_t>(end - last);
  if (n == 0 || gTcl.current == nullptr) return;
  start += offset;
  ModelSymbol* scope = gTcl.current;
  if (scope->References() == nullptr && gTcl.top_level) scope = TopLevelTarget(start, start + static_cast<int>(n));
  NameRef* ref = new NameRef(EnterIdent(last, n), PositionAt(start, start + static_cast<int>(n)), kTargetVariable, scope);
  ref->AddFlags(0x400000);
  // Every read is kept, also of a local that lookups would not record.
  if (SymbolList* refs = scope->References()) {
    refs->Append(ref);
  } else {
    delete ref;
  }
}

int InterpretCommand(TclInterp* interp, int argc, char** argv, WordRecord* records) {
  if (gTcl.current == nullptr) return 0;
  Command c{interp, argc, argv, records};
  int result = 0;
  Flow flow = Flow::kCall;
  if (Handler handler = Handlers().Find(CommandName(argv[0]))) flow = handler(c, &result);
  if (flow == Flow::kDone) return result;
  if (argv[0][0] == '\0') return 0;
  if (flow == Flow::kCall) Call(c);
  int options = Options(c);
  return options != 0 ? options : result;
}
