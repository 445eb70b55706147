#pragma once

// What the statement grammar's actions see: the attribute record of the
// parse stack and the parse's context.

#include <cstdint>
#include <string>
#include <type_traits>

#include "fortran_scan.h"
#include "fortran_token_layer.h"
#include "fortran_tokens.h"
#include "kit/idents.h"

// A token's six words, or a nonterminal's synthesized attribute; the seventh
// word is a handle (a list, a box or a text) for the nonterminals that need
// one. Copied word by word when the stacks grow.
struct FortranRecord : TokenAttribute {
  intptr_t handle;
};
static_assert(std::is_trivially_copyable<FortranRecord>::value, "records are copied as words");

struct FortranParse {
  int token = T_EndOfFile;  // the look-ahead: the token GetParserToken delivered last
  long tokens_read = 0;     // tokens taken from the layer by this parse
  bool recursive = false;   // RECURSIVE began the statement being read
  // The last two tokens taken before the look-ahead, the latest first.
  int recent_code[2] = {T_EndOfFile, T_EndOfFile};
  TokenAttribute recent[2] = {};
};

// The keywords that reach the parser as names.
enum KeywordIdent {
  KW_ASSIGNMENT, KW_CASE, KW_DEFAULT, KW_DIMENSION, KW_FUNCTION, KW_IF, KW_IN, KW_INOUT, KW_INTENT, KW_KIND,
  KW_LEN, KW_ONLY, KW_OPERATOR, KW_OUT, KW_POINTER, KW_PRIVATE, KW_PROCEDURE, KW_PUBLIC, KW_RECURSIVE,
  KW_RESULT, KW_STAT, kKeywordCount
};

// The text of a name's Ident (the empty text for a name the repair made).
std::string NameText(const TokenAttribute& name);

// True when the name is the keyword (its identifier, or its text in any
// letter case).
bool IsKeyword(const TokenAttribute& name, KeywordIdent keyword);
// True when the name's text is the keyword in any letter case.
bool HasKeywordText(const TokenAttribute& name, const char* keyword);
// Reports "<keyword> expected" at the name unless it is the keyword.
void CheckKeyword(const TokenAttribute& name, KeywordIdent keyword);
// Reports the message at the name unless its text is one of the words.
void CheckWords(const TokenAttribute& name, const char* message, const char* const* words);
// Reports the message (class Error) at the token.
void ReportAt(const TokenAttribute& token, const char* message);

// The single name of a function statement after a type holds a glued
// FUNCTION (FUNCTIONF) or RECURSIVEFUNCTION, which is removed; otherwise
// "[RECURSIVE] FUNCTION name expected" ("FUNCTION name expected" after
// RECURSIVE) and the name is kept.
void FunctionNameAfterType(FortranParse& ctx, TokenAttribute* name);

// The words of INTENT ( word [word] ).
void CheckIntent(const TokenAttribute& word);
void CheckIntent(const TokenAttribute& first, const TokenAttribute& second);

extern const char* const kAccessWords[];  // PUBLIC, PRIVATE
extern const char* const kWhileWord[];    // WHILE

// A named IF, CASE or DO construct from the parsed file: a user object with
// the kind text and the name's extent.
void ReportNamedConstruct(const TokenAttribute& name, const char* kind);

// Before the "," of an attribute or IMPLICIT list: the word after it is
// scanned as a keyword, unless it was read ahead already.
void AtStatementWords();
