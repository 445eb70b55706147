// Ownership: absorbed scopes leave nothing that names them, and whole trees
// built, resolved, emitted and deleted at random leave nothing behind (the
// sanitizer build checks every free).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kit/records.h"
#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Id;
using lmtest::ModelFlagsScope;
using lmtest::Object;
using lmtest::Ref;

// The bytes the record writers put on their stream while f runs.
template <typename F>
std::string Written(F f) {
  char* text = nullptr;
  size_t size = 0;
  // open_memstream grows its own buffer as the record writers write; text and size are only
  // settled by the fclose below, which is why the string is built after it.
  FILE* stream = open_memstream(&text, &size);
  // pi_set_write_stream hands back the stream in force before; putting it back once f has run
  // keeps later writers on the stream they used before the capture.
  FILE* previous = pi_set_write_stream(stream);
  f();
  // The flush comes before the stream is switched back, so output still pending from f lands in
  // the memory buffer and not in the restored stream.
  pi_flush_function();
  pi_set_write_stream(previous);
  std::fclose(stream);
  std::string out(text, size);
  std::free(text);
  return out;
}

// procedure W is
//    declare procedure Q; procedure P is begin Q; end P; begin Q; end;
// begin null; end W;
TEST(AbsorbScopeTest, NothingResolvedUnderTheAbsorbedScopeNamesItAfterwards) {
  // The scope puts the previous model flags back when the test ends, also when an ASSERT stops it
  // early.
  ModelFlagsScope flags(0x74);
  CompilationUnitSymbol* unit = new CompilationUnitSymbol;
  PackageSymbol* pkg = new PackageSymbol(Id("Pkg"), At(1, 4), kRecDeclaration, unit);
  unit->AddMember(pkg);
  SubprogramSymbol* w = new SubprogramSymbol(Id("W"), At(10, 11), kRecBody, pkg);
  pkg->AddMember(w);
  // The block is a child of w holding Q, P and L; one reference to Q sits inside P and the other
  // directly in the block.
  ScopeSymbol* block = new ScopeSymbol(w);
  SubprogramSymbol* q = new SubprogramSymbol(Id("Q"), At(20, 21), kRecDeclaration, block);
  block->AddMember(q);
  SubprogramSymbol* p = new SubprogramSymbol(Id("P"), At(30, 31), kRecBody, block);
  block->AddMember(p);
  ObjectSymbol* local = Object("L", 25, "T");
  block->AddMember(local);
  NameRef* in_p = Ref("Q", 40, p);
  p->AddMember(in_p);
  NameRef* in_block = Ref("Q", 50, block);
  block->AddMember(in_block);
  // Before absorption both references resolve in the block, and P's lookup cache holds an entry
  // for Q that must not be left naming the block.
  ASSERT_EQ(in_p->Resolution()->scope, block);
  ASSERT_EQ(in_block->Resolution()->scope, block);
  ASSERT_NE(p->LookupCache()->Lookup("Q#0#0"), nullptr);

  // The second argument 0 hides plain declarations; the next test passes 1 and finds them still
  // visible.
  w->AbsorbScope(block, 0);

  // Every link that named the block now names w: both resolutions, the cached lookup, and the
  // parents of the moved members and of the reference.
  EXPECT_EQ(in_p->Resolution()->scope, w);
  EXPECT_EQ(in_block->Resolution()->scope, w);
  EXPECT_EQ(in_block->Parent(), w);
  EXPECT_EQ(static_cast<LookupResult*>(p->LookupCache()->Lookup("Q#0#0"))->scope, w);
  EXPECT_EQ(q->Parent(), w);
  EXPECT_EQ(p->Parent(), w);
  // Declarations other than subprograms and packages are hidden.
  EXPECT_TRUE(local->SymbolFlags() & kSymHidden);
  EXPECT_FALSE(q->SymbolFlags() & kSymHidden);
  // The reference that was a member of the block ends up in w's reference list, while the
  // declarations Q, P and L fill w's member table.
  EXPECT_EQ(w->References()->LastIndex(), 0);
  EXPECT_EQ(w->MemberTable()->LastIndex(), 2);
  // Emitting reads the qualifier chain of every reference.
  std::string first = Written([&] { unit->Emit(); });
  EXPECT_EQ(Written([&] { unit->Emit(); }), first);
  // Deleting the unit frees the whole tree, so a member still pointing at the absorbed block shows
  // up in the sanitizer build.
  delete unit;
}

TEST(AbsorbScopeTest, KeepFlagLeavesMembersVisibleAndLinksMoveToTheAbsorbingScope) {
  ModelFlagsScope flags(0x102);  // a package's base does not follow its parent
  // w lives on the stack with no parent; only the block and what is put in it are built on the
  // heap.
  SubprogramSymbol w(Id("W"), At(10, 11), kRecBody, nullptr);
  ScopeSymbol* block = new ScopeSymbol(&w);
  ObjectSymbol* v = Object("V", 1, "T");
  block->AddMember(v);
  PackageSymbol* p = new PackageSymbol(Id("P"), At(1, 2), kRecDeclaration, block);
  block->AddMember(p);
  // A package made inside the block takes the block as its base before absorption.
  ASSERT_EQ(p->Base(), block);
  w.AbsorbScope(block, 1);
  EXPECT_FALSE(v->SymbolFlags() & kSymHidden);
  EXPECT_EQ(p->Base(), &w);
  NameRef name(Id("V"), At(1, 2), 0, &w);
  // V is found from w directly, so it was neither hidden nor left behind.
  EXPECT_EQ(name.Resolve(nullptr)->found, v);
  NameRef through(Id("V"), At(1, 2), 0, p);  // climbs through the base
  EXPECT_EQ(through.Resolve(nullptr)->found, v);
}

// Builds a random tree of packages, bodies, subprograms, types, records,
// enumerations, objects, blocks that get absorbed, renamings (cycles
// included), use clauses and references.
class RandomTree {
 public:
  // The unit gets one comment before filling, so emission also goes through the comment list.
  explicit RandomTree(unsigned seed) : rng_(seed) {
    unit = new CompilationUnitSymbol;
    unit->AddComment(new CommentSymbol(Pos(), Pos()));
    Fill(unit, 0);
  }

  // Every region of the tree, for lookups from anywhere.
  void Regions(ModelSymbol* s, std::vector<ModelSymbol*>* out) {
    // Only regions are collected and descended into; a member that is not a region ends the walk
    // there.
    if (!s->HasFacet(kFacetRegion)) return;
    out->push_back(s);
    for (int i = 0; i <= s->MemberTable()->LastIndex(); ++i) Regions(s->MemberTable()->At(i), out);
  }
  NameRef* RandomName(ModelSymbol* scope) {
    // The two zeros make a plain name twice as likely as each target kind; Pick(6) covers all six
    // entries.
    static const uint32_t kinds[] = {0, 0, kTargetFunction, kTargetVariable, kTargetType, kTargetPackage};
    int parts = 1 + Pick(3);
    NameRef* first = nullptr;
    for (int i = 0; i < parts; ++i) {
      NameRef* part = new NameRef(Name(), At(Pos(), Pos()), i + 1 == parts ? kinds[Pick(6)] : 0, scope);
      // Only a function target gets arguments, zero to two of them.
      if (part->Flags() & kTargetFunction)
        for (int a = Pick(3); a > 0; --a) part->AddParameter(Arg());
      if (first == nullptr) {
        first = part;
      } else {
        first->AppendSelector(part);
      }
    }
    // About one name in eight is flagged kSymNoCache.
    if (Pick(8) == 0) first->AddSymbolFlags(kSymNoCache);
    return first;
  }

  CompilationUnitSymbol* unit;

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // Each call moves 3 further, so positions only grow: 3, 6, 9 and so on.
  int Pos() { return pos_ += 3; }
  Ident Name() {
    static const char* const names[] = {"A", "B", "C", "D", "E", "X", "Y", "Z", "INTEGER", "FLOAT"};
    return Id(names[Pick(10)]);
  }
  // Returns null while the vector is empty, so early objects, types and arguments get no
  // referenced symbol.
  ModelSymbol* AnyOf(const std::vector<ModelSymbol*>& v) { return v.empty() ? nullptr : v[Pick(static_cast<int>(v.size()))]; }
  ParameterSymbol* Arg() {
    ModelSymbol* type = AnyOf(types_);
    // A named parameter comes up one time in three and kRecDefault one time in four; the type name
    // is the chosen type's own when there is one.
    return new ParameterSymbol(Pick(3) == 0 ? Name() : kNoIdent, At(Pos(), Pos()), Pick(4) == 0 ? uint32_t{kRecDefault} : 0u,
                               type != nullptr ? type->GetIdent() : Name(), type);
  }

  void Fill(ModelSymbol* region, int depth) {
    // Each region gets two to seven members.
    int n = 2 + Pick(6);
    for (int i = 0; i < n; ++i) {
      // Below depth 4 all twelve cases can occur; from depth 4 on only cases 0 to 5, none of which
      // fill a nested region, so the tree stops growing there.
      switch (Pick(depth < 4 ? 12 : 6)) {
        case 0: {
          ModelSymbol* type = AnyOf(types_);
          ObjectSymbol* o = new ObjectSymbol(Name(), At(Pos(), Pos()), 0, type ? type->GetIdent() : Name(), type);
          o->SetDimensions(Pick(3) - 1);
          region->AddMember(o);
          break;
        }
        case 1: {
          // Base and parent type may both be null when no type exists yet.
          TypeSymbol* t = new TypeSymbol(Name(), At(Pos(), Pos()), 0, Name(), AnyOf(types_), AnyOf(types_));
          region->AddMember(t);
          types_.push_back(t);
          break;
        }
        case 2: {
          EnumTypeSymbol* e = new EnumTypeSymbol(Name(), At(Pos(), Pos()), 0, Name());
          for (int k = Pick(4); k > 0; --k) e->AddLiteral(new EnumLiteralSymbol(Name(), At(Pos(), Pos())));
          if (Pick(6) == 0) {
            delete e;  // never handed to a region
          } else {
            region->AddMember(e);
            types_.push_back(e);
          }
          break;
        }
        case 3: region->AddMember(RandomName(region)); break;
        case 4: region->AddMember(lmtest::Use("A", Pos(), region)); break;
        case 5: {
          NameRef* name = RandomName(region);
          region->AddMember(new WithClauseSymbol(name));
          delete name;
          break;
        }
        case 6:
        case 7: {
          uint32_t flags = Pick(2) ? uint32_t{kRecDeclaration} : uint32_t{kRecBody};
          PackageSymbol* p = new PackageSymbol(Name(), At(Pos(), Pos()), flags, region);
          region->AddMember(p);
          // A package aliased to itself, or to one aliased back, gives the renaming cycles that
          // resolution has to get through.
          if (Pick(5) == 0) p->SetAliased(Pick(2) ? p : AnyOf(packages_));
          if (Pick(5) == 0) p->SetSpecification(AnyOf(packages_));
          if (Pick(4) == 0) p->AddBase(Name(), Pos(), Pos());
          if (Pick(6) == 0) p->SetBase(AnyOf(packages_));
          packages_.push_back(p);
          // p is already in packages_, so packages nested inside it can be aliased to it or take
          // it as their base.
          Fill(p, depth + 1);
          break;
        }
        case 8:
        case 9: {
          SubprogramSymbol* s = new SubprogramSymbol(Name(), At(Pos(), Pos()), Pick(2) ? uint32_t{kRecBody} : uint32_t{kRecDeclaration}, region);
          for (int k = Pick(3); k > 0; --k) s->AddParameter(Arg());
          if (Pick(3) == 0) s->SetType(Name(), AnyOf(types_));
          region->AddMember(s);
          Fill(s, depth + 1);
          break;
        }
        case 10: {
          RecordTypeSymbol* r = new RecordTypeSymbol(Name(), At(Pos(), Pos()), 0, region, AnyOf(types_));
          region->AddMember(r);
          types_.push_back(r);
          Fill(r, depth + 1);
          break;
        }
        case 11: {
          // A block whose declarations belong to the enclosing construct.
          if (!region->HasFacet(kFacetReferenceList)) break;
          ScopeSymbol* block = new ScopeSymbol(region);
          Fill(block, depth + 1);
          // One block in four gets a nested block absorbed into it first, so those members move
          // twice.
          if (Pick(4) == 0) {
            ScopeSymbol* nested = new ScopeSymbol(block);
            Fill(nested, depth + 2);
            block->AbsorbScope(nested, Pick(2));
          }
          // Pick(2) decides at random whether the absorbed members stay visible.
          region->AbsorbScope(block, Pick(2));
          break;
        }
      }
    }
  }

  std::mt19937 rng_;
  int pos_ = 0;
  // Pointers into the tree, used only to wire symbols to one another; an enumeration that is
  // deleted is never added here.
  std::vector<ModelSymbol*> types_;
  std::vector<ModelSymbol*> packages_;
};

TEST(RandomTreeTest, BuildResolveEmitTwiceAndDelete) {
  for (uint32_t model : {0x74u, 0xF4u, 0x102u, 0x1u | 0x8u}) {
    ModelFlagsScope flags(model);
    size_t written = 0, references = 0;
    for (unsigned seed = 1; seed <= 25; ++seed) {
      // Mixing the model into the seed gives each flag set trees of its own.
      RandomTree tree(seed * 7919u + model);
      std::vector<ModelSymbol*> regions;
      tree.Regions(tree.unit, &regions);
      std::mt19937 pick(seed);
      for (int i = 0; i < 60; ++i) {
        // A second generator picks the regions, leaving the tree's own generator to RandomName.
        ModelSymbol* from = regions[pick() % regions.size()];
        NameRef* name = tree.RandomName(from);
        // The name is resolved before it is added and is not deleted here; its freeing is left to
        // the delete of the unit.
        name->Resolve(nullptr);
        from->AddReference(name);
      }
      std::string first = Written([&] { tree.unit->Emit(); });
      EXPECT_EQ(Written([&] { tree.unit->Emit(); }), first) << "seed " << seed;
      written += first.size();
      // Regions without a reference list return null and are skipped.
      for (ModelSymbol* r : regions)
        if (r->References() != nullptr) references += static_cast<size_t>(r->References()->Count());
      // regions holds dangling pointers from here on and is not read again.
      delete tree.unit;
    }
    // The trees are large enough to say something.
    EXPECT_GT(written, 10000u) << model;
    EXPECT_GT(references, 500u) << model;
  }
}

}  // namespace
