// Declarations in process: what the parser's actions build that no record
// shows (symbols in bodies, literal compatibility, STANDARD left alone).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada/file_state.h"
#include "ada/parser.h"
#include "ada/scanner.h"
#include "ada/standard.h"
#include "ada_test_util.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/symbol.h"

namespace {

using adatest::TempDir;

// The unit of a source text parsed under the parser's model flags.
class ParsedUnit {
 public:
  explicit ParsedUnit(const std::string& source, uint32_t file_flags = 0) {
    TempDir dir;
    std::string path = dir.Write("t.ads", source);
    uint32_t saved = ModelFlags();
    SetModelFlags(0x74);
    gAdaFileFlags = file_flags;
    gAdaDefinedNames = nullptr;
    if (Scanner_BeginFile(path.c_str()) == kAdaBegun) errors_ = ParseAda(&unit_);
    gAdaFileFlags = 0;
    SetModelFlags(saved);
  }
  int errors() const { return errors_; }
  AdaCompilationUnit& unit() { return unit_; }

 private:
  AdaCompilationUnit unit_;
  int errors_ = -1;
};

// The members of a region named by its path of names from the unit.
ModelSymbol* Region(ModelSymbol* from, const std::vector<std::string>& path) {
  for (const std::string& name : path) {
    SymbolTable* members = from != nullptr ? from->MemberTable() : nullptr;
    ModelSymbol* next = nullptr;
    for (int i = 0; members != nullptr && i < members->Count(); ++i) {
      ModelSymbol* m = members->At(i);
      if (m->HasFacet(kFacetRegion) && IdentText(m->GetIdent()) == name) next = m;
    }
    from = next;
  }
  return from;
}

// "kind name type-text symbol-flags" of every member, in order; user
// objects show their type code as their type.
std::vector<std::string> Members(ModelSymbol* region) {
  std::vector<std::string> out;
  SymbolTable* members = region != nullptr ? region->MemberTable() : nullptr;
  for (int i = 0; members != nullptr && i < members->Count(); ++i) {
    ModelSymbol* m = members->At(i);
    std::string type = m->TypeText();
    if (auto* user = dynamic_cast<UserObjectSymbol*>(m)) type = IdentText(user->TypeCode());
    out.push_back(std::to_string(m->Kind()) + " " + IdentText(m->GetIdent()) + " " + type + " " +
                  std::to_string(m->SymbolFlags()));
  }
  return out;
}

// Statement labels and the exceptions handlers name are user objects of the
// region; a choice parameter and OTHERS are not. A loop parameter is an
// INTEGER object that is neither written nor a reference target.
TEST(AdaDeclarations, LabelsHandlersAndLoopParameters) {
  ParsedUnit p(
      "procedure Q is\n"
      "   X : Integer;\n"
      "begin\n"
      "   <<Again>>\n"
      "   for I in 1 .. 3 loop\n"
      "      X := I;\n"
      "   end loop;\n"
      "exception\n"
      "   when Constraint_Error | Ada.IO_Exceptions.End_Error =>\n"
      "      null;\n"
      "   when Error : others =>\n"
      "      null;\n"
      "end Q;\n");
  EXPECT_EQ(p.errors(), 0);
  std::vector<std::string> members = Members(Region(&p.unit(), {"Q"}));
  EXPECT_EQ(members, (std::vector<std::string>{
                         "7 X INTEGER 0",
                         "14 AGAIN label 0",
                         "7 I INTEGER 4",
                         "14 CONSTRAINT_ERROR exception handler 0",
                         "14 END_ERROR exception handler 0",
                     }));
}

// Integer and real types take numeric literals; other types do not.
TEST(AdaDeclarations, NumericTypesTakeNumericLiterals) {
  ParsedUnit p(
      "package P is\n"
      "   type Int is range 1 .. 10;\n"
      "   type Word is mod 256;\n"
      "   type Real is digits 6;\n"
      "   type Color is (Red, Green);\n"
      "   subtype Small is Int range 1 .. 2;\n"
      "end P;\n");
  ModelSymbol* numeric = p.unit().NumericLiteralType();
  SymbolTable* members = Region(&p.unit(), {"P"})->MemberTable();
  std::vector<std::string> compatible;
  for (int i = 0; i < members->Count(); ++i) {
    ModelSymbol* m = members->At(i);
    if (m->Kind() == kKindType && numeric->IsCompatibleWith(m)) compatible.push_back(IdentText(m->GetIdent()));
  }
  EXPECT_EQ(compatible, (std::vector<std::string>{"INT", "WORD", "REAL"}));
  // An integer type's type symbol is INTEGER; the literals know their type.
  EXPECT_EQ(members->At(1)->TypeOf(), gAdaPredefined.integer);
  EXPECT_EQ(IdentText(members->At(5)->TypeIdent()), "COLOR");
  EXPECT_EQ(members->At(5)->TypeOf(), members->At(4));
}

// A full type in a private part named like a type of STANDARD or of an
// enclosing package completes nothing there; a record type is added once.
// What the private part declares is marked so (symbol flag 32).
TEST(AdaDeclarations, CompletionsStayInTheirPackage) {
  ParsedUnit p(
      "package Outer is\n"
      "   type T is private;\n"
      "   package Inner is\n"
      "   private\n"
      "      type T is new Integer;\n"
      "      type Integer is range 1 .. 10;\n"
      "      type Boolean is record B : Standard.Boolean; end record;\n"
      "   end Inner;\n"
      "end Outer;\n",
      kAdaFileNoFunctions);
  EXPECT_EQ(p.errors(), 0);
  EXPECT_EQ(gAdaPredefined.integer->TypeOf(), nullptr);
  EXPECT_EQ(IdentText(gAdaPredefined.integer->TypeIdent()), "_IntegerType_");
  EXPECT_EQ(gAdaPredefined.integer->SymbolFlags(), static_cast<uint32_t>(kSymHidden));
  EXPECT_EQ(gAdaPredefined.boolean->TypeOf(), nullptr);
  EXPECT_EQ(Members(Region(&p.unit(), {"OUTER", "INNER"})),
            (std::vector<std::string>{"11 ~INNER (NoIdent) 0", "10 T _der_INTEGER 32", "10 INTEGER _IntegerType_ 32",
                                      "9 BOOLEAN  32", "10 BOOLEAN _RecordType_ 32"}));
  // Outer's private type is not Inner's to complete (nor to hide under "-nF").
  EXPECT_EQ(Members(Region(&p.unit(), {"OUTER"}))[1], "10 T _ForwardDecl_ 0");
}

}  // namespace
