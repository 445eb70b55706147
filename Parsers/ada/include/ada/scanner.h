#pragma once

// The Ada scanner and the unit-name prescan scanner. Both read a file as
// tokens from one set of rules; the prescan scanner keeps no offsets, makes no
// comment symbols and reports no illegal characters.
//
// Each begun file is a scanner instance of its own (position, offsets, last
// token, attribute, conditional regions, input buffer) on a stack of open
// files: a file begun while another is open is scanned to its end, closed, and
// the one below goes on exactly where it stood.

#include "kit/idents.h"
#include "kit/position.h"

// The attribute of the token last returned. The position's first word holds
// the line and column of the last line end, illegal character or skipped text
// before the token; w1 and w2 are the token's own start offset and the offset
// behind it (1-based, carriage returns not counted); w3 is 0. The Ident is that
// of the last identifier (or operator symbol after FUNCTION).
struct AdaTokenAttribute {
  SourcePosition position;
  Ident ident;
};

enum AdaBeginResult {
  kAdaBegun = 0,
  kAdaCannotOpen = 1,  // missing, not a regular file, unreadable
  kAdaTooLarge = 2,    // longer than the kit's source limit
  kAdaTooDeep = 3,     // the stack of open files is full
};

// Open files each scanner takes at once.
constexpr int kAdaScannerDepth = 64;
constexpr int kAdaPrescanDepth = 16;

// Ada scanner. Begins the file (regular files only, never blocking) on top of
// the open ones; the file's Ada 83 mode, defined names and comment unit are
// taken from the file state now. On failure nothing changes. The file's first
// name that is entered cut to the longest text the identifier table holds
// (kMaxStoredLength) is reported, as a Restriction, when the file's reports
// are shown; later ones are entered cut without a report.
AdaBeginResult Scanner_BeginFile(const char* path);
// The offset counter starts at 1 again.
void BeginScanner();
// The next token of the top file. At its end the file is closed and 0 is
// returned; the next call goes on in the file below. 0 with no file open.
int Scanner_GetToken();
// The top file ends where the scanner stands: the next call of
// Scanner_GetToken closes it and returns 0.
void Scanner_CutFile();
// Closes the top file. With none open it is a fault of the caller: the
// scanner says so on standard error and ends the process.
void CloseFile();
const AdaTokenAttribute& Scanner_Attribute();
// When the token last returned is a string literal that spells an operator
// symbol: the Ident of its text as written, quotation marks included; else
// the no-identifier value.
Ident Scanner_OperatorSymbol();
// Whether the token last returned is a real literal (a numeric literal with
// a point).
bool Scanner_RealLiteral();

// Copies the current attribute, whatever the token.
void ErrorAttribute(int token, AdaTokenAttribute* attribute);
// Number of files open in the Ada scanner.
int Scanner_Depth();

// Prescan scanner. At the end of a file it closes it and goes on in the file
// below without returning a token; 0 when none is left. Once it has returned
// 0 no file is open, so there is nothing left for adaPS_CloseFile to close.
AdaBeginResult adaPS_BeginFile(const char* path);
int adaPS_GetToken();
void adaPS_CloseFile();
// The top file ends where the prescan scanner stands.
void adaPS_CutFile();
const AdaTokenAttribute& adaPS_Attribute();
int adaPS_Depth();
