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

// Data references. The record keeps the name's position words, the text in
// the handle and the handle of the reference (FVariableRef, FVarOrFuncRef
// or FDerTypeVarRef) in the value.
enum DataReferenceForm {
  kPlainName,        // name
  kCalled,           // name ( arguments )
  kCalledWithoutArguments,  // name ( ): no array element or substring
  kCalledSubstring,  // name ( arguments ) ( substring )
  kCalledComponent,  // name ( arguments ) % designator
  kComponent         // name % designator
};
// The arguments of name ( arguments ), when given, tell whether the list may
// be a substring of name: without a range it is none.
void DataReference(FortranRecord& lhs, const FortranRecord& name, DataReferenceForm form,
                   const FortranRecord* component = nullptr, const FortranRecord* arguments = nullptr);
// A section subscript that is a range ([expr] ":" [expr] [":" expr], "::").
void SubscriptRange(FortranRecord& lhs);
// An argument or subscript list (the list so far, null for the first) and
// its next item: the list's record tells whether any item is a range.
void SubscriptList(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& item);
// A data reference used as an expression: the reference is read.
void DataReferenceExpression(FortranRecord& lhs, const FortranRecord& reference);

// References to the model. Every object an action makes is held by the
// parse (parse_values.h) until a model call takes it or it is dropped.

// A designator: name, name ( list ) (subscripted), name ( list ) ( substring ),
// or with a "%" tail (the designator after the "%"). The record keeps the
// name's words; its handle holds a FortranDesignator. The subscripts of
// name ( list ), when given, tell whether the list may be a substring.
void Designator(FortranRecord& lhs, const FortranRecord& name, bool subscripted,
                const FortranRecord* tail = nullptr, const FortranRecord* subscripts = nullptr);
// The designator's reference and components go to the model as a variable
// reference (AddVariableRef) with the access.
void DesignatorReference(const FortranRecord& designator, bool write);
// DO WHILE: the designator is WHILE and its condition; the condition's uses
// are recorded already, WHILE itself is not.
void WhileLoop(const FortranRecord& designator);
// designator "=" expr: name ( list ) = expr may be an array element or a
// statement function, decided later; anything else is written.
void Assignment(const FortranRecord& designator);
// name ( ) = expr.
void StatementFunction(const FortranRecord& name);
// A plain name read or written (a variable reference without components).
void NameReference(const FortranRecord& name, bool write);
// A data reference read outside an expression (READ's short format, the unit
// of BACKSPACE, REWIND and END FILE).
void DataReferenceRead(const FortranRecord& reference);

// CALL name.
void SubroutineCall(const FortranRecord& name);
// A label named by a statement (the record of the label rule, whose value
// is the Ident of its decimal text).
void LabelReference(const FortranRecord& label);
// "*" label in an argument list (an alternate return): the label is named.
void AlternateReturn(const FortranRecord& number);
// The labels of a GO TO list, recorded together after the statement's other
// uses.
void LabelList(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& label);
void LabelListReferences(const FortranRecord& list);
// An expression that is an integer literal names a label (PRINT's format).
void LiteralLabelReference(const FortranRecord& expr);

// Items of an input/output control list: the item's value words and its form
// in the handle. A specifier whose value the statement writes (IOSTAT=,
// IOMSG=, SIZE=, NEWUNIT=, IOLENGTH=, INQUIRE's results, the internal file
// of a WRITE) turns the read of a value that is a data reference, recorded
// with the value, into a write.
enum IoItemForm : intptr_t {
  kIoPositional = 1, kIoStar, kIoErrSpecifier, kIoEndSpecifier, kIoOtherSpecifier,
  kIoWrittenSpecifier,  // IOSTAT, IOMSG, SIZE, NEWUNIT, IOLENGTH
  kIoUnitSpecifier,     // UNIT
  kIoFileSpecifier,     // FILE
  kIoIdSpecifier,       // ID: read by INQUIRE, written by READ and WRITE
};
// A positional expression (name null), "*" (value null) or name "=" value.
void IoItem(FortranRecord& lhs, const FortranRecord* name, const FortranRecord* value);
// The list of OPEN, CLOSE, BACKSPACE, REWIND and END FILE: ERR= with an
// integer literal names a label.
void ControlListItem(FortranRecord& lhs, const FortranRecord& item);
// The list of INQUIRE: as ControlListItem, and every specifier but UNIT=,
// FILE= and ID= is a result.
void InquireListItem(FortranRecord& lhs, const FortranRecord& item);
// The list of READ and WRITE: ERR=, END= and EOR= with an integer literal
// name labels, and so does the format (the second positional item) when it
// is one; ID= is written. In a WRITE a unit (the first positional item or
// UNIT=) that designates a CHARACTER object is an internal file, written.
// The record counts the positional items.
void TransferListItem(FortranRecord& lhs, const FortranRecord* list, const FortranRecord& item, bool write = false);
