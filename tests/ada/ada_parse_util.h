#pragma once

// Helpers of the Ada parser tests: a source text parsed in process by the
// parser or the prescanner, with the engine's messages captured.

#include <string>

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

// Parses the text, written to a fresh file, with the Ada 83 bit as asked.
inline ParseResult ParseText(const std::string& source, bool prescan, bool ada83 = false) {
  TempDir dir;
  std::string path = dir.Write("t.adb", source);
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
  }
  gAdaFileFlags = 0;
  r.messages = CapturedMessages();
  pi_message_handler = saved_handler;
  pi_message_routing = saved_routing;
  return r;
}

}  // namespace adatest
