#pragma once

// The prescanner's attribute record and its name bookkeeping.

#include "ada/scanner.h"
#include "region_kinds.h"
#include "type_actions.h"
#include "langmodel/containers.h"

class NameRef;
class StringList;

// A token's attribute, or, for a unit name, the name built so far.
struct PrescanAttribute {
  AdaTokenAttribute token;
  NameRef* name;
};

// The current name spells the nesting of the declarations that enclose the
// parser's position; each entry of `saved` is the component that was last
// when a further name was appended behind it.
struct PrescanContext {
  StringList* names = nullptr;
  NameRef* current = nullptr;
  SymbolStack saved;
  // Declarations around the parser's position (the components that Enter
  // appended and End has not taken back).
  size_t depth = 0;
  bool nesting_cut = false;

  // A new one-component name from an identifier or operator symbol.
  void Name(PrescanAttribute& lhs, const PrescanAttribute& token);
  // The name with the token's identifier appended as its last component.
  void Select(PrescanAttribute& lhs, const PrescanAttribute& name, const PrescanAttribute& token);
  // Appends the name behind the current one (or makes it the current one).
  void Enter(const PrescanAttribute& name);
  // Adds the current name's dotted text to the names.
  void Record();
  // Takes back the last Enter.
  void End();
  // A name that is not entered.
  void Drop(const PrescanAttribute& name);
  // Withed names declare nothing.
  void UnitName(PrescanAttribute& lhs, const PrescanAttribute& token) { lhs = token; }
  void UnitSelect(PrescanAttribute& lhs, const PrescanAttribute& name, const PrescanAttribute&) { lhs = name; }
  void With(const PrescanAttribute&) {}
  // What the parser makes of declarations; the names tell enough here.
  void Head(int, const PrescanAttribute&) {}
  void Body() {}
  void Stub() {}
  void Instance() {}
  void EndSpecification() { End(); }
  void CloseSpecification() {}
  void Separate(const PrescanAttribute&) {}
  void EndSubunit() {}
  void Begin(const PrescanAttribute&) {}
  void Private() {}
  void Accept(PrescanAttribute& lhs, const PrescanAttribute& keyword, const PrescanAttribute&) { lhs = keyword; }
  void EndAccept() {}
  void FirstIdentifier(const PrescanAttribute&) {}
  void NextIdentifier(const PrescanAttribute&) {}
  void Parameters(const PrescanAttribute&, const PrescanAttribute&) {}
  void AttachParameters() {}
  void DropParameters() {}
  void Returns(const PrescanAttribute&) {}
  void Generic() {}
  void EndGenericFormals() {}
  // Renamings, instantiations, blocks, loops and exception parts declare no
  // library unit beyond what the names tell.
  void Renames(const PrescanAttribute&) {}
  void Instantiates(const PrescanAttribute&) {}
  void OpenScope(int, bool) {}
  void CloseScope() {}
  void StatementIdentifier(const PrescanAttribute&) {}
  void Exception(const PrescanAttribute&) {}

  // references: names in expressions and statements mean nothing here.
  void NameStart(PrescanAttribute& lhs, const PrescanAttribute& token) { lhs = token; }
  void NameString(PrescanAttribute& lhs, const PrescanAttribute& token) { lhs = token; }
  void NameSelect(PrescanAttribute& lhs, const PrescanAttribute& name, const PrescanAttribute&) { lhs = name; }
  void NameRead(PrescanAttribute& lhs, const PrescanAttribute& name) { lhs = name; }
  void NameCall(PrescanAttribute& lhs, const PrescanAttribute& name, const PrescanAttribute&) { lhs = name; }
  void NameQualified(PrescanAttribute& lhs, const PrescanAttribute& name) { lhs = name; }
  void NumericLiteral(PrescanAttribute&, const PrescanAttribute&) {}
  void CharacterLiteral(PrescanAttribute&) {}
  void NoType(PrescanAttribute&) {}
  void Boolean(PrescanAttribute&) {}
  void Operand(PrescanAttribute& lhs, const PrescanAttribute& operand) { lhs = operand; }
  void Signed(PrescanAttribute& lhs, const PrescanAttribute& operand) { lhs = operand; }
  void Primary(PrescanAttribute& lhs, const PrescanAttribute& name) { lhs = name; }
  void Allocator(PrescanAttribute& lhs, const PrescanAttribute& name) { lhs = name; }
  void Aggregate(PrescanAttribute&, const PrescanAttribute&) {}
  void DropAssociations(PrescanAttribute&, const PrescanAttribute&) {}
  void ExtensionAggregate(PrescanAttribute&, const PrescanAttribute&) {}
  void NullAggregate(PrescanAttribute&) {}
  void Choice(PrescanAttribute& lhs, const PrescanAttribute& expression) { lhs = expression; }
  void SubtypeChoice(PrescanAttribute&, const PrescanAttribute&) {}
  void MoreChoices(PrescanAttribute& lhs, const PrescanAttribute& choices) { lhs = choices; }
  void Named(PrescanAttribute& lhs, const PrescanAttribute&, const PrescanAttribute& expression) { lhs = expression; }
  void Positional(PrescanAttribute& lhs, const PrescanAttribute& choice) { lhs = choice; }
  void FirstArgument(PrescanAttribute& lhs, const PrescanAttribute& association) { lhs = association; }
  void NextArgument(PrescanAttribute& lhs, const PrescanAttribute& arguments, const PrescanAttribute&) { lhs = arguments; }
  void BeginChoices() {}
  void EndChoices() {}
  void Assign(const PrescanAttribute&) {}
  void CallStatement(const PrescanAttribute&) {}
  void Reference(const PrescanAttribute&) {}
  void Unreferenced(const PrescanAttribute&) {}
  void Use(const PrescanAttribute&) {}
  void Pragma() {}
  void EndPragma() {}
  void RangeExpression(const PrescanAttribute&) {}


  // declarations: none of them names a unit; a subtype mark passes its
  // name on.
  void TypeName(const PrescanAttribute&) {}
  void EnumerationLiteral(const PrescanAttribute&) {}
  void TypeDefinition(int, const PrescanAttribute&) {}
  void Extension(const PrescanAttribute&) {}
  void RecordBegin(const PrescanAttribute&) {}
  void NullRecord(const PrescanAttribute&) {}
  void RecordEnd(const PrescanAttribute&) {}
  void IncompleteType(const PrescanAttribute&) {}
  void FullType(const PrescanAttribute&) {}
  void Discriminants(const PrescanAttribute&, bool) {}
  void Components(const PrescanAttribute&) {}
  void SubtypeMark(PrescanAttribute& lhs, const PrescanAttribute& name) { lhs = name; }
  void DiscreteRange(const PrescanAttribute&) {}
  void FirstIndex(PrescanAttribute&) {}
  void NextIndex(PrescanAttribute&, const PrescanAttribute&) {}
  void ArrayType(PrescanAttribute&, const PrescanAttribute&, const PrescanAttribute&) {}
  void ObjectOption(PrescanAttribute&, uint32_t) {}
  void Subtype(const PrescanAttribute&, const PrescanAttribute&) {}
  void Objects(PrescanAttribute&, const PrescanAttribute&, const PrescanAttribute&) {}
  void RenamedName(const PrescanAttribute&) {}
  void Numbers(PrescanAttribute&, const PrescanAttribute&) {}
  void Exceptions(PrescanAttribute&) {}
  void Renamed(const PrescanAttribute&) {}
  void LoopParameter(const PrescanAttribute&) {}
  void FormalObjects(const PrescanAttribute&) {}
  void FormalSubprogram() {}
  void FormalPackage(const PrescanAttribute& name, const PrescanAttribute&) { Drop(name); }
  void Label(const PrescanAttribute&) {}
  void HandlerChoice(const PrescanAttribute&) {}
  // Forgets whatever is left at the end of the file.
  void Clear();
};
