// The Fortran model's classes in process: identity by name, name buffers,
// ranks and type texts, implicit rules and the class registrations.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FBlockData.h"
#include "FCommonBlock.h"
#include "FDataUnit.h"
#include "FDerivedTypeDef.h"
#include "FFunction.h"
#include "FImplicitType.h"
#include "FInterFace.h"
#include "FLabel.h"
#include "FMainProgram.h"
#include "FModule.h"
#include "FStatementFunction.h"
#include "FSymbolTable.h"
#include "FVariable.h"
#include "Set.h"
#include "kit/idents.h"

namespace {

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

}  // namespace
