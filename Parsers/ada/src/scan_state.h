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
  int32_t offset = 1;                 // offset of the next character
  int32_t line = 1;
  int32_t line_start = 0;             // column = offset - line_start
  int last_token = 0;
  AdaTokenAttribute attribute{};
  Ident operator_symbol = kNoIdent;    // of the string literal returned last
  bool reading = true;
  std::vector<unsigned char> regions;  // reading flags saved by open regions
  int32_t region_start = 0;
  std::string text;                    // an identifier or directive name being looked at
  void* scanner = nullptr;             // the automaton's instance
};

enum AdaDirectiveKind { kDirIfdef, kDirIfndef, kDirElse, kDirEndif };

// Rule actions. Those that return int give the token code to return.
int AdaWord(AdaScanState* s, const char* text, size_t length);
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

// The automaton (generated), scanning the state's source.
void* AdaScanCreate(AdaScanState* state);
void AdaScanDestroy(void* scanner);
int AdaScanNext(void* scanner);
