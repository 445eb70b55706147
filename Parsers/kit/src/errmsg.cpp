// Error-message module: reports of the generated scanners and parsers and of
// the language programs, by code or by text, routed into the request's
// message list or printed on the message stream.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/bitset.h"
#include "kit/idents.h"
#include "kit/messages.h"
#include "kit/sysutil.h"

// When nonzero, reports take the RouteMessage path and bypass pi_message_handler.
unsigned char pi_message_routing = 0;
// When set, this sink receives routed texts in place of the request's message list.
RoutedMessageSink pi_routed_message_sink = nullptr;
FILE* pi_message_stream = stdout;
MessageHandler pi_message_handler = PrintMessage;
MessageFatalAction pi_message_fatal_action = MessageFatalExit;

namespace {

// Mirrors the flag given to SetStoreMessages. While it is nonzero, fatal reports through
// PrintMessage, DiscardMessage or RouteMessage do not run the fatal action.
int storing = 0;

FILE* Stream() { return pi_message_stream ? pi_message_stream : stdout; }

// The words are padded to 12 characters and indexed by message_class - 1; any class outside the
// range gets nullptr.
const char* ClassWord(int message_class) {
  static const char* const words[] = {"Fatal       ", "Restriction ", "Error       ", "Warning     ",
                                      "Repair      ", "Note        ", "Information "};
  if (message_class >= MC_FATAL && message_class <= MC_INFORMATION) return words[message_class - 1];
  return nullptr;
}

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The text is formatted into a 128-byte buffer first, using a va_copy because a va_list is used up
// by one call. A longer result is formatted again from the original list. For example, 200
// characters give n = 200, a resize to 201, a second pass, then a trim to 200. An encoding error
// gives an empty string.
std::string Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[128];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  std::string s;
  if (n < 0) {
    n = 0;
  } else if (static_cast<size_t>(n) < sizeof small) {
    s.assign(small, n);
  } else {
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&s[0], s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return s;
}

// The class word, or "Error class: %d " for another class.
std::string ClassString(int message_class) {
  const char* word = ClassWord(message_class);
  return word ? std::string(word) : Printf("Error class: %d ", message_class);
}

std::string PositionString(SourcePosition pos) {
  return Printf("%4d,%3d", static_cast<int>(PositionLine(pos)), static_cast<int>(PositionColumn(pos)));
}

std::string CodeString(int code) {
  static const char* const texts[] = {"", "syntax error", "expected tokens", "restart point",
                                      "token inserted ", "too many errors "};
  // The code indexes the texts directly; any other code gives " error code: N".
  if (code >= MSG_NONE && code <= MSG_TOO_MANY_ERRORS) return texts[code];
  return Printf(" error code: %d", code);
}

std::string IdentString(Ident id) {
  StringRef ref = IdentStringRef(id);
  return std::string(StringBytes(ref), StringLength(ref));
}

std::string SetString(const BitSet* set) {
  std::string s = "{";
  if (set) {
    // The copy shares the word storage and is only read. Bits between its bounds are tested
    // directly, so elements 3 and 40 give "{ 3 40}", and a null set gives "{}".
    BitSet copy = *set;  // SetMin/SetTakeMin would move the cached bounds
    for (int e = copy.low; e <= copy.high && e <= copy.max; e++)
      if (copy.words[e >> 5] & (0x80000000u >> (e & 31))) s += Printf(" %d", e);
  }
  return s + "}";
}

// The info value as PrintMessage and the routed texts show it after ": ".
std::string ValueString(int info_class, const void* info) {
  // A null info gives empty text, except for a bit set, which gives "{}". A real is read as a
  // float and a bool as an int shown as T or F; an unknown class gives "info class: N".
  switch (info_class) {
    case INFO_INT:
      return info ? Printf("%d", *static_cast<const int*>(info)) : std::string();
    case INFO_SHORT:
      return info ? Printf("%d", *static_cast<const short*>(info)) : std::string();
    case INFO_LONG:
      return info ? Printf("%ld", *static_cast<const long*>(info)) : std::string();
    case INFO_REAL:
      return info ? Printf("%e", static_cast<double>(*static_cast<const float*>(info))) : std::string();
    case INFO_BOOL:
      return info ? std::string(1, *static_cast<const int*>(info) ? 'T' : 'F') : std::string();
    case INFO_CHAR:
      return info ? std::string(1, *static_cast<const char*>(info)) : std::string();
    case INFO_TEXT:
      return info ? std::string(static_cast<const char*>(info)) : std::string();
    case INFO_BITSET:
      return SetString(static_cast<const BitSet*>(info));
    case INFO_IDENT:
      return info ? IdentString(*static_cast<const Ident*>(info)) : std::string();
    default:
      return Printf("info class: %d", info_class);
  }
}

std::string InfoString(int info_class, const void* info) {
  // INFO_NONE shows nothing at all, not even the ": " separator.
  if (info_class == INFO_NONE) return std::string();
  return ": " + ValueString(info_class, info);
}

std::string TextOf(int by_code, int code_or_ident) {
  // With by_code zero, code_or_ident holds an Ident entered from the text.
  return by_code ? CodeString(code_or_ident) : IdentString(code_or_ident);
}

// A failure report takes the list's room for failure texts.
void RouteMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                  const void* info, bool failure) {
  // For example, the routed text reads "I  12,  5: Error       syntax error", followed by ": " and
  // the info when there is one.
  std::string text = "I" + PositionString(pos) + ": " + ClassString(message_class) +
                     TextOf(by_code, code_or_ident) + InfoString(info_class, info);
  if (pi_routed_message_sink != nullptr)
    pi_routed_message_sink(text.c_str(), failure ? 1 : 0);
  else if (failure)
    pi_add_failure_message(text.c_str());
  else
    pi_add_message(text.c_str());
  // The fatal action runs only after the text has been delivered.
  if (message_class == MC_FATAL && !storing) pi_message_fatal_action();
}

void Report(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
            const void* info, bool failure = false) {
  if (pi_message_routing)
    RouteMessage(by_code, code_or_ident, message_class, pos, info_class, info, failure);
  else
    pi_message_handler(by_code, code_or_ident, message_class, pos, info_class, info);
}

// A null text is entered as the empty text.
Ident TextIdent(const char* text) { return EnterIdent(text ? text : ""); }

// Storing mode.

constexpr int kMaxStored = 100;

// Holds its own copy of the info, so the caller's value need not outlive the report. arrival
// orders reports that share a position.
struct StoredReport {
  SourcePosition pos;
  int by_code;
  int arrival;
  int code_or_ident;
  int message_class;
  int info_class;
  // A copy of the info value, whatever its class.
  int int_value;
  short short_value;
  long long_value;
  float real_value;
  char char_value;
  Ident ident_value;
  std::string text_value;
  BitSet set_value;
  bool has_set;

  // Returns the copy that matches the class; bool shares int_value with int.
  const void* Info() const {
    switch (info_class) {
      case INFO_INT:
      case INFO_BOOL: return &int_value;
      case INFO_SHORT: return &short_value;
      case INFO_LONG: return &long_value;
      case INFO_REAL: return &real_value;
      case INFO_CHAR: return &char_value;
      case INFO_TEXT: return text_value.c_str();
      case INFO_BITSET: return has_set ? &set_value : nullptr;
      case INFO_IDENT: return &ident_value;
      default: return nullptr;
    }
  }
};

std::vector<StoredReport>& Store() {
  static std::vector<StoredReport> store;
  return store;
}
// Never reset, so arrival numbers only order reports against each other.
int arrivals = 0;

// Frees the bit set copy's words with DeleteSet; EmptyStore calls this for each record before
// clearing the vector.
void DropInfo(StoredReport& r) {
  if (r.has_set) DeleteSet(&r.set_value);
  r.has_set = false;
  r.text_value.clear();
  r.info_class = INFO_NONE;
}

void EmptyStore() {
  for (StoredReport& r : Store()) DropInfo(r);
  Store().clear();
}

void CopyInfo(StoredReport& r, int info_class, const void* info) {
  r.info_class = info_class;
  // With a null info, classes that need a value become INFO_TEXT with an empty text, shown as ":
  // ". A bit set keeps its class with has_set false, so Info() gives null and it prints "{}".
  if (!info) {
    if (info_class != INFO_NONE && info_class != INFO_BITSET && info_class != INFO_TEXT)
      r.info_class = INFO_TEXT;  // nothing to copy: shown as an empty value
    return;
  }
  switch (info_class) {
    case INFO_INT:
    case INFO_BOOL: r.int_value = *static_cast<const int*>(info); break;
    case INFO_SHORT: r.short_value = *static_cast<const short*>(info); break;
    case INFO_LONG: r.long_value = *static_cast<const long*>(info); break;
    case INFO_REAL: r.real_value = *static_cast<const float*>(info); break;
    case INFO_CHAR: r.char_value = *static_cast<const char*>(info); break;
    case INFO_TEXT: r.text_value = static_cast<const char*>(info); break;
    case INFO_IDENT: r.ident_value = *static_cast<const Ident*>(info); break;
    case INFO_BITSET: {
      const BitSet* set = static_cast<const BitSet*>(info);
      // The copy is sized by the source's max. If MakeSet fails, has_set stays false and the value
      // prints as "{}".
      if (MakeSet(&r.set_value, set->max)) {
        SetAssign(&r.set_value, set);
        r.has_set = true;
      }
      break;
    }
    default: break;
  }
}

}  // namespace

void MessageFatalExit() { ExitProgram(1); }

void MessageByCode(int code, int message_class, SourcePosition pos) {
  Report(1, code, message_class, pos, INFO_NONE, nullptr);
}

void MessageByCodeInfo(int code, int message_class, SourcePosition pos, int info_class, const void* info) {
  Report(1, code, message_class, pos, info_class, info);
}

void MessageByText(const char* text, int message_class, SourcePosition pos) {
  // A text message is entered in the identifier table, and its Ident travels as code_or_ident.
  Report(0, TextIdent(text), message_class, pos, INFO_NONE, nullptr);
}

void MessageByTextInfo(const char* text, int message_class, SourcePosition pos, int info_class,
                       const void* info) {
  Report(0, TextIdent(text), message_class, pos, info_class, info);
}

void FailureByTextInfo(const char* text, int message_class, SourcePosition pos, int info_class,
                       const void* info) {
  // The same as MessageByTextInfo, except that the failure flag only changes where a routed report
  // goes.
  Report(0, TextIdent(text), message_class, pos, info_class, info, true);
}

// Prints the position, ": ", the padded class word, the text, the info and a newline, all to
// Stream(). PrintClass and PrintInfo write to that same stream.
void PrintMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                  const void* info) {
  FILE* out = Stream();
  PrintPosition(out, pos);
  std::fputs(": ", out);
  PrintClass(message_class);
  std::string text = TextOf(by_code, code_or_ident);
  std::fwrite(text.data(), 1, text.size(), out);
  PrintInfo(info_class, info);
  std::fputc('\n', out);
  if (message_class == MC_FATAL && !storing) pi_message_fatal_action();
}

// Prints nothing, but a fatal report still runs the fatal action unless messages are being stored.
void DiscardMessage(int, int, int message_class, SourcePosition, int, const void*) {
  if (message_class == MC_FATAL && !storing) pi_message_fatal_action();
}

bool MessagesShown() { return pi_message_routing || pi_message_handler != DiscardMessage; }

void SetStoreMessages(int flag) {
  if (flag) {
    // Turning storing on empties the store. Turning it off installs PrintMessage, whatever handler
    // was set before, and leaves the stored reports for PrintStoredMessages.
    pi_message_handler = StoreMessage;
    EmptyStore();
  } else {
    pi_message_handler = PrintMessage;
  }
  storing = flag;
}

void StoreMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                  const void* info) {
  std::vector<StoredReport>& store = Store();
  // At most 100 reports are kept. After that, the last record is overwritten with a Restriction
  // "too many errors" report without info, keeping the position and arrival of the report it
  // replaced, and every later report overwrites it again.
  if (static_cast<int>(store.size()) < kMaxStored) {
    store.emplace_back();
    StoredReport& r = store.back();
    r.pos = pos;
    r.by_code = by_code;
    r.arrival = ++arrivals;
    r.code_or_ident = code_or_ident;
    r.message_class = message_class;
    r.has_set = false;
    CopyInfo(r, info_class, info);
  } else {
    StoredReport& last = store.back();
    DropInfo(last);
    last.by_code = 1;
    last.code_or_ident = MSG_TOO_MANY_ERRORS;
    last.message_class = MC_RESTRICTION;
  }
  // A fatal report prints every stored report to stderr and then runs the fatal action, whatever
  // the storing flag says.
  if (message_class == MC_FATAL) {
    PrintStoredMessages(stderr);
    pi_message_fatal_action();
  }
}

void PrintStoredMessages(FILE* stream) {
  std::vector<const StoredReport*> order;
  for (const StoredReport& r : Store()) order.push_back(&r);
  // Reports are ordered by position, and reports at the same position keep their arrival order.
  std::sort(order.begin(), order.end(), [](const StoredReport* a, const StoredReport* b) {
    int c = ComparePositions(a->pos, b->pos);
    return c != 0 ? c < 0 : a->arrival < b->arrival;
  });
  // Output is sent to the given stream for the printing, and pi_message_stream is then set to
  // stdout, not back to its earlier value.
  pi_message_stream = stream;
  for (const StoredReport* r : order)
    PrintMessage(r->by_code, r->code_or_ident, r->message_class, r->pos, r->info_class, r->Info());
  pi_message_stream = stdout;
}

// Each text form builds the same string as its printer and passes it to form through "%s", so a
// percent sign in the text is not read as a format.
const char* BitSetText(const BitSet* set) { return form("%s", SetString(set).c_str()); }

const char* PositionText(SourcePosition pos) { return form("%s", PositionString(pos).c_str()); }

const char* IdentMessageText(Ident id) { return form("%s", IdentString(id).c_str()); }

const char* ClassText(int message_class, SourcePosition pos) {
  // For example, this gives "  12,  5: Error       ".
  return form("%s: %s", PositionString(pos).c_str(), ClassString(message_class).c_str());
}

const char* CodeText(int code) { return form("%s", CodeString(code).c_str()); }

const char* InfoText(int info_class, const void* info) {
  return form("%s", InfoString(info_class, info).c_str());
}

// The printers write to Stream(), which falls back to stdout when pi_message_stream is null.
void PrintClass(int message_class) {
  std::string s = ClassString(message_class);
  std::fwrite(s.data(), 1, s.size(), Stream());
}

void PrintCode(int code) {
  std::string s = CodeString(code);
  std::fwrite(s.data(), 1, s.size(), Stream());
}

void PrintInfo(int info_class, const void* info) {
  std::string s = InfoString(info_class, info);
  std::fwrite(s.data(), 1, s.size(), Stream());
}
