#pragma once

// Helpers of the rule actions that both scanners share: texts for string
// memory and the identifier table, letter case, numbers and messages.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fortran_scan.h"
#include "kit/idents.h"
#include "kit/messages.h"

// A stored copy of the text; texts longer than string memory takes are cut.
StringRef StoreText(const char* text, size_t length);
// The Ident of the text mapped by the case mode; cut like StoreText.
Ident EnterName(const char* text, size_t length);
// The Ident of the text as it is (cut like StoreText).
Ident EnterRaw(const char* text, size_t length);
// Appends the text without blanks, tabs and continuation fill ('&').
void AppendSqueezed(std::string* out, const char* text, size_t length);

// The value of the digits of the text in the base (other characters are
// skipped); wraps round like unsigned arithmetic.
int32_t DigitsValue(const char* text, size_t length, int base);
// The decimal count of a Hollerith constant, saturated (no overflow).
long HollerithCount(const char* text, size_t length);

// Scanner message (class Error unless given) at the attribute's position.
SourcePosition PositionOf(const TokenAttribute& attr);
void ScanMessage(const char* text, const TokenAttribute& attr, int message_class = MC_ERROR);
void ScanMessageChar(const char* text, const TokenAttribute& attr, char c);
void ScanMessageText(const char* text, const TokenAttribute& attr, const char* info);

// Longest name a free-form scanner accepts without "name too long".
constexpr size_t kMaxNameLength = 31;
