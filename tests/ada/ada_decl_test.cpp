// quarnada end to end: the records of declarations (types, subtypes,
// enumerations, records, objects, numbers, exceptions, generic formals), one
// fixture per case, each also read with CR LF line ends; and the references
// that subtype marks, discrete ranges and renamings make in a body.

#include "ada_server_fixture.h"

namespace adatest {
namespace {

struct DeclarationCase {
  const char* name;
  const char* options;
  const char* source;
  Lines records;
};

// A private type completed by an access to itself.
const char* const kSelfAccess =
    "package P is\n"
    "   type T is private;\n"
    "private\n"
    "   type T is access T;\n"
    "   V : T;\n"
    "end P;\n";

// Generic formals of every kind.
const char* const kFormals =
    "generic\n"
    "   type T is private;\n"
    "   type D is (<>);\n"
    "   type A is access T;\n"
    "   X : Integer;\n"
    "   with procedure Put (Item : T);\n"
    "   with package Q is new G (<>);\n"
    "package P is\n"
    "end P;\n";

// A private type of Outer, and a type of that name and one named like
// STANDARD's INTEGER in the private part of a nested package.
const char* const kNestedCompletions =
    "package Outer is\n"
    "   type T is private;\n"
    "   package Inner is\n"
    "   private\n"
    "      type T is new Integer;\n"
    "      type Integer is range 1 .. 10;\n"
    "   end Inner;\n"
    "private\n"
    "   type T is new Float;\n"
    "end Outer;\n";

const DeclarationCase kDeclarations[] = {
    // Two identifiers and a character literal, in order, after their type.
    {"enumeration", "-E",
     "package P is\n"
     "   type Color is (Red, Green, 'x');\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "enum name=\"COLOR\" pos=22..26 vis=public",
         "enum-item name=\"RED\" pos=32..34",
         "enum-item name=\"GREEN\" pos=37..41",
         "enum-item name=\"'x'\" pos=44..46",
         "class-end pos=1..55",
     }},
    // Integer (range and mod) and real (digits and delta) types.
    {"numeric", "-E",
     "package P is\n"
     "   type Int is range 1 .. 10;\n"
     "   type Word is mod 2 ** 16;\n"
     "   type Ratio is digits 6;\n"
     "   type Money is delta 0.01 range 0.0 .. 1.0;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"INT\" pos=22..24 type=\"_IntegerType_\" vis=public",
         "typedef name=\"WORD\" pos=52..55 type=\"_IntegerType_\" vis=public",
         "typedef name=\"RATIO\" pos=81..85 type=\"_RealType_\" vis=public",
         "typedef name=\"MONEY\" pos=108..112 type=\"_RealType_\" vis=public",
         "class-end pos=1..151",
     }},
    // A record type: a struct at "RECORD" holding its components, then its typedef.
    {"record", "-E",
     "package P is\n"
     "   type R is record\n"
     "      A : Integer;\n"
     "      B : Boolean := True;\n"
     "   end record;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "class-begin kind=struct name=\"R\" pos=27..32",
         "instvar name=\"A\" pos=40..40 type=\"INTEGER\" vis=public",
         "instvar name=\"B\" pos=59..59 type=\"BOOLEAN\" vis=public",
         "class-end pos=27..92",
         "typedef name=\"R\" pos=22..22 type=\"_RecordType_\" vis=public",
         "class-end pos=1..100",
     }},
    // A private type completed in the private part: both views get the completion's type.
    {"private", "-E",
     "package P is\n"
     "   type T is private;\n"
     "private\n"
     "   type T is new Integer;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"T\" pos=22..22 type=\"_der_INTEGER\" vis=protected",
         "typedef name=\"T\" pos=52..52 type=\"_der_INTEGER\" vis=protected",
         "class-end pos=1..75",
     }},
    // With "-nF" the partial view is not written.
    {"private", "-E -nF",
     "package P is\n"
     "   type T is private;\n"
     "private\n"
     "   type T is new Integer;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"T\" pos=52..52 type=\"_der_INTEGER\" vis=protected",
         "class-end pos=1..75",
     }},
    // Constants (0x28, 0x48 in the private part) and named numbers.
    {"constants", "-E",
     "package P is\n"
     "   K : constant Integer := 3;\n"
     "   N : constant := 5;\n"
     "   V : aliased Integer;\n"
     "private\n"
     "   K2 : constant Integer := 3;\n"
     "   N2 : constant := 2;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "instvar name=\"K\" pos=17..17 type=\"INTEGER\" const vis=public",
         "instvar name=\"N\" pos=47..47 type=\"_NamedNumber_\" const vis=public",
         "instvar name=\"V\" pos=69..69 type=\"INTEGER\" vis=public",
         "instvar name=\"K2\" pos=101..102 type=\"INTEGER\" const vis=protected",
         "instvar name=\"N2\" pos=132..133 type=\"_NamedNumber_\" const vis=protected",
         "class-end pos=1..157",
     }},
    // Generic formals: types, an object, a subprogram and a package, all protected but the object.
    {"formals", "-E",
     kFormals,
     {
         "class-begin kind=class name=\"P\" pos=164..164",
         "method-decl name=\"~P\" pos=156..162 ret=\"\" vis=public",
         "typedef name=\"T\" pos=17..17 type=\"_gen_PrivateType_\" vis=protected",
         "typedef name=\"D\" pos=39..39 type=\"_gen_IntegerType_\" vis=protected",
         "typedef name=\"A\" pos=58..58 type=\"_gen_accT\" vis=protected",
         "instvar name=\"X\" pos=76..76 type=\"INTEGER\" vis=private",
         "method-decl name=\"PUT\" pos=107..109 params=(\"ITEM\" \"T\") ret=\"\" vis=protected",
         "method-decl name=\"Q\" pos=139..139 ret=\"\" vis=protected",
         "class-end pos=156..174",
     }},
    // With "-nG" no formal is written.
    {"formals", "-E -nG",
     kFormals,
     {
         "class-begin kind=class name=\"P\" pos=164..164",
         "method-decl name=\"~P\" pos=156..162 ret=\"\" vis=public",
         "class-end pos=156..174",
     }},
    // A record extension's struct has the parent record as its super class; a null extension has none.
    {"extension", "-E",
     "package P is\n"
     "   type Base is tagged record\n"
     "      A : Integer;\n"
     "   end record;\n"
     "   type Derived is new Base with record\n"
     "      B : Integer;\n"
     "   end record;\n"
     "   type Bare is new Base with null record;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "class-begin kind=struct name=\"BASE\" pos=37..42",
         "instvar name=\"A\" pos=50..50 type=\"INTEGER\" vis=public",
         "class-end pos=37..75",
         "typedef name=\"BASE\" pos=22..25 type=\"_RecordType_\" vis=public",
         "class-begin kind=struct name=\"DERIVED\" pos=111..116",
         "super name=\"BASE\" vis=protected",
         "instvar name=\"B\" pos=124..124 type=\"INTEGER\" vis=public",
         "class-end pos=111..149",
         "typedef name=\"DERIVED\" pos=86..92 type=\"_RecordType_\" vis=public",
         "class-begin kind=struct name=\"BARE\" pos=187..192",
         "class-end pos=187..192",
         "typedef name=\"BARE\" pos=160..163 type=\"_RecordType_\" vis=public",
         "class-end pos=1..200",
     }},
    // Subtype chains, and array types and objects with their dimension counts.
    {"subtypes", "-E",
     "package P is\n"
     "   subtype S is Integer range 1 .. 5;\n"
     "   subtype S2 is S;\n"
     "   type Vec is array (1 .. 3) of S2;\n"
     "   M : array (1 .. 2, 1 .. 3) of Float;\n"
     "   V : Vec;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"S\" pos=25..25 type=\"_sub_INTEGER\" vis=public",
         "typedef name=\"S2\" pos=63..64 type=\"_sub_S\" vis=public",
         "typedef name=\"VEC\" pos=80..82 type=\"_ArrayType_\" vis=public",
         "instvar name=\"M\" pos=112..112 type=\"ARRAY (#, #) OF FLOAT\" vis=public",
         "instvar name=\"V\" pos=152..152 type=\"VEC\" vis=public",
         "class-end pos=1..166",
     }},
    // Exceptions and renamings of exceptions and objects.
    {"exceptions", "-E",
     "package P is\n"
     "   E : exception;\n"
     "   F : exception renames E;\n"
     "   X : Integer;\n"
     "   Y : Integer renames X;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "instvar name=\"E\" pos=17..17 type=\"EXCEPTION\" vis=public",
         "instvar name=\"F\" pos=35..35 type=\"EXCEPTION\" vis=public",
         "instvar name=\"X\" pos=63..63 type=\"INTEGER\" vis=public",
         "instvar name=\"Y\" pos=79..79 type=\"INTEGER\" vis=public",
         "class-end pos=1..107",
     }},
    // Access types to a subtype, a procedure and a function; an incomplete type.
    {"access", "-E",
     "package P is\n"
     "   type Node;\n"
     "   type Link is access Node;\n"
     "   type Node is record\n"
     "      Next : Link;\n"
     "   end record;\n"
     "   type Action is access procedure (X : Integer);\n"
     "   type Query is access function return Boolean;\n"
     "   type Any is access all Integer;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"NODE\" pos=22..25 type=\"(NoIdent)\" vis=public",
         "typedef name=\"LINK\" pos=36..39 type=\"_acc_NODE\" vis=public",
         "class-begin kind=struct name=\"NODE\" pos=73..78",
         "instvar name=\"NEXT\" pos=86..89 type=\"LINK\" vis=public",
         "class-end pos=73..111",
         "typedef name=\"NODE\" pos=65..68 type=\"_RecordType_\" vis=public",
         "typedef name=\"ACTION\" pos=122..127 type=\"_acc__Procedure_\" vis=public",
         "typedef name=\"QUERY\" pos=172..176 type=\"_acc__Function_\" vis=public",
         "typedef name=\"ANY\" pos=221..223 type=\"_acc_INTEGER\" vis=public",
         "class-end pos=1..253",
     }},
    // Discriminants go into their own record only: not into the record after
    // a discriminated null extension, task, incomplete or protected type.
    {"discriminants", "-E",
     "package P is\n"
     "   type Map (Capacity, Modulus : Integer) is new Base with null record;\n"
     "   task type Worker (Id : Integer);\n"
     "   type Later (Key : Integer);\n"
     "   protected type Guard (Ceiling : Integer) is\n"
     "      procedure Seize;\n"
     "   end Guard;\n"
     "   type Cursor is record\n"
     "      Node : Integer;\n"
     "   end record;\n"
     "   type Buffer (Size : Natural) is record\n"
     "      Data : Integer;\n"
     "   end record;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "class-begin kind=struct name=\"MAP\" pos=78..83",
         "class-end pos=78..83",
         "typedef name=\"MAP\" pos=22..24 type=\"_RecordType_\" vis=public",
         "class-begin kind=class name=\"WORKER\" pos=99..104",
         "super name=\"P\" vis=public",
         "method-decl name=\"~WORKER\" pos=89..92 ret=\"\" vis=public",
         "class-end pos=89..120",
         "typedef name=\"LATER\" pos=130..134 type=\"(NoIdent)\" vis=public",
         "class-begin kind=class name=\"GUARD\" pos=171..175",
         "super name=\"P\" vis=public",
         "method-decl name=\"SEIZE\" pos=216..220 ret=\"\" vis=public",
         "class-end pos=156..235",
         "class-begin kind=struct name=\"CURSOR\" pos=255..260",
         "instvar name=\"NODE\" pos=268..271 type=\"INTEGER\" vis=public",
         "class-end pos=255..296",
         "typedef name=\"CURSOR\" pos=245..250 type=\"_RecordType_\" vis=public",
         "class-begin kind=struct name=\"BUFFER\" pos=334..339",
         "instvar name=\"SIZE\" pos=315..318 type=\"NATURAL\" vis=public",
         "instvar name=\"DATA\" pos=347..350 type=\"INTEGER\" vis=public",
         "class-end pos=334..375",
         "typedef name=\"BUFFER\" pos=307..312 type=\"_RecordType_\" vis=public",
         "class-end pos=1..383",
     }},
    // A completion in a nested private part leaves the enclosing package's private type alone (and STANDARD's INTEGER).
    {"partial", "-E",
     kNestedCompletions,
     {
         "class-begin kind=class name=\"OUTER\" pos=9..13",
         "method-decl name=\"~OUTER\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"T\" pos=26..26 type=\"_der_FLOAT\" vis=protected",
         "class-begin kind=class name=\"INNER\" pos=51..55",
         "super name=\"OUTER\" vis=public",
         "method-decl name=\"~INNER\" pos=43..49 ret=\"\" vis=public",
         "typedef name=\"T\" pos=82..82 type=\"_der_INTEGER\" vis=protected",
         "typedef name=\"INTEGER\" pos=111..117 type=\"_IntegerType_\" vis=protected",
         "class-end pos=43..149",
         "typedef name=\"T\" pos=167..167 type=\"_der_FLOAT\" vis=protected",
         "class-end pos=1..192",
     }},
    // With "-nF" only the partial view of the package's own completion goes.
    {"partial", "-E -nF",
     kNestedCompletions,
     {
         "class-begin kind=class name=\"OUTER\" pos=9..13",
         "method-decl name=\"~OUTER\" pos=1..7 ret=\"\" vis=public",
         "class-begin kind=class name=\"INNER\" pos=51..55",
         "super name=\"OUTER\" vis=public",
         "method-decl name=\"~INNER\" pos=43..49 ret=\"\" vis=public",
         "typedef name=\"T\" pos=82..82 type=\"_der_INTEGER\" vis=protected",
         "typedef name=\"INTEGER\" pos=111..117 type=\"_IntegerType_\" vis=protected",
         "class-end pos=43..149",
         "typedef name=\"T\" pos=167..167 type=\"_der_FLOAT\" vis=protected",
         "class-end pos=1..192",
     }},
    // A private type completed by an access to itself: the parse completes.
    {"cycle", "-E",
     kSelfAccess,
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"T\" pos=22..22 type=\"_acc_T\" vis=protected",
         "typedef name=\"T\" pos=52..52 type=\"_acc_T\" vis=protected",
         "instvar name=\"V\" pos=70..70 type=\"T\" vis=protected",
         "class-end pos=1..82",
     }},
    // In a body: a label, a loop parameter and what handlers handle are
    // neither written nor declarations of the unit.
    {"statements", "-E",
     "procedure Q is\n"
     "   type Small is range 1 .. 3;\n"
     "   X : Small;\n"
     "begin\n"
     "   <<Again>>\n"
     "   for I in Small loop\n"
     "      X := I;\n"
     "   end loop;\n"
     "exception\n"
     "   when Constraint_Error =>\n"
     "      null;\n"
     "end Q;\n",
     {
         "function name=\"Q\" pos=11..11 ret=\"\" second=1..185",
     }},
    {"cycle", "-E -nF",
     kSelfAccess,
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "typedef name=\"T\" pos=52..52 type=\"_acc_T\" vis=protected",
         "instvar name=\"V\" pos=70..70 type=\"T\" vis=protected",
         "class-end pos=1..82",
     }},
    // A package's private part ends with the package: after a nested
    // package, the enclosing part's visibility holds again, private or not.
    {"nested private parts", "-E",
     "package P is\n"
     "   package V is\n"
     "   private\n"
     "      A : Integer;\n"
     "   end V;\n"
     "   B : Integer;\n"
     "private\n"
     "   package Inner is\n"
     "      X : Integer;\n"
     "   end Inner;\n"
     "   Y : Integer;\n"
     "end P;\n",
     {
         "class-begin kind=class name=\"P\" pos=9..9",
         "method-decl name=\"~P\" pos=1..7 ret=\"\" vis=public",
         "class-begin kind=class name=\"V\" pos=25..25",
         "super name=\"P\" vis=public",
         "method-decl name=\"~V\" pos=17..23 ret=\"\" vis=public",
         "instvar name=\"A\" pos=47..47 type=\"INTEGER\" vis=protected",
         "class-end pos=17..68",
         "instvar name=\"B\" pos=73..73 type=\"INTEGER\" vis=public",
         "class-begin kind=class name=\"INNER\" pos=105..109",
         "super name=\"P\" vis=public",
         "method-decl name=\"~INNER\" pos=97..103 ret=\"\" vis=public",
         "instvar name=\"X\" pos=120..120 type=\"INTEGER\" vis=protected",
         "class-end pos=97..145",
         "instvar name=\"Y\" pos=150..150 type=\"INTEGER\" vis=protected",
         "class-end pos=1..168",
     }},

};

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(AdaServerTest, DeclarationRecords) {
  int serial = 0;
  for (const DeclarationCase& c : kDeclarations) {
    SCOPED_TRACE(std::string(c.name) + " " + c.options);
    // Each fixture is a project of its own, read once as written and once
    // with CR LF line ends (carriage returns are not counted in offsets).
    std::string base = std::string(c.name) + std::to_string(++serial);
    std::string lf = server_.WriteFile(base + ".ads", c.source);
    std::string crlf = server_.WriteFile(base + "_crlf.ads", WithCrLf(c.source));
    Lines project = server_.Project({base + ".ads", base + "_crlf.ads"}, c.options);
    Exchange ex = server_.Parse(lf, project);
    EXPECT_TRUE(ex.ok);
    EXPECT_EQ(RecordLines(ex), c.records);
    Exchange ex_crlf = server_.Parse(crlf, {});
    EXPECT_TRUE(ex_crlf.ok);
    EXPECT_EQ(RecordLines(ex_crlf), c.records);
  }
}

// The parent of a child unit is parsed from its own file while the child's
// parser has already read the token after "IS": that token keeps its own
// name and position.
TEST_F(AdaServerTest, FirstDeclarationAfterANestedParse) {
  server_.WriteFile("p.ads", "package P is\n   Y : Integer;\nend P;\n");
  std::string child = server_.WriteFile("p-c.ads", "package P.C is\n   X : Integer;\nend P.C;\n");
  Exchange ex = server_.Parse(child, server_.Project({"p.ads", "p-c.ads"}));
  EXPECT_EQ(protoclient::RecordsOf(ex, "instvar"), (Lines{"instvar name=\"X\" pos=19..19 type=\"INTEGER\" vis=public"}));
}

// A private type completed by an access to itself makes the two views each
// other's type: names through an object of it still end, and so does the
// request.
TEST_F(AdaServerTest, NamesThroughASelfCompletedTypeEnd) {
  std::string file = server_.WriteFile("p.adb",
                                       "package P is\n"
                                       "   type T is private;\n"
                                       "private\n"
                                       "   type T is access T;\n"
                                       "   V : T;\n"
                                       "end P;\n"
                                       "package body P is\n"
                                       "   procedure R is\n"
                                       "      W : T := V.X;\n"
                                       "   begin\n"
                                       "      V.X.Y := V.all.Z;\n"
                                       "   end R;\n"
                                       "end P;\n");
  Exchange ex = server_.Parse(file, server_.Project({"p.adb"}));
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(protoclient::RecordsOf(ex, "typedef").size(), 2u);
}

// In a body, subtype marks (of objects, components and return types) are
// references to types (declared, read), a subtype named with a range box is
// a type reference only, and what an exception or object renaming renames
// is referenced.
TEST_F(AdaServerTest, SubtypeMarksAndRenamingsAreReferences) {
  std::string file = server_.WriteFile("p.adb",
                                       "package P is\n"
                                       "   type T is range 1 .. 2;\n"
                                       "   type Color is (Red, Blue);\n"
                                       "   Err : exception;\n"
                                       "   V : T;\n"
                                       "end P;\n"
                                       "package body P is\n"
                                       "   procedure R is\n"
                                       "      X : T;\n"
                                       "      type Arr is array (Color range <>) of T;\n"
                                       "      E : exception renames Err;\n"
                                       "      S : T renames V;\n"
                                       "   begin\n"
                                       "      null;\n"
                                       "   end R;\n"
                                       "   function F return Color;\n"
                                       "end P;\n");
  Exchange ex = server_.Parse(file, server_.Project({"p.adb"}));
  EXPECT_TRUE(ex.ok);
  Lines refs = protoclient::DecodeRefFile(protoclient::RefFilePath(server_.dir(), file));
  Lines members;
  for (const std::string& l : refs) {
    if (l.rfind("member ", 0) == 0) members.push_back(l);
  }
  // The kit writes a type reference carrying the declaration bit as a
  // method declaration.
  EXPECT_EQ(members, (Lines{
                         "member method-decl name=\"T\" begin=15 vis=1 class=\"::P\"",
                         "member typedef name=\"COLOR\" begin=43 vis=0 class=\"::P\"",
                         "member method-decl name=\"T\" begin=62 vis=1 class=\"::P\"",
                         "member instvar name=\"ERR\" begin=93 vis=1 class=\"::P\"",
                         "member method-decl name=\"T\" begin=108 vis=1 class=\"::P\"",
                         "member instvar name=\"V\" begin=118 vis=1 class=\"::P\"",
                         // F's return type, relative to F.
                         "member method-decl name=\"COLOR\" begin=9 vis=1 class=\"::P\"",
                     }));
}

// A subtype named alone as a discrete range (a loop's range, an array's
// index, a membership's subtype) is a reference to the type, neither read nor
// written, dotted or not; the prefix of a range attribute stays read.
TEST_F(AdaServerTest, SubtypesAsDiscreteRangesAreTypeReferences) {
  std::string file = server_.WriteFile("p.adb",
                                       "package P is\n"
                                       "   type Color is (Red, Blue);\n"
                                       "   subtype Small is Integer range 1 .. 3;\n"
                                       "   Codes : String (1 .. 3);\n"
                                       "end P;\n"
                                       "package body P is\n"
                                       "   procedure R (N : Integer) is\n"
                                       "      type Map is array (Color) of Small;\n"
                                       "      M : Map;\n"
                                       "   begin\n"
                                       "      for I in Color loop null; end loop;\n"
                                       "      for J in reverse P.Color loop null; end loop;\n"
                                       "      for K in Codes'Range loop null; end loop;\n"
                                       "      if N in Small then null; end if;\n"
                                       "   end R;\n"
                                       "end P;\n");
  Exchange ex = server_.Parse(file, server_.Project({"p.adb"}));
  EXPECT_TRUE(ex.ok);
  EXPECT_EQ(protoclient::RefEntries(server_.dir(), file),
            (Lines{
                "entry function name=\"R\" begin=152 vis=0 params=(\"N\" \"INTEGER\")",
                "member typedef name=\"COLOR\" begin=44 vis=0 class=\"::P\"",
                // The component's subtype mark, for comparison.
                "member method-decl name=\"SMALL\" begin=54 vis=1 class=\"::P\"",
                "member typedef name=\"COLOR\" begin=100 vis=0 class=\"::P\"",
                "member typedef name=\"COLOR\" begin=152 vis=0 class=\"::P\"",
                "member instvar name=\"CODES\" begin=194 vis=1 class=\"::P\"",
                "member typedef name=\"SMALL\" begin=241 vis=0 class=\"::P\"",
            }));
}

}  // namespace
}  // namespace adatest
