// The root's defaults and member dispatch, the emission gate, and the facets'
// own rules: type texts, signatures, profile matching and visibility.

#include <gtest/gtest.h>

#include <string>

#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Id;
using lmtest::ModelFlagsScope;
using lmtest::Object;
using lmtest::Param;

// Counts deletions, so that a test can see what a symbol threw away.
struct Counted : ModelSymbol {
  // Sets the kind after construction so that AddMember and the Add* calls route this symbol as
  // they would a real symbol of that kind.
  Counted(int32_t kind, int* deleted) : ModelSymbol(Id("c"), At(0, 1), nullptr), deleted_(deleted) {
    SetKind(kind);
  }
  // Bumps a counter owned by the test. The counter has to outlive every Counted, since the
  // deletions happen inside the symbol's own methods.
  ~Counted() override { ++*deleted_; }
  int* deleted_;
};

// A bare ModelSymbol has no facets (FacetMask 0), so every query gives its neutral answer: a null
// pointer, a -1 position, 0, or empty text.
TEST(RootTest, PlainSymbolAnswersEveryOperationWithTheDefault) {
  ModelSymbol s(Id("s"), At(3, 4), nullptr);
  NameRef name(Id("s"), At(0, 1), 0, nullptr);
  LookupResult r;
  EXPECT_EQ(s.Kind(), 0);
  EXPECT_EQ(s.FacetMask(), 0u);
  EXPECT_EQ(s.Clone(), nullptr);
  EXPECT_EQ(s.Matches(&name), 0);
  EXPECT_EQ(s.Flags(), 0u);
  EXPECT_EQ(s.TestAnyFlags(~0u), 0u);
  EXPECT_EQ(s.TestAllFlags(0), 0);
  EXPECT_EQ(s.TypeOf(), nullptr);
  EXPECT_EQ(s.TypeIdent(), kNoIdent);
  EXPECT_EQ(s.Dimensions(), 0);
  EXPECT_EQ(s.TypeText(), "");
  EXPECT_EQ(s.SameType(&s), 0);
  EXPECT_EQ(s.EndPosition().w1, -1);
  EXPECT_EQ(s.EndStart(), -1);
  EXPECT_EQ(s.EndEnd(), -1);
  EXPECT_EQ(s.Base(), nullptr);
  EXPECT_EQ(s.BaseStart(), -1);
  EXPECT_EQ(s.BaseEnd(), -1);
  EXPECT_EQ(s.BaseList(), nullptr);
  EXPECT_EQ(s.Parameters(), nullptr);
  EXPECT_EQ(s.ParameterSignature(), 0);
  EXPECT_EQ(s.References(), nullptr);
  EXPECT_EQ(s.MemberTable(), nullptr);
  EXPECT_EQ(s.VisibleTable(), nullptr);
  EXPECT_EQ(s.UseList(), nullptr);
  EXPECT_EQ(s.Specification(), nullptr);
  // Lookup, LookupHere and Spare51 return the value passed as their last argument, and the test
  // varies it (1, 0, 42) to show that. LookupIn returns 1 and leaves r.found null.
  EXPECT_EQ(s.Lookup(&name, &r, 1), 1);
  EXPECT_EQ(s.LookupHere(&name, &r, 0), 0);
  EXPECT_EQ(s.LookupIn(&name, &r, nullptr), 1);
  EXPECT_EQ(r.found, nullptr);
  EXPECT_EQ(s.Spare51(nullptr, nullptr, nullptr, 42), 42);
  EXPECT_EQ(s.LookupCache(), nullptr);
  EXPECT_EQ(s.TypeRegion(), nullptr);
  EXPECT_EQ(s.DeclareUnitPath(&name), nullptr);
  EXPECT_EQ(s.Aliased(), nullptr);
  EXPECT_EQ(s.Resolve(nullptr), nullptr);
  EXPECT_EQ(s.Selector(), nullptr);
  EXPECT_EQ(s.LastSelector(), nullptr);
  EXPECT_EQ(s.DeleteSelectors(), 0);
  EXPECT_EQ(s.DottedText(), "");
  // IsRecordable is the one predicate here whose default is 1 rather than 0.
  EXPECT_EQ(s.IsRecordable(), 1);
  EXPECT_EQ(s.Literals(), nullptr);
  EXPECT_EQ(s.IsCompatibleWith(&s), 0);
  EXPECT_EQ(s.Region(), nullptr);
  // Setters without a facet change nothing.
  s.SetFlags(7);
  s.SetEndStart(9);
  s.SetBase(&s);
  s.SetAliased(&s);
  s.SetType(Id("T"), &s);
  EXPECT_EQ(s.Flags(), 0u);
  EXPECT_EQ(s.EndStart(), -1);
  EXPECT_EQ(s.Base(), nullptr);
  EXPECT_EQ(s.Aliased(), nullptr);
  EXPECT_EQ(s.TypeIdent(), kNoIdent);
  // Emit and EmitMembers are only checked to return on a facetless symbol.
  s.Emit();
  s.EmitMembers();
}

// Each Add* that has no list to put its argument in deletes the argument, so ownership always
// passes to the callee.
TEST(RootTest, WhatHasNoPlaceIsDeleted) {
  ModelSymbol s(Id("s"), At(0, 1), nullptr);
  int deleted = 0;
  s.AddParameter(new Counted(kKindParameter, &deleted));
  s.AddReference(new NameRef(Id("r"), At(0, 1), 0, nullptr));
  s.AddUse(new Counted(kKindUseClause, &deleted));
  s.AddEnumType(new Counted(kKindEnumType, &deleted));
  s.AddDeclaration(new Counted(kKindObject, &deleted));
  s.AddComment(new Counted(kKindComment, &deleted));
  s.Declare(new Counted(kKindType, &deleted));
  s.AbsorbScope(new Counted(kKindScope, &deleted), 0);
  s.SetSelector(new NameRef(Id("r"), At(0, 1), 0, nullptr));
  s.AppendSelector(new NameRef(Id("r"), At(0, 1), 0, nullptr));
  // Seven Counted objects were handed over and all were deleted. The three NameRefs are not
  // counted.
  EXPECT_EQ(deleted, 7);
  SymbolList* list = new SymbolList;
  list->Append(new Counted(kKindParameter, &deleted));
  // SetParameters on a symbol without a parameter list deletes the list together with the symbol
  // it holds, which raises the count from 7 to 8.
  s.SetParameters(list, 1);
  EXPECT_EQ(deleted, 8);
  // Null arguments are accepted and ignored.
  s.AddParameter(nullptr);
  s.AddMember(nullptr);
}

// AddMember sends each symbol by its Kind, and a compilation unit becomes the parent of the
// subprogram it takes.
TEST(RootTest, AddMemberDispatchesByKind) {
  CompilationUnitSymbol unit;
  SubprogramSymbol* sub = new SubprogramSymbol(Id("P"), At(0, 1), 0, nullptr);
  unit.AddMember(sub);
  EXPECT_EQ(sub->Parent(), &unit);
  int deleted = 0;
  // Kinds that nothing keeps, and kinds sent to a region that lacks the facet.
  for (int32_t kind : {0, 8, 13, 15, 16, 17, 19, -1}) unit.AddMember(new Counted(kind, &deleted));
  // All eight Counted objects were deleted: none landed in a table.
  EXPECT_EQ(deleted, 8);
  unit.AddMember(Param("x", 1, "T"));  // a unit has no parameter list
  // The member table still holds only the subprogram at index 0, so the parameter went nowhere.
  EXPECT_EQ(unit.MemberTable()->LastIndex(), 0);
  // A subprogram keeps each kind on its own list: parameters, name references, use clauses and
  // objects. Each list ends with one entry, so LastIndex is 0.
  sub->AddMember(Param("x", 1, "T"));
  sub->AddMember(new NameRef(Id("y"), At(5, 6), 0, sub));
  sub->AddMember(lmtest::Use("Q", 7, sub));
  sub->AddMember(Object("v", 9, "T"));
  EXPECT_EQ(sub->Parameters()->LastIndex(), 0);
  EXPECT_EQ(sub->References()->LastIndex(), 0);
  EXPECT_EQ(sub->UseList()->LastIndex(), 0);
  EXPECT_EQ(sub->MemberTable()->LastIndex(), 0);
  // Comment symbols go to the unit's Comments list.
  unit.AddMember(new CommentSymbol(1, 2));
  EXPECT_EQ(unit.Comments()->LastIndex(), 0);
}

// SetName stores its own copy of the text, so changing the caller's buffer afterwards leaves the
// name unchanged.
TEST(RootTest, NameTextIsAPrivateCopy) {
  ModelSymbol s(Id("s"), At(0, 1), nullptr);
  char text[] = "pkg";
  s.SetName(text);
  text[0] = 'x';
  EXPECT_STREQ(s.Name(), "pkg");
  // Passing the symbol's own buffer must still leave "pkg", so the new text has to be copied
  // before the old one is released.
  s.SetName(s.Name());  // its own text again
  EXPECT_STREQ(s.Name(), "pkg");
  // The copy constructor duplicates the text instead of sharing the pointer, as the next two
  // checks show.
  ModelSymbol copy(s);
  EXPECT_STREQ(copy.Name(), "pkg");
  EXPECT_NE(copy.Name(), s.Name());
  // A null name clears the stored text.
  s.SetName(nullptr);
  EXPECT_EQ(s.Name(), nullptr);
}

// By default, members of a package specification and of its records are emitted, including those
// in an anonymous block under such a record. Members of body records and locals of body
// subprograms are emitted only under kModelEmitAll, and kSymNeverEmit overrides kModelEmitAll.
TEST(ShouldEmitTest, FollowsPackagesAnonymousScopesRecordsAndFlags) {
  CompilationUnitSymbol unit;
  PackageSymbol* spec = new PackageSymbol(Id("S"), At(0, 1), kRecDeclaration, &unit);
  PackageSymbol* body = new PackageSymbol(Id("S"), At(0, 1), kRecBody, &unit);
  unit.AddMember(spec);
  unit.AddMember(body);
  RecordTypeSymbol* rec_in_spec = new RecordTypeSymbol(Id("R"), At(0, 1), 0, spec, nullptr);
  RecordTypeSymbol* rec_in_body = new RecordTypeSymbol(Id("R"), At(0, 1), 0, body, nullptr);
  spec->AddMember(rec_in_spec);
  body->AddMember(rec_in_body);
  // An anonymous scope whose parent is the record in the specification.
  ScopeSymbol block(rec_in_spec);
  SubprogramSymbol* sub = new SubprogramSymbol(Id("P"), At(0, 1), kRecBody, body);
  body->AddMember(sub);
  ObjectSymbol* in_spec = Object("a", 1, "T");
  ObjectSymbol* in_spec_record = Object("b", 1, "T");
  ObjectSymbol* in_block = Object("c", 1, "T");
  ObjectSymbol* in_body_record = Object("d", 1, "T");
  ObjectSymbol* local = Object("e", 1, "T");
  ObjectSymbol* never = Object("f", 1, "T");
  never->AddSymbolFlags(kSymNeverEmit);
  spec->AddMember(in_spec);
  rec_in_spec->AddMember(in_spec_record);
  // in_block is attached only through SetParent, so no table owns it and the test deletes it
  // itself at the end.
  in_block->SetParent(&block);
  rec_in_body->AddMember(in_body_record);
  sub->AddMember(local);
  sub->AddMember(never);
  const struct {
    ModelSymbol* s;
    int plain, emit_all;
  } cases[] = {
      {in_spec, 1, 1}, {in_spec_record, 1, 1}, {in_block, 1, 1}, {in_body_record, 0, 1},
      {local, 0, 1},   {never, 0, 0},          {sub, 1, 1},      {body, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s->ShouldEmit(), c.plain) << IdentText(c.s->GetIdent());
    // kModelEmitAll holds only for the rest of this iteration. The first check of the next case
    // depends on the flag being gone again.
    ModelFlagsScope all(kModelEmitAll);
    EXPECT_EQ(c.s->ShouldEmit(), c.emit_all) << IdentText(c.s->GetIdent());
  }
  // kSymAlwaysEmit on the enclosing subprogram makes its local emitted without kModelEmitAll.
  sub->AddSymbolFlags(kSymAlwaysEmit);
  EXPECT_EQ(local->ShouldEmit(), 1);
  // kSymHidden turns off the subprogram's own emission even though kSymAlwaysEmit is also set.
  sub->AddSymbolFlags(kSymHidden);
  EXPECT_EQ(sub->ShouldEmit(), 0);
  delete in_block;
}

// Positive dimensions list one '#' each, separated by ", ", up to 100; past that, ten are shown
// and then "...". A value of -1 gives an unconstrained array, other negative values give the bare
// type, and an empty type name shows as "(NoIdent)".
TEST(TypedFacetTest, TypeTextByDimensions) {
  const struct {
    int dims;
    const char* type;
    const char* text;
  } cases[] = {
      {0, "INTEGER", "INTEGER"},
      {1, "INTEGER", "ARRAY (#) OF INTEGER"},
      {2, "INTEGER", "ARRAY (#, #) OF INTEGER"},
      {100, "T", nullptr},
      {101, "T", "ARRAY (#, #, #, #, #, #, #, #, #, #, ...) OF T"},
      {-1, "T", "ARRAY OF T"},
      {-2, "T", "T"},
      {0, "", "(NoIdent)"},
  };
  for (const auto& c : cases) {
    ObjectSymbol* o = Object("o", 1, c.type);
    o->SetDimensions(c.dims);
    std::string text = o->TypeText();
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    } else {
      // For 100 dimensions the length is that of "ARRAY () OF T" (13) plus 100 '#' plus 99
      // two-character separators: 13 + 100 + 198 = 311.
      EXPECT_EQ(text.size(), std::string("ARRAY () OF T").size() + 100 + 99 * 2);
    }
    // A second call must give the same text.
    EXPECT_EQ(o->TypeText(), text);
    // SetDimensions keeps negative values as given.
    EXPECT_EQ(o->Dimensions(), c.dims);
    delete o;
  }
}

// Compatibility walks up the caller's base chain S to T to U. S accepts itself and U, but U does
// not accept S, and neither an unrelated type nor null is accepted.
TEST(TypedFacetTest, SameTypeAndCompatibilityAlongBaseChains) {
  TypeSymbol u(Id("U"), At(0, 1), 0, kNoIdent, nullptr, nullptr);
  TypeSymbol t(Id("T"), At(0, 1), 0, kNoIdent, nullptr, &u);
  TypeSymbol s(Id("S"), At(0, 1), 0, kNoIdent, nullptr, &t);
  TypeSymbol other(Id("V"), At(0, 1), 0, kNoIdent, nullptr, nullptr);
  EXPECT_EQ(s.IsCompatibleWith(&u), 1);
  EXPECT_EQ(s.IsCompatibleWith(&s), 1);
  EXPECT_EQ(s.IsCompatibleWith(&other), 0);
  EXPECT_EQ(u.IsCompatibleWith(&s), 0);
  EXPECT_EQ(s.IsCompatibleWith(nullptr), 0);

  LiteralTypeSymbol universal(Id("universal_integer"));
  // A literal pseudo-type accepts only the types registered through AddCompatibleType.
  universal.AddCompatibleType(&u);
  EXPECT_EQ(universal.IsCompatibleWith(&u), 1);
  EXPECT_EQ(universal.IsCompatibleWith(&other), 0);

  ParameterSymbol formal(Id("x"), At(0, 1), 0, Id("S"), &s);
  ParameterSymbol actual_u(kNoIdent, At(0, 1), 0, Id("U"), &u);
  ParameterSymbol actual_v(kNoIdent, At(0, 1), 0, Id("V"), &other);
  ModelSymbol untyped(kNoIdent, At(0, 1), nullptr);
  // The formal of type S accepts an actual of type U because U lies on S's base chain. An actual
  // without a type, or a null actual, gives 0.
  EXPECT_EQ(formal.SameType(&actual_u), 1);
  EXPECT_EQ(formal.SameType(&actual_v), 0);
  EXPECT_EQ(formal.SameType(&untyped), 0);
  EXPECT_EQ(formal.SameType(nullptr), 0);

  // A literal actual matches a formal whose type, or a type along whose base
  // chain, its pseudo-type lists; no other.
  ParameterSymbol literal(kNoIdent, At(0, 1), 0, Id("universal_integer"), &universal);
  // universal_integer lists U, and U lies on S's chain, so the literal matches. It lists neither V
  // nor anything on V's chain.
  EXPECT_EQ(formal.SameType(&literal), 1);
  ParameterSymbol formal_v(Id("y"), At(0, 1), 0, Id("V"), &other);
  EXPECT_EQ(formal_v.SameType(&literal), 0);
}

TEST(ParameterListTest, SignatureAddsShiftedTypeIdents) {
  SubprogramSymbol sub(Id("P"), At(0, 1), 0, nullptr);
  // An empty parameter list signs 0.
  EXPECT_EQ(sub.ParameterSignature(), 0);
  sub.AddParameter(new ParameterSymbol(Id("a"), At(0, 1), 0, 5, nullptr));
  sub.AddParameter(new ParameterSymbol(Id("b"), At(0, 1), 0, 7, nullptr));
  EXPECT_EQ(sub.ParameterSignature(), 38);
  SubprogramSymbol nine(Id("P"), At(0, 1), 0, nullptr);
  for (int i = 0; i < 9; ++i) nine.AddParameter(new ParameterSymbol(Id("a"), At(0, 1), 0, 1, nullptr));
  EXPECT_EQ(nine.ParameterSignature(), 47);
  // Identifiers past 16 bits count with their whole value.
  SubprogramSymbol wide(Id("P"), At(0, 1), 0, nullptr);
  wide.AddParameter(new ParameterSymbol(Id("a"), At(0, 1), 0, 70000, nullptr));
  // A single parameter with ident 70000 signs 140000, twice its whole value, so no 16-bit mask is
  // applied.
  EXPECT_EQ(wide.ParameterSignature(), 140000);
}

TEST(ParameterListTest, MatchProfileByPositionNameAndDefault) {
  // procedure P (A : INTEGER; X : FLOAT; D : INTEGER := 0)
  SubprogramSymbol sub(Id("P"), At(0, 1), 0, nullptr);
  sub.AddParameter(Param("A", 1, "INTEGER"));
  sub.AddParameter(Param("X", 2, "FLOAT"));
  sub.AddParameter(Param("D", 3, "INTEGER", kRecDefault));
  struct Actual {
    const char* name;
    const char* type;
  };
  const struct {
    uint32_t model;
    std::vector<Actual> actuals;
    int ok;
  } cases[] = {
      {0, {{nullptr, "INTEGER"}, {nullptr, "FLOAT"}}, 1},
      {0, {{nullptr, "INTEGER"}, {nullptr, "FLOAT"}, {nullptr, "INTEGER"}}, 1},
      {0, {{nullptr, "INTEGER"}}, 0},                                  // X neither given nor defaulted
      {0, {{nullptr, "FLOAT"}, {nullptr, "FLOAT"}}, 0},                // wrong type by position
      {0, {{nullptr, "INTEGER"}, {nullptr, "FLOAT"}, {nullptr, "INTEGER"}, {nullptr, "INTEGER"}}, 0},
      {kModelNamedParameters, {{nullptr, "INTEGER"}, {"X", "FLOAT"}}, 1},
      {kModelNamedParameters, {{"X", "FLOAT"}, {"A", "INTEGER"}}, 1},
      {kModelNamedParameters, {{"X", "FLOAT"}, {"X", "FLOAT"}}, 0},    // a formal matches once
      {0, {{"X", "FLOAT"}, {"A", "INTEGER"}}, 0},                      // names ignored without 0x4
  };
  for (const auto& c : cases) {
    // The model flags hold for one case only, so named association applies only where a case asks
    // for it.
    ModelFlagsScope flags(c.model);
    SymbolList* actuals = new SymbolList;
    for (const Actual& a : c.actuals) actuals->Append(Param(a.name, 10, a.type));
    // MatchProfile returns 1 on a match and 0 otherwise.
    EXPECT_EQ(sub.MatchProfile(actuals), c.ok);
    // After every call, matched or not, no formal keeps kRecMatched, so the marks set during
    // matching are always cleared.
    for (int i = 0; i <= sub.Parameters()->LastIndex(); ++i)
      EXPECT_EQ(sub.Parameters()->At(i)->Flags() & kRecMatched, 0u);
    // On success the actual list is rewritten into the formals' order and padded to three entries,
    // with the defaulted D filled in. Each entry is a distinct symbol that carries its formal's
    // ident.
    if (c.ok) {
      ASSERT_EQ(actuals->LastIndex(), 2);
      for (int i = 0; i <= 2; ++i) {
        EXPECT_NE(actuals->At(i), sub.Parameters()->At(i));
        EXPECT_EQ(actuals->At(i)->GetIdent(), sub.Parameters()->At(i)->GetIdent());
      }
    } else {
      // On failure the list keeps its original length.
      EXPECT_EQ(actuals->LastIndex(), static_cast<int>(c.actuals.size()) - 1);
    }
    // DeleteAll also frees any entries that matching added, so those belong to the list.
    actuals->DeleteAll();
    delete actuals;
  }
}

// A member added to a package or a record without a visibility flag becomes kRecPrivate, or
// kRecPublic under kModelPublicByDefault. An explicit kRecProtected is kept, and subprogram
// members keep their flags unchanged.
TEST(RegionFacetTest, DeclarationsInPackagesAndRecordsGetAVisibility) {
  const struct {
    uint32_t model, flags, want;
  } cases[] = {
      {0, 0, kRecPrivate},
      {kModelPublicByDefault, 0, kRecPublic},
      {kModelPublicByDefault, kRecProtected, kRecProtected},
  };
  for (const auto& c : cases) {
    ModelFlagsScope flags(c.model);
    PackageSymbol pkg(Id("P"), At(0, 1), 0, nullptr);
    RecordTypeSymbol rec(Id("R"), At(0, 1), 0, nullptr, nullptr);
    SubprogramSymbol sub(Id("S"), At(0, 1), 0, nullptr);
    ObjectSymbol* a = Object("a", 1, "T", c.flags);
    ObjectSymbol* b = Object("b", 1, "T", c.flags);
    ObjectSymbol* d = Object("d", 1, "T", c.flags);
    pkg.AddMember(a);
    rec.AddMember(b);
    sub.AddMember(d);
    EXPECT_EQ(a->Flags(), c.want);
    EXPECT_EQ(b->Flags(), c.want);
    EXPECT_EQ(d->Flags(), c.flags);
  }
}

TEST(RegionFacetTest, EnumerationLiteralsFollowTheirTypeAndDeclareKeepsNothing) {
  PackageSymbol pkg(Id("P"), At(0, 1), kRecDeclaration, nullptr);
  EnumTypeSymbol* color = new EnumTypeSymbol(Id("Color"), At(0, 1), 0, Id("Color"));
  EnumLiteralSymbol* red = new EnumLiteralSymbol(Id("Red"), At(2, 3));
  // AddLiteral makes the enumeration the literal's type.
  color->AddLiteral(red);
  EXPECT_EQ(red->TypeOf(), color);
  // Adding the type to a package puts its literals into the member table right after it and makes
  // the package their parent. The type's own literal list is then null.
  pkg.AddMember(color);
  EXPECT_EQ(pkg.MemberTable()->At(0), color);
  EXPECT_EQ(pkg.MemberTable()->At(1), red);
  EXPECT_EQ(red->Parent(), &pkg);
  EXPECT_EQ(color->Literals(), nullptr);

  ParameterSymbol* p = Param("x", 1, "T");
  // The region adds nothing and does not take the symbol, so the test deletes p itself.
  pkg.Declare(p);  // not a kind a region makes visible
  EXPECT_EQ(pkg.VisibleTable()->LastIndex(), -1);
  delete p;
  // An enumeration declared without an owning region keeps its literals.
  EnumTypeSymbol* loose = new EnumTypeSymbol(Id("E"), At(0, 1), 0, Id("E"));
  loose->AddLiteral(new EnumLiteralSymbol(Id("L"), At(2, 3)));
  // Declare adds both the enumeration and its literal to the visible table (LastIndex 1), and the
  // type keeps its Literals list.
  pkg.Declare(loose);
  EXPECT_EQ(pkg.VisibleTable()->LastIndex(), 1);
  // Both entries are removed so that the package, destroyed at the end of the test, no longer
  // refers to the enumeration deleted next.
  pkg.VisibleTable()->Remove(loose->Literals()->At(0));
  pkg.VisibleTable()->Remove(loose);
  delete loose;
}

// AddBase records nothing unless kModelBaseLists is in force. When it is, the entry is a
// plain-kind symbol carrying the given start and end.
TEST(BaseLinkTest, BaseListOnlyUnderModelFlag) {
  PackageSymbol without(Id("P"), At(0, 1), 0, nullptr);
  without.AddBase(Id("B"), 1, 2);
  EXPECT_EQ(without.BaseList(), nullptr);
  ModelFlagsScope flags(kModelBaseLists);
  PackageSymbol with(Id("P"), At(0, 1), 0, nullptr);
  with.AddBase(Id("B"), 1, 2);
  ASSERT_EQ(with.BaseList()->LastIndex(), 0);
  EXPECT_EQ(with.BaseList()->At(0)->Kind(), kKindPlain);
  EXPECT_EQ(with.BaseList()->At(0)->Start(), 1);
  EXPECT_EQ(with.BaseList()->At(0)->End(), 2);
}

}  // namespace
