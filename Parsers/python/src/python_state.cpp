#include "python_state.h"

#include <cstring>
#include <string>

int gPyStart = 0;
int gPyEnd = 0;
int gPyNext = 1;
int gPyIndent = 0;
int gPyDepth = 0;
int gPyStatementStart = 1;
bool gPyCarriageReturns = true;

namespace {

// One open scope (module, class, function, method), or one collected
// parameter on the parameter stack.
struct ScopeEntry {
  int kind = kScopeModule;
  int indentation = 0;
  SymbolRecord record{};
  std::string first_param;  // a method's first parameter (its "self")
  std::string name;         // the scope's own name; a parameter's name with its stars
  int link = -1;            // scope: index of its first parameter; parameter: its scope
  // A function's closing, as far as it got: the id of its record once handed
  // to the kit (-1 before), and the index of its next parameter to hand over.
  // A closing that ran out of memory is taken up there (PopScope).
  int id = -1;
  int next_param = -1;
};

constexpr int kMaxScopes = 20;
constexpr int kMaxParams = 400;

ScopeEntry gScopes[kMaxScopes];
int gTop = 0;
ScopeEntry gParams[kMaxParams];
int gParamCount = 0;
// Index of the parameter declared since the last "," of the list; -1 when none.
int gOpenParam = -1;
SymbolRecord gScratch;
// The name of the record being written; kept between records so that its
// memory is reused instead of allocated anew for every record.
std::string gName;

const char kBlankType[] = " ";
const char kReturnsType[] = "*";

bool IsNameBreak(char c) { return c == '.' || c == ' ' || c == '\t' || c == '\n'; }

// Index of the part of a (dotted) text after its last '.', blank, tab or newline.
int LastComponent(const char* text, int length) {
  int from = 0;
  for (int i = 0; i < length; ++i) {
    if (IsNameBreak(text[i])) from = i + 1;
  }
  return from;
}

ScopeEntry& TopScope() { return gScopes[gTop]; }

// Hands the scope's parameters to the kit, from the next one not handed over
// yet, and takes them off the stack.
void FlushParameters(ScopeEntry& scope) {
  if (scope.link < 0) return;
  if (scope.next_param < scope.link) scope.next_param = scope.link;
  for (; scope.next_param <= gParamCount; ++scope.next_param) {
    gParams[scope.next_param].record.id = scope.id;
    pi_parameter(&gParams[scope.next_param].record);
  }
  gParamCount = scope.link - 1;
}

ScopeEntry& PushParameter() {
  ++gParamCount;
  if (gParamCount > kMaxParams - 1) {
    pi_add_message("param stack overflow");
    gParamCount = kMaxParams - 1;
  }
  if (TopScope().link < 0) TopScope().link = gParamCount;
  ScopeEntry& param = gParams[gParamCount];
  pi_init_symbol(&param.record);
  param.link = gTop;
  return param;
}

}  // namespace

void ResetScanState() {
  gPyNext = 1;
  gPyStart = 0;
  gPyEnd = 0;
  gPyIndent = 0;
  gPyDepth = 0;
  gPyStatementStart = 1;
  gTop = 0;
  gParamCount = 0;
  gOpenParam = -1;
  ScopeEntry& module = gScopes[0];
  module.kind = kScopeModule;
  module.indentation = 0;
  pi_init_symbol(&module.record);
  module.first_param.clear();
  module.name.clear();
  module.link = -1;
  module.id = -1;
  module.next_param = -1;
}

void PushScope(int kind) {
  if (kind == kScopeFunction && gTop > 0 && TopScope().kind == kScopeClass) kind = kScopeMethod;
  ++gTop;
  if (gTop > kMaxScopes - 1) {
    pi_add_message("stack overflow");
    gTop = kMaxScopes - 1;
  }
  ScopeEntry& scope = TopScope();
  pi_init_symbol(&scope.record);
  scope.record.begin = gPyStart;
  scope.record.second_begin = gPyStart;
  scope.indentation = gPyIndent;
  scope.kind = kind;
  scope.first_param.clear();
  scope.name.clear();
  scope.link = -1;
  scope.id = -1;
  scope.next_param = -1;
}

bool PopScope(int indentation) {
  if (gTop == 0 || TopScope().indentation < indentation) return false;
  ScopeEntry& scope = TopScope();
  switch (scope.kind) {
    case kScopeClass:
      scope.record.end = gPyEnd;
      pi_class_end(&scope.record);
      break;
    case kScopeMethod:
    case kScopeFunction: {
      // Closed again after its memory ran out, the function is handed over
      // once, with each parameter once.
      if (scope.id < 0) {
        scope.record.second_end = gPyEnd;
        scope.id = pi_function(&scope.record);
      }
      FlushParameters(scope);
      break;
    }
    default:
      break;
  }
  --gTop;
  return true;
}

int IndentWidth(const char* text, int length) {
  int width = 0;
  for (int i = 1; i < length; ++i) {
    if (text[i] == '\t') {
      width += 8;
    } else if (text[i] == ' ') {
      width += 1;
    } else {
      break;
    }
  }
  return width;
}

unsigned NameVisibility(const char* name, int length) {
  if (length <= 2 || name[0] != '_') return SR_PUBLIC;
  if (name[1] != '_') return SR_PROTECTED;
  if (name[length - 1] == '_' && name[length - 2] == '_') return SR_PUBLIC;
  return 0x10;  // private: neither public nor protected
}

void RecordComment() {
  pi_init_symbol(&gScratch);
  gScratch.begin = gPyStart;
  gScratch.end = gPyEnd;
  pi_comment(&gScratch);
}

void DeclareDef(const char* name, int length) {
  gOpenParam = -1;
  ScopeEntry& scope = TopScope();
  scope.name.assign(name, length);
  SymbolRecord& rec = scope.record;
  rec.name = scope.name.c_str();
  rec.begin = gPyStart;
  rec.end = gPyEnd;
  if (scope.kind == kScopeMethod) {
    unsigned visibility = NameVisibility(name, length);
    rec.flags = visibility + SR_METHOD_DECL;
    if (visibility == SR_PUBLIC) rec.flags = SR_METHOD_DECL | SR_PUBLIC | SR_VIRTUAL;
  } else {
    rec.flags = SR_IMPLEMENTATION | SR_INLINE;
  }
  rec.type_text = kBlankType;
}

void DeclareClass(const char* name, int length) {
  std::string& text = TopScope().name;
  text.assign(name, length);
  pi_init_symbol(&gScratch);
  gScratch.name = text.c_str();
  gScratch.begin = gPyStart;
  gScratch.end = gPyEnd;
  gScratch.flags = SR_CLASS;
  pi_class_begin(&gScratch);
  gScratch.name = nullptr;
}

void DeclareBaseClass(const char* text, int length) {
  // Mended: names inside brackets of the base list (Generic[T], a call) are
  // no bases.
  if (gPyDepth != 1) return;
  int from = LastComponent(text, length);
  gName.assign(text + from, length - from);
  pi_init_symbol(&gScratch);
  gScratch.name = gName.c_str();
  gScratch.begin = gPyStart;
  gScratch.end = gPyEnd;
  gScratch.flags = SR_PUBLIC | SR_VIRTUAL;
  pi_super(&gScratch);
  gScratch.name = nullptr;
}

void DeclareSelfAttribute(const char* text, int length) {
  ScopeEntry& scope = TopScope();
  if (scope.kind != kScopeMethod) return;
  // The object must be the first parameter itself, not a name that shares a
  // prefix with it: the parameter's whole name, then white space or the dot.
  const std::string& self = scope.first_param;
  size_t n = self.size();
  if (n == 0 || static_cast<size_t>(length) <= n || std::memcmp(text, self.data(), n) != 0) return;
  char after = text[n];
  if (after != '.' && after != ' ' && after != '\t' && after != '\\') return;

  int from = LastComponent(text, length);
  gName.assign(text + from, length - from);
  pi_init_symbol(&gScratch);
  gScratch.name = gName.c_str();
  gScratch.begin = gPyStart + CountOffsets(text, from);
  gScratch.end = gPyEnd;
  gScratch.type_text = kBlankType;
  gScratch.flags = NameVisibility(gName.data(), static_cast<int>(gName.size()));
  pi_variable(&gScratch);
  gScratch.name = nullptr;
}

void DeclareVariable(const char* text, int length) {
  if (gPyDepth != 0) return;
  int from = LastComponent(text, length);
  const char* name = text + from;
  int name_length = length - from;
  unsigned flags;
  switch (TopScope().kind) {
    case kScopeClass:
      flags = NameVisibility(name, name_length) + SR_STATIC;
      break;
    case kScopeModule:
      flags = name_length > 0 && name[0] == '_' ? static_cast<unsigned>(SR_CONST) : 0u;
      break;
    default:
      return;
  }
  gName.assign(name, name_length);
  pi_init_symbol(&gScratch);
  gScratch.name = gName.c_str();
  gScratch.begin = gPyStart;
  gScratch.end = gPyEnd;
  gScratch.type_text = kBlankType;
  gScratch.flags = flags;
  pi_variable(&gScratch);
  gScratch.name = nullptr;
}

int DeclareParameter(const char* text, int length, bool has_default) {
  if (gPyDepth != 1) return 0;
  ScopeEntry& param = PushParameter();
  param.name.assign(text, length);
  SymbolRecord& rec = param.record;
  rec.name = param.name.c_str();
  rec.type_text = "arg";
  rec.begin = gPyStart;
  rec.end = gPyEnd;
  if (has_default) rec.flags = SR_DEFAULT;
  gOpenParam = gParamCount;
  ScopeEntry& scope = TopScope();
  if (scope.kind == kScopeMethod && scope.first_param.empty()) {
    scope.first_param.assign(text, length);
    rec.type_text = "self";
  }
  if (length >= 2 && text[0] == '*' && text[1] == '*') {
    rec.type_text = "**kwd";
  } else if (length >= 1 && text[0] == '*') {
    rec.type_text = "*args";
  }
  return length;
}

void MarkParameterDefault() {
  if (gPyDepth != 1 || gOpenParam < 0 || gOpenParam > gParamCount) return;
  ScopeEntry& param = gParams[gOpenParam];
  if (param.link != gTop) return;
  param.record.flags |= SR_DEFAULT;
}

void NextParameter() {
  if (gPyDepth == 1) gOpenParam = -1;
}

void DeclareImport(const char* text, int length) {
  // A dotted module name keeps its last component. Mended: white space and
  // line continuations around the dots are not part of the name.
  std::string& name = gName;
  name.clear();
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '.') {
      name.clear();
    } else if (c != ' ' && c != '\t' && c != '\\' && c != '\r' && c != '\n') {
      name += c;
    }
  }
  name += ".py";
  pi_init_symbol(&gScratch);
  gScratch.name = name.c_str();
  gScratch.begin = gPyStart - 1;
  gScratch.end = gPyEnd + 1;
  pi_include(&gScratch);
  gScratch.name = nullptr;
}

void MarkReturnsValue() { TopScope().record.type_text = kReturnsType; }
