// The model the parser builds for renamings, instantiations, blocks and
// loops, looked at in process: what these constructs leave shows in no
// record of their own (labels and local declarations are never written, a
// package writes no references), so the symbols themselves are checked.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ada_parse_util.h"
#include "kit/idents.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "parse_context.h"

namespace {

using adatest::ParseText;

// The Ada parser's model flags, and none again afterwards.
class RegionModel : public testing::Test {
 protected:
  void SetUp() override { SetModelFlags(0x74); }
  void TearDown() override { SetModelFlags(0); }

  // Parses the text; the inspector sees the unit. No syntax error.
  void Parse(const std::string& source, const adatest::UnitInspector& inspect) {
    adatest::ParseResult r = ParseText(source, false, false, inspect);
    EXPECT_EQ(r.errors, 0) << r.messages;
  }
};

std::string Text(Ident ident) { return IdentText(ident); }

// The member of the region named so (the last one when several are).
ModelSymbol* Member(ModelSymbol* region, const char* name) {
  ModelSymbol* found = nullptr;
  SymbolTable* members = region != nullptr ? region->MemberTable() : nullptr;
  for (int i = 0; members != nullptr && i <= members->LastIndex(); ++i) {
    if (Text(members->At(i)->GetIdent()) == name) found = members->At(i);
  }
  return found;
}

// "name kind symbol-flags" of each member, in order.
std::vector<std::string> Members(ModelSymbol* region) {
  std::vector<std::string> out;
  SymbolTable* members = region->MemberTable();
  for (int i = 0; i <= members->LastIndex(); ++i) {
    ModelSymbol* m = members->At(i);
    std::string line = Text(m->GetIdent()) + " " + std::to_string(m->Kind()) + " " + std::to_string(m->SymbolFlags());
    if (m->Kind() == kKindUserObject) line += " " + Text(dynamic_cast<UserObjectSymbol*>(m)->TypeCode());
    out.push_back(line);
  }
  return out;
}

// The statement identifiers of loops and blocks become labels of the
// enclosing region, hidden with the rest of what the loop or block
// declared, at the identifier's position; the regions themselves are gone.
// Subprograms declared in a block stay, but are never reference targets,
// also after a nested block ended inside the same declarative part.
TEST_F(RegionModel, LoopsAndBlocksGiveTheirContentsToTheEnclosingRegion) {
  const std::string source =
      "procedure Q is\n"
      "begin\n"
      "   Outer : loop\n"
      "      Inner : for I in 1 .. 3 loop null; end loop Inner;\n"
      "      exit Outer;\n"
      "   end loop Outer;\n"
      "   Blk : declare\n"
      "      procedure A is begin declare X : Integer; begin null; end; end A;\n"
      "      procedure B is begin null; end B;\n"
      "   begin\n"
      "      declare begin null; end;\n"
      "   end Blk;\n"
      "   while True loop null; end loop;\n"
      "end Q;\n"
      "procedure After is begin null; end After;\n";
  Parse(source, [&](AdaCompilationUnit& unit) {
    ModelSymbol* q = Member(&unit, "Q");
    ASSERT_NE(q, nullptr);
    // The loop parameter I, hidden, comes with its loop's label.
    EXPECT_EQ(Members(q), (std::vector<std::string>{"OUTER 14 4 label", "INNER 14 4 label", "I 7 4",
                                                    "BLK 14 4 label", "A 11 8", "B 11 8"}));
    ModelSymbol* outer = Member(q, "OUTER");
    EXPECT_EQ(outer->Start(), static_cast<int>(source.find("Outer")) + 1);
    EXPECT_EQ(outer->End(), outer->Start() + 5);
    EXPECT_EQ(outer->Parent(), q);
    EXPECT_EQ(Member(&unit, "AFTER")->SymbolFlags(), 0u);
  });
}

// Renamed packages and subprograms are aliases of what they rename: a
// subprogram by the renaming's profile, whatever its formals are called; an
// attribute, an operator, or the renaming itself, is nothing. Names looked up through
// an alias find the renamed package's declarations.
TEST_F(RegionModel, RenamingsAreAliases) {
  Parse("package P is\n"
        "   procedure Run (X : Integer);\n"
        "   procedure Run;\n"
        "   package Self renames P;\n"
        "end P;\n"
        "package PR renames P;\n"
        "package R renames R;\n"
        "package RR renames R;\n"
        "procedure Run1 (Y : Integer) renames PR.Run;\n"
        "procedure Run0 renames P.Run;\n"
        "function Img (X : Integer) return String renames Integer'Image;\n"
        "procedure Gone renames R.Run;\n"
        "function Eq (L, R : Integer) return Boolean renames \"=\";\n"
        "function Plus (L, R : Integer) return Integer renames P.\"+\";\n",
        [](AdaCompilationUnit& unit) {
          ModelSymbol* p = Member(&unit, "P");
          ASSERT_NE(p, nullptr);
          SymbolTable* runs = p->MemberTable();
          ModelSymbol* run_x = nullptr;
          ModelSymbol* run = nullptr;
          for (int i = 0; i <= runs->LastIndex(); ++i) {
            ModelSymbol* m = runs->At(i);
            if (Text(m->GetIdent()) != "RUN") continue;
            (m->Parameters()->Count() == 1 ? run_x : run) = m;
          }
          ASSERT_NE(run_x, nullptr);
          ASSERT_NE(run, nullptr);
          ModelSymbol* r = Member(&unit, "R");
          EXPECT_EQ(Member(&unit, "PR")->Aliased(), p);
          EXPECT_EQ(Member(p, "SELF")->Aliased(), p);
          EXPECT_EQ(r->Aliased(), nullptr);
          EXPECT_EQ(Member(&unit, "RR")->Aliased(), r);
          EXPECT_EQ(Member(&unit, "RUN1")->Aliased(), run_x);
          EXPECT_EQ(Member(&unit, "RUN0")->Aliased(), run);
          EXPECT_EQ(Member(&unit, "IMG")->Aliased(), nullptr);
          EXPECT_EQ(Member(&unit, "GONE")->Aliased(), nullptr);
          // An operator symbol's text is not known here: no alias rather
          // than one of some other name.
          EXPECT_EQ(Member(&unit, "EQ")->Aliased(), nullptr);
          EXPECT_EQ(Member(&unit, "PLUS")->Aliased(), nullptr);
          // The renamed name is the renaming's reference, resolved where the
          // renaming stands.
          SymbolList* refs = Member(&unit, "RUN1")->References();
          ASSERT_EQ(refs->Count(), 1);
          auto* name = dynamic_cast<NameRef*>(refs->At(0));
          EXPECT_EQ(name->Resolution()->found, run_x);
          EXPECT_EQ(name->Resolution()->scope, p);
          EXPECT_EQ(name->Flags() & 0xc00000u, 0x400000u);
        });
}

// An instance refers to its generic: a generic procedure, whose own profile
// the instance cannot repeat, by a reference of its own; a generic package by
// a reference of the region the instance is declared in (a package writes no
// references of its own).
TEST_F(RegionModel, InstancesReferToTheirGeneric) {
  Parse("package Lib is\n"
        "   generic\n      type T is private;\n   package G is end G;\n"
        "   generic\n      type T is private;\n   procedure Swap (A, B : in out T);\n"
        "end Lib;\n"
        "procedure Host is\n"
        "   package I is new Lib.G (Integer);\n"
        "   procedure S is new Lib.Swap (Integer);\n"
        "begin\n   null;\nend Host;\n",
        [](AdaCompilationUnit& unit) {
          ModelSymbol* lib = Member(&unit, "LIB");
          ModelSymbol* host = Member(&unit, "HOST");
          ASSERT_NE(lib, nullptr);
          ASSERT_NE(host, nullptr);
          const struct {
            const char* instance;
            const char* generic;
            bool own;  // the instance's reference, else its region's
          } cases[] = {{"I", "G", false}, {"S", "SWAP", true}};
          for (const auto& c : cases) {
            SCOPED_TRACE(c.instance);
            ModelSymbol* instance = Member(host, c.instance);
            ASSERT_NE(instance, nullptr);
            SymbolList* refs = (c.own ? instance : host)->References();
            ASSERT_EQ(refs->Count(), 1);
            EXPECT_EQ(instance->References()->Count(), c.own ? 1 : 0);
            auto* name = dynamic_cast<NameRef*>(refs->At(0));
            EXPECT_EQ(Text(name->GetIdent()), c.generic);
            EXPECT_EQ(name->Resolution()->found, Member(lib, c.generic));
            EXPECT_EQ(instance->Aliased(), nullptr);
          }
        });
}

// A body's statements end before its exception part; where repair put
// "BEGiN" and "EXCEPTION" at one position, they end with the "BEGiN".
TEST(RegionRepair, StatementsNeverEndBeforeTheyBegin) {
  const struct {
    const char* source;
    int errors;
    int extent_end;  // past the last character
  } cases[] = {
      {"package body P is\nbegin\n   null;\nexception\n   when others => null;\nend P;\n", 0, 33},
      {"task body T is\nexception when others => null;\nend T;\n", 1, 16 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    adatest::ParseResult r = ParseText(c.source, false, false, [&](AdaCompilationUnit& unit) {
      ModelSymbol* body = unit.MemberTable()->At(0);
      ModelSymbol* statements = body->MemberTable()->At(body->MemberTable()->LastIndex());
      ASSERT_EQ(Text(statements->GetIdent())[0], '~');
      EXPECT_EQ(statements->EndEnd(), c.extent_end);
      EXPECT_GE(statements->EndEnd(), statements->End());
    });
    EXPECT_EQ(r.errors, c.errors) << r.messages;
  }
}

// The loop's region is the current one from the loop's start, so that the
// loop parameter declared in the iteration scheme goes there; outside loops
// there is none.
TEST(RegionHooks, LoopScopeIsTheInnermostLoop) {
  AdaCompilationUnit unit;
  AdaActionState saved = gAdaActions;
  gAdaActions.scope = &unit;
  {
    AdaParseContext ctx;
    EXPECT_EQ(ctx.LoopScope(), nullptr);
    ctx.OpenScope(kAdaRegionLoop, false);
    ModelSymbol* loop = gAdaActions.scope;
    EXPECT_NE(loop, &unit);
    EXPECT_EQ(ctx.LoopScope(), loop);
    ctx.OpenScope(kAdaRegionBlock, true);
    EXPECT_EQ(ctx.LoopScope(), loop);
    ctx.Finish();
    EXPECT_EQ(gAdaActions.scope, &unit);
    EXPECT_EQ(ctx.LoopScope(), nullptr);
  }
  gAdaActions = saved;
  gAdaFileFlags = 0;
}

}  // namespace
