// Name resolution: where a name is searched and in which order, target kinds,
// profiles, the per-region lookup caches, and what is worth recording.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Dotted;
using lmtest::Id;
using lmtest::ModelFlagsScope;
using lmtest::Object;
using lmtest::Param;

// package Lib is V; Shared; Both; procedure Proc (I : INTEGER); procedure Proc (F : FLOAT); end Lib;
// package Lib2 is Both; Shared; end Lib2;
// package Outer is
//    Shared; type Rec is record C; end record; subtype RSub is Rec; R : RSub;
//    type Dup; Dup : object (added last);
//    package Inner is Deep; end Inner;
// end Outer;
// use Lib2;                                   -- at the unit
// package body Outer is use Lib;
//    procedure Work (Arg; Twice; Twice) is Loc; declare BlockVar; begin ... end; end Work;
// end Outer;
class LookupTest : public ::testing::Test {
 protected:
  LookupTest() {
    lib = Package("Lib", kRecDeclaration, unit);
    v = Add(lib, Object("V", 1, "T"));
    lib_shared = Add(lib, Object("Shared", 1, "T"));
    lib_both = Add(lib, Object("Both", 1, "T"));
    proc_int = Sub(lib, "Proc", kRecDeclaration, "INTEGER");
    proc_float = Sub(lib, "Proc", kRecDeclaration, "FLOAT");
    lib2 = Package("Lib2", kRecDeclaration, unit);
    lib2_both = Add(lib2, Object("Both", 1, "T"));
    Add(lib2, Object("Shared", 1, "T"));

    outer = Package("Outer", kRecDeclaration, unit);
    shared = Add(outer, Object("Shared", 1, "T"));
    rec = new RecordTypeSymbol(Id("Rec"), At(1, 2), 0, outer, nullptr);
    c = Object("C", 1, "T");
    rec->AddMember(c);
    outer->AddMember(rec);
    rsub = Add(outer, new TypeSymbol(Id("RSub"), At(1, 2), 0, Id("Rec"), rec, nullptr));
    r = Add(outer, new ObjectSymbol(Id("R"), At(1, 2), 0, Id("RSub"), rsub));
    dup_type = Add(outer, new TypeSymbol(Id("Dup"), At(1, 2), 0, kNoIdent, nullptr, nullptr));
    dup_object = Add(outer, Object("Dup", 1, "T"));
    inner = Package("Inner", kRecDeclaration, outer);
    deep = Add(inner, Object("Deep", 1, "T"));

    unit->AddMember(lmtest::Use("Lib2", 1, unit));
    body = Package("Outer", kRecBody, unit);
    body->SetSpecification(outer);
    body->AddMember(lmtest::Use("Lib", 1, body));
    work = new SubprogramSymbol(Id("Work"), At(100, 104), kRecBody, body);
    arg = Param("Arg", 105, "T");
    twice_first = Param("Twice", 106, "T");
    work->AddParameter(arg);
    work->AddParameter(twice_first);
    work->AddParameter(Param("Twice", 107, "T"));
    body->AddMember(work);
    loc = Add(work, Object("Loc", 110, "T"));
    block = new ScopeSymbol(work);
    block_var = Add(block, Object("BlockVar", 120, "T"));
    visible = Object("Vis", 1, "T");
    work->Declare(visible);
  }
  ~LookupTest() override {
    delete block;
    delete unit;
    delete visible;
  }

  template <typename S>
  S* Add(ModelSymbol* region, S* s) {
    region->AddMember(s);
    return s;
  }
  PackageSymbol* Package(const char* name, uint32_t flags, ModelSymbol* in) {
    return Add(in, new PackageSymbol(Id(name), At(1, 2), flags, in));
  }
  SubprogramSymbol* Sub(ModelSymbol* in, const char* name, uint32_t flags, const char* formal_type) {
    SubprogramSymbol* s = new SubprogramSymbol(Id(name), At(1, 2), flags, in);
    s->AddParameter(Param("P", 1, formal_type));
    return Add(in, s);
  }
  // Resolves a fresh name made in `from` and returns what it found.
  LookupResult Find(ModelSymbol* from, const std::vector<const char*>& parts, uint32_t flags = 0,
                    const char* argument_type = nullptr) {
    NameRef* name = Dotted(parts, 130, from, flags);
    if (argument_type != nullptr) name->LastSelector()->AddParameter(Param(nullptr, 140, argument_type));
    LookupResult result = *name->Resolve(nullptr);
    delete name;
    return result;
  }

  ModelFlagsScope flags_{0x74};
  CompilationUnitSymbol* unit = new CompilationUnitSymbol;
  PackageSymbol *lib, *lib2, *outer, *inner, *body;
  ObjectSymbol *v, *lib_shared, *lib_both, *lib2_both, *shared, *c, *r, *dup_object, *deep, *loc, *block_var, *visible;
  SubprogramSymbol *proc_int, *proc_float, *work;
  RecordTypeSymbol* rec;
  TypeSymbol *rsub, *dup_type;
  ParameterSymbol *arg, *twice_first;
  ScopeSymbol* block;
};

TEST_F(LookupTest, WhereNamesAreFound) {
  const struct {
    const char* what;
    ModelSymbol* from;
    std::vector<const char*> name;
    uint32_t flags;
    const char* argument;
    ModelSymbol* found;
    ModelSymbol* scope;
  } cases[] = {
      {"member", work, {"Loc"}, 0, nullptr, loc, work},
      {"parameter", work, {"Arg"}, 0, nullptr, arg, work},
      {"first of two parameters: lists search first in", work, {"Twice"}, 0, nullptr, twice_first, work},
      {"visible table", work, {"Vis"}, 0, nullptr, visible, work},
      {"specification of the enclosing body", work, {"Shared"}, 0, nullptr, shared, outer},
      {"tables before use lists", work, {"Shared"}, 0, nullptr, shared, outer},
      {"a body's specification before what is around the body", body, {"Shared"}, 0, nullptr, shared, outer},
      {"use list of the body", work, {"V"}, 0, nullptr, v, lib},
      {"outermost use list first", work, {"Both"}, 0, nullptr, lib2_both, lib2},
      {"base of a nested package", inner, {"Shared"}, 0, nullptr, shared, outer},
      {"enclosing anonymous scope", block, {"Loc"}, 0, nullptr, loc, work},
      {"inner scopes are not searched from outside", work, {"BlockVar"}, 0, nullptr, nullptr, nullptr},
      {"dotted through packages", work, {"Outer", "Inner", "Deep"}, 0, nullptr, deep, inner},
      {"dotted through a type region", work, {"R", "C"}, 0, nullptr, c, rec},
      {"a selector is the prefix package's own, not its base's", work, {"Inner", "Shared"}, 0, nullptr, nullptr,
       nullptr},
      {"selector never climbs out of its prefix", work, {"Inner", "Loc"}, 0, nullptr, nullptr, nullptr},
      {"type target kind", work, {"Dup"}, kTargetType, nullptr, dup_type, outer},
      {"variable target kind", work, {"Dup"}, kTargetVariable, nullptr, dup_object, outer},
      {"no target kind: newest in a table", work, {"Dup"}, 0, nullptr, dup_object, outer},
      {"package target kind excludes objects", work, {"Loc"}, kTargetPackage, nullptr, nullptr, nullptr},
      {"record target kind", work, {"Rec"}, kTargetRecordType, nullptr, nullptr, nullptr},
      {"profile INTEGER", work, {"Proc"}, kTargetFunction, "INTEGER", proc_int, lib},
      {"profile FLOAT", work, {"Proc"}, kTargetFunction, "FLOAT", proc_float, lib},
      {"no profile fits", work, {"Proc"}, kTargetFunction, "BOOLEAN", nullptr, nullptr},
      {"declaration bit it carries", work, {"Proc"}, kTargetFunction | kRecDeclaration, "INTEGER", proc_int, lib},
      {"body bit it lacks", work, {"Proc"}, kRecBody, "INTEGER", nullptr, nullptr},
      {"unknown", work, {"Nowhere"}, 0, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LookupResult got = Find(c.from, c.name, c.flags, c.argument);
    EXPECT_EQ(got.found, c.found) << c.what;
    EXPECT_EQ(got.scope, c.scope) << c.what;
  }
}

// A reading of actuals flagged 0x2000000 that only formals of type FLOAT
// take (or any formal, when `any`).
class FloatActuals : public LooseActuals {
 public:
  explicit FloatActuals(bool any) : any_(any) {}
  bool Loose(ModelSymbol* actual) override { return (actual->Flags() & 0x2000000) != 0; }
  bool Takes(ModelSymbol* formal, ModelSymbol*) override { return any_ || formal->TypeIdent() == Id("FLOAT"); }

 private:
  bool any_;
};

// Sets the loose reading for the lifetime of the object.
class LooseScope {
 public:
  explicit LooseScope(LooseActuals* reading) { SetLooseActuals(reading); }
  ~LooseScope() { SetLooseActuals(nullptr); }
};

TEST_F(LookupTest, LooseActualsDenoteTheOneSubprogramThatTakesThem) {
  // procedure Step (F : FLOAT) declared in Outer, its body in the body.
  SubprogramSymbol* step = Sub(outer, "Step", kRecDeclaration, "FLOAT");
  SubprogramSymbol* step_body = Sub(body, "Step", kRecBody, "FLOAT");
  step_body->SetSpecification(step);
  FloatActuals floats(false);
  FloatActuals anything(true);
  const struct {
    const char* what;
    LooseActuals* reading;
    const char* name;
    uint32_t flags;
    uint32_t actual_flags;
    ModelSymbol* found;
    ModelSymbol* scope;
  } cases[] = {
      {"the one that takes it", &floats, "Proc", kTargetFunction, 0x2000000, proc_float, lib},
      {"a body and its declaration are one", &floats, "Step", 0, 0x2000000, step_body, body},
      {"two that take it: as the actual stands", &anything, "Proc", kTargetFunction, 0x2000000, nullptr, nullptr},
      {"an actual read as it stands", &floats, "Proc", kTargetFunction, 0, nullptr, nullptr},
      {"no reading", nullptr, "Proc", kTargetFunction, 0x2000000, nullptr, nullptr},
      {"a declaration met first that is no subprogram", &floats, "Dup", 0, 0x2000000, dup_object, outer},
  };
  for (const auto& c : cases) {
    LooseScope scope(c.reading);
    NameRef* name = Dotted({c.name}, 130, work, c.flags);
    name->AddParameter(Param(nullptr, 140, "LITERAL", c.actual_flags));
    LookupResult got = *name->Resolve(nullptr);
    EXPECT_EQ(got.found, c.found) << c.what;
    EXPECT_EQ(got.scope, c.scope) << c.what;
    // Taken, the actual is replaced by the formals, as by a profile match.
    ASSERT_EQ(name->Parameters()->Count(), 1) << c.what;
    EXPECT_EQ(name->Parameters()->At(0)->GetIdent(), c.found != nullptr && c.found != dup_object ? Id("P") : kNoIdent)
        << c.what;
    delete name;
  }
}

TEST_F(LookupTest, ModelFlagsChangeMatching) {
  {
    ModelFlagsScope no_profiles(0x74 | kModelNoProfiles);
    // Without profiles the newest declaration wins whatever the arguments.
    EXPECT_EQ(Find(work, {"Proc"}, kTargetFunction, "BOOLEAN").found, proc_float);
  }
  // Record types are never found by name under the Ada flags (0x40)...
  EXPECT_EQ(Find(work, {"Rec"}).found, nullptr);
  // ...and are without it (the cache above holds the failure, so it is left out).
  ModelFlagsScope records(0x34 | kModelNoCache);
  EXPECT_EQ(Find(work, {"Rec"}).found, rec);
}

TEST_F(LookupTest, NameWithoutParentFindsNothingEvenGivenAScope) {
  NameRef name(Id("Loc"), At(1, 2), 0, nullptr);
  LookupResult* r = name.Resolve(work);
  EXPECT_EQ(r->found, nullptr);
  EXPECT_EQ(name.Resolve(work), r);  // resolved once
}

TEST_F(LookupTest, GivenScopeIsSearchedWithoutClimbing) {
  NameRef* a = lmtest::Ref("Deep", 1, work);
  EXPECT_EQ(a->Resolve(inner)->found, deep);
  NameRef* b = lmtest::Ref("Shared", 1, work);
  EXPECT_EQ(b->Resolve(work)->found, nullptr);  // mode 0: no enclosing regions
  delete a;
  delete b;
}

TEST_F(LookupTest, DottedNameCollapsesToItsLastPart) {
  NameRef* name = Dotted({"Outer", "Inner", "Deep"}, 200, work);
  EXPECT_EQ(name->DottedText(), "Outer.Inner.Deep");
  WithClauseSymbol with(name);
  EXPECT_EQ(with.Kind(), kKindWithClause);
  EXPECT_EQ(with.GetIdent(), Id("Deep"));
  EXPECT_EQ(with.Start(), 200);
  EXPECT_EQ(with.End(), 216);
  EXPECT_EQ(with.Selector(), nullptr);
  UseClauseSymbol use(name);
  EXPECT_EQ(use.DottedText(), "Outer.Inner.Deep");
  ModelSymbol* clone = use.Clone();
  EXPECT_EQ(clone->Kind(), kKindNameRef);
  EXPECT_EQ(clone->DottedText(), "Outer.Inner.Deep");
  delete clone;

  name->Resolve(nullptr);
  EXPECT_EQ(name->GetIdent(), Id("Deep"));
  EXPECT_EQ(name->Start(), 212);
  EXPECT_EQ(name->Selector(), nullptr);
  NameRef* two = Dotted({"A", "B", "C"}, 0, work);
  EXPECT_EQ(two->DropLastSelector(), 1);
  EXPECT_EQ(two->DottedText(), "A.B");
  EXPECT_EQ(two->DeleteSelectors(), 1);
  EXPECT_EQ(two->DeleteSelectors(), 0);
  EXPECT_EQ(two->DropLastSelector(), 0);
  delete two;
  delete name;
}

TEST_F(LookupTest, CacheKeysHitsFailuresAndBypasses) {
  StringHashTable* cache = work->LookupCache();
  // A.B#800#38: dotted text, flags of the last part without access bits, signature.
  NameRef* call = Dotted({"Lib", "Proc"}, 1, work, kTargetFunction | kRecAccess);
  call->LastSelector()->AddParameter(new ParameterSymbol(kNoIdent, At(1, 2), 0, 5, nullptr));
  call->LastSelector()->AddParameter(new ParameterSymbol(kNoIdent, At(1, 2), 0, 7, nullptr));
  char key[NameRef::kMaxCacheKey + 1];
  EXPECT_TRUE(call->CacheKey(key));
  EXPECT_STREQ(key, "Lib.Proc#800#38");
  delete call;

  EXPECT_EQ(Find(work, {"Loc"}).found, loc);
  LookupResult* entry = static_cast<LookupResult*>(cache->Lookup("Loc#0#0"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->found, loc);
  // A later declaration with the same name is not seen: the cache answers.
  ObjectSymbol* later = Add(work, Object("Loc", 150, "T"));
  EXPECT_EQ(Find(work, {"Loc"}).found, loc);
  // Failures are cached too.
  EXPECT_EQ(Find(work, {"Ghost"}).found, nullptr);
  ASSERT_NE(cache->Lookup("Ghost#0#0"), nullptr);
  Add(work, Object("Ghost", 151, "T"));
  EXPECT_EQ(Find(work, {"Ghost"}).found, nullptr);
  // Without the cache the tables answer.
  {
    ModelFlagsScope no_cache(0x74 | kModelNoCache);
    EXPECT_EQ(Find(work, {"Loc"}).found, later);
    EXPECT_EQ(cache->Lookup("Fresh#0#0"), nullptr);
    Find(work, {"Fresh"});
    EXPECT_EQ(cache->Lookup("Fresh#0#0"), nullptr);
  }
  NameRef* uncached = lmtest::Ref("Loc", 1, work);
  uncached->AddSymbolFlags(kSymNoCache);
  EXPECT_EQ(uncached->Resolve(nullptr)->found, later);
  delete uncached;
  // Different profiles give different keys.
  EXPECT_EQ(Find(work, {"Proc"}, kTargetFunction, "INTEGER").found, proc_int);
  EXPECT_EQ(Find(work, {"Proc"}, kTargetFunction, "FLOAT").found, proc_float);
}

TEST_F(LookupTest, LongKeysBypassTheCacheInsteadOfSharingACutOne) {
  std::string stem(300, 'n');
  Add(work, Object((stem + "A").c_str(), 1, "T"));
  ObjectSymbol* b = Add(work, Object((stem + "B").c_str(), 1, "T"));
  uint32_t before = work->LookupCache()->EntryCount();
  EXPECT_NE(Find(work, {(stem + "A").c_str()}).found, nullptr);
  EXPECT_EQ(Find(work, {(stem + "B").c_str()}).found, b);
  EXPECT_EQ(work->LookupCache()->EntryCount(), before);
}

TEST_F(LookupTest, UseClauseMetDuringItsOwnResolutionDoesNotRecurse) {
  // use Self; inside a region where Self is not declared: resolving it
  // searches the use list, which holds the clause itself.
  SubprogramSymbol* p = Add(body, new SubprogramSymbol(Id("Q"), At(1, 2), kRecBody, body));
  UseClauseSymbol* self = lmtest::Use("Self", 1, p);
  p->AddMember(self);
  EXPECT_EQ(self->Resolve(nullptr)->found, nullptr);
  EXPECT_EQ(Find(p, {"Nothing"}).found, nullptr);
}

TEST_F(LookupTest, RenamingCyclesFindNothingInsteadOfOverflowing) {
  // package P renames P; P.X
  PackageSymbol* p = Package("P", kRecDeclaration, work);
  p->SetAliased(p);
  EXPECT_EQ(Find(work, {"P", "X"}).found, nullptr);
  // Two packages renaming each other, and a base cycle.
  PackageSymbol* a = Package("A", kRecDeclaration, work);
  PackageSymbol* b = Package("B", kRecDeclaration, work);
  a->SetAliased(b);
  b->SetAliased(a);
  EXPECT_EQ(Find(work, {"A", "X"}).found, nullptr);
  // (hidden packages of a parent path, which a selector follows to their
  // bases)
  auto* d = Add(work, new PackageSymbol(Id("D"), EmptyPosition(), kRecDeclaration, nullptr));
  auto* e = Add(work, new PackageSymbol(Id("E"), EmptyPosition(), kRecDeclaration, nullptr));
  d->AddSymbolFlags(kSymHidden);
  e->AddSymbolFlags(kSymHidden);
  ObjectSymbol* x = Add(e, Object("X", 1, "T"));
  d->SetBase(e);
  e->SetBase(d);
  EXPECT_EQ(Find(work, {"D", "X"}).found, x);
  EXPECT_EQ(Find(work, {"D", "Y"}).found, nullptr);
  // A renaming that is not a cycle still leads to its target.
  PackageSymbol* alias = Package("Alias", kRecDeclaration, work);
  alias->SetAliased(inner);
  EXPECT_EQ(Find(work, {"Alias", "Deep"}).found, deep);
}

TEST_F(LookupTest, TypeCyclesEndDottedNamesAndTypeMatches) {
  // type T is private; ... private type T is access T: the partial view and
  // its completion are each other's type, and both each other's base.
  TypeSymbol* partial = Add(work, new TypeSymbol(Id("T"), At(1, 2), 0, kNoIdent, nullptr, nullptr));
  TypeSymbol* full = Add(work, new TypeSymbol(Id("T"), At(3, 4), 0, Id("_acc_T"), partial, partial));
  partial->SetType(Id("_acc_T"), full);
  partial->SetBase(full);
  Add(work, new ObjectSymbol(Id("O"), At(5, 6), 0, Id("T"), partial));
  EXPECT_EQ(Find(work, {"O", "X", "Y"}).found, nullptr);
  EXPECT_EQ(Find(work, {"O", "X"}, 0x1000).found, nullptr);
  TypeSymbol other(Id("V"), At(1, 2), 0, kNoIdent, nullptr, nullptr);
  EXPECT_EQ(partial->IsCompatibleWith(&other), 0);
  // A literal actual against a formal of such a type.
  LiteralTypeSymbol literal(Id("_NumericLit_"));
  ParameterSymbol formal(Id("F"), At(1, 2), 0, Id("T"), partial);
  ParameterSymbol actual(kNoIdent, At(1, 2), 0, Id("_NumericLit_"), &literal);
  EXPECT_EQ(formal.SameType(&actual), 0);
}

// type T is private; ... private type T is access T; X : T; X.Y
// The partial view and its completion are each other's type; chains of
// types that close into a cycle end at once, in every walk along them.
TEST_F(LookupTest, TypeChainCyclesEnd) {
  TypeSymbol* view = Add(work, new TypeSymbol(Id("T"), At(1, 2), 0x40, Id("_ForwardDecl_"), nullptr, nullptr));
  TypeSymbol* full = Add(work, new TypeSymbol(Id("T"), At(3, 4), 0x40, Id("_acc_T"), view, nullptr));
  view->SetType(Id("_acc_T"), full);
  Add(work, new ObjectSymbol(Id("X"), At(5, 6), 0, Id("T"), view));
  EXPECT_EQ(view->Region(), nullptr);
  EXPECT_EQ(Find(work, {"X", "Y"}).found, nullptr);
  // A longer cycle behind a head that is not part of it: A -> B -> C -> B.
  TypeSymbol* c = new TypeSymbol(Id("C"), At(1, 2), 0, kNoIdent, nullptr, nullptr);
  TypeSymbol* b = new TypeSymbol(Id("B"), At(1, 2), 0, Id("C"), c, c);
  TypeSymbol* a = new TypeSymbol(Id("A"), At(1, 2), 0, Id("B"), b, b);
  c->SetType(Id("B"), b);
  c->SetBase(b);
  EXPECT_EQ(a->Region(), nullptr);
  EXPECT_EQ(a->IsCompatibleWith(c), 1);
  EXPECT_EQ(a->IsCompatibleWith(rsub), 0);
  TypeSymbol* self = new TypeSymbol(Id("S"), At(1, 2), 0, Id("S"), nullptr, nullptr);
  self->SetType(Id("S"), self);
  self->SetBase(self);
  EXPECT_EQ(self->Region(), nullptr);
  EXPECT_EQ(self->IsCompatibleWith(a), 0);
  for (ModelSymbol* t : {a, b, c, self}) delete t;
}

TEST_F(LookupTest, RecursiveRecordIsFollowedThroughRepeatedComponents) {
  // type Node is record Next : Node; Val : T; end record; N : Node; N.Next.Next.Val
  RecordTypeSymbol* node = new RecordTypeSymbol(Id("Node"), At(1, 2), 0, work, nullptr);
  node->AddMember(new ObjectSymbol(Id("Next"), At(1, 2), 0, Id("Node"), node));
  ObjectSymbol* val = Object("Val", 1, "T");
  node->AddMember(val);
  work->AddMember(node);
  Add(work, new ObjectSymbol(Id("N"), At(1, 2), 0, Id("Node"), node));
  LookupResult got = Find(work, {"N", "Next", "Next", "Val"});
  EXPECT_EQ(got.found, val);
  EXPECT_EQ(got.scope, node);
}

TEST_F(LookupTest, RecordableReferences) {
  PackageSymbol* spec_nested = inner;
  const struct {
    const char* what;
    ModelSymbol* from;
    const char* name;
    uint32_t model;
    int recordable;
  } cases[] = {
      {"unknown names are recorded", work, "Nowhere", 0x74, 1},
      {"local object", work, "Loc", 0x74, 0},
      {"local object seen from an inner block", block, "Loc", 0x74, 0},
      {"parameter", work, "Arg", 0x74, 0},
      {"local object under emit-all", work, "Loc", 0x74 | kModelEmitAll, 0},
      {"object of a package specification", work, "Shared", 0x74, 1},
      {"object of a nested specification", spec_nested, "Deep", 0x74, 0},
      {"subprogram", work, "Work", 0x74, 1},
      {"package", work, "Outer", 0x74, 1},
      {"object of a use-listed specification", work, "V", 0x74, 1},
  };
  for (const auto& c : cases) {
    ModelFlagsScope flags(c.model);
    NameRef* name = lmtest::Ref(c.name, 1, c.from);
    EXPECT_EQ(name->IsRecordable(), c.recordable) << c.what;
    delete name;
  }
  // Objects of the body's own declarative part, seen from a subprogram in it.
  ObjectSymbol* body_var = Add(body, Object("BodyVar", 1, "T"));
  NameRef* n = lmtest::Ref("BodyVar", 1, work);
  EXPECT_EQ(n->IsRecordable(), 0);
  delete n;
  {
    ModelFlagsScope all(0x74 | kModelEmitAll);
    n = lmtest::Ref("BodyVar", 1, work);
    n->AddSymbolFlags(kSymNoCache);
    EXPECT_EQ(n->IsRecordable(), 1);
    delete n;
  }
  body_var->AddSymbolFlags(kSymNotTarget);
  n = lmtest::Ref("Shared", 1, work);
  shared->AddSymbolFlags(kSymHidden);
  EXPECT_EQ(n->IsRecordable(), 0);
  delete n;
  // A reference that is not recordable is dropped by the scope.
  work->AddReference(lmtest::Ref("Loc", 1, work));
  EXPECT_EQ(work->References()->LastIndex(), -1);
  work->AddReference(lmtest::Ref("Work", 1, work));
  EXPECT_EQ(work->References()->LastIndex(), 0);
}

TEST_F(LookupTest, UnitPathDeclaresHiddenPackagesThatReachEachOther) {
  CompilationUnitSymbol child_unit;
  NameRef* path = Dotted({"A", "B"}, 1, nullptr);
  ModelSymbol* b = child_unit.DeclareUnitPath(path);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetIdent(), Id("B"));
  EXPECT_EQ(child_unit.MemberTable()->LastIndex(), 1);
  ModelSymbol* a = child_unit.MemberTable()->At(0);
  EXPECT_EQ(a->Kind(), kKindPackage);
  EXPECT_TRUE(a->SymbolFlags() & kSymHidden);
  EXPECT_EQ(a->Flags(), static_cast<uint32_t>(kRecDeclaration));
  EXPECT_EQ(a->Base(), &child_unit);
  ObjectSymbol* x = Object("X", 1, "T");
  b->Declare(x);
  NameRef* name = lmtest::Ref("B", 1, a);
  name->AppendSelector(lmtest::Ref("X", 3, a));
  EXPECT_EQ(name->Resolve(nullptr)->found, x);
  delete name;
  delete path;
  delete x;
}

}  // namespace
