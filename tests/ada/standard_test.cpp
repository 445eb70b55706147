// The predefined package STANDARD: every unit sees its types without holding
// them; the literal pseudo-types go with their unit; a new cycle builds the
// list again.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada/standard.h"
#include "kit/idents.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"

namespace {

// The names STANDARD must hold, in the order of its list; its size, ten, is also the expected
// length of that list, and each name is resolved from every unit.
const std::vector<std::string> kListOrder = {"BOOLEAN", "FALSE",    "TRUE",     "INTEGER", "DELTA",
                                             "DIGITS",  "NATURAL",  "POSITIVE", "STRING",  "CHARACTER"};

// What a name spelled `text` resolves to inside the unit.
ModelSymbol* Resolve(CompilationUnitSymbol* unit, const char* text) {
  // The name is placed in the unit at a fixed position, so lookup starts from that unit's scopes;
  // a failed lookup gives null rather than a result, so callers can assert on it.
  NameRef name(EnterIdent(text), PositionAt(1, 2), 0, unit);
  LookupResult* found = name.Resolve(nullptr);
  return found != nullptr ? found->found : nullptr;
}

// The predefined names must resolve and carry kSymHidden, yet the unit's own member table and
// comment list stay empty: the unit reaches STANDARD through its visible table, which must hold at
// least the ten listed names.
void ExpectUnitSeesStandard(AdaCompilationUnit* unit) {
  for (const std::string& text : kListOrder) {
    ModelSymbol* found = Resolve(unit, text.c_str());
    ASSERT_NE(found, nullptr) << text;
    EXPECT_EQ(IdentText(found->GetIdent()), text);
    EXPECT_TRUE(found->SymbolFlags() & kSymHidden) << text;
  }
  EXPECT_EQ(unit->MemberTable()->Count(), 0);
  EXPECT_EQ(unit->Comments()->Count(), 0);
  EXPECT_GE(unit->VisibleTable()->Count(), static_cast<int>(kListOrder.size()));
}

// The list must match kListOrder entry by entry, and the predefined record must be linked up:
// NATURAL and POSITIVE are based on INTEGER, DELTA and DIGITS are real types, and TRUE is of type
// BOOLEAN.
void ExpectStandardList() {
  ASSERT_NE(gAdaStandardList, nullptr);
  ASSERT_EQ(gAdaStandardList->Count(), static_cast<int>(kListOrder.size()));
  for (int i = 0; i < gAdaStandardList->Count(); ++i)
    EXPECT_EQ(IdentText(gAdaStandardList->At(i)->GetIdent()), kListOrder[i]);
  const AdaPredefined& p = gAdaPredefined;
  EXPECT_EQ(p.natural->Base(), p.integer);
  EXPECT_EQ(p.positive->Base(), p.integer);
  EXPECT_EQ(p.integer->TypeIdent(), gAdaIdents.integer_type);
  EXPECT_EQ(p.delta->TypeIdent(), gAdaIdents.real_type);
  EXPECT_EQ(p.digits->TypeIdent(), gAdaIdents.real_type);
  EXPECT_EQ(p.string->TypeIdent(), gAdaIdents.string_type);
  EXPECT_EQ(p.character->TypeIdent(), gAdaIdents.char_type);
  EXPECT_EQ(p.true_->TypeOf(), p.boolean);
  EXPECT_EQ(IdentText(gAdaIdents.exception_handler), "exception handler");
}

// Each unit's literal pseudo-types are hidden; the numeric one accepts all five numeric types but
// not STRING, and the string one accepts STRING but not INTEGER.
void ExpectLiteralTypes(AdaCompilationUnit* unit) {
  const AdaPredefined& p = gAdaPredefined;
  ModelSymbol* numeric = unit->NumericLiteralType();
  ModelSymbol* string = unit->StringLiteralType();
  ASSERT_NE(numeric, nullptr);
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(IdentText(numeric->GetIdent()), "_NumericLit_");
  EXPECT_TRUE(numeric->SymbolFlags() & kSymHidden);
  EXPECT_TRUE(string->SymbolFlags() & kSymHidden);
  for (ModelSymbol* t : {p.integer, p.delta, p.digits, p.natural, p.positive})
    EXPECT_TRUE(numeric->IsCompatibleWith(t)) << IdentText(t->GetIdent());
  EXPECT_FALSE(numeric->IsCompatibleWith(p.string));
  EXPECT_TRUE(string->IsCompatibleWith(p.string));
  EXPECT_FALSE(string->IsCompatibleWith(p.integer));
}

TEST(Standard, UnitsOfSeveralCycles) {
  // The check requires that nothing in this process has built the list before this test.
  ASSERT_EQ(gAdaStandardList, nullptr);
  // A second cycle shows that after DeleteAdaStandard and the resets, BeginAdaParser builds the
  // list again from nothing.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    AdaCompilationUnit* first = new AdaCompilationUnit;
    AdaCompilationUnit* second = new AdaCompilationUnit;
    BeginAdaParser(first);
    // Kept so the second BeginAdaParser of the same cycle can be shown to reuse this list, not
    // build another.
    SymbolList* list = gAdaStandardList;
    BeginAdaParser(second);
    EXPECT_EQ(gAdaStandardList, list) << "one list per cycle";
    ExpectStandardList();
    ExpectUnitSeesStandard(first);
    ExpectUnitSeesStandard(second);
    ExpectLiteralTypes(first);
    ExpectLiteralTypes(second);
    // The literal types belong to each unit, while the globals follow the unit begun last, which
    // here is second.
    EXPECT_NE(first->NumericLiteralType(), second->NumericLiteralType());
    EXPECT_EQ(gAdaNumericLitType, second->NumericLiteralType());
    EXPECT_EQ(gAdaStringLitType, second->StringLiteralType());

    // A declaration of a unit hides the predefined one there only.
    AdaCompilationUnit* hiding = new AdaCompilationUnit;
    BeginAdaParser(hiding);
    // A member INTEGER in hiding must shadow the predefined INTEGER there only: NATURAL still
    // resolves to STANDARD, and second still sees the predefined INTEGER.
    ModelSymbol* own = new TypeSymbol(EnterIdent("INTEGER"), PositionAt(1, 8), 0, kNoIdent, nullptr, nullptr);
    hiding->AddMember(own);
    EXPECT_EQ(Resolve(hiding, "INTEGER"), own);
    EXPECT_EQ(Resolve(hiding, "NATURAL"), gAdaPredefined.natural);
    EXPECT_EQ(Resolve(second, "INTEGER"), gAdaPredefined.integer);
    delete hiding;

    // The end of a cycle: units first, then the list, the identifiers and
    // string memory.
    delete first;
    delete second;
    DeleteAdaStandard();
    // Once DeleteAdaStandard has run, the list pointer is null again, which the next cycle's
    // BeginAdaParser needs so that it builds a fresh list.
    EXPECT_EQ(gAdaStandardList, nullptr);
    ResetStringMemory();
    ResetIdents();
  }
}

}  // namespace
