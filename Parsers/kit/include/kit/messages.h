#pragma once

#include <cstdio>

#include "kit/idents.h"
#include "kit/position.h"

struct BitSet;

// Per-request message list: up to kMaxMessageTexts texts, then "Too much
// errors." as the 1000th when any text was left out. 0 when added, 1 when the
// list was full.
constexpr int kMaxMessageTexts = 999;
int pi_add_message(const char* text);
// Adds a text that tells that the request's work was cut short or its output
// lost (a bound that stopped the parse, a file that could not be written).
// It arrives even behind a full list: a few places are kept for such texts,
// which at the end of the request take the places of the latest ordinary
// texts. 0 when added, 1 when those places were taken too.
int pi_add_failure_message(const char* text);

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
  INFO_IDENT = 9,  // pointer to an Ident
};

void MessageByCode(int code, int message_class, SourcePosition pos);
void MessageByCodeInfo(int code, int message_class, SourcePosition pos, int info_class, const void* info);
void MessageByText(const char* text, int message_class, SourcePosition pos);
void MessageByTextInfo(const char* text, int message_class, SourcePosition pos, int info_class,
                       const void* info);
// As MessageByTextInfo, for a report that tells that the request's work was
// cut short or its output lost: routed, its text is added with
// pi_add_failure_message, so that it arrives however many reports came
// before it.
void FailureByTextInfo(const char* text, int message_class, SourcePosition pos, int info_class,
                       const void* info);

// Routing of the reports above: 1 turns each into a message-list text
// ("I", position, class word, text, info value); 0 hands it to the message
// handler, by default PrintMessage on the message stream.
extern unsigned char pi_message_routing;
// Receives each routed text in place of the request's message list, while a
// program sets one: failure is 1 for the texts that pi_add_failure_message
// would add. None (the default) adds them to the list.
typedef void (*RoutedMessageSink)(const char* text, int failure);
extern RoutedMessageSink pi_routed_message_sink;
// Where PrintMessage writes; standard output until the program sets another
// (none counts as standard output).
extern FILE* pi_message_stream;

// Receives every report while routing is off. by_code is 1 for the code forms,
// 0 for the text forms, whose text comes as an Ident in code_or_ident.
typedef void (*MessageHandler)(int by_code, int code_or_ident, int message_class, SourcePosition pos,
                               int info_class, const void* info);
extern MessageHandler pi_message_handler;
// Called after a Fatal report unless reports are being stored; by default
// MessageFatalExit, which ends the process with exit status 1.
typedef void (*MessageFatalAction)();
extern MessageFatalAction pi_message_fatal_action;
void MessageFatalExit();

// The default handler: one line on the message stream.
void PrintMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                  const void* info);
// A handler for a program that shows no reports: nothing but the fatal
// action after a Fatal report, as PrintMessage would call it.
void DiscardMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                    const void* info);
// False when reports go nowhere (routing off, DiscardMessage the handler):
// what only a report would show need not be worked out.
bool MessagesShown();
// Storing mode: a true flag makes StoreMessage the handler and empties the
// store; a false flag restores PrintMessage.
void SetStoreMessages(int flag);
// Keeps up to 100 reports; a Fatal one prints them all on standard error and
// calls the fatal action.
void StoreMessage(int by_code, int code_or_ident, int message_class, SourcePosition pos, int info_class,
                  const void* info);
// Prints the stored reports sorted by position, then by arrival, on the stream;
// afterwards standard output is the message stream.
void PrintStoredMessages(FILE* stream);

// Text builders; results live in the kit's rotating format buffer.
const char* BitSetText(const BitSet* set);                            // "{ 1 2}"
const char* PositionText(SourcePosition pos);                         // "%4d,%3d"
const char* IdentMessageText(Ident id);                               // the Ident's text
const char* ClassText(int message_class, SourcePosition pos);         // position, ": ", class word
const char* CodeText(int code);                                       // "syntax error", ...
const char* InfoText(int info_class, const void* info);               // "" or ": " and the value
// Printers on the message stream: the class word, the code's text, and
// ": " with the info value (nothing for info class 0).
void PrintClass(int message_class);
void PrintCode(int code);
void PrintInfo(int info_class, const void* info);
