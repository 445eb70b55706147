#pragma once

// The record of one file being scanned, and the actions of the scanner rules
// over it (scanner.cpp). Private to the scanner.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ada/scanner.h"
#include "ada/tokens.h"

class ModelSymbol;
class StringList;

struct AdaScanState {
  bool prescan = false;
  bool ada83 = false;
  const StringList* names = nullptr;  // defined names; none when the file has none
  ModelSymbol* unit = nullptr;        // receives comment symbols; none drops them
  // The whole file, read when it is begun, followed by the two NULs that end
  // the automaton's buffer: a token of any length is matched in place.
  char* source = nullptr;             // owned
  size_t length = 0;                  // of the file's text, without the NULs
  bool cut = false;                   // the file ends here, whatever follows
  bool long_name_reported = false;    // a name of the file was reported cut
  int32_t offset = 1;                 // offset of the next character
  int32_t line = 1;
  int32_t line_start = 0;             // column = offset - line_start
  int last_token = 0;
  AdaTokenAttribute attribute{};
  Ident operator_symbol = kNoIdent;    // of the string literal returned last
  bool real_literal = false;           // the numeric literal returned last has a point
  bool reading = true;
  std::vector<unsigned char> regions;  // reading flags saved by open regions
  int32_t region_start = 0;
  std::string text;                    // an identifier or directive name being looked at
  size_t at = 0;                       // where the matcher reads next, from source
  bool skipping = false;               // the matcher's start state: in a skipped region
  // No line end follows this offset of source: no comment starts at or after
  // it (a long run of '-' without one would otherwise be searched to the end
  // from each of its characters).
  size_t no_line_end = SIZE_MAX;
  void* scanner = nullptr;             // the matcher's instance
};

enum AdaDirectiveKind { kDirIfdef, kDirIfndef, kDirElse, kDirEndif };

// Rule actions. Those that return int give the token code to return.
// hash: of the text as written, from AdaWordHashStart and an
// AdaWordHashStep for each of its bytes.
int AdaWord(AdaScanState* s, const char* text, size_t length, uint32_t hash);
inline uint32_t AdaWordHashStart() { return 2166136261u; }
inline uint32_t AdaWordHashStep(uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
int AdaString(AdaScanState* s, const char* text, size_t length);
int AdaToken(AdaScanState* s, int code, size_t length);
int AdaCharLiteral(AdaScanState* s, const char* text, size_t length);
void AdaComment(AdaScanState* s, const char* text, size_t length);
// True when the scanner is to skip after the directive.
bool AdaDirective(AdaScanState* s, AdaDirectiveKind kind, const char* text, size_t length, bool skipping);
void AdaNewLine(AdaScanState* s);
void AdaTab(AdaScanState* s);
void AdaNoRule(AdaScanState* s);
void AdaIllegal(AdaScanState* s, char c);
void AdaSkipped(AdaScanState* s, size_t length);
void AdaEnd(AdaScanState* s);
// Length of a text without its carriage returns.
size_t AdaCounted(const char* text, size_t length);

[[noreturn]] void AdaScanFatal(AdaScanState* s, const char* message);

// The matcher (scan_rules.cpp), scanning the state's source.
void* AdaScanCreate(AdaScanState* state);
void AdaScanDestroy(void* scanner);
int AdaScanNext(void* scanner);
