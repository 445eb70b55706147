#pragma once

// The Ada parser's attribute record and the context its actions run in.

#include <cstdint>
#include <vector>

#include "ada/scanner.h"
#include "region_kinds.h"
#include "type_actions.h"

class LooseActuals;
class ModelSymbol;
class NameRef;
class SymbolList;
class SymbolStack;

// One entry of the attribute stack: the token's attribute and four words
// for what the actions build (word[0]: a NameRef the attribute owns).
// Expressions, primaries and type marks carry their type attribute in the
// other three: word[1] the type's Ident (the no-identifier value when there
// is none), word[2] the type symbol (a ModelSymbol*, or 0), word[3] the
// dimension count.
struct AdaAttribute {
  AdaTokenAttribute token;
  intptr_t word[4];
};

// Where the actions put what they build, set by the program around each
// parse; a parse that nobody set up builds nothing of this.
struct AdaActionState {
  ModelSymbol* scope = nullptr;     // the region declarations go into
  SymbolStack* scopes = nullptr;    // the regions entered around it
  // The unit (or declaration in it) that a unit name denotes, from this
  // file or from the project's other files; none when unresolved.
  ModelSymbol* (*resolve_unit)(NameRef* name) = nullptr;
};
extern AdaActionState gAdaActions;

// Record flags of a name's last component: a with clause names a unit that
// gets an include record even when the project does not know it.
constexpr uint32_t kAdaNameWithClause = 0x20000;
constexpr uint32_t kAdaNameDeclared = 0x200000;
// The parser's state bit of a private part (in the file flags word).
constexpr uint32_t kAdaStatePrivate = 0x80;
// Access bits of a name reference: read, written; a call's target kind.
constexpr uint32_t kAdaNameRead = 0x400000;
constexpr uint32_t kAdaNameWritten = 0x800000;
constexpr uint32_t kAdaNameCall = 0x800;
// Record flag of the subprogram that holds a body's statements.
constexpr uint32_t kAdaStatementSubprogram = 0x1000000;
// The parser's state bit of a block's declarative part: what is declared
// there is never a recorded reference target.
constexpr uint32_t kAdaStateBlockDeclarations = 0x400;
// Record flags of a call's actual parameter (never written): an aggregate,
// a real literal, and an association named by a choice that is no formal's
// name (so of an aggregate).
constexpr uint32_t kAdaActualAggregate = 0x2000000;
constexpr uint32_t kAdaActualReal = 0x4000000;
constexpr uint32_t kAdaActualNamedChoice = 0x8000000;

// Record visibility of a declaration where the parser stands: private in a
// private part, else public.
uint32_t AdaVisibility();
// A hidden package that stands for a parent unit on the path of a child unit
// that this file names or declares (P of P.Q).
bool AdaIsUnitPathPackage(ModelSymbol* symbol);
// The local mark: what a block's declarative part declares is never a
// recorded reference target.
void AdaLocalMark(ModelSymbol* symbol);
// The region that records the references of names made in scope: a record
// type's definition writes none of its own, so the names in it are
// references of the region the record type is declared in.
ModelSymbol* AdaReferenceRegion(ModelSymbol* scope);
// How Ada passes an aggregate or a real literal: it takes the type of the
// formal, which must be a record or array type for an aggregate and a real
// type for a real literal.
LooseActuals* AdaLooseActuals();

// The hooks that the syntax's actions call (see ada_syntax.grammar).
struct AdaParseContext {
  // Unit names as NameRefs (word[0]), owned by the context until consumed.
  void Name(AdaAttribute& lhs, const AdaAttribute& token) { UnitName(lhs, token); }
  void Select(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& token) {
    UnitSelect(lhs, name, token);
  }
  // Makes the declaration the last Head announced, adds it to the current
  // region and makes it the current region.
  void Enter(const AdaAttribute& name);
  void Record() {}
  // Leaves the region entered last; its extent ends at the last token read.
  void End();
  void Drop(const AdaAttribute& name);
  void Head(int kind, const AdaAttribute& keyword);
  void Body();
  void Stub();
  void Instance();
  void EndSpecification() {}
  void CloseSpecification() { End(); }
  // The parent's name waits for the subunit's body.
  void Separate(const AdaAttribute& name);
  void EndSubunit();
  // Opens the statement subprogram of a package or task body.
  void Begin(const AdaAttribute& keyword);
  void Private();
  // The accept statement is entered at its entry's name; Body, after its
  // parameters, links it to the entry of the same profile.
  void Accept(AdaAttribute& lhs, const AdaAttribute& keyword, const AdaAttribute& name) {
    Head(kAdaRegionAccept, keyword);
    Name(lhs, name);
    Enter(lhs);
  }
  void EndAccept() { End(); }
  void FirstIdentifier(const AdaAttribute& token) {
    identifiers.clear();
    identifiers.push_back(token.token);
  }
  void NextIdentifier(const AdaAttribute& token) { identifiers.push_back(token.token); }
  // Parameters wait for the subprogram, entry or accept statement that
  // follows them (an accept statement's or entry's is entered before); the
  // option (ObjectOption) tells whether they have a default.
  void Parameters(const AdaAttribute& type, const AdaAttribute& option);
  void AttachParameters();
  void DropParameters();
  void Returns(const AdaAttribute& type);
  // The formals go into a region of their own, which the generic unit that
  // follows absorbs.
  void Generic();
  void EndGenericFormals();

  void UnitName(AdaAttribute& lhs, const AdaAttribute& token);
  void UnitSelect(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& token);
  // Resolves a withed name (through the project's files), declares the unit
  // it finds in the current region and deletes the name.
  void With(const AdaAttribute& name);

  // regions: renamings, instantiations, blocks, loops and exception parts
  // The package or subprogram entered last renames what the name denotes:
  // it becomes an alias of it, and the name its reference.
  void Renames(const AdaAttribute& name);
  // The package or subprogram entered last instantiates the generic unit
  // the name denotes; the name becomes its reference.
  void Instantiates(const AdaAttribute& name);
  // A loop or block opens an anonymous region, which the enclosing one
  // absorbs at its end; a block's declarations (up to its "BEGiN") are local.
  void OpenScope(int kind, bool declarations);
  void CloseScope();
  // The statement identifier of the loop or block just opened: a label in it.
  void StatementIdentifier(const AdaAttribute& token);
  // "EXCEPTION" of a handled sequence: a package or task body's statements
  // end before it.
  void Exception(const AdaAttribute& keyword);
  // The innermost loop's region, where its parameter is declared (during the
  // iteration scheme it is the current scope too); none outside loops.
  ModelSymbol* LoopScope() const;

  // references: names in expressions and statements (name_actions.cpp)
  // A name's attribute: word[0] its NameRef, open until consumed; a name
  // that denotes no entity (a string literal, a qualified expression) has
  // none and carries its type attribute instead. word[3] is 1 while the name
  // is nothing but an operator symbol's string.
  void NameStart(AdaAttribute& lhs, const AdaAttribute& token);
  void NameString(AdaAttribute& lhs, const AdaAttribute& token);
  void NameSelect(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& token);
  // A dereference or an attribute of the name: it is read.
  void NameRead(AdaAttribute& lhs, const AdaAttribute& name);
  void NameCall(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& arguments);
  // T'(...): the type name is a subtype mark; the expression has its type.
  void NameQualified(AdaAttribute& lhs, const AdaAttribute& name) { SubtypeMark(lhs, name); }
  // The literal's token tells whether it is a real literal.
  void NumericLiteral(AdaAttribute& lhs, const AdaAttribute& literal);
  void CharacterLiteral(AdaAttribute& lhs);
  void NoType(AdaAttribute& lhs);
  void Boolean(AdaAttribute& lhs);
  // The type attribute of an operation is that of this operand; an
  // operation on an aggregate or a real literal is neither (its type comes
  // from the other operand as much as from the formal).
  void Operand(AdaAttribute& lhs, const AdaAttribute& operand);
  // A sign before the operand: a signed real literal is still one.
  void Signed(AdaAttribute& lhs, const AdaAttribute& operand);
  // A name used as a value: resolved, typed and recorded; the formal name of
  // a named association (or an aggregate's choice) is deleted instead.
  void Primary(AdaAttribute& lhs, const AdaAttribute& name);
  // "NEW" T or "NEW" T'(...): the allocated value has T's type.
  void Allocator(AdaAttribute& lhs, const AdaAttribute& name) { SubtypeMark(lhs, name); }
  // "(" associations ")": a parenthesised expression keeps its type.
  void Aggregate(AdaAttribute& lhs, const AdaAttribute& associations);
  void DropAssociations(AdaAttribute& lhs, const AdaAttribute& associations);
  // An extension aggregate, "(" expression "WITH" associations ")", and an
  // aggregate of a null record or null extension.
  void ExtensionAggregate(AdaAttribute& lhs, const AdaAttribute& associations);
  void NullAggregate(AdaAttribute& lhs);
  void Choice(AdaAttribute& lhs, const AdaAttribute& expression);
  void SubtypeChoice(AdaAttribute& lhs, const AdaAttribute& name);
  void MoreChoices(AdaAttribute& lhs, const AdaAttribute& choices);
  void Named(AdaAttribute& lhs, const AdaAttribute& choices, const AdaAttribute& expression);
  void Positional(AdaAttribute& lhs, const AdaAttribute& choice);
  void FirstArgument(AdaAttribute& lhs, const AdaAttribute& association);
  void NextArgument(AdaAttribute& lhs, const AdaAttribute& arguments, const AdaAttribute& association);
  // A choice list after WHEN begins, and has ended.
  void BeginChoices();
  void EndChoices();
  void Assign(const AdaAttribute& target);
  void CallStatement(const AdaAttribute& name);
  void Reference(const AdaAttribute& name);
  void Unreferenced(const AdaAttribute& name);
  void Use(const AdaAttribute& name);
  // A pragma's arguments: a name that denotes no declared entity (a
  // convention, an identifier that only the pragma knows, such as Off) is
  // not recorded, and neither is the convention of Import, Export,
  // Convention and Interface, whatever it may also denote.
  void Pragma();
  void EndPragma();
  bool in_pragma = false;
  Ident pragma_ident = kNoIdent;  // the pragma's own name, once read
  int pragma_names = 0;           // names its arguments recorded so far
  // An expression alone as a discrete range: when it is a name (a subtype),
  // the read that Primary recorded becomes a type reference.
  void RangeExpression(const AdaAttribute& expression);
  // Where the last name that Primary recorded alone went: the region, its
  // index in the region's references, the start of its expression.
  struct RecordedName {
    ModelSymbol* scope = nullptr;
    int index = -1;
    int start = -1;
  };
  RecordedName recorded;
  // The terminal the parser looks at (read by the rules of names), its
  // attribute and, for a string, the operator it spells.
  int lookahead = 0;
  AdaTokenAttribute lookahead_token{{0, 0, 0, 0}, kNoIdent};
  Ident lookahead_operator = kNoIdent;
  bool lookahead_real = false;
  // Argument lists made and not yet consumed.
  std::vector<SymbolList*> open_lists;

  // Deletes the names that repair left behind.
  void Finish();

  // declarations: types, subtypes, objects, numbers, exceptions, generic
  // formals, labels and exception handlers (type_actions.cpp).
  // "TYPE" and its name: a record defined next is named by it.
  void TypeName(const AdaAttribute& name);
  void EnumerationLiteral(const AdaAttribute& literal);
  // A type definition of the form; mark: the subtype it names (array
  // component, designated, parent), as a type attribute.
  void TypeDefinition(int form, const AdaAttribute& mark);
  // "NEW" parent "WITH": a record that follows extends the parent's record.
  void Extension(const AdaAttribute& parent);
  void RecordBegin(const AdaAttribute& keyword);
  void NullRecord(const AdaAttribute& keyword);
  void RecordEnd(const AdaAttribute& last);
  // "TYPE" T [discriminants] ";" and "TYPE" T [discriminants] "IS" definition ";".
  void IncompleteType(const AdaAttribute& name);
  void FullType(const AdaAttribute& name);
  void Discriminants(const AdaAttribute& type, bool access);
  void Components(const AdaAttribute& type);
  // A subtype mark (also of a parameter, a return type, a qualified
  // expression, an allocator): recorded as a reference to a declaration; its
  // identifier and what it resolves to become the type attribute in lhs
  // (which may be name), and lhs's extent the mark's. A qualified expression
  // as the mark keeps the type it carries.
  void SubtypeMark(AdaAttribute& lhs, const AdaAttribute& name);
  // A subtype used as a discrete range (with a range constraint, or a range
  // box): referenced as a type only.
  void DiscreteRange(const AdaAttribute& name);
  // Index positions of an array definition, counted in word[3].
  void FirstIndex(AdaAttribute& lhs);
  void NextIndex(AdaAttribute& lhs, const AdaAttribute& indexes);
  // The type attribute of an anonymous array: the component's type with the
  // index count as dimensions.
  void ArrayType(AdaAttribute& lhs, const AdaAttribute& indexes, const AdaAttribute& component);
  void ObjectOption(AdaAttribute& lhs, uint32_t flags);
  void Subtype(const AdaAttribute& name, const AdaAttribute& type);
  // The listed identifiers as objects; the name a renaming gave with
  // RenamedName is referenced after them.
  void Objects(AdaAttribute& lhs, const AdaAttribute& option, const AdaAttribute& type);
  void RenamedName(const AdaAttribute& name);
  void Numbers(AdaAttribute& lhs, const AdaAttribute& expression);
  void Exceptions(AdaAttribute& lhs);
  // The name an exception renaming renames: referenced as it stands.
  void Renamed(const AdaAttribute& name);
  void LoopParameter(const AdaAttribute& identifier);
  void FormalObjects(const AdaAttribute& type);
  // The subprogram entered last is a generic formal subprogram.
  void FormalSubprogram();
  void FormalPackage(const AdaAttribute& name, const AdaAttribute& generic);
  void Label(const AdaAttribute& identifier);
  void HandlerChoice(const AdaAttribute& name);
  // Deletes what no declaration took; part of Finish.
  void FinishDeclarations();

  // The type definition just parsed, for its declaration.
  struct TypeDef {
    int form = 0;
    Ident code = kNoIdent;         // type code of an ordinary declaration
    Ident formal_code = kNoIdent;  // of a generic formal type (before "_gen")
    ModelSymbol* type = nullptr;
    ModelSymbol* parent = nullptr;  // a derived type's parent type
  };
  TypeDef definition{};
  Ident record_name = 0;                     // pending record name
  ModelSymbol* parent_record = nullptr;      // pending parent record type
  int parent_start = -1;                     // and the extent of its name
  int parent_end = -1;
  ModelSymbol* extension_parent = nullptr;   // the parent type of a record extension
  ModelSymbol* record = nullptr;             // the record type being defined
  std::vector<ModelSymbol*> discriminants;   // pending discriminants
  std::vector<ModelSymbol*> literals;        // enumeration literals so far
  NameRef* renamed = nullptr;                // an object renaming's name

  // Names made and not yet consumed.
  std::vector<NameRef*> open_names;

  // A region entered and not yet left.
  struct Region {
    ModelSymbol* symbol;
    ModelSymbol* outer;  // the region it was entered from
    int kind;
    int start;            // of its first keyword
    NameRef* designator;  // a subprogram's or entry's name, until resolved
    // The state bits it gives back at its end: a block's local bit, a
    // specification's private bit, as they were where it began.
    uint32_t outer_state = 0;
    // Of a specification: where its private part begins (its "PRIVATE");
    // -1 without one.
    int private_start = -1;
  };
  std::vector<Region> regions;
  // Set once the file has been cut short at the deepest nesting allowed.
  bool nesting_cut = false;
  NameRef* pending_parent = nullptr;
  std::vector<AdaTokenAttribute> identifiers;
  std::vector<ModelSymbol*> parameters;
  ModelSymbol* pending_formals = nullptr;
  int head_kind = kAdaRegionNone;
  int head_start = 0;
  int head_end = 0;
  // The extent of the token shifted last.
  int last_start = 0;
  int last_end = 0;

 private:
  NameRef* OuterUnitName(const AdaAttribute& attr);
  void AttachParametersTo(ModelSymbol* symbol);
  void CloseStatements(int end);
  NameRef* Take(const AdaAttribute& attr);
  // The attribute's NameRef while it is open (not consumed); none otherwise.
  NameRef* Open(const AdaAttribute& attr);
  SymbolList* TakeList(const AdaAttribute& attr);
  // Adds a consumed name to the current region as a reference.
  void AddRef(NameRef* name);
  // Deletes the argument lists that repair left behind.
  void FinishReferences();
  // Whether a name among a pragma's arguments is recorded.
  bool PragmaReference(NameRef* name);
  ModelSymbol* Resolve(NameRef* name);
  // declarations
  NameRef* TakeName(const AdaAttribute& attr);
  bool InFormalPart() const;
  void DropDiscriminants();
  void DropLiterals();
};
