#pragma once

// The actions of program units and specifications: what their records hold
// and the calls into the symbol model. The grammar's actions stay one line;
// the work is here.
//
// Records of this half of the grammar (besides the tokens themselves):
// - a type specification: the first keyword's token, its type text in the
//   handle;
// - a selector item, a length, an IMPLICIT item: the text in the handle
//   (a named selector item is the name's token, with the value's text);
// - a list (entities, dummies, names, generic names): its handle;
// - an attribute set: bits in the value word, rank in the first word, and
//   for a declaration's rest the entity list in the handle;
// - an array spec: its rank in the first word, the bounds written as bare
//   names as a variable list in the handle (the dummies of a FUNCTION
//   statement that reads its list as an array spec);
// - a generic name: a name token whose value is the generic name's Ident;
// - a rename or only item: the two names' Idents and levels (RenamePair).
// Objects go through the parse's pool (parse_values.h): held by the record,
// released to the model or to a list, or dropped.

#include <cstdint>
#include <string>

#include "fortran_parse.h"
#include "parse_values.h"

// A keyword or punctuation token whose last position is its last character
// in both source forms.
TokenAttribute KeywordExtent(const TokenAttribute& word);

// ---- texts -------------------------------------------------------------

// A new text of the parse, cut at the longest text the kit passes on.
intptr_t Text(std::string text);
// Text of the bytes of an identifier (they stay for the parse), cut as Text
// cuts, kept where they are.
intptr_t TextOfName(const char* bytes, size_t length);
// The decimal text of an integer token's value.
std::string NumberText(const TokenAttribute& number);

// The type keyword: its token with the keyword's text.
FortranRecord TypeKeyword(const FortranRecord& keyword, const char* text);
// A type specification from its first keyword's record: that record with the
// new text.
FortranRecord TypeText(const FortranRecord& first, std::string text);
// keyword + selector, keyword*number, CHARACTER*length.
FortranRecord JoinTypeText(const FortranRecord& keyword, const FortranRecord& selector);
FortranRecord StarTypeText(const FortranRecord& keyword, const std::string& length);

// Selector items: an expression, "*", name = expression, name = "*".
FortranRecord ValueItem(const FortranRecord& expr);
FortranRecord StarItem(const FortranRecord& star);
FortranRecord NamedItem(const FortranRecord& name, const FortranRecord& expr);
FortranRecord NamedStarItem(const FortranRecord& name);
// The selectors' texts, with the keyword checks of a character selector.
FortranRecord KindSelector(const FortranRecord& item);
FortranRecord CharacterSelector(const FortranRecord& item);
FortranRecord CharacterSelector(const FortranRecord& first, const FortranRecord& second);
// A length: "(" expr ")", "(" "*" ")", an integer.
FortranRecord ParenthesizedLength(const FortranRecord& expr);
FortranRecord StarLength();
FortranRecord NumberLength(const FortranRecord& number);

// ---- lists -------------------------------------------------------------

// A new list holding the element (released from the pool); its record.
FortranRecord StartList(intptr_t element);
// Appends the element to the list record's list (or drops it when the list
// is gone); the list's record.
FortranRecord AppendTo(const FortranRecord& list, intptr_t element);
// Puts the element in front of the list.
FortranRecord PrependTo(const FortranRecord& list, intptr_t element);

// A new variable of the name (entity, dummy, component, name of a list).
intptr_t NewVariable(const TokenAttribute& name, int rank = 0);
// The variable of an alternate return "*".
intptr_t NewAlternateReturn(const TokenAttribute& star);
// The entity name ( array spec ): a variable with the spec's rank.
intptr_t NewArrayVariable(const TokenAttribute& name, const FortranRecord& array_spec);

// ---- array specs and attributes ------------------------------------------

// A bound; for a bound that is a bare name the parse's recent tokens give
// the name (a FUNCTION statement's dummy), for any other none.
FortranRecord ExpressionBound(const FortranParse& ctx);
FortranRecord OtherBound();
FortranRecord FirstBound(const FortranRecord& bound);
FortranRecord NextBound(const FortranRecord& spec, const FortranRecord& bound);
// The bare names of an array spec that a FUNCTION statement takes for its
// dummies (the model takes back the reads made of them as bounds); an empty
// list without names.
FortranRecord BoundDummies(const FortranRecord& array_spec);
// The rank of an array spec, whose names are dropped.
int TakeRank(const FortranRecord& array_spec);

FortranRecord AttributeSet(uint32_t bits, int rank);
FortranRecord JoinAttributes(const FortranRecord& set, const FortranRecord& more);
FortranRecord DimensionAttribute(const FortranRecord& array_spec);
// INTENT ( word ) and INTENT ( IN OUT ).
FortranRecord Intent(const TokenAttribute& word);
FortranRecord Intent(const TokenAttribute& first, const TokenAttribute& second);
// A component attribute written as a name: POINTER, or DIMENSION (spec).
FortranRecord PointerComponentAttribute(const TokenAttribute& name);
FortranRecord DimensionComponentAttribute(const TokenAttribute& name, const FortranRecord& array_spec);

// A declaration's rest: the entity list with the attribute set.
FortranRecord Declared(const FortranRecord& entities, const FortranRecord& attributes);
FortranRecord Declared(const FortranRecord& entities);

// ---- model calls ---------------------------------------------------------

void DeclareVariables(const FortranRecord& type, const FortranRecord& rest);
void DeclareComponents(const FortranRecord& type, const FortranRecord& attributes, const FortranRecord& components);

// Program-unit statements.
void BeginMainProgram(const TokenAttribute& name);
// The end of a main program's first statement when the file has no PROGRAM
// statement: the implicit main program is open from here on.
void BeginImplicitMainProgram(const TokenAttribute& statement_end);
void BeginModule(const TokenAttribute& name);
void BeginBlockData(const TokenAttribute& name);
void BeginUnnamedBlockData(const TokenAttribute& data);
void BeginSubroutine(const TokenAttribute& name, const FortranRecord& dummies);
// ENTRY name ( list ): the dummies join those of the unit.
void EntryDummies(const FortranRecord& dummies);
// The name with its dummies and result (FunctionRest), after the type or none.
FortranRecord FunctionRest(const TokenAttribute& name, const FortranRecord& dummies, const FortranRecord& result);
// type name ( list ) [RESULT ( name )] at a unit's start: a FUNCTION
// statement's rest when the name holds a glued FUNCTION, or after RECURSIVE,
// with RESULT or inside another unit ("[RECURSIVE] FUNCTION name expected"
// without the glued FUNCTION); else the declared array, which BeginFunction
// declares.
FortranRecord TypedNameWithList(FortranParse& ctx, TokenAttribute* name, const FortranRecord& array_spec,
                                const FortranRecord& result);
void BeginFunction(const FortranRecord& rest, const FortranRecord* type);
// The result clause: the inner name's Ident, or the empty text's.
FortranRecord ResultName(const TokenAttribute* inner);
void EndMainProgram(const TokenAttribute& last_word);
void EndModule(const TokenAttribute& last_word);
void EndBlockData(const TokenAttribute& last_word);
void EndSubroutine(const TokenAttribute& last_word);
void EndFunction(const TokenAttribute& last_word);

// Interfaces and derived types.
void BeginInterface(const TokenAttribute& keyword_or_name, bool named);
void EndInterface(const TokenAttribute& keyword);
void BeginDerivedType(const TokenAttribute& name, bool is_private);
FortranRecord AccessWord(bool is_private);
void EndDerivedType(const TokenAttribute& last_word);
void SetDefaultAccess(const TokenAttribute& keyword, bool is_private);
void DeclareAccess(const TokenAttribute& keyword, bool is_private, const FortranRecord& names);

// MODULE followed by a single name: PROCEDURE glued to a procedure's name
// in fixed form, else "PROCEDURE expected".
void CheckGluedProcedure(const TokenAttribute& name);

// Generic names: a name, OPERATOR ( op ), OPERATOR (/), OPERATOR (//),
// ASSIGNMENT (=).
FortranRecord OperatorText(const FortranRecord& token, const char* text);
FortranRecord DefinedOperatorText(const FortranRecord& token);
FortranRecord GenericOperator(const FortranRecord& keyword, const std::string& op, const TokenAttribute& close);
FortranRecord GenericAssignment(const FortranRecord& keyword, const TokenAttribute& close);
intptr_t NewGenericIdent(const FortranRecord& generic);

// USE.
FortranRecord RenamePair(const TokenAttribute& local, const TokenAttribute& used);
FortranRecord StartRenames(const FortranRecord& pair);
FortranRecord AddRename(const FortranRecord& dictionary, const FortranRecord& pair);
void AddUse(const TokenAttribute& module, bool only, const FortranRecord* renames);

// Specification statements.
void DeclareAttribute(const TokenAttribute& name, uint32_t bits, int rank);
void DeclareAttributeList(const FortranRecord& names, uint32_t bits);
void DropList(const FortranRecord& list);
void BeginBlankCommon(const TokenAttribute& first, const TokenAttribute& last);
void BeginCommonBlock(const TokenAttribute& name);
void AddCommonVariable(const TokenAttribute& name, int rank);
void EndCommonBlock(const TokenAttribute& last_object);

// IMPLICIT: items carry their text and the letters they stand for.
FortranRecord ImplicitLetter(const TokenAttribute& name);
FortranRecord ImplicitRange(const TokenAttribute& first, const TokenAttribute& last);
FortranRecord ImplicitItem(std::string text);
FortranRecord JoinImplicitItems(const FortranRecord& items, const FortranRecord& item);
void ImplicitNone(const TokenAttribute& keyword);
// type ( letters ), type ( selector ) ( letters ); the type record's text is
// the type name (a full type specification or a keyword).
void ImplicitRule(const FortranRecord& type, const FortranRecord& letters);
void ImplicitRule(const FortranRecord& keyword, const FortranRecord& selector, const FortranRecord& letters);

// Labels: a label's record has the Ident of its number's decimal text.
void AddLabel(const FortranRecord& label);
