#pragma once

// The token layer between the scanners and the parser. Fortran has no
// reserved words: every statement is scanned with its words as names, and
// once per statement the layer decides whether it is an assignment (with the
// trial parser) or begins with keywords, which it splits off its first words
// with the re-scanner (DO10I becomes DO, 10 and I; ENDDO becomes "END_" and
// DO). It also re-scans FORMAT statements into edit-descriptor tokens and
// drives the scanner's start states.

#include <cstddef>

#include "fortran_tokens.h"
#include "kit/idents.h"

// Starts a parse of the file begun in the current scanner: forgets what an
// earlier parse left (buffered tokens, the re-scanner's state) and
// classifies the first statement.
void BeginTokenLayer();

// The parser's token source: the next token, whose attribute becomes the
// current one. Classifies the next statement after each ";"; "END" before DO
// or FILE is delivered as "END_".
int GetParserToken();
const TokenAttribute& CurrentTokenAttribute();
// The next GetParserToken delivers the current token again, with its
// attribute (the parser begins a new parse with the token that ended the
// last one).
void PushBackParserToken();
// True when tokens read ahead wait to be delivered: the scanner's state no
// longer decides how they read.
bool TokensPending();

// Appends the next token to the statement's buffer (the trial parser reads
// through it); its attribute is the look-ahead attribute.
int ReadAheadToken();
const TokenAttribute& LookAheadAttribute();

// Classifies the statement whose tokens follow.
void ClassifyStatement();
// 0 when the statement up to its ";" is an (optionally labelled) assignment,
// pointer assignment or statement function with no arguments; 1 at its
// first syntax error. Reads with ReadAheadToken.
int ParseTrial();

// Entry points of the parser's actions, each reduced with the look-ahead
// token already read:
// at the ")" of a logical IF's condition: the statement after it is
// classified like a statement of its own;
void ReclassifyAfterCondition();
// at the ")" of an ELSE IF condition: THEN is read as a keyword;
void RescanLastName();
// after CHARACTER*len when "," follows: the words up to "::" are attribute
// keywords when "::" follows, names otherwise;
void ResolveAttributeWords();
// where the next words are keywords (attribute lists, IMPLICIT lists, the
// ")" of a named IF).
void EnterStatementState();
void EnterExpressionState();
void EnterFormatState();

// A name after a type that holds a glued FUNCTION or RECURSIVEFUNCTION
// (INTEGERFUNCTIONF): the prefix is removed and the position moved to the
// rest. False, with the attribute unchanged, when there is no such prefix.
bool SplitFunctionPrefix(TokenAttribute* attr);

// True when the text has the keyword's length and each character equals the
// keyword's (given in upper case) or its lower-case form.
bool EqualsIgnoringCase(const char* text, size_t length, const char* keyword);
bool EqualsIgnoringCase(Ident id, const char* keyword);
