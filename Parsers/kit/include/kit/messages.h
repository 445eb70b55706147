#pragma once

#include "kit/position.h"

// Per-request message list: up to 999 texts, then "Too much errors." as the 1000th.
// 0 when added, 1 when the list was full.
int pi_add_message(const char* text);

// Error-message module.
enum MessageClass {
  MC_FATAL = 1,
  MC_RESTRICTION = 2,
  MC_ERROR = 3,
  MC_WARNING = 4,
  MC_REPAIR = 5,
  MC_NOTE = 6,
  MC_INFORMATION = 7,
};

// Message codes of the generated parsers.
enum MessageCode {
  MSG_NONE = 0,
  MSG_SYNTAX_ERROR = 1,
  MSG_EXPECTED_TOKENS = 2,
  MSG_RESTART_POINT = 3,
  MSG_TOKEN_INSERTED = 4,
  MSG_TOO_MANY_ERRORS = 5,
};

// Kind of the value behind a report's info pointer.
enum InfoClass {
  INFO_NONE = 0,
  INFO_INT = 1,
  INFO_SHORT = 2,
  INFO_LONG = 3,
  INFO_REAL = 4,   // pointer to float
  INFO_BOOL = 5,   // int, printed T or F
  INFO_CHAR = 6,
  INFO_TEXT = 7,   // the pointer is the text
  INFO_BITSET = 8,
  INFO_IDENT = 9,  // pointer to a 16-bit identifier
};

void MessageByCode(int code, int message_class, SourcePosition pos);
void MessageByCodeInfo(int code, int message_class, SourcePosition pos, int info_class, const void* info);
void MessageByText(const char* text, int message_class, SourcePosition pos);
void MessageByTextInfo(const char* text, int message_class, SourcePosition pos, int info_class,
                       const void* info);
