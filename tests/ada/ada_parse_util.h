#pragma once

// Helpers of the Ada parser tests: a source text parsed in process by the
// parser or the prescanner, with the engine's messages captured.

#include <functional>
#include <string>
#include <vector>

#include "ada/file_state.h"
#include "ada/parser.h"
#include "ada/scanner.h"
#include "ada/standard.h"
#include "ada_test_util.h"
#include "kit/messages.h"
#include "langmodel/strings.h"

namespace adatest {

// What one parse gives: its syntax error count, the messages as
// "<line>,<column> <code> <text>[: <info>]" lines, and the prescan names
// joined by blanks.
struct ParseResult {
  int errors = -1;
  std::string messages;
  std::string names;
};

inline std::string& CapturedMessages() {
  static std::string text;
  return text;
}

inline void CaptureMessage(int, int code, int, SourcePosition pos, int info_class, const void* info) {
  CapturedMessages() += std::to_string(PositionLine(pos)) + "," + std::to_string(PositionColumn(pos)) + " " +
                        std::to_string(code) + " " + CodeText(code) + InfoText(info_class, info) + "\n";
}

// What the parser built, shown before the unit goes.
using UnitInspector = std::function<void(AdaCompilationUnit&)>;

// Parses the file with the Ada 83 bit as asked.
inline ParseResult ParseFile(const std::string& path, bool prescan, bool ada83 = false,
                             const UnitInspector& inspect = nullptr) {
  ParseResult r;
  MessageHandler saved_handler = pi_message_handler;
  unsigned char saved_routing = pi_message_routing;
  pi_message_handler = CaptureMessage;
  pi_message_routing = 0;
  CapturedMessages().clear();
  gAdaFileFlags = ada83 ? static_cast<uint32_t>(kAdaFileAda83) : 0u;
  gAdaDefinedNames = nullptr;
  if (prescan) {
    StringList* names = new StringList;
    if (adaPS_BeginFile(path.c_str()) == kAdaBegun) r.errors = ParseAdaPrescan(names);
    for (const char* n = names->First(); n != nullptr; n = names->Next()) {
      if (!r.names.empty()) r.names += " ";
      r.names += n;
    }
    delete names;
  } else {
    AdaCompilationUnit unit;
    gAdaCurrentUnit = &unit;
    if (Scanner_BeginFile(path.c_str()) == kAdaBegun) r.errors = ParseAda(&unit);
    gAdaCurrentUnit = nullptr;
    if (inspect) inspect(unit);
  }
  gAdaFileFlags = 0;
  r.messages = CapturedMessages();
  pi_message_handler = saved_handler;
  pi_message_routing = saved_routing;
  return r;
}

// Parses the text, written to a fresh file.
inline ParseResult ParseText(const std::string& source, bool prescan, bool ada83 = false,
                             const UnitInspector& inspect = nullptr) {
  TempDir dir;
  return ParseFile(dir.Write("t.adb", source), prescan, ada83, inspect);
}

// Checks the engine's reports: every "syntax error" is followed by "expected
// tokens" at the same position (at most 255 characters of names), then at
// most one "restart point", then insertions; and the count returned is the
// number of errors reported. Empty when all holds, else what is wrong.
inline std::string CheckReports(const ParseResult& r) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < r.messages.size();) {
    size_t nl = r.messages.find('\n', from);
    lines.push_back(r.messages.substr(from, nl - from));
    from = nl + 1;
  }
  int errors = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t blank = l.find(' ');
    std::string pos = l.substr(0, blank);
    std::string rest = l.substr(blank + 1);
    if (rest == "1 syntax error") {
      ++errors;
      if (i + 1 >= lines.size()) return "no expected tokens after " + l;
      const std::string& e = lines[++i];
      const std::string prefix = pos + " 2 expected tokens: ";
      if (e.compare(0, prefix.size(), prefix) != 0) return "not the expected tokens: " + e;
      std::string names = e.substr(prefix.size());
      if (names.size() > 255 || names.empty() || names.back() != ' ') return "bad expected tokens: " + e;
      if (i + 1 < lines.size() && lines[i + 1].find(" 3 restart point") != std::string::npos) ++i;
    } else if (rest.compare(0, 18, "4 token inserted :") != 0) {
      return "unexpected message: " + l;
    }
  }
  if (errors != r.errors) return "counted " + std::to_string(r.errors) + ", reported " + std::to_string(errors);
  return "";
}

}  // namespace adatest
