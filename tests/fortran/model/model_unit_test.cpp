// The Fortran model's classes in process: identity by name, name buffers,
// ranks and type texts, implicit rules, the class registrations, intrinsic
// names, USE merging and the references the symbol table takes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Dictionary.h"
#include "FBlockData.h"
#include "FCommonBlock.h"
#include "FDataUnit.h"
#include "FDerTypeCompRef.h"
#include "FDerTypeFuncRef.h"
#include "FDerTypeVarRef.h"
#include "FDerivedTypeDef.h"
#include "FFunction.h"
#include "FFunctionRef.h"
#include "FImplicitType.h"
#include "FInterFace.h"
#include "FLabel.h"
#include "FLabelRef.h"
#include "FMainProgram.h"
#include "FModule.h"
#include "FStatementFunction.h"
#include "FStmtFctRef.h"
#include "FSubroutineRef.h"
#include "FSymbolTable.h"
#include "FUseSpecification.h"
#include "FVarOrFuncRef.h"
#include "FVarRefOrStmtFct.h"
#include "FVariable.h"
#include "FVariableRef.h"
#include "OrdColl.h"
#include "Set.h"
#include "kit/idents.h"

namespace {

// A component list of the parser's actions: innermost first.
ET_OrdCollection* Components(std::initializer_list<const char*> innermostFirst = {"C"}) {
  ET_OrdCollection* list = NewList();
  for (const char* name : innermostFirst) AppendToList(list, new FVariableRef(0, EnterIdent(name), 1));
  return list;
}

TEST(FortranModelIdent, NamesDecideIdentity) {
  FIdent a(0, "ALPHA");
  FIdent b(1, "ALPHA");
  FIdent c(0, "BETA");
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_FALSE(a.IsEqual(&c));
  EXPECT_FALSE(a.IsEqual(nullptr));

  ET_Set set(16);
  set.Add(&a);
  EXPECT_EQ(set.Find(&b), &a);
  set.RemovePtr(&a);

  FIdent unnamed1, unnamed2;
  EXPECT_EQ(unnamed1.GetIdent(), kNoIdent);
  EXPECT_TRUE(unnamed1.IsEqual(&unnamed2));
}

TEST(FortranModelIdent, FileLevelDecidesWhatIsSent) {
  struct {
    int level;
    bool included;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {3, true}};
  for (const auto& c : cases) {
    FIdent name(c.level, "N");
    EXPECT_EQ(name.IsFromInclude(), c.included) << c.level;
  }
}

TEST(FortranModelIdent, IdentifiersAreNotCutTo16Bits) {
  // An identifier past 32767 keeps its own hash and identity.
  Ident big = 70000;
  FIdent a(0, big), b(0, Ident(big & 0xFFFF));
  EXPECT_EQ(a.Hash(), 70000u);
  EXPECT_FALSE(a.IsEqual(&b));
}

TEST(FortranModelIdent, LongNamesAreCutAt99) {
  std::string longName(150, 'Q');
  FIdent name(0, longName.c_str());
  char buffer[kFNameBufferSize];
  EXPECT_EQ(name.CopyName(buffer), 99);
  EXPECT_EQ(std::string(buffer), std::string(99, 'Q'));
  char* copy = name.NewNameCopy();
  EXPECT_EQ(std::strlen(copy), 99u);
  delete[] copy;

  Ident before = name.GetIdent();
  EXPECT_EQ(name.SetNameText(nullptr), 0);
  EXPECT_EQ(name.SetNameText(""), kNoIdent);
  EXPECT_EQ(name.GetIdent(), before);
  Ident renamed = name.SetNameText(longName.c_str());
  EXPECT_EQ(renamed, before);
}

TEST(FortranModelVariable, RanksAndTypeTexts) {
  FVariable v(0, EnterIdent("V"), 1, 1);
  struct {
    int rank;
    int stored;
  } ranks[] = {{-3, 0}, {0, 0}, {2, 2}, {7, 7}, {9, 7}};
  for (const auto& r : ranks) {
    v.SetRank(r.rank);
    EXPECT_EQ(v.GetRank(), r.stored) << r.rank;
  }
  v.SetRank(3);
  EXPECT_EQ(v.ArrayTypeText(), "");  // no type yet
  v.SetTypeText("REAL");
  EXPECT_EQ(v.ArrayTypeText(), "REAL(:,:,:)");
  v.SetRank(7);
  EXPECT_EQ(v.ArrayTypeText(), "REAL(:,:,:,:,:,:,:)");

  // A type text at the formatting limit still gives the whole array text.
  std::string longType = "CHARACTER*(" + std::string(1010, 'N') + ")";
  v.SetTypeText(longType.c_str());
  v.SetRank(2);
  EXPECT_EQ(v.ArrayTypeText(), longType + "(:,:)");

  struct {
    const char* type;
    bool character;
  } types[] = {{"CHARACTER", true}, {"CHARACTER*(*)", true}, {"CHAR", false}, {"REAL", false}};
  for (const auto& t : types) {
    v.SetTypeText(t.type);
    EXPECT_EQ(v.IsCharacter(), t.character) << t.type;
  }
  v.SetType(FTypeBox());
  EXPECT_FALSE(v.IsCharacter());
}

TEST(FortranModelVariable, MergingKeepsOwnRankAndJoinsFlags) {
  FVariable v(0, EnterIdent("A"), 1, 1, cFVarConstant, 2);
  v.AddAttributes(cFVarPrivate | 1 | 0x100);
  EXPECT_EQ(v.GetRank(), 2);
  EXPECT_TRUE(v.IsConstant());
  EXPECT_TRUE(v.IsPrivateAttr());
  EXPECT_EQ(v.GetAttributes() & 0x100, 0u);  // only the flags 0x8 to 0x80 join
  FVariable w(0, EnterIdent("B"), 1, 1);
  w.AddAttributes(3);
  EXPECT_EQ(w.GetRank(), 3);

  // Access: PRIVATE attribute, or the private flag without PUBLIC.
  FVariable x(0, EnterIdent("X"), 1, 1);
  EXPECT_EQ(x.AccessFlags(), cFVarPublic);
  x.SetPrivate(true);
  EXPECT_EQ(x.AccessFlags(), cFVarPrivate);
  x.SetAttributes(cFVarPublic | cFVarConstant);
  EXPECT_EQ(x.AccessFlags(), cFVarPublic | cFVarConstant);
}

TEST(FortranModelImplicit, DefaultRuleAndLetters) {
  FDataUnit unit(0, EnterIdent("U"), 1, 1);
  struct {
    const char* name;
    const char* type;
  } cases[] = {{"KOUNT", "INTEGER"}, {"kount", "INTEGER"}, {"X", "REAL"},
               {"x", "REAL"},        {"_Y", "REAL"},        {"9Z", "REAL"}};
  for (const auto& c : cases) {
    FVariable v(0, EnterIdent(c.name), 1, 1);
    unit.ApplyImplicitDefault(&v);
    EXPECT_STREQ(v.GetType().Text(), c.type) << c.name;
  }

  FImplicitType upper("REAL"), lower("REAL");
  upper.AddLetters('A', 'H');
  lower.AddLetters('a', 'h');
  EXPECT_EQ(upper.GetMask(), lower.GetMask());
  EXPECT_EQ(upper.GetMask(), 0xFFu);
  EXPECT_TRUE(upper.IsEqual(&lower));  // keyed by the interned type text
  FImplicitType untyped(nullptr);
  EXPECT_FALSE(untyped.IsEqual(&untyped));
}

TEST(FortranModelRegistry, EveryClassIsRegisteredWithItsTable) {
  struct {
    ET_Class* record;
    const char* name;
    const char* super;
    const char* file;
    int sourceLine;
    int headerLine;
  } table[] = {
      {FIdent::ClassRecord(), "FIdent", "Object", "FIdent", 32, 48},
      {FSymbol::ClassRecord(), "FSymbol", "FIdent", "FSymbol", 24, 37},
      {FUnit::ClassRecord(), "FUnit", "FSymbol", "FUnit", 21, 37},
      {FSymbolTable::ClassRecord(), "FSymbolTable", "Object", "FSymbolTable", 102, 82},
      {FDataUnit::ClassRecord(), "FDataUnit", "FUnit", "FDataUnit", 34, 40},
      {FVariable::ClassRecord(), "FVariable", "FSymbol", "FVariable", 28, 36},
      {FImplicitType::ClassRecord(), "FImplicitType", "Object", "FImplicitType", 26, 38},
      {FProgramUnit::ClassRecord(), "FProgramUnit", "FDataUnit", "FProgramUnit", 47, 46},
      {FProgUnitContProc::ClassRecord(), "FProgUnitContProc", "FProgramUnit", "FProgUnitContProc", 33, 42},
      {FSubroutine::ClassRecord(), "FSubroutine", "FProgUnitContProc", "FSubroutine", 30, 35},
      {FFunction::ClassRecord(), "FFunction", "FSubroutine", "FFunction", 30, 35},
      {FInterFace::ClassRecord(), "FInterFace", "FUnit", "FInterFace", 31, 37},
      {FStatementFunction::ClassRecord(), "FStatementFunction", "FUnit", "FStatementFunction", 26, 35},
      {FLabel::ClassRecord(), "FLabel", "FUnit", "FLabel", 26, 35},
      {FModule::ClassRecord(), "FModule", "FProgUnitContProc", "FModule", 37, 35},
      {FMainProgram::ClassRecord(), "FMainProgram", "FProgUnitContProc", "FMainProgram", 29, 35},
      {FBlockData::ClassRecord(), "FBlockData", "FProgramUnit", "FBlockData", 32, 35},
      {FCommonBlock::ClassRecord(), "FCommonBlock", "FDataUnit", "FCommonBlock", 30, 36},
      {FDerivedTypeDef::ClassRecord(), "FDerivedTypeDef", "FDataUnit", "FDerivedTypeDef", 26, 35},
      {FReference::ClassRecord(), "FReference", "FIdent", "FReference", 24, 37},
      {FVariableRef::ClassRecord(), "FVariableRef", "FReference", "FVariableRef", 36, 37},
      {FDerTypeVarRef::ClassRecord(), "FDerTypeVarRef", "FVariableRef", "FDerTypeVarRef", 22, 38},
      {FVarOrFuncRef::ClassRecord(), "FVarOrFuncRef", "FReference", "FVarOrFuncRef", 34, 38},
      {FUseSpecification::ClassRecord(), "FUseSpecification", "FReference", "FUseSpecification", 31, 39},
      {FLabelRef::ClassRecord(), "FLabelRef", "FReference", "FLabelRef", 30, 36},
      {FStmtFctRef::ClassRecord(), "FStmtFctRef", "FReference", "FStmtFctRef", 30, 36},
      {FDerTypeCompRef::ClassRecord(), "FDerTypeCompRef", "Object", "FDerTypeCompRef", 36, 36},
      {FVarRefOrStmtFct::ClassRecord(), "FVarRefOrStmtFct", "Object", "FVarRefOrStmtFct", 24, 40},
      {FSubroutineRef::ClassRecord(), "FSubroutineRef", "FReference", "FSubroutineRef", 36, 37},
      {FFunctionRef::ClassRecord(), "FFunctionRef", "FSubroutineRef", "FFunctionRef", 31, 36},
      {FDerTypeFuncRef::ClassRecord(), "FDerTypeFuncRef", "FFunctionRef", "FDerTypeFuncRef", 23, 38},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.record->Name(), row.name);
    ASSERT_NE(row.record->Super(), nullptr);
    EXPECT_STREQ(row.record->Super()->Name(), row.super);
    EXPECT_EQ(row.record->SourcePath(), std::string("Parsers/fortran/impl/") + row.file);
    EXPECT_EQ(row.record->HeaderPath(), std::string("Parsers/fortran/impl/public/") + row.file);
    EXPECT_EQ(row.record->SourceLine(), row.sourceLine);
    EXPECT_EQ(row.record->HeaderLine(), row.headerLine);
    // The factory makes a prototype of the class itself.
    Object* made = row.record->MakeFromFactory();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->IsA(), row.record);
    delete made;
  }
}

TEST(FortranModelReferences, IntrinsicNamesInAnyCaseAndLength) {
  std::string long99 = "SQRT" + std::string(95, ' ');
  std::string long150 = "SQRT" + std::string(146, 'X');
  struct {
    const char* name;
    bool function;
    bool subroutine;
  } cases[] = {
      {"SQRT", true, false},         {"sqrt", true, false},           {"Sqrt", true, false},
      {"SINX", false, false},        {"SIN", true, false},            {"ALLOCATED", true, false},
      {"ALLOCATE", false, false},    {"SELECTED_REAL_KIND", true, false}, {"VERIFY", true, false},
      {"ABS", true, false},          {"AB", false, false},            {"ABSX", false, false},
      {"RANDOM_SEED", false, true},  {"random_number", false, true},  {"DATE_AND_TIME", false, true},
      {"SYSTEM_CLOCK", false, true}, {"MVBITS", false, true},         {"", false, false},
      {nullptr, false, false},       {long99.c_str(), false, false},  {long150.c_str(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(FSubroutineRef::IsIntrinsicFunction(c.name), c.function);
    EXPECT_EQ(FSubroutineRef::IsIntrinsicSubroutine(c.name), c.subroutine);
  }
  // The reference classes ask the test of their kind.
  FSubroutineRef call(0, EnterIdent("RANDOM_SEED"), 1, 0);
  FFunctionRef function(0, EnterIdent("SQRT"), 1, 0);
  EXPECT_TRUE(call.IsIntrinsic("RANDOM_SEED"));
  EXPECT_FALSE(call.IsIntrinsic("SQRT"));
  EXPECT_TRUE(function.IsIntrinsic("SQRT"));
  EXPECT_FALSE(function.IsIntrinsic("RANDOM_SEED"));
}

// USE M, ONLY: ... twice: ONLY stays only when both have it; the second's
// renames move to the first, a local name mapped twice takes the later
// mapping; the dropped specification owns nothing (the sanitizer build
// checks that each pair is deleted once).
TEST(FortranModelReferences, MergingUseSpecifications) {
  auto renames = [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
    ET_Dictionary* d = NewDictionary();
    for (const auto& p : pairs) DictionaryPut(d, new FIdent(0, p.first), new FIdent(0, p.second));
    return d;
  };
  Ident m = EnterIdent("M");
  FUseSpecification first(0, m, 1, true, renames({{"A", "A"}, {"L", "X"}}));
  FUseSpecification* second = new FUseSpecification(0, m, 20, true, renames({{"B", "B"}, {"L", "Y"}}));
  first.Merge(second);
  EXPECT_EQ(second->GetRenames(), nullptr);
  delete second;
  EXPECT_TRUE(first.GetOnly());
  struct {
    const char* local;
    const char* mapped;  // null: not listed
  } cases[] = {{"A", "A"}, {"B", "B"}, {"L", "Y"}, {"X", nullptr}};
  for (const auto& c : cases) {
    FIdent local(0, c.local);
    FIdent* found = first.LookupRename(&local);
    if (c.mapped == nullptr) {
      EXPECT_EQ(found, nullptr) << c.local;
    } else {
      ASSERT_NE(found, nullptr) << c.local;
      EXPECT_EQ(found->GetIdent(), EnterIdent(c.mapped)) << c.local;
    }
  }

  // A plain USE of the same module ends ONLY; one without renames gives
  // its (none) and takes the other's.
  FUseSpecification plain(0, m, 30, false, nullptr);
  first.Merge(&plain);
  EXPECT_FALSE(first.GetOnly());
  FUseSpecification empty(0, m, 40, false, nullptr);
  FUseSpecification* listed = new FUseSpecification(0, m, 50, false, renames({{"C", "D"}}));
  empty.Merge(listed);
  delete listed;
  FIdent c(0, "C");
  ASSERT_NE(empty.LookupRename(&c), nullptr);
  // One list naming a local name twice (OPERATOR(.EQ.) and OPERATOR(==)
  // are one name): the later mapping; the pair it replaces is deleted.
  FUseSpecification twice(0, m, 60, true, renames({{"L", "X"}, {"L", "Y"}}));
  FIdent l(0, "L");
  ASSERT_NE(twice.LookupRename(&l), nullptr);
  EXPECT_EQ(twice.LookupRename(&l)->GetIdent(), EnterIdent("Y"));
}

TEST(FortranModelReferences, RelativeOffsets) {
  FSubroutine unit(0, EnterIdent("S"), 100, 200);
  struct {
    int position;
    int offset;
  } cases[] = {{150, 50}, {100, 0}, {40, 0}, {0, 0}};
  for (const auto& c : cases) {
    FVariableRef ref(0, EnterIdent("X"), c.position);
    EXPECT_EQ(ref.RelativeOffset(&unit), c.offset) << c.position;
    EXPECT_EQ(ref.RelativeOffset(nullptr), 0);
  }
}

// What the table takes and where it goes: references it cannot place are
// deleted (the sanitizer build checks), those made before any unit wait.
TEST(FortranModelReferences, TableTakesEveryReference) {
  FSymbolTable* t = FSymbolTable::Instance();
  t->Clear();
  Ident x = EnterIdent("X");

  // Waiting references that no operation takes go with Clear.
  t->AddDataReference(new FVariableRef(0, x, 5), false);
  t->AddVariableRef(new FVariableRef(0, x, 6), NewList(), true);
  t->AddSubroutineRef(0, x, 7, 0);
  t->AddLabelRef(0, EnterIdent("10"), 8);
  t->AddVarRefOrStmtFct(new FVariableRef(0, x, 9), 9);
  EXPECT_EQ(t->ActParsingUnit(), nullptr);
  t->Clear();

  // Any operation but a FUNCTION statement opens the implicit main program
  // for them, at the first one's position.
  t->AddDataReference(new FVariableRef(1, x, 5), false);
  t->BeginSubroutine(0, EnterIdent("S"), nullptr, 20, 20);
  ASSERT_NE(t->ActParsingUnit(), nullptr);
  FUnit* host = t->ActParsingUnit()->GetFather();
  ASSERT_NE(FAs<FMainProgram>(host), nullptr);
  EXPECT_EQ(host->GetBegin(), 5);
  EXPECT_TRUE(host->IsFromInclude());

  // Inside a derived type definition nothing is kept.
  t->BeginDerivedTypeDef(0, EnterIdent("T"), 30, 30, false);
  t->AddDataReference(new FVarOrFuncRef(0, x, 31, Components()), false);
  t->AddVariableRef(new FVariableRef(0, x, 32), Components(), true);
  t->AddVarRefOrStmtFct(new FVariableRef(0, x, 33), 33);
  t->EndDerivedTypeDef(34);
  // A reference of a kind that names no data is dropped.
  t->AddDataReference(new FLabelRef(0, x, 35), false);
  t->AddVariableRef(nullptr, Components(), true);
  t->AddUseSpecification(0, EnterIdent("M"), 36, true, NewDictionary());
  t->Clear();
}

// A statement-function candidate without a reference reports its assertion
// when the unit is resolved and is skipped.
TEST(FortranModelReferences, CandidateWithoutReference) {
  FSymbolTable* t = FSymbolTable::Instance();
  t->Clear();
  t->BeginSubroutine(0, EnterIdent("S"), nullptr, 1, 1);
  t->AddVarRefOrStmtFct(nullptr, 3);
  t->EndSubroutine(10);
  testing::internal::CaptureStderr();
  t->ResolveAllUnits();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ASSERTION failed: varRef != 0   [Parsers/fortran/impl/FProgUnitContProc, 207]"),
            std::string::npos)
      << err;
  t->Clear();
}

}  // namespace
