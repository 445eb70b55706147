// quarnada end to end: where references land. A subprogram's formal part
// belongs to it; a package body's own references have an entry of their
// own; child units are named by their full names; a grandchild's body finds
// its specification; pragma arguments that denote nothing are no references;
// a body's names find its specification's declarations first; renamings,
// instantiations and records in bodies name units there; generic bodies call
// their formal subprograms; private parts are not use-visible; expanded
// names denote their package's own declarations, the child units a parent's
// body withs and the subprograms a package's derived types inherit. Every
// fixture is legal Ada 95.

#include <cstdlib>
#include <map>

#include "ada_server_fixture.h"

namespace adatest {
namespace {

using Files = std::map<std::string, std::string>;

const char* const kLib =
    "package Lib is\n"
    "   type Count is range 0 .. 100;\n"
    "   type Flag is (Off, On);\n"
    "   procedure Set (C : Count);\n"
    "end Lib;\n";

// The quoted text of the line's field (name="X" gives X), or "".
std::string Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 2;
  if (line[start] != '"') return line.substr(start, line.find(' ', start) - start);
  std::string out;
  for (size_t i = start + 1; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\') ++i;
    out += line[i];
  }
  return out;
}

// The line of a character offset (the file's first character is 1).
int LineOf(const std::string& text, int offset) {
  int line = 1;
  for (int i = 0; i < offset - 1 && i < static_cast<int>(text.size()); ++i) line += text[i] == '\n';
  return line;
}

// Each member of the cross-reference file as "ENTRY: NAME kind qualifier
// @line", the line being that of the entry's begin plus the member's.
Lines Placed(const Lines& refs, const std::string& source) {
  Lines out;
  std::string entry;
  int base = 0;
  for (const std::string& l : refs) {
    std::string kind = l.substr(l.find(' ') + 1, l.find(' ', l.find(' ') + 1) - l.find(' ') - 1);
    int begin = std::atoi(Field(l, "begin").c_str());
    if (l.rfind("entry ", 0) == 0) {
      entry = Field(l, "name");
      base = begin;
    } else if (l.rfind("member ", 0) == 0) {
      std::string qualifier = Field(l, "class");
      out.push_back(entry + ": " + Field(l, "name") + " " + kind + (qualifier.empty() ? "" : " " + qualifier) +
                    " @" + std::to_string(LineOf(source, base + begin)));
    }
  }
  return out;
}

struct Parsed {
  Lines records;
  Lines placed;
};

// Parses the file of the project (all the files, with the options) in a
// fresh server.
Parsed ParseIn(const Files& files, const std::string& file, const std::string& options = "-E") {
  AdaServer server;
  Lines names;
  for (const auto& f : files) {
    server.WriteFile(f.first, f.second);
    names.push_back(f.first);
  }
  std::string path = server.Path(file);
  Exchange ex = server.Parse(path, server.Project(names, options));
  EXPECT_TRUE(ex.ok);
  Parsed p{RecordLines(ex), Placed(protoclient::RefEntries(server.dir(), path), files.at(file))};
  server.Stop();
  return p;
}

// The type marks of a formal part are references of the subprogram, entry
// or accept statement they belong to, at their own lines; a nested
// subprogram's are its own, not the enclosing one's.
TEST(AdaReferencePlaces, FormalPartsBelongToTheirSubprograms) {
  const Files files = {
      {"lib.ads", kLib},
      {"user.ads",
       "with Lib;\n"
       "package User is\n"
       "   procedure Put (C : Lib.Count;\n"
       "                  F : Lib.Flag);\n"
       "   function Get (F : Lib.Flag) return Lib.Count;\n"
       "end User;\n"},
      {"user.adb",
       "with Lib;\n"
       "package body User is\n"
       "   procedure Put (C : Lib.Count; F : Lib.Flag) is\n"
       "      procedure Inner (X : Lib.Count;\n"
       "                       Y : Lib.Flag := Lib.On) is\n"
       "      begin\n"
       "         null;\n"
       "      end Inner;\n"
       "      task Worker is\n"
       "         entry Start (N : Lib.Count);\n"
       "      end Worker;\n"
       "      task body Worker is\n"
       "      begin\n"
       "         accept Start (N : Lib.Count) do\n"
       "            null;\n"
       "         end Start;\n"
       "      end Worker;\n"
       "   begin\n"
       "      Inner (C, F);\n"
       "   end Put;\n"
       "   function Get (F : Lib.Flag) return Lib.Count is\n"
       "   begin\n"
       "      return 0;\n"
       "   end Get;\n"
       "end User;\n"},
  };
  EXPECT_EQ(ParseIn(files, "user.ads").placed,
            (Lines{"PUT: COUNT method-decl ::LIB @3", "PUT: FLAG method-decl ::LIB @4",
                   "GET: FLAG method-decl ::LIB @5", "GET: COUNT method-decl ::LIB @5"}));
  EXPECT_EQ(ParseIn(files, "user.adb").placed,
            (Lines{"PUT: COUNT method-decl ::LIB @3", "PUT: FLAG method-decl ::LIB @3",
                   "PUT: INNER function @19", "INNER: COUNT method-decl ::LIB @4",
                   "INNER: ON enum-item ::LIB @5", "INNER: FLAG method-decl ::LIB @5",
                   "START: COUNT method-decl ::LIB @10", "START: COUNT method-decl ::LIB @14",
                   "GET: FLAG method-decl ::LIB @21", "GET: COUNT method-decl ::LIB @21"}));
}

// A package body's references outside its subprograms (a use clause, an
// array's index and component types, initial values, its statements and
// handlers) are in the cross-reference file at their own lines, under an
// entry of the body's own that spans them: "~" and the package's name, at
// the body's name; a nested body's under its own such entry, not the
// enclosing subprogram's. No other record changes for it.
TEST(AdaReferencePlaces, PackageBodyReferencesHaveTheirOwnEntry) {
  const std::string body =
      "with Lib;\n"
      "package body User is\n"
      "   use Lib;\n"
      "   type Table is array (Flag) of Count;\n"
      "   Zero : constant Count := Count'First;\n"
      "   T : Table := (others => Zero);\n"
      "   procedure Put is\n"
      "      package Local is\n"
      "         procedure Run;\n"
      "      end Local;\n"
      "      package body Local is\n"
      "         Last : Flag := On;\n"
      "         procedure Run is\n"
      "         begin\n"
      "            Set (Zero);\n"
      "         end Run;\n"
      "      begin\n"
      "         Last := Off;\n"
      "      end Local;\n"
      "   begin\n"
      "      Local.Run;\n"
      "   end Put;\n"
      "begin\n"
      "   Set (T (On));\n"
      "exception\n"
      "   when Constraint_Error =>\n"
      "      Set (Count'Last);\n"
      "end User;\n";
  const Files files = {
      {"lib.ads", kLib},
      {"user.ads", "package User is\n   procedure Put;\nend User;\n"},
      {"user.adb", body},
  };
  Parsed p = ParseIn(files, "user.adb");
  EXPECT_EQ(p.placed,
            (Lines{"~USER: LIB class @3", "~USER: FLAG typedef ::LIB @4", "~USER: COUNT method-decl ::LIB @4",
                   "~USER: COUNT method-decl ::LIB @5", "~USER: COUNT typedef ::LIB @5",
                   "~USER: COUNT typedef ::LIB @27", "~USER: SET method-decl ::LIB @27",
                   "PUT: RUN method-decl ::LOCAL @21", "~LOCAL: FLAG method-decl ::LIB @12",
                   "~LOCAL: ON enum-item ::LIB @12", "RUN: SET method-decl ::LIB @15", "~LOCAL: OFF enum-item ::LIB @18",
                   "~USER: ON enum-item ::LIB @24", "~USER: SET function @24"}));
  // The body itself is written as no record; its statements' subprograms
  // are.
  Lines functions;
  for (const std::string& r : p.records) {
    if (r.rfind("method-impl", 0) == 0 || r.rfind("function", 0) == 0) functions.push_back(Field(r, "name"));
  }
  EXPECT_EQ(functions, (Lines{"PUT", "RUN", "~LOCAL", "~USER"}));
}

// with P.Q makes P.Q reachable by its full name: its declarations through
// P.Q, a use clause of P.Q and a renaming of it resolve to Q's (qualifier
// ::Q), and the renaming names Q; P's own declarations resolve through P, and
// a grandchild's parents through theirs.
TEST(AdaReferencePlaces, WithedChildUnitsByTheirFullNames) {
  const Files files = {
      {"p.ads", "package P is\n   Base : Integer := 0;\nend P;\n"},
      {"p-q.ads", "package P.Q is\n   X : Integer := 0;\n   procedure Set (V : Integer);\nend P.Q;\n"},
      {"p-q-r.ads",
       "package P.Q.R is\n   type Level is range 1 .. 9;\n   procedure Go (L : Level);\nend P.Q.R;\n"},
      {"full.adb",
       "with P.Q;\nprocedure Full is\nbegin\n   P.Q.X := 1;\n   P.Q.Set (2);\n   P.Base := 3;\nend Full;\n"},
      {"used.adb",
       "with P.Q; use P.Q;\nprocedure Used is\n   package PQ renames P.Q;\nbegin\n   X := 1;\n   PQ.Set (2);\n"
       "end Used;\n"},
      {"deep.adb",
       "with P.Q.R;\nprocedure Deep is\n   L : P.Q.R.Level := P.Q.R.Level'First;\nbegin\n   P.Q.R.Go (L);\n"
       "   P.Q.Set (3);\nend Deep;\n"},
  };
  EXPECT_EQ(ParseIn(files, "full.adb").placed,
            (Lines{"FULL: X instvar ::Q @4", "FULL: SET method-decl ::Q @5", "FULL: BASE instvar ::P @6"}));
  EXPECT_EQ(ParseIn(files, "used.adb").placed,
            (Lines{"USED: Q class @3", "USED: X instvar ::Q @5", "USED: SET method-decl ::Q @6"}));
  EXPECT_EQ(ParseIn(files, "deep.adb").placed,
            (Lines{"DEEP: LEVEL method-decl ::R @3", "DEEP: LEVEL typedef ::R @3", "DEEP: GO method-decl ::R @5",
                   "DEEP: SET method-decl ::Q @6"}));
}

// The body of a grandchild unit is linked to its specification: its
// subprogram bodies are its specification's, and the types they name are
// found there.
TEST(AdaReferencePlaces, GrandchildBodyFindsItsSpecification) {
  const Files files = {
      {"p.ads", "package P is\nend P;\n"},
      {"p-q.ads", "package P.Q is\n   procedure Set (V : Integer);\nend P.Q;\n"},
      {"p-q-r.ads",
       "package P.Q.R is\n   type Level is range 1 .. 9;\n   procedure Go (L : Level);\nend P.Q.R;\n"},
      {"p-q-r.adb",
       "package body P.Q.R is\n   procedure Go (L : Level) is\n      Copy : Level := L;\n   begin\n"
       "      Set (Integer (Copy));\n   end Go;\nend P.Q.R;\n"},
  };
  Parsed p = ParseIn(files, "p-q-r.adb");
  Lines bodies;
  for (const std::string& r : p.records) {
    if (r.rfind("method-impl", 0) == 0 || r.rfind("function", 0) == 0) bodies.push_back(r.substr(0, r.find(" pos=")));
  }
  EXPECT_EQ(bodies, (Lines{"method-impl class=\"R\" name=\"GO\""}));
  EXPECT_EQ(p.placed, (Lines{"GO: LEVEL method-decl ::R @2", "GO: LEVEL method-decl ::R @3",
                             "GO: SET method-decl ::Q @5"}));
}

// Names among a pragma's arguments that denote no declared entity (Off, a
// convention) are no references; the convention of Import is none even when
// a unit of that name is withed; names of declared entities still are, also
// when they name a subprogram without its parameters.
TEST(AdaReferencePlaces, PragmaArgumentsThatDenoteNothing) {
  const Files files = {
      {"c.ads", "package C is\n   Unused : Integer := 0;\nend C;\n"},
      {"ext.ads", "package Ext is\n   procedure Touch (X : Integer);\nend Ext;\n"},
      {"ext.adb",
       "with C;\n"
       "package body Ext is\n"
       "   Limit : constant Integer := 3;\n"
       "   procedure Touch (X : Integer) is\n"
       "      function Doubled (V : Integer) return Integer;\n"
       "      pragma Import (C, Doubled, \"abs\");\n"
       "      procedure Note (V : Integer);\n"
       "      pragma Inline (Note);\n"
       "      procedure Note (V : Integer) is begin null; end Note;\n"
       "      pragma Warnings (Off);\n"
       "   begin\n"
       "      C.Unused := Doubled (X);\n"
       "      pragma Warnings (On);\n"
       "      pragma Assert (Limit > 0);\n"
       "   end Touch;\n"
       "end Ext;\n"},
  };
  EXPECT_EQ(ParseIn(files, "ext.adb").placed,
            (Lines{"TOUCH: DOUBLED variable @6", "TOUCH: NOTE variable @8", "TOUCH: DOUBLED function @12",
                   "TOUCH: UNUSED instvar ::C @12"}));
}

// A package body and its specification are one region: what the
// specification declares is nearer than a homograph that a use clause (of the
// body's context) makes visible, and a nested body's specification nearer
// than its enclosing package's. So are the literals of a user enumeration
// named TRUE and FALSE than STANDARD's, also in an aggregate of a constant
// table of the body.
TEST(AdaReferencePlaces, BodyAndSpecificationAreOneRegion) {
  const Files files = {
      {"lib.ads", "package Lib is\n   type Hue is (Red, Blue);\n   Level : Integer := 0;\nend Lib;\n"},
      {"p.ads",
       "package P is\n"
       "   type Tri is (False, True, Unknown);\n"
       "   type Table is array (1 .. 3) of Tri;\n"
       "   type Hue is (Red, Green);\n"
       "   Level : Integer := 1;\n"
       "   procedure Run;\n"
       "   package Inner is\n"
       "      type Mode is (Green, Gray);\n"
       "      procedure Go;\n"
       "   end Inner;\n"
       "end P;\n"},
      {"p.adb",
       "with Lib; use Lib;\n"
       "package body P is\n"
       "   T : constant Table := (True, False, Unknown);\n"
       "   Start : Integer := Level;\n"
       "   procedure Local is\n"
       "      H : Hue := Red;\n"
       "   begin\n"
       "      Level := Start;\n"
       "   end Local;\n"
       "   procedure Run is\n"
       "   begin\n"
       "      Local;\n"
       "   end Run;\n"
       "   package body Inner is\n"
       "      M : Mode := Green;\n"
       "      procedure Go is\n"
       "      begin\n"
       "         M := Gray;\n"
       "      end Go;\n"
       "   end Inner;\n"
       "end P;\n"},
  };
  EXPECT_EQ(ParseIn(files, "p.adb").placed,
            (Lines{"~P: TABLE method-decl ::P @3", "~P: TRUE enum-item ::P @3", "~P: FALSE enum-item ::P @3",
                   "~P: UNKNOWN enum-item ::P @3", "~P: LEVEL instvar ::P @4", "LOCAL: HUE method-decl ::P @6",
                   "LOCAL: RED enum-item ::P @6", "LOCAL: LEVEL instvar ::P @8", "RUN: LOCAL function @12",
                   "~INNER: MODE method-decl ::P::INNER @15", "~INNER: GREEN enum-item ::P::INNER @15",
                   "GO: GRAY enum-item ::P::INNER @18"}));
}

// What a package renaming or instantiation and a record component in a body
// name are references of the body or subprogram they are declared in, like an
// object's subtype mark (the record and the package themselves write none).
TEST(AdaReferencePlaces, BodyDeclarationsThatNameOtherUnits) {
  const Files files = {
      {"lib.ads", kLib},
      {"gen.ads", "generic\n   type T is private;\npackage Gen is\n   procedure Put (X : T);\nend Gen;\n"},
      {"user.ads", "package User is\n   procedure Run;\nend User;\n"},
      {"user.adb",
       "with Lib;\n"
       "with Gen;\n"
       "package body User is\n"
       "   package L renames Lib;\n"
       "   package I is new Gen (Integer);\n"
       "   type R is record\n"
       "      C : Lib.Count;\n"
       "      F : Lib.Flag := Lib.On;\n"
       "   end record;\n"
       "   procedure Run is\n"
       "      package L2 renames Lib;\n"
       "      package I2 is new Gen (Lib.Count);\n"
       "      type R2 is record\n"
       "         C : Lib.Count;\n"
       "      end record;\n"
       "      V : R2;\n"
       "   begin\n"
       "      V.C := 1;\n"
       "      L2.Set (V.C);\n"
       "   end Run;\n"
       "end User;\n"},
  };
  EXPECT_EQ(ParseIn(files, "user.adb").placed,
            (Lines{"~USER: LIB class @4", "~USER: GEN class @5", "~USER: COUNT method-decl ::LIB @7",
                   "~USER: FLAG method-decl ::LIB @8", "~USER: ON enum-item ::LIB @8", "RUN: LIB class @11",
                   "RUN: COUNT typedef ::LIB @12", "RUN: GEN class @12", "RUN: COUNT method-decl ::LIB @14",
                   "RUN: SET method-decl ::LIB @19"}));
}

// The body of a generic subprogram or package declared in a package calls
// its formal subprograms as any subprogram; with "-nG" the formals are not
// written, and neither are their calls.
TEST(AdaReferencePlaces, CallsOfGenericFormalSubprograms) {
  const Files files = {
      {"pkg.ads",
       "package Pkg is\n"
       "   generic\n"
       "      with procedure Action (X : Integer);\n"
       "   procedure Apply (N : Integer);\n"
       "   generic\n"
       "      with function Value return Integer;\n"
       "   package Box is\n"
       "      procedure Show;\n"
       "   end Box;\n"
       "end Pkg;\n"},
      {"pkg.adb",
       "package body Pkg is\n"
       "   procedure Apply (N : Integer) is\n"
       "   begin\n"
       "      Action (N);\n"
       "   end Apply;\n"
       "   package body Box is\n"
       "      procedure Show is\n"
       "         X : Integer := Value;\n"
       "      begin\n"
       "         null;\n"
       "      end Show;\n"
       "   end Box;\n"
       "end Pkg;\n"},
  };
  EXPECT_EQ(ParseIn(files, "pkg.adb").placed,
            (Lines{"APPLY: ACTION function @4", "SHOW: VALUE method-decl ::PKG::BOX @8"}));
  EXPECT_EQ(ParseIn(files, "pkg.adb", "-E -nG").placed, Lines{});
}

// What a package declares in its private part is no use-visible homograph
// outside it: a body that uses two packages declaring the same names sees
// only the visible ones. A child unit's body sees its parent's private part
// directly, ahead of what a use clause makes visible.
TEST(AdaReferencePlaces, PrivatePartsAreNotUseVisible) {
  const Files files = {
      {"excs.ads",
       "package Excs is\n"
       "   procedure Raise_It;\n"
       "private\n"
       "   type Tracebacks_Array is array (Positive range <>) of Integer;\n"
       "   Depth : Integer := 0;\n"
       "end Excs;\n"},
      {"ents.ads",
       "package Ents is\n"
       "   type Tracebacks_Array is array (Positive range <>) of Integer;\n"
       "   Depth : Integer := 1;\n"
       "end Ents;\n"},
      {"mem.ads", "package Mem is\n   procedure Track;\nend Mem;\n"},
      {"mem.adb",
       "with Excs; use Excs;\n"
       "with Ents; use Ents;\n"
       "package body Mem is\n"
       "   procedure Track is\n"
       "      T : Tracebacks_Array (1 .. 2) := (others => Depth);\n"
       "   begin\n"
       "      null;\n"
       "   end Track;\n"
       "end Mem;\n"},
      {"excs-child.ads", "package Excs.Child is\n   procedure Go;\nend Excs.Child;\n"},
      {"excs-child.adb",
       "with Ents; use Ents;\n"
       "package body Excs.Child is\n"
       "   procedure Go is\n"
       "      T : Tracebacks_Array (1 .. 2) := (others => Depth);\n"
       "   begin\n"
       "      null;\n"
       "   end Go;\n"
       "end Excs.Child;\n"},
  };
  EXPECT_EQ(ParseIn(files, "mem.adb").placed,
            (Lines{"TRACK: TRACEBACKS_ARRAY method-decl ::ENTS @5", "TRACK: DEPTH instvar ::ENTS @5"}));
  EXPECT_EQ(ParseIn(files, "excs-child.adb").placed,
            (Lines{"GO: TRACEBACKS_ARRAY method-decl ::EXCS @4", "GO: DEPTH instvar ::EXCS @4"}));
}

// The selector of an expanded name whose prefix is a package (or a renaming
// or an instance of one) is that package's declaration, never one of its
// parent's or of the surroundings: an actual of a subtype matches a formal
// of its type, and a call whose actuals cannot be told apart still denotes
// the package's subprogram. An instance declares what its generic does.
TEST(AdaReferencePlaces, ExpandedNamesDenoteThePackagesOwn) {
  const Files files = {
      {"top.ads", "package Top is\n   type Name is (Top_Name);\nend Top;\n"},
      {"top-files.ads",
       "package Top.Files is\n"
       "   type Control is record\n"
       "      Open : Boolean := False;\n"
       "   end record;\n"
       "   type Control_Ptr is access all Control;\n"
       "   function Name (File : Control_Ptr) return String;\n"
       "end Top.Files;\n"},
      {"sio.ads",
       "with Top.Files;\n"
       "package Sio is\n"
       "   subtype File_Type is Top.Files.Control_Ptr;\n"
       "   function Name (File : File_Type) return String;\n"
       "end Sio;\n"},
      {"sio.adb",
       "with Ada.Unchecked_Conversion;\n"
       "package body Sio is\n"
       "   package FIO renames Top.Files;\n"
       "   type Address is mod 2 ** 16;\n"
       "   function To_Ptr is new Ada.Unchecked_Conversion (Address, File_Type);\n"
       "   function Name (File : File_Type) return String is\n"
       "   begin\n"
       "      return FIO.Name (File) & FIO.Name (To_Ptr (0));\n"
       "   end Name;\n"
       "end Sio;\n"},
      {"gen.ads",
       "generic\n"
       "   type Num is digits <>;\n"
       "package Gen is\n"
       "   procedure Put (Item : Num; Fore : Integer := 2);\n"
       "end Gen;\n"},
      {"user.adb",
       "with Gen;\n"
       "procedure User is\n"
       "   type Real is digits 6;\n"
       "   package Real_IO is new Gen (Real);\n"
       "begin\n"
       "   Real_IO.Put (1.0, 3);\n"
       "end User;\n"},
  };
  Lines names;
  for (const std::string& l : ParseIn(files, "sio.adb").placed)
    if (l.find(": NAME ") != std::string::npos) names.push_back(l);
  EXPECT_EQ(names, (Lines{"NAME: NAME method-decl ::FILES @8", "NAME: NAME method-decl ::FILES @8"}));
  Lines puts;
  for (const std::string& l : ParseIn(files, "user.adb").placed)
    if (l.find(": PUT ") != std::string::npos) puts.push_back(l);
  EXPECT_EQ(puts, Lines{"USER: PUT method-decl ::GEN @6"});
}

// Inside a parent's body, and in a subunit of it, the parent's name also
// denotes the children that body withs: a use clause of P.C and the
// expanded names P.C.X are C's declarations, and P.X still P's own; so in a
// child's body its grandchildren, by the child's simple or full name.
TEST(AdaReferencePlaces, ChildUnitsInTheirParentsBody) {
  const Files files = {
      {"p.ads", "package P is\n   procedure Run;\n   Own : Integer := 0;\nend P;\n"},
      {"p-c.ads",
       "package P.C is\n"
       "   type Int is range 0 .. 100;\n"
       "   Limit : constant := 10;\n"
       "   function Check (X : Int) return Int;\n"
       "end P.C;\n"},
      {"p.adb",
       "with P.C;\n"
       "package body P is\n"
       "   use P.C;\n"
       "   procedure Sub is separate;\n"
       "   procedure Run is\n"
       "      V : Int := Limit;\n"
       "      W : P.C.Int := P.C.Limit;\n"
       "   begin\n"
       "      V := Check (V) + P.C.Check (W);\n"
       "      P.Own := Integer (V);\n"
       "      Sub;\n"
       "   end Run;\n"
       "end P;\n"},
      {"p-sub.adb",
       "separate (P)\n"
       "procedure Sub is\n"
       "   V : P.C.Int := P.C.Limit;\n"
       "begin\n"
       "   P.Own := Integer (P.C.Check (V));\n"
       "end Sub;\n"},
      {"p-d.ads", "package P.D is\n   procedure Go;\nend P.D;\n"},
      {"p-d-x.ads", "package P.D.X is\n   Foo : Integer := 1;\n   procedure Bar;\nend P.D.X;\n"},
      {"p-d.adb",
       "with P.D.X;\n"
       "package body P.D is\n"
       "   procedure Go is\n"
       "   begin\n"
       "      D.X.Foo := P.D.X.Foo + X.Foo;\n"
       "      D.X.Bar;\n"
       "   end Go;\n"
       "end P.D;\n"},
  };
  EXPECT_EQ(ParseIn(files, "p.adb").placed,
            (Lines{"~P: C class @3", "RUN: INT method-decl ::C @6", "RUN: LIMIT instvar ::C @6",
                   "RUN: INT method-decl ::C @7", "RUN: LIMIT instvar ::C @7", "RUN: CHECK method-decl ::C @9",
                   "RUN: CHECK method-decl ::C @9", "RUN: OWN instvar ::P @10"}));
  EXPECT_EQ(ParseIn(files, "p-sub.adb").placed,
            (Lines{"SUB: INT method-decl ::C @3", "SUB: LIMIT instvar ::C @3", "SUB: CHECK method-decl ::C @5",
                   "SUB: OWN instvar ::P @5"}));
  EXPECT_EQ(ParseIn(files, "p-d.adb").placed,
            (Lines{"GO: FOO instvar ::X @5", "GO: FOO instvar ::X @5", "GO: FOO instvar ::X @5",
                   "GO: BAR method-decl ::X @6"}));
}

// A derived type declares the primitive subprograms of its parent type (a
// formal or the result of that type, declared with it in the visible or
// private part of its package; enumeration literals too) in its own package: an
// expanded name through that package denotes the parent's subprogram,
// through a private type, a subtype, a chain of derivations and a record
// extension of a type of another package, unless the package overrides it.
TEST(AdaReferencePlaces, InheritedSubprogramsThroughExpandedNames) {
  const Files files = {
      {"p.ads",
       "package P is\n"
       "   type Set is private;\n"
       "   function Empty_Set return Set;\n"
       "   function Size (S : Set) return Natural;\n"
       "   type Color is (Red, Green);\n"
       "private\n"
       "   type Set is new Integer;\n"
       "end P;\n"},
      {"p-io.ads",
       "package P.IO is\n"
       "   type Open_Set is new P.Set;\n"
       "   function Size (S : Open_Set) return Natural;\n"
       "   type Hue is new P.Color;\n"
       "end P.IO;\n"},
      {"p-io-more.ads",
       "package P.IO.More is\n"
       "   subtype Any_Set is P.IO.Open_Set;\n"
       "   type Closed_Set is new Any_Set;\n"
       "end P.IO.More;\n"},
      {"shapes.ads",
       "package Shapes is\n"
       "   type Shape is tagged record\n"
       "      Width : Integer := 0;\n"
       "   end record;\n"
       "   procedure Scale (S : in out Shape; By : Integer);\n"
       "end Shapes;\n"},
      {"boxes.ads",
       "with Shapes;\n"
       "package Boxes is\n"
       "   type Box is new Shapes.Shape with record\n"
       "      Depth : Integer := 0;\n"
       "   end record;\n"
       "end Boxes;\n"},
      {"m.adb",
       "with P.IO.More;\n"
       "with Boxes;\n"
       "procedure M is\n"
       "   S : P.IO.Open_Set := P.IO.Empty_Set;\n"
       "   C : P.IO.More.Closed_Set := P.IO.More.Empty_Set;\n"
       "   B : Boxes.Box;\n"
       "   H : P.IO.Hue := P.IO.Green;\n"
       "   N : Natural := P.IO.Size (S);\n"
       "begin\n"
       "   S := P.IO.Empty_Set;\n"
       "   Boxes.Scale (B, 2);\n"
       "   N := P.IO.More.Size (C);\n"
       "end M;\n"},
  };
  EXPECT_EQ(ParseIn(files, "m.adb").placed,
            (Lines{"M: OPEN_SET method-decl ::IO @4", "M: EMPTY_SET method-decl ::P @4",
                   "M: CLOSED_SET method-decl ::MORE @5", "M: EMPTY_SET method-decl ::P @5",
                   "M: BOX method-decl ::BOXES @6", "M: HUE method-decl ::IO @7", "M: GREEN enum-item ::P @7",
                   "M: SIZE method-decl ::IO @8", "M: EMPTY_SET method-decl ::P @10",
                   "M: SCALE method-decl ::SHAPES @11", "M: SIZE method-decl ::IO @12"}));
}

}  // namespace
}  // namespace adatest
