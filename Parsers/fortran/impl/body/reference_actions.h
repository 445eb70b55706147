#pragma once

// Actions of the expression, designator and executable-statement rules:
// the texts of integer expressions and data references, and the uses of
// names they record.
//
// An expression's record: its value words (first, last, level and value, the
// value being the Ident of its decimal text) for an integer literal, else
// first 0, last 0, level 1 and the empty-text Ident; its text in the handle.
// Only the forms of an integer expression have a text (literals, data
// references, unary and binary "+", "-", "*", "/", "**" and parentheses);
// every other form has the empty text.

#include <string>

#include "fortran_parse.h"

// The record of an expression without value and with the text.
void ExpressionWithoutValue(FortranRecord& lhs, intptr_t text = 0);
// An "int_constant" without kind: its decimal text, its value words.
void IntegerLiteral(FortranRecord& lhs, const FortranRecord& number);
// "int_constant" "_" kind: the text "<number>_<kind>", no value.
void IntegerLiteralWithKind(FortranRecord& lhs, const FortranRecord& number, const FortranRecord& kind);
// A kind ("int_constant" or "name"): its text in the handle.
void KindText(FortranRecord& lhs, const FortranRecord& kind, bool number);
// Unary "+" or "-": the operator before the operand's text.
void PrefixedExpression(FortranRecord& lhs, const char* op, const FortranRecord& operand);
// A binary operator between the operands' texts.
void JoinedExpression(FortranRecord& lhs, const FortranRecord& left, const char* op, const FortranRecord& right);
// "(" expr ")": the text in parentheses, no value.
void ParenthesisedExpression(FortranRecord& lhs, const FortranRecord& inner);

// Data references. The record keeps the name's position words and the text
// in the handle.
enum DataReferenceForm {
  kPlainName,        // name
  kCalled,           // name ( [arguments] )
  kCalledSubstring,  // name ( arguments ) ( substring )
  kCalledComponent,  // name ( arguments ) % designator
  kComponent         // name % designator
};
void DataReference(FortranRecord& lhs, const FortranRecord& name, DataReferenceForm form,
                   const FortranRecord* component = nullptr);
// A data reference used as an expression.
void DataReferenceExpression(FortranRecord& lhs, const FortranRecord& reference);
