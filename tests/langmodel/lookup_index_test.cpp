// The lookup indexes: once lookups have walked a table's overloads of one
// name, or a region's use clauses, often enough to index them, a lookup
// still finds exactly what the walk finds, whatever changes in between
// (appends, removals, profiles, formal types, type chains, literal types,
// idents, flags, aliases, bases, specifications, new clauses). Each test
// drives a random model against the plain walk, step by step.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model_util.h"

namespace {

using lmtest::At;
using lmtest::Id;
using lmtest::ModelFlagsScope;
using lmtest::Object;

// What FindMatching answered before any index: the bucket, newest first.
ModelSymbol* WalkBucket(SymbolTable* table, NameRef* name) {
  ModelSymbol* found = nullptr;
  table->ForEachInBucket(table->BucketOf(name->GetIdent()), [&](ModelSymbol* s) {
    if (found == nullptr && s->Matches(name) == 1) found = s;
  });
  return found;
}

template <typename T>
T* Pick(std::mt19937& rng, const std::vector<T*>& v) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

int Dice(std::mt19937& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

// Six random models of Model, each changed a few times a round for 60 rounds
// and asked 25 random names a round: check(model, name, walked, where) gets
// the name and a copy of it for the walk, and where names the lookup.
template <class Model, class Check>
void RandomLookups(uint32_t seed_factor, Check check) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Model model(seed);
    std::mt19937 rng(seed * seed_factor);
    for (int round = 0; round < 60; ++round) {
      int changes = Dice(rng, 3);
      for (int i = 0; i < changes; ++i) model.Mutate();
      for (int i = 0; i < 25; ++i) {
        NameRef* name = model.RandomName();
        NameRef walked(*name);
        check(model, name, &walked,
              "seed " + std::to_string(seed) + " round " + std::to_string(round) + " lookup " + std::to_string(i));
        delete name;
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

class OverloadModel {
 public:
  explicit OverloadModel(uint32_t seed) : rng_(seed) {
    pack_ = new PackageSymbol(Id("Pack"), At(1, 2), kRecDeclaration, unit_);
    unit_->AddMember(pack_);
    for (int i = 0; i < 8; ++i) {
      std::string name = "T" + std::to_string(i);
      auto* t = new TypeSymbol(Id(name.c_str()), At(1, 2), 0, Id("_IntegerType_"), nullptr, nullptr);
      pack_->AddMember(t);
      types_.push_back(t);
    }
    literal_->AddCompatibleType(types_[0]);
    literal_->AddCompatibleType(types_[1]);
    for (int i = 0; i < 70; ++i) AppendSubprogram();
    for (int i = 0; i < 4; ++i) AppendOther();
  }
  ~OverloadModel() {
    delete unit_;
    for (ModelSymbol* s : removed_) delete s;
    delete literal_;
  }

  SymbolTable* Table() { return pack_->MemberTable(); }

  // A name of F or G, with flags and arguments of every kind; half of them
  // made after a subprogram's profile, so that they tend to match it.
  NameRef* RandomName() {
    static const uint32_t kFlags[] = {0, kRecDeclaration, kRecBody, 0x800, 0x800 | kRecDeclaration, kTargetType,
                                      kTargetVariable};
    if (Dice(rng_, 2) == 0) {
      ModelSymbol* s = Pick(rng_, subprograms_);
      auto* name = new NameRef(s->GetIdent(), At(500, 501), Dice(rng_, 2) ? 0u : kRecDeclaration, pack_);
      bool named = Dice(rng_, 2) == 0;
      SymbolList* formals = s->Parameters();
      for (int i = 0; i <= formals->LastIndex(); ++i) {
        ModelSymbol* f = formals->At(i);
        name->AddParameter(new ParameterSymbol(named ? f->GetIdent() : kNoIdent, At(600, 601), 0, f->TypeIdent(),
                                               f->TypeOf()));
      }
      return name;
    }
    auto* name = new NameRef(Id(Dice(rng_, 4) == 0 ? "G" : "F"), At(500, 501), kFlags[Dice(rng_, 7)], pack_);
    int arguments = Dice(rng_, 4);
    for (int i = 0; i < arguments; ++i) {
      Ident formal = Dice(rng_, 3) == 0 ? RandomFormalName() : kNoIdent;
      auto* a = new ParameterSymbol(formal, At(600, 601), 0, kNoIdent, nullptr);
      SetRandomType(a, true);
      name->AddParameter(a);
    }
    return name;
  }

  void Mutate() {
    switch (Dice(rng_, 12)) {
      case 0: AppendSubprogram(); break;
      case 1: AppendOther(); break;
      case 2: {  // a formal more, first or last
        ModelSymbol* s = Pick(rng_, subprograms_);
        s->AddParameter(RandomFormal());
        break;
      }
      case 3: {  // a formal's type
        ModelSymbol* s = Pick(rng_, subprograms_);
        if (s->Parameters()->Count() > 0) SetRandomType(s->Parameters()->At(Dice(rng_, s->Parameters()->Count())), false);
        break;
      }
      case 4: {  // a type chain, cycles included
        TypeSymbol* t = Pick(rng_, types_);
        t->SetBase(Dice(rng_, 3) == 0 ? nullptr : Pick(rng_, types_));
        break;
      }
      case 5: literal_->AddCompatibleType(Pick(rng_, types_)); break;
      case 6: {  // renamed between the two names
        ModelSymbol* s = Pick(rng_, named_);
        s->SetIdent(Id(s->GetIdent() == Id("F") ? "G" : "F"));
        break;
      }
      case 7: Pick(rng_, subprograms_)->SetFlags(Dice(rng_, 2) ? kRecDeclaration : kRecBody | kRecDeclaration); break;
      case 8: {  // taken out of the table
        ModelSymbol* s = Pick(rng_, named_);
        if (Table()->Contains(s) && s->Kind() != kKindSubprogram) {
          Table()->Remove(s);
          removed_.push_back(s);
          named_.erase(std::find(named_.begin(), named_.end(), s));
        }
        break;
      }
      case 9: {  // a formal renamed
        ModelSymbol* s = Pick(rng_, subprograms_);
        if (s->Parameters()->Count() > 0) s->Parameters()->At(0)->SetIdent(RandomFormalName());
        break;
      }
      case 10: Pick(rng_, types_)->SetIdent(Id(("T" + std::to_string(Dice(rng_, 8))).c_str())); break;
      default: {  // a new parameter list
        ModelSymbol* s = Pick(rng_, subprograms_);
        auto* list = new SymbolList;
        list->Append(RandomFormal());
        s->SetParameters(list, 1);
        break;
      }
    }
  }

 private:
  Ident RandomFormalName() { return Id(Dice(rng_, 2) ? "A" : "B"); }
  ParameterSymbol* RandomFormal() {
    auto* p = new ParameterSymbol(RandomFormalName(), At(10, 11), Dice(rng_, 4) == 0 ? kRecDefault : 0u, kNoIdent,
                                  nullptr);
    SetRandomType(p, false);
    return p;
  }
  // A type by its symbol and ident, by ident alone, a literal's, or none.
  void SetRandomType(ModelSymbol* s, bool literal) {
    int d = Dice(rng_, literal ? 6 : 5);
    if (d == 5) {
      s->SetType(Id("_Lit_"), literal_);
    } else if (d == 4) {
      s->SetType(kNoIdent, nullptr);
    } else {
      TypeSymbol* t = Pick(rng_, types_);
      s->SetType(d == 3 ? Id("T0") : t->GetIdent(), d == 2 ? nullptr : t);
    }
  }
  void AppendSubprogram() {
    auto* s = new SubprogramSymbol(Id(Dice(rng_, 5) == 0 ? "G" : "F"), At(20, 21),
                                   Dice(rng_, 2) ? kRecDeclaration : kRecBody | kRecDeclaration, nullptr);
    pack_->AddMember(s);
    int formals = Dice(rng_, 4);
    for (int i = 0; i < formals; ++i) s->AddParameter(RandomFormal());
    subprograms_.push_back(s);
    named_.push_back(s);
  }
  void AppendOther() {
    ModelSymbol* s;
    if (Dice(rng_, 2)) {
      s = Object("F", 30, "T1");
    } else {
      s = new TypeSymbol(Id("F"), At(30, 31), 0, kNoIdent, nullptr, nullptr);
    }
    pack_->AddMember(s);
    named_.push_back(s);
  }

  std::mt19937 rng_;
  CompilationUnitSymbol* unit_ = new CompilationUnitSymbol;
  PackageSymbol* pack_;
  LiteralTypeSymbol* literal_ = new LiteralTypeSymbol(Id("_Lit_"));
  std::vector<TypeSymbol*> types_;
  std::vector<ModelSymbol*> subprograms_;
  std::vector<ModelSymbol*> named_;
  std::vector<ModelSymbol*> removed_;
};

TEST(LookupIndexTest, OverloadsFoundThroughTheIndexAreWhatTheWalkFinds) {
  ModelFlagsScope flags(0x74);
  const uint64_t answered = LookupIndexAnswers();
  RandomLookups<OverloadModel>(7919, [](OverloadModel& model, NameRef* name, NameRef* walked,
                                        const std::string& where) {
    ModelSymbol* expected = WalkBucket(model.Table(), walked);
    ModelSymbol* found = model.Table()->FindMatching(name);
    ASSERT_EQ(found, expected) << where;
    // A match hands the name the matched formals.
    ASSERT_EQ(name->Parameters()->Count(), walked->Parameters()->Count()) << where;
  });
  // Most of those lookups went through an index.
  EXPECT_GT(LookupIndexAnswers() - answered, 1000u);
}

// Changes an index cannot see coming: a subprogram that had no formal gets
// one, a formal's type changes, each after the index was made.
TEST(LookupIndexTest, ProfilesChangedAfterIndexingAreMatchedAsTheyAreNow) {
  ModelFlagsScope flags(0x74);
  CompilationUnitSymbol unit;
  auto* pack = new PackageSymbol(Id("Pack"), At(1, 2), kRecDeclaration, &unit);
  unit.AddMember(pack);
  std::vector<TypeSymbol*> types;
  std::vector<SubprogramSymbol*> overloads;
  for (int i = 0; i < 40; ++i) {
    std::string t = "T" + std::to_string(i);
    types.push_back(new TypeSymbol(Id(t.c_str()), At(1, 2), 0, kNoIdent, nullptr, nullptr));
    pack->AddMember(types.back());
  }
  for (int i = 0; i < 40; ++i) {
    overloads.push_back(new SubprogramSymbol(Id("F"), At(10 + i, 11 + i), kRecDeclaration, nullptr));
    pack->AddMember(overloads.back());
    overloads.back()->AddParameter(new ParameterSymbol(Id("X"), At(1, 2), 0, types[i]->GetIdent(), types[i]));
  }
  // The newest F, declared before its formals are known.
  auto* late = new SubprogramSymbol(Id("F"), At(90, 91), kRecDeclaration, nullptr);
  pack->AddMember(late);
  auto call = [&](TypeSymbol* type) {
    NameRef name(Id("F"), At(100, 101), 0x800, pack);
    name.AddParameter(new ParameterSymbol(kNoIdent, At(102, 103), 0, type->GetIdent(), type));
    return pack->MemberTable()->FindMatching(&name);
  };
  const uint64_t answered = LookupIndexAnswers();
  for (int i = 0; i < 40; ++i) ASSERT_EQ(call(types[i]), overloads[i]);
  ASSERT_GT(LookupIndexAnswers(), answered);  // the index answers from here on

  late->AddParameter(new ParameterSymbol(Id("X"), At(1, 2), 0, types[5]->GetIdent(), types[5]));
  EXPECT_EQ(call(types[5]), late);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(call(types[i]), i == 5 ? late : overloads[i]);
  overloads[35]->Parameters()->At(0)->SetType(types[30]->GetIdent(), types[30]);
  EXPECT_EQ(call(types[30]), overloads[35]);
  EXPECT_EQ(call(types[35]), nullptr);
}

class UseModel {
 public:
  explicit UseModel(uint32_t seed) : rng_(seed) {
    body_ = new PackageSymbol(Id("Body"), At(1, 2), kRecBody, unit_);
    unit_->AddMember(body_);
    for (int i = 0; i < 14; ++i) {
      // Some packages in the unit, some in the body, whose bases they
      // become, some in other packages: found through the clause of the
      // package around them.
      ModelSymbol* in = i % 3 == 0 ? static_cast<ModelSymbol*>(body_) : unit_;
      if (i % 4 == 3) in = packages_[Dice(rng_, i)];
      std::string name = "P" + std::to_string(i);
      auto* p = new PackageSymbol(Id(name.c_str()), At(1, 2), kRecDeclaration, in);
      in->AddMember(p);
      packages_.push_back(p);
      for (int k = Dice(rng_, 3); k > 0; --k) AddMember(p);
    }
    for (int i = 0; i < 12; ++i) AddUse();
  }
  ~UseModel() {
    delete unit_;
    for (ModelSymbol* s : removed_) delete s;
  }

  PackageSymbol* Body() { return body_; }

  NameRef* RandomName() {
    static const uint32_t kFlags[] = {0, 0, kTargetVariable, kTargetType, kTargetPackage};
    return new NameRef(Id(kPool[Dice(rng_, kPoolSize)]), At(900, 901), kFlags[Dice(rng_, 5)], body_);
  }

  void Mutate() {
    switch (Dice(rng_, 10)) {
      case 0: AddMember(Pick(rng_, packages_)); break;
      case 1: AddUse(); break;
      case 2: {  // one package renames another, or stops renaming
        PackageSymbol* p = Pick(rng_, packages_);
        p->SetAliased(Dice(rng_, 2) ? nullptr : Pick(rng_, packages_));
        break;
      }
      case 3: Pick(rng_, packages_)->SetSpecification(Dice(rng_, 2) ? nullptr : Pick(rng_, packages_)); break;
      case 4: Pick(rng_, packages_)->SetBase(Dice(rng_, 2) ? unit_ : static_cast<ModelSymbol*>(Pick(rng_, packages_))); break;
      case 5: {  // a member renamed
        PackageSymbol* p = Pick(rng_, packages_);
        SymbolTable* t = p->MemberTable();
        if (t->Count() > 0) t->At(Dice(rng_, t->Count()))->SetIdent(Id(kPool[Dice(rng_, kPoolSize)]));
        break;
      }
      case 6: {  // a member taken out
        PackageSymbol* p = Pick(rng_, packages_);
        SymbolTable* t = p->MemberTable();
        ModelSymbol* m = t->Count() > 0 ? t->At(Dice(rng_, t->Count())) : nullptr;
        if (m != nullptr && m->Kind() == kKindObject) {
          t->Remove(m);
          removed_.push_back(m);
        }
        break;
      }
      case 7: {  // declared, not owned
        ModelSymbol* o = Object(kPool[Dice(rng_, kPoolSize)], 40, "T");
        Pick(rng_, packages_)->Declare(o);
        removed_.push_back(o);
        break;
      }
      case 8: AddMember(body_); break;
      default: {  // a package of the body becomes a member of the unit's
        PackageSymbol* p = Pick(rng_, packages_);
        p->SetBase(Pick(rng_, packages_));
        break;
      }
    }
  }

 private:
  static constexpr const char* kPool[] = {"X", "Y", "Z", "W", "V", "U", "P1", "P2"};
  static constexpr int kPoolSize = 8;

  void AddMember(ModelSymbol* p) {
    if (Dice(rng_, 5) == 0) {
      p->AddMember(new TypeSymbol(Id(kPool[Dice(rng_, kPoolSize)]), At(50, 51), 0, kNoIdent, nullptr, nullptr));
    } else {
      p->AddMember(Object(kPool[Dice(rng_, kPoolSize)], 50, "T"));
    }
  }
  void AddUse() {
    // Mostly the packages, sometimes a name nothing declares.
    const std::string name = Dice(rng_, 8) == 0 ? "Nowhere" : "P" + std::to_string(Dice(rng_, 14));
    body_->AddMember(lmtest::Use(name.c_str(), 60, body_));
  }

  std::mt19937 rng_;
  CompilationUnitSymbol* unit_ = new CompilationUnitSymbol;
  PackageSymbol* body_;
  std::vector<PackageSymbol*> packages_;
  std::vector<ModelSymbol*> removed_;
};

// RegionFacet::Lookup without any index: the region's own search, then the
// use clauses in order.
LookupResult WalkLookup(ModelSymbol* region, NameRef* name) {
  LookupResult result;
  int m = region->LookupHere(name, &result, 1) & 1;
  if (result.found == nullptr && m != 0) {
    SymbolList* uses = region->UseList();
    for (int i = 0; i <= uses->LastIndex(); ++i) {
      LookupResult* used = uses->At(i)->Resolve(nullptr);
      if (used == nullptr || used->found == nullptr) continue;
      used->found->LookupHere(name, &result, 0);
      if (result.found != nullptr) break;
    }
  }
  return result;
}

// A clause resolved through later clauses: while it is being resolved,
// another clause's resolution searches the use list and extends the index
// over it, still empty; once resolved it must be searched all the same.
TEST(LookupIndexTest, AClauseIndexedWhileItIsResolvedIsSearchedOnceResolved) {
  ModelFlagsScope flags(0x74 | kModelNoCache);
  CompilationUnitSymbol unit;
  auto package = [&](const char* name, ModelSymbol* in) {
    auto* p = new PackageSymbol(Id(name), At(1, 2), kRecDeclaration, in);
    in->AddMember(p);
    return p;
  };
  PackageSymbol* p0 = package("P0", &unit);
  p0->AddMember(Object("Zed", 3, "T"));
  PackageSymbol* p9 = package("P9", &unit);
  PackageSymbol* p1 = package("P1", p9);
  PackageSymbol* q = package("Q", p1);
  ObjectSymbol* m = Object("M", 4, "T");
  q->AddMember(m);
  PackageSymbol* body = new PackageSymbol(Id("Body"), At(1, 2), kRecBody, &unit);
  unit.AddMember(body);
  // Q is found only through P1, P1 only through P9.
  for (const char* used : {"P0", "Q", "P1", "P9", "P0", "P0", "P0", "P0", "P0", "P0"})
    body->AddMember(lmtest::Use(used, 5, body));
  auto find = [&](const char* text) {
    NameRef name(Id(text), At(100, 101), 0, body);
    return name.Resolve(nullptr)->found;
  };
  // Names found through the first clause make the index over it alone.
  const uint64_t answered = LookupIndexAnswers();
  for (int i = 0; i < 40; ++i) ASSERT_NE(find("Zed"), nullptr);
  ASSERT_GT(LookupIndexAnswers(), answered);
  EXPECT_EQ(find("Nothing"), nullptr);  // resolves the other clauses, Q's last
  EXPECT_EQ(find("M"), m);
}

TEST(LookupIndexTest, NamesFoundThroughIndexedUseClausesAreWhatTheWalkFinds) {
  // No lookup cache: every lookup searches.
  ModelFlagsScope flags(0x74 | kModelNoCache);
  const uint64_t answered = LookupIndexAnswers();
  RandomLookups<UseModel>(104729, [](UseModel& model, NameRef* name, NameRef* walked,
                                     const std::string& where) {
    // The lookup first: it resolves the clauses it reaches, as the walk then
    // finds them.
    LookupResult found = *name->Resolve(nullptr);
    LookupResult expected = WalkLookup(model.Body(), walked);
    ASSERT_EQ(found.found, expected.found) << where;
    ASSERT_EQ(found.scope, expected.scope) << where;
  });
  EXPECT_GT(LookupIndexAnswers() - answered, 1000u);
}

}  // namespace
