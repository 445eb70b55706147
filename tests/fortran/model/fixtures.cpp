// The model calls for each fixture, in the order in which the parser's
// actions make them for the fixture's source. Positions come from the source
// text itself (Source::W), so a fixture and its data file cannot drift apart.

#include "fixtures.h"

#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "Dictionary.h"
#include "FDerTypeVarRef.h"
#include "FImplicitType.h"
#include "FSymbolTable.h"
#include "FVarOrFuncRef.h"
#include "FVariable.h"
#include "OrdColl.h"

namespace fmodel {

// Reads the whole named file from the fixture's directory into a Source of level 1, so tokens
// found in it carry level 1 and positions counted from the start of that file, not of the main
// source. A file that cannot be opened yields an empty Source, and every later W on it then fails
// as a missing word.
Source Context::Include(const std::string& name) const {
  std::ifstream in(dir + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  // Only the first error is kept; a later failure leaves an earlier message in place.
  if (!in && g_fixture_error.empty()) g_fixture_error = "cannot read " + name;
  return Source(all.str(), 1);
}

namespace {

// A dummy argument, entity or component as the actions make it.
FVariable* Var(const Tok& t, int rank = 0) { return new FVariable(t.level, t.id, t.first, t.last, 0, rank); }

// Builds an ordered collection in the order written. An empty initializer gives an empty list,
// which differs from the nullptr some fixtures pass for a unit with no argument list.
ET_OrdCollection* List(std::initializer_list<Object*> elements) {
  ET_OrdCollection* list = NewList();
  for (Object* o : elements) AppendToList(list, o);
  return list;
}

// A default FTypeBox() stands for no type in the statement, as in an untyped FUNCTION; this helper
// is used wherever a type text is given.
FTypeBox Type(const char* text) { return FTypeBox::Of(text); }

// A single letter is given with first equal to last, as in Rule("LOGICAL", 'I', 'I').
FImplicitType* Rule(const char* type, char first, char last) {
  FImplicitType* rule = new FImplicitType(type);
  rule->AddLetters(first, last);
  return rule;
}

// ---- references, as the actions of expressions and statements make them ----

FVariableRef* Ref(const Tok& t) { return new FVariableRef(t.level, t.id, t.first); }

// The "%" components of a designator or data reference, written outermost
// first; the list holds them innermost first.
ET_OrdCollection* Components(std::initializer_list<Tok> written) {
  // The tokens are copied into a vector so they can be walked backwards. For example, S%P%X
  // written as {P, X} yields a list holding X first and then P.
  ET_OrdCollection* list = NewList();
  std::vector<Tok> v(written);
  for (auto it = v.rbegin(); it != v.rend(); ++it) AppendToList(list, Ref(*it));
  return list;
}

// A name read in an expression.
void Read(Context& c, const Tok& t) { c.t->AddDataReference(Ref(t), false); }

// name%a%b read in an expression.
void ReadComponents(Context& c, const Tok& t, std::initializer_list<Tok> components) {
  // A read through components: FDerTypeVarRef carries the head name's token and the reversed
  // component list, with false marking a read as in Read.
  c.t->AddDataReference(new FDerTypeVarRef(t.level, t.id, t.first, Components(components)), false);
}

// name(...) or name(...)%a in an expression, decided when the unit is resolved.
void Pending(Context& c, const Tok& t, std::initializer_list<Tok> components = {}) {
  // With no components the reference gets a null list, not an empty one; Write below always passes
  // a list.
  ET_OrdCollection* list = components.size() ? Components(components) : nullptr;
  c.t->AddDataReference(new FVarOrFuncRef(t.level, t.id, t.first, list), false);
}

// A designator assigned to (assignment, READ item, DO variable, DATA, ALLOCATE).
void Write(Context& c, const Tok& t, std::initializer_list<Tok> components = {}) {
  // The component list is always built, so a plain name sends an empty list; true marks the
  // designator as assigned.
  c.t->AddVariableRef(Ref(t), Components(components), true);
}

// name(arguments) = expression.
void Candidate(Context& c, const Tok& t) { c.t->AddVarRefOrStmtFct(Ref(t), t.last); }

// Only the name's first position is sent for a CALL; the trailing 0 is passed for every call here.
void Call(Context& c, const Tok& t) { c.t->AddSubroutineRef(t.level, t.id, t.first, 0); }

// A label reference sends only its first position, while Label sends the span of the defining
// label.
void Jump(Context& c, const Tok& label) { c.t->AddLabelRef(label.level, label.id, label.first); }

// The label that starts a statement, with its first and last positions.
void Label(Context& c, const Tok& label) { c.t->AddLabel(label.level, label.id, label.first, label.last); }

// USE module [, ONLY:] local => name, ...; a generic name is its own pair.
void Use(Context& c, const Tok& module, bool only, std::initializer_list<std::pair<Tok, Tok>> renames = {}) {
  // Without renames no dictionary is made and nullptr is sent. Each pair maps local name to module
  // name, both reduced to level and id. For example, {AREA, AREA} sends AREA for itself, and {S,
  // SIDE} sends S => SIDE.
  ET_Dictionary* dictionary = renames.size() ? NewDictionary() : nullptr;
  for (const auto& r : renames)
    DictionaryPut(dictionary, new FIdent(r.first.level, r.first.id), new FIdent(r.second.level, r.second.id));
  c.t->AddUseSpecification(module.level, module.id, module.first, only, dictionary);
}

// Dummies may be nullptr for a unit written without parentheses; the name's span marks the unit's
// start.
void Subroutine(Context& c, const Tok& name, ET_OrdCollection* dummies) {
  c.t->BeginSubroutine(name.level, name.id, dummies, name.first, name.last);
}

// result stays kNoIdent when the statement has no RESULT clause; otherwise the result name's id is
// passed.
void Function(Context& c, const Tok& name, FTypeBox type, ET_OrdCollection* dummies, Ident result = kNoIdent) {
  c.t->BeginFunction(name.level, name.id, type, dummies, result, name.first, name.last);
}

// COMMON /name/ members: the block, each member, then the end at the last member.
void Common(Context& c, const Tok& block, std::initializer_list<Tok> members) {
  // The end position goes to the last member, or to the block name itself when members is empty.
  c.t->BeginCommonBlock(block.level, block.id, block.first, block.last);
  int last = block.last;
  for (const Tok& m : members) {
    c.t->AddCommonVariable(m.level, m.id, m.first, m.last, 0, 0);
    last = m.last;
  }
  c.t->EndCommonBlock(last);
}

// MODULE, PROGRAM, TYPE and INTERFACE statements, a statement function and
// an attribute statement of one name, each named by its token.
void BeginModule(Context& c, const Tok& name) { c.t->BeginModule(name.level, name.id, name.first, name.last); }

void BeginProgram(Context& c, const Tok& name) { c.t->BeginMainProgram(name.level, name.id, name.first, name.last); }

// The trailing false is sent for every derived type begun in these fixtures.
void BeginType(Context& c, const Tok& name) {
  c.t->BeginDerivedTypeDef(name.level, name.id, name.first, name.last, false);
}

// A named interface block begins at its generic name; unnamed blocks call BeginInterface directly
// with kNoIdent.
void BeginInterface(Context& c, const Tok& name) {
  c.t->BeginInterface(name.level, name.id, name.first, name.last);
}

void StatementFunction(Context& c, const Tok& name) {
  c.t->AddStatementFunction(name.level, name.id, name.first, name.last);
}

// attributes and rank come from the caller; Declarations and Resolve use rank 1 or 2 for a
// DIMENSION-like statement, and cFVarConstant with rank 0 for a PARAMETER-like one.
void Attribute(Context& c, const Tok& name, uint32_t attributes, int rank) {
  c.t->DeclareAttribute(name.level, name.id, name.first, name.last, attributes, rank);
}

// K appears twice in the dummy list (occurrences 1 and 2), A is declared with rank 2, and Y is
// declared without being a dummy. The unit ends at the second SUB1, the one on its END statement.
void SubroutineParams(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("SUB1"), List({Var(s.W("K")), Var(s.W("X")), Var(s.W("A")), Var(s.W("K", 2))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("A", 2), 2), Var(s.W("Y"))}), s.First("REAL"));
  c.t->EndSubroutine(s.Last("SUB1", 2));
}

// Five functions: F typed by declaring its own name, G with RESULT(R) and R declared INTEGER, H
// never declared, V declared with the third argument set to 1, and T typed on its FUNCTION
// statement. Each ends at the last occurrence of its name in that function.
void FunctionResults(Context& c) {
  const Source& s = c.src;
  Function(c, s.W("F"), FTypeBox(), List({Var(s.W("X"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("F", 2))}), s.First("REAL"));
  c.t->EndFunction(s.Last("F", 4));

  // The RESULT name goes in as the id of R's first occurrence; its declaration uses R's second
  // occurrence.
  Function(c, s.W("G"), FTypeBox(), List({Var(s.W("X", 3))}), s.W("R").id);
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("R", 2))}), s.First("INTEGER"));
  c.t->EndFunction(s.Last("G", 2));

  Function(c, s.W("H"), FTypeBox(), List({Var(s.W("Y"))}));
  c.t->EndFunction(s.Last("H", 3));

  Function(c, s.W("V"), FTypeBox(), List({Var(s.W("N"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 1, List({Var(s.W("V", 2))}), s.First("REAL", 2));
  c.t->EndFunction(s.Last("V", 4));

  Function(c, s.W("T"), Type("INTEGER"), List({Var(s.W("I"))}));
  c.t->EndFunction(s.Last("T", 3));
}

// The rules of each subroutine are sent in source order, so S1's IMPLICIT NONE arrives between two
// ordinary rules. S2 gives three rules of single or ranged letters.
void Implicit(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("S1"), List({Var(s.W("A")), Var(s.W("I"))}));
  c.t->AddImplicitRule(0, Rule("DOUBLE PRECISION", 'A', 'H'));
  c.t->AddImplicitRule(0, FSymbolTable::ImplicitNone());
  c.t->AddImplicitRule(0, Rule("LOGICAL", 'I', 'I'));
  c.t->EndSubroutine(s.Last("S1", 2));

  Subroutine(c, s.W("S2"), List({Var(s.W("A", 3)), Var(s.W("X")), Var(s.W("Z"))}));
  c.t->AddImplicitRule(0, Rule("INTEGER", 'A', 'C'));
  c.t->AddImplicitRule(0, Rule("INTEGER", 'X', 'X'));
  c.t->AddImplicitRule(0, Rule("LOGICAL", 'Z', 'Z'));
  c.t->EndSubroutine(s.Last("S2", 2));
}

void Module(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("SHAPES"));
  c.t->DeclareVariables(Type("INTEGER"), cFVarConstant, 0, List({Var(s.W("NSIDES"))}), s.First("INTEGER"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("AREA")), Var(s.W("V"))}), s.First("REAL"));
  // The access list holds bare identifiers at level 0, positioned at the PRIVATE keyword, and
  // makes V private.
  c.t->DeclareAccess(0, s.First("PRIVATE"), true, List({new FIdent(0, s.W("V", 2).id)}));

  BeginType(c, s.W("POINT"));
  // The second PRIVATE sits inside type POINT and sets that type's default access before its
  // components.
  c.t->SetDefaultAccess(0, s.First("PRIVATE", 2), true);
  c.t->DeclareComponents(Type("REAL"), 0, 0, List({Var(s.W("PX")), Var(s.W("PY"))}));
  c.t->EndDerivedTypeDef(s.Last("POINT", 2));

  BeginInterface(c, s.W("NORM"));
  Function(c, s.W("NORM2"), FTypeBox(), List({Var(s.W("P"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("NORM2", 2))}), s.First("REAL", 3));
  c.t->EndFunction(s.Last("NORM2", 3));
  c.t->EndInterface(s.Last("INTERFACE", 2));

  // An unnamed interface has no name token, so level 0 and kNoIdent are sent with the span of the
  // third INTERFACE keyword.
  c.t->BeginInterface(0, kNoIdent, s.First("INTERFACE", 3), s.Last("INTERFACE", 3));
  Subroutine(c, s.W("EXT"), List({Var(s.W("Q"))}));
  c.t->EndSubroutine(s.Last("EXT", 2));
  c.t->EndInterface(s.Last("INTERFACE", 4));

  // The module's own PRIVATE statement comes after the interfaces, so HIDDEN is declared under the
  // changed default.
  c.t->SetDefaultAccess(0, s.First("PRIVATE", 3), true);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("HIDDEN"))}), s.First("REAL", 4));

  Subroutine(c, s.W("MOVE"), List({Var(s.W("DX")), Var(s.W("DY"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("DX", 2)), Var(s.W("DY", 2))}), s.First("REAL", 5));
  c.t->EndSubroutine(s.Last("MOVE", 2));
  Function(c, s.W("SCALE"), FTypeBox(), List({Var(s.W("F"))}));
  c.t->EndFunction(s.Last("SCALE", 3));
  c.t->EndModule(s.Last("SHAPES", 2));
}

void CommonBlocks(Context& c) {
  const Source& s = c.src;
  // nullptr dummies for units with no argument list; each of A1, A2 and A3 names common C.
  Subroutine(c, s.W("A1"), nullptr);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("M"))}), s.First("REAL"));
  Common(c, s.W("C"), {s.W("M", 2), s.W("N")});
  // Blank common: the "//" token keeps its position, but its id is cleared so the block has no
  // name.
  Tok blank = s.W("//");
  blank.id = kNoIdent;
  Common(c, blank, {s.W("X")});
  c.t->EndSubroutine(s.Last("A1", 2));

  Subroutine(c, s.W("A2"), nullptr);
  // A2 repeats C, and names D twice, the second time with a new member Q.
  Common(c, s.W("C", 2), {s.W("M", 3), s.W("N", 2)});
  Common(c, s.W("D"), {s.W("P")});
  Common(c, s.W("D", 2), {s.W("Q")});
  c.t->EndSubroutine(s.Last("A2", 2));

  Subroutine(c, s.W("A3"), nullptr);
  // A3 lists C's members in the other order, N before M.
  Common(c, s.W("C", 3), {s.W("N", 3), s.W("M", 4)});
  c.t->EndSubroutine(s.Last("A3", 2));

  BeginModule(c, s.W("MC"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("W"))}), s.First("REAL", 2));
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("OTHER"))}), s.First("INTEGER"));
  Common(c, s.W("E"), {s.W("W", 2)});
  c.t->EndModule(s.Last("MC", 2));
}

void BlockData(Context& c) {
  const Source& s = c.src;
  Tok init = s.W("INIT");
  // BEGIN BLOCK DATA is called directly with level 0, since no wrapper exists for it.
  c.t->BeginBlockData(0, init.id, init.first, init.last);
  Common(c, s.W("CB"), {s.W("A"), s.W("B")});
  // A block data unit drops its references.
  Write(c, s.W("A", 2));
  // Both writes fall inside the block data unit, just before it ends.
  Write(c, s.W("B", 2));
  c.t->EndBlockData(s.Last("INIT", 2));
}

void Program(Context& c) {
  const Source& s = c.src;
  BeginProgram(c, s.W("P"));
  // NMAX is sent as a constant with cFVarConstant; X is an ordinary REAL.
  c.t->DeclareVariables(Type("INTEGER"), cFVarConstant, 0, List({Var(s.W("NMAX"))}), s.First("INTEGER"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("X"))}), s.First("REAL"));
  StatementFunction(c, s.W("FP"));
  // INNER begins while P is open, so it is a contained subroutine ended before END PROGRAM.
  Subroutine(c, s.W("INNER"), List({Var(s.W("Y"))}));
  c.t->EndSubroutine(s.Last("INNER", 2));
  c.t->EndMainProgram(s.Last("P", 2));
}

// No unit is begun: the declarations arrive with nothing open, and the first END closes a main
// program that was never started.
void Unnamed(Context& c) {
  const Source& s = c.src;
  c.t->DeclareVariables(Type("INTEGER"), cFVarConstant, 0, List({Var(s.W("LIMIT"))}), s.First("INTEGER"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("Z"))}), s.First("REAL"));
  c.t->EndMainProgram(s.Last("END"));
}

void Labels(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("SUB1"), List({Var(s.W("N"))}));
  StatementFunction(c, s.W("F"));
  Label(c, s.W("100"));
  c.t->EndSubroutine(s.Last("SUB1", 2));
}

void Included(Context& c) {
  const Source& s = c.src;
  Source units = c.Include("units.inc");
  Subroutine(c, units.W("HELPER"), List({Var(units.W("B"))}));
  Common(c, units.W("SHARED"), {units.W("S")});
  c.t->EndSubroutine(units.Last("HELPER", 2));

  BeginProgram(c, s.W("MAIN"));
  Source decls = c.Include("decls.inc");
  // PI's token and the REAL keyword both come from decls.inc, so their positions are counted
  // within that file.
  c.t->DeclareVariables(Type("REAL"), cFVarConstant, 0, List({Var(decls.W("PI"))}), decls.First("REAL"));
  Common(c, decls.W("INC"), {decls.W("Q")});
  c.t->DeclareVariables(Type("INTEGER"), cFVarConstant, 0, List({Var(s.W("N"))}), s.First("INTEGER"));
  c.t->EndMainProgram(s.Last("MAIN", 2));
}

// DONE is ended, then a main program is closed at the second END without a begin. OPEN is begun
// and declared but never ended, so the source finishes with a unit still open.
void OpenEnd(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("DONE"), nullptr);
  c.t->EndSubroutine(s.Last("DONE", 2));
  c.t->EndMainProgram(s.Last("END", 2));
  Subroutine(c, s.W("OPEN"), List({Var(s.W("X"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("X", 2))}), s.First("REAL"));
}

// INNER begins and ends while S is open, and S ends before the module.
void NestedModule(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("M"));
  Subroutine(c, s.W("S"), List({Var(s.W("A"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("A", 2))}), s.First("REAL"));
  Subroutine(c, s.W("INNER"), List({Var(s.W("B"))}));
  c.t->EndSubroutine(s.Last("INNER", 2));
  c.t->EndSubroutine(s.Last("S", 2));
  c.t->EndModule(s.Last("M", 2));
}

void Duplicates(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("DUP"));
  // T is named twice in one PUBLIC list, occurrences 1 and 2.
  c.t->DeclareAccess(0, s.First("PUBLIC"), false,
                     List({new FIdent(0, s.W("T").id), new FIdent(0, s.W("T", 2).id)}));
  // Two types share the name T, occurrences 3 and 5, each ended at the following T (4 and 6). The
  // first has component C twice.
  for (int n : {3, 5}) {
    BeginType(c, s.W("T", n));
    if (n == 3)
      c.t->DeclareComponents(Type("INTEGER"), 0, 0, List({Var(s.W("C")), Var(s.W("C", 2))}));
    else
      c.t->DeclareComponents(Type("REAL"), 0, 0, List({Var(s.W("D"))}));
    c.t->EndDerivedTypeDef(s.Last("T", n + 1));
  }
  // Each generic GEN n holds a body from bodies[n - 1]. The nth block ends at INTERFACE occurrence
  // 2n, so block 1 ends at 2 and block 2 at 4.
  const char* bodies[] = {"ONE", "TWO"};
  for (int n : {1, 2}) {
    BeginInterface(c, s.W("GEN", n));
    Subroutine(c, s.W(bodies[n - 1]), nullptr);
    c.t->EndSubroutine(s.Last(bodies[n - 1], 2));
    c.t->EndInterface(s.Last("INTERFACE", 2 * n));
  }
  // Common K lists U twice, and subroutine P takes Z twice; a second subroutine named P follows at
  // occurrences 3 and 4.
  Common(c, s.W("K"), {s.W("U"), s.W("U", 2)});
  Subroutine(c, s.W("P"), List({Var(s.W("Z")), Var(s.W("Z", 2))}));
  c.t->EndSubroutine(s.Last("P", 2));
  Subroutine(c, s.W("P", 3), List({Var(s.W("W"))}));
  c.t->EndSubroutine(s.Last("P", 4));
  c.t->EndModule(s.Last("DUP", 2));
}

// A later type declaration replaces an earlier one of the name; attribute
// statements join the earlier declaration.
void Declarations(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("DECL"));
  // A gets rank 1 from an attribute statement before its REAL declaration; B is declared first and
  // gets rank 2 afterwards.
  Attribute(c, s.W("A"), 0, 1);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("A", 2))}), s.First("REAL"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("B"))}), s.First("REAL", 2));
  Attribute(c, s.W("B", 2), 0, 2);
  // E is declared INTEGER and later REAL, the case the function's comment calls a replacement.
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("E"))}), s.First("INTEGER"));
  // C is given rank 2 on its own entity while D takes none, with the third argument set to 1.
  c.t->DeclareVariables(Type("REAL"), 0, 1, List({Var(s.W("C"), 2), Var(s.W("D"))}), s.First("REAL", 3));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("E", 2))}), s.First("REAL", 4));
  Attribute(c, s.W("P"), cFVarConstant, 0);
  // EXT is marked external through an attribute list rather than a type declaration.
  c.t->DeclareAttributeList(List({Var(s.W("EXT"))}), cFVarExternal);
  c.t->EndModule(s.Last("DECL", 2));
}

// A dummy procedure takes the result type of its interface body; a named
// interface of a subroutine is sent without class text.
void DummyProcedure(Context& c) {
  const Source& s = c.src;
  // FN is a dummy whose interface, given in an unnamed block, is an INTEGER function.
  Subroutine(c, s.W("APPLY"), List({Var(s.W("FN")), Var(s.W("X"))}));
  c.t->BeginInterface(0, kNoIdent, s.First("INTERFACE"), s.Last("INTERFACE"));
  Function(c, s.W("FN", 2), Type("INTEGER"), List({Var(s.W("Y"))}));
  c.t->EndFunction(s.Last("FN", 3));
  c.t->EndInterface(s.Last("INTERFACE", 2));
  // SWAP is a named interface whose body is the subroutine SWAPR.
  BeginInterface(c, s.W("SWAP"));
  Subroutine(c, s.W("SWAPR"), List({Var(s.W("A")), Var(s.W("B"))}));
  c.t->EndSubroutine(s.Last("SWAPR", 2));
  c.t->EndInterface(s.Last("INTERFACE", 4));
  c.t->EndSubroutine(s.Last("APPLY", 2));
}

// END MODULE with a module procedure still open ends the procedure first.
void ModuleOpenProcedure(Context& c) {
  // Q is begun but never ended before END MODULE.
  const Source& s = c.src;
  BeginModule(c, s.W("M"));
  Subroutine(c, s.W("Q"), List({Var(s.W("R"))}));
  c.t->EndModule(s.Last("M", 2));
}

// Names longer than the model's 99-character name buffers.
void LongNames(Context& c) {
  const Source& s = c.src;
  // The subroutine's name is 110 characters, the common block's is 105 and its member's is 104,
  // all longer than 99.
  const std::string sub = "S" + std::string(109, 'X');
  Subroutine(c, s.W(sub), List({Var(s.W("A"))}));
  Common(c, s.W("C" + std::string(104, 'Y')), {s.W("M" + std::string(103, 'Z'))});
  StatementFunction(c, s.W("F"));
  c.t->EndSubroutine(s.Last(sub, 2));
}

// END MODULE with no module open.
void EndModuleAlone(Context& c) { c.t->EndModule(c.src.Last("MODULE")); }

// Ends of units that are not open: each changes nothing and reports nothing.
void StrayEnds(Context& c) {
  const Source& s = c.src;
  // None of these units is open; EndCommonBlock reuses the DATA keyword's position because no
  // common statement exists to place it.
  c.t->EndSubroutine(s.Last("SUBROUTINE"));
  c.t->EndFunction(s.Last("FUNCTION"));
  c.t->EndInterface(s.Last("INTERFACE"));
  c.t->EndDerivedTypeDef(s.Last("TYPE"));
  c.t->EndBlockData(s.Last("DATA"));
  c.t->EndCommonBlock(s.Last("DATA"));
}

// Components with no unit and a common member with no block: a message each,
// and the variables are dropped.
void StrayMembers(Context& c) {
  const Source& s = c.src;
  // No unit or type definition is open for these components.
  c.t->DeclareComponents(Type("REAL"), 0, 0, List({Var(s.W("X")), Var(s.W("Y"))}));
  Tok z = s.W("Z");
  // AddCommonVariable is called directly, without the BeginCommonBlock that Common sends first.
  c.t->AddCommonVariable(0, z.id, z.first, z.last, 0, 0);
}

// ---- fixtures of references -------------------------------------------------

// Dummy arguments, locals, constants (one from an included file), a common
// member, an EXTERNAL name, the writes of DATA, ALLOCATE, READ, DO and
// assignments, host association and a function result; an included
// statement sends nothing.
void Variables(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("CALC"), List({Var(s.W("ARG")), Var(s.W("OUTV"))}));
  // consts.inc is read inside CALC, so TWOPI's positions are counted within that file.
  Source consts = c.Include("consts.inc");
  c.t->DeclareVariables(Type("REAL"), cFVarConstant, 0, List({Var(consts.W("TWOPI"))}), consts.First("REAL"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("ARG", 2)), Var(s.W("OUTV", 2))}), s.First("REAL"));
  c.t->DeclareVariables(Type("REAL"), cFVarConstant, 0, List({Var(s.W("SCALE"))}), s.First("REAL", 2));
  Common(c, s.W("BLK"), {s.W("SHARED")});
  c.t->DeclareAttributeList(List({Var(s.W("HOOK"))}), cFVarExternal);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("TOTAL"))}), s.First("REAL", 3));
  // WORK is declared with rank 1.
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("WORK"), 1)}), s.First("REAL", 4));
  Write(c, s.W("TOTAL", 2));
  Write(c, s.W("WORK", 2));
  Write(c, s.W("OUTV", 3));
  Write(c, s.W("I"));
  // TOTAL's occurrence 4 is read before its occurrence 3 is written: the calls follow the actions'
  // order, not the text's.
  Read(c, s.W("TOTAL", 4));
  Read(c, s.W("ARG", 3));
  Read(c, s.W("SCALE", 2));
  Read(c, s.W("TWOPI"));
  Write(c, s.W("TOTAL", 3));
  // reset.inc's reference to OUTV and its write to TOTAL use positions within that file.
  Source reset = c.Include("reset.inc");
  Read(c, reset.W("OUTV"));
  Write(c, reset.W("TOTAL"));
  Read(c, s.W("TOTAL", 5));
  Write(c, s.W("SHARED", 2));
  Read(c, s.W("HOOK", 2));
  Call(c, s.W("RUN"));
  // CALL INNER precedes INNER's own begin; INNER is contained in CALC, which ends after INNER
  // ends.
  Call(c, s.W("INNER"));
  Subroutine(c, s.W("INNER", 2), nullptr);
  // ARG, a dummy of CALC, is read from inside INNER.
  Read(c, s.W("ARG", 4));
  Write(c, s.W("TOTAL", 6));
  c.t->EndSubroutine(s.Last("INNER", 3));
  c.t->EndSubroutine(s.Last("CALC", 2));

  Function(c, s.W("TWICE"), FTypeBox(), List({Var(s.W("V"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("TWICE", 2)), Var(s.W("V", 2))}), s.First("REAL", 5));
  Read(c, s.W("V", 3));
  Read(c, s.W("V", 4));
  // Assigning the function name stores the result.
  Write(c, s.W("TWICE", 3));
  c.t->EndFunction(s.Last("TWICE", 4));
}

// USE once per module although named twice (the renames of both count),
// ONLY and renames; a module procedure's uses of its module's variables.
void UseModules(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("SHAPES"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("AREA")), Var(s.W("SIDE"))}), s.First("REAL"));
  Subroutine(c, s.W("GROW"), List({Var(s.W("F"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("F", 2))}), s.First("REAL", 2));
  // SIDE's occurrence 3 and F's occurrence 3 are read before SIDE's occurrence 2 is written.
  Read(c, s.W("SIDE", 3));
  Read(c, s.W("F", 3));
  Write(c, s.W("SIDE", 2));
  Read(c, s.W("SIDE", 4));
  Read(c, s.W("SIDE", 5));
  Write(c, s.W("AREA", 2));
  c.t->EndSubroutine(s.Last("GROW", 2));
  c.t->EndModule(s.Last("SHAPES", 2));

  Subroutine(c, s.W("USER"), nullptr);
  // First USE of SHAPES with ONLY: AREA for itself and S for SIDE.
  Use(c, s.W("SHAPES", 3), true, {{s.W("AREA", 3), s.W("AREA", 3)}, {s.W("S"), s.W("SIDE", 6)}});
  // Second USE of the same module, repeating S => SIDE and adding GROW for itself.
  Use(c, s.W("SHAPES", 4), true, {{s.W("S", 2), s.W("SIDE", 7)}, {s.W("GROW", 3), s.W("GROW", 3)}});
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("LOCAL"))}), s.First("REAL", 3));
  Read(c, s.W("AREA", 4));
  // S is the local name made by the rename, while SIDE's occurrence 8 is the module's own name.
  Read(c, s.W("S", 3));
  Read(c, s.W("SIDE", 8));
  Write(c, s.W("LOCAL", 2));
  Read(c, s.W("LOCAL", 3));
  Call(c, s.W("GROW", 4));
  c.t->EndSubroutine(s.Last("USER", 2));
}

// Labels of GO TO, computed GO TO, DO, ERR= and an alternate return; a
// statement function defined and called.
void LabelRefs(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("JUMPS"), List({Var(s.W("K"))}));
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("K", 2))}), s.First("INTEGER"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("X"))}), s.First("REAL"));
  Read(c, s.W("Y"));
  Read(c, s.W("Y", 2));
  // F(...) = ... arrives as a candidate after its argument Y's two reads, with the name's last
  // position.
  Candidate(c, s.W("F"));
  Read(c, s.W("K", 3));
  Jump(c, s.W("10"));
  Read(c, s.W("K", 4));
  Jump(c, s.W("10", 2));
  Jump(c, s.W("20"));
  Read(c, s.W("K", 5));
  Write(c, s.W("I"));
  Jump(c, s.W("20", 2));
  Read(c, s.W("X", 3));
  // The call of the statement function is pending until the unit is resolved, because F(...) could
  // also be an array element or a function.
  Pending(c, s.W("F", 2));
  Write(c, s.W("X", 2));
  // Label 20 is defined at its third occurrence; its first two occurrences are jumps to it.
  Label(c, s.W("20", 3));
  Jump(c, s.W("10", 3));
  Write(c, s.W("X", 4));
  Label(c, s.W("10", 4));
  Jump(c, s.W("20", 4));
  Call(c, s.W("OTHER"));
  c.t->EndSubroutine(s.Last("JUMPS", 2));
}

// name(...) = expression and name(...) in expressions: an array element, a
// substring, a statement function, a function reference.
void Resolve(Context& c) {
  const Source& s = c.src;
  Subroutine(c, s.W("PICK"), List({Var(s.W("N"))}));
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("N", 2))}), s.First("INTEGER"));
  // A gets rank 1 from an attribute statement, and S is CHARACTER*8, so A(...) and S(...) can be
  // an element and a substring.
  Attribute(c, s.W("A"), 0, 1);
  c.t->DeclareVariables(Type("CHARACTER*8"), 0, 0, List({Var(s.W("S"))}), s.First("CHARACTER"));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("X"))}), s.First("REAL"));
  Read(c, s.W("Z"));
  Read(c, s.W("Z", 2));
  // G is never declared, so G(...) = ... is the statement-function case.
  Candidate(c, s.W("G"));
  Read(c, s.W("N", 3));
  Candidate(c, s.W("A", 2));
  Candidate(c, s.W("S", 2));
  Pending(c, s.W("X", 2));
  Pending(c, s.W("A", 4));
  Pending(c, s.W("G", 2));
  // A's occurrence 3 is a candidate sent after the pending references of occurrences 2 and 4.
  Candidate(c, s.W("A", 3));
  c.t->EndSubroutine(s.Last("PICK", 2));
}

// Calls of a module procedure, an external, intrinsics; a main program's
// references send nothing.
void Calls(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("TOOLS"));
  Subroutine(c, s.W("TICK"), nullptr);
  c.t->EndSubroutine(s.Last("TICK", 2));
  c.t->EndModule(s.Last("TOOLS", 2));

  Subroutine(c, s.W("WORKER"), List({Var(s.W("X"))}));
  // A plain USE without ONLY or renames.
  Use(c, s.W("TOOLS", 3), false);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("X", 2))}), s.First("REAL"));
  Call(c, s.W("TICK", 3));
  Read(c, s.W("X", 3));
  Call(c, s.W("EXTERN"));
  // X's occurrence 5 is read before SQRT's pending reference and before occurrence 4 is written.
  Read(c, s.W("X", 5));
  Pending(c, s.W("SQRT"));
  Write(c, s.W("X", 4));
  Call(c, s.W("RANDOM_SEED"));
  c.t->EndSubroutine(s.Last("WORKER", 2));

  // DEMO is a main program; its references go through the same calls as WORKER's.
  BeginProgram(c, s.W("DEMO"));
  Use(c, s.W("TOOLS", 4), false);
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("Y")), Var(s.W("Z"), 1)}), s.First("REAL", 2));
  Write(c, s.W("Y", 2));
  Read(c, s.W("Y", 3));
  Pending(c, s.W("SQRT", 2));
  // Z has rank 1, so Z(...) = ... is an array element.
  Candidate(c, s.W("Z", 2));
  Call(c, s.W("TICK", 4));
  Read(c, s.W("Y", 4));
  Call(c, s.W("WORKER", 3));
  c.t->EndMainProgram(s.Last("DEMO", 2));
}

// A function SQRT and a subroutine RANDOM_SEED of the file are no intrinsics.
void UserSqrt(Context& c) {
  const Source& s = c.src;
  // SQRT is defined in this source as a function, and RANDOM_SEED as a subroutine.
  Function(c, s.W("SQRT"), FTypeBox(), List({Var(s.W("X"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("SQRT", 2)), Var(s.W("X", 2))}), s.First("REAL"));
  Read(c, s.W("X", 3));
  Write(c, s.W("SQRT", 3));
  c.t->EndFunction(s.Last("SQRT", 4));
  Subroutine(c, s.W("RANDOM_SEED"), nullptr);
  c.t->EndSubroutine(s.Last("RANDOM_SEED", 2));
  Subroutine(c, s.W("ROOTS"), List({Var(s.W("Y"))}));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("Y", 2))}), s.First("REAL", 2));
  Read(c, s.W("Y", 4));
  // SQRT's occurrence 5 refers to the function defined above.
  Pending(c, s.W("SQRT", 5));
  Write(c, s.W("Y", 3));
  Call(c, s.W("RANDOM_SEED", 3));
  c.t->EndSubroutine(s.Last("ROOTS", 2));
}

// Component chains through two types of the file, and through a function's
// result.
void ComponentChains(Context& c) {
  const Source& s = c.src;
  BeginModule(c, s.W("GEOM"));
  BeginType(c, s.W("POINT"));
  c.t->DeclareComponents(Type("REAL"), 0, 0, List({Var(s.W("X")), Var(s.W("Y"))}));
  c.t->EndDerivedTypeDef(s.Last("POINT", 2));
  BeginType(c, s.W("SEGMENT"));
  // SEGMENT's components are of type POINT, giving the chain through two types.
  c.t->DeclareComponents(Type("POINT"), 0, 0, List({Var(s.W("P")), Var(s.W("Q"))}));
  c.t->EndDerivedTypeDef(s.Last("SEGMENT", 2));
  Function(c, s.W("ORIGIN"), FTypeBox(), List({Var(s.W("K"))}));
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("K", 2))}), s.First("INTEGER"));
  // ORIGIN's result has type POINT; its declaration starts at the sixth TYPE word.
  c.t->DeclareVariables(Type("POINT"), 0, 0, List({Var(s.W("ORIGIN", 2))}), s.First("TYPE", 6));
  Write(c, s.W("ORIGIN", 3), {s.W("X", 2)});
  Read(c, s.W("K", 3));
  // REAL(...) in an expression is a pending reference like any name(...).
  Pending(c, s.W("REAL", 2));
  Write(c, s.W("ORIGIN", 4), {s.W("Y", 2)});
  c.t->EndFunction(s.Last("ORIGIN", 5));
  c.t->EndModule(s.Last("GEOM", 2));

  Subroutine(c, s.W("DRAW"), List({Var(s.W("S"))}));
  Use(c, s.W("GEOM", 3), false);
  c.t->DeclareVariables(Type("SEGMENT"), 0, 0, List({Var(s.W("S", 2))}), s.First("TYPE", 7));
  c.t->DeclareVariables(Type("REAL"), 0, 0, List({Var(s.W("W"))}), s.First("REAL", 3));
  // S%P%X is written as {P, X}; Components stores it reversed.
  Write(c, s.W("S", 3), {s.W("P", 2), s.W("X", 3)});
  ReadComponents(c, s.W("S", 4), {s.W("Q", 2), s.W("Y", 3)});
  // ORIGIN(...)%X: the function's result is followed by a component, sent as a pending reference
  // with a component list.
  Pending(c, s.W("ORIGIN", 6), {s.W("X", 4)});
  Write(c, s.W("W", 2));
  c.t->EndSubroutine(s.Last("DRAW", 2));
}

// The selector of a typed FUNCTION statement first in the file and after an
// ended unit: the function takes its reference.
void BeforeBegin(Context& c) {
  const Source& s = c.src;
  // N is read before BLANKS begins: it belongs to the CHARACTER(LEN=N) of the FUNCTION statement.
  Read(c, s.W("N"));
  Function(c, s.W("BLANKS"), Type("CHARACTER(LEN=N)"), List({Var(s.W("N", 2))}));
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("N", 3))}), s.First("INTEGER"));
  Write(c, s.W("BLANKS", 2));
  c.t->EndFunction(s.Last("BLANKS", 3));

  BeginModule(c, s.W("KINDS"));
  // KIND(...) in the module is pending before DP is declared with the kind.
  Pending(c, s.W("KIND"));
  c.t->DeclareVariables(Type("INTEGER"), cFVarConstant, 0, List({Var(s.W("DP"))}), s.First("INTEGER", 2));
  c.t->EndModule(s.Last("KINDS", 2));

  // DP of REAL(DP) is read after KINDS has ended and before HALF begins; the USE of KINDS comes
  // only after HALF has begun.
  Read(c, s.W("DP", 2));
  Function(c, s.W("HALF"), Type("REAL(DP)"), List({Var(s.W("X"))}));
  Use(c, s.W("KINDS", 3), false);
  Read(c, s.W("DP", 3));
  c.t->DeclareVariables(Type("REAL(DP)"), 0, 0, List({Var(s.W("X", 2))}), s.First("REAL", 2));
  Read(c, s.W("X", 3));
  Write(c, s.W("HALF", 2));
  c.t->EndFunction(s.Last("HALF", 3));
}

// Modules of another file, a module that uses itself, two that use each
// other; an undeclared name under IMPLICIT NONE.
void UseExternal(Context& c) {
  const Source& s = c.src;
  // Each call begins a module, sends one plain USE and ends the module at the given position.
  auto usingModule = [&c](const Tok& module, const Tok& used, int end) {
    BeginModule(c, module);
    Use(c, used, false);
    c.t->EndModule(end);
  };
  // SELF uses itself, PING uses PONG, and PONG uses PING.
  usingModule(s.W("SELF"), s.W("SELF", 2), s.Last("SELF", 3));
  usingModule(s.W("PING"), s.W("PONG"), s.Last("PING", 2));
  usingModule(s.W("PONG", 2), s.W("PING", 3), s.Last("PONG", 3));

  Subroutine(c, s.W("REMOTE"), List({Var(s.W("V"))}));
  // OTHER has no module in this source; ONLY renames L to X and takes FAR for itself.
  Use(c, s.W("OTHER"), true, {{s.W("L"), s.W("X")}, {s.W("FAR"), s.W("FAR")}});
  c.t->DeclareVariables(Type("FAR"), 0, 0, List({Var(s.W("V", 2))}), s.First("TYPE"));
  // V has type FAR from OTHER, so the chain NEAR%DEEP passes through that module's type.
  ReadComponents(c, s.W("V", 3), {s.W("NEAR"), s.W("DEEP")});
  Read(c, s.W("W"));
  Write(c, s.W("L", 2));
  Call(c, s.W("NOWHERE"));
  c.t->EndSubroutine(s.Last("REMOTE", 2));

  Subroutine(c, s.W("LOOPS"), nullptr);
  Use(c, s.W("PING", 4), false);
  Use(c, s.W("SELF", 4), false);
  Call(c, s.W("NOWHERE", 2));
  Write(c, s.W("Q"));
  c.t->EndSubroutine(s.Last("LOOPS", 2));

  // NewList() gives an empty argument list for a function written with empty parentheses, unlike
  // nullptr for none.
  Function(c, s.W("STRICT"), FTypeBox(), NewList());
  // IMPLICIT NONE applies inside STRICT, where UNDECLARED is then read without a declaration.
  c.t->AddImplicitRule(0, FSymbolTable::ImplicitNone());
  c.t->DeclareVariables(Type("INTEGER"), 0, 0, List({Var(s.W("STRICT", 2))}), s.First("INTEGER"));
  Read(c, s.W("UNDECLARED"));
  Write(c, s.W("STRICT", 3));
  c.t->EndFunction(s.Last("STRICT", 4));
}

// Built once on first call and kept for the program's life; each key names a fixture.
const std::map<std::string, FixtureFunction>& Fixtures() {
  static const std::map<std::string, FixtureFunction> fixtures = {
      {"subroutine_params", SubroutineParams},
      {"function_results", FunctionResults},
      {"implicit", Implicit},
      {"module", Module},
      {"common", CommonBlocks},
      {"blockdata", BlockData},
      {"program", Program},
      {"unnamed", Unnamed},
      {"labels", Labels},
      {"included", Included},
      {"open_end", OpenEnd},
      {"nested_module", NestedModule},
      {"duplicates", Duplicates},
      {"end_module_alone", EndModuleAlone},
      {"long_names", LongNames},
      {"stray_ends", StrayEnds},
      {"stray_members", StrayMembers},
      {"declarations", Declarations},
      {"dummy_procedure", DummyProcedure},
      {"module_open_procedure", ModuleOpenProcedure},
      {"variables", Variables},
      {"use", UseModules},
      {"labels_refs", LabelRefs},
      {"resolve", Resolve},
      {"calls", Calls},
      {"user_sqrt", UserSqrt},
      {"components", ComponentChains},
      {"before_begin", BeforeBegin},
      {"use_external", UseExternal},
  };
  return fixtures;
}

}  // namespace

// Returns a pointer into the static map, valid for the program's life, or nullptr for an unknown
// name.
const FixtureFunction* FindFixture(const std::string& name) {
  auto it = Fixtures().find(name);
  return it == Fixtures().end() ? nullptr : &it->second;
}

}  // namespace fmodel
